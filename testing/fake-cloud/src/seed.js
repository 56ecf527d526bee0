// The demo state every start and every reset begins with: one demo account (its address and
// password are settings, defaulting to the values in the README), a few folders and files in its
// personal drive, the team space it administers, and an organisation of nested departments with
// colleagues who can sign in and a second team space in which the demo account is an editor.

import { makeBlob } from './blobs.js';
import { FILE, FOLDER, createNode, personalRoot } from './drive.js';
import { setDepartments } from './org.js';

export const DEMO = {
  email: process.env.FAKE_CLOUD_DEMO_EMAIL || 'demo@harbex.test',
  password: process.env.FAKE_CLOUD_DEMO_PASSWORD || 'harbex2024',
  name: '演示用户',
};

export const TENANT_ID = '1001';

export const DEPARTMENTS = [
  { ext_id: 'hq', name: '汀岚科技', parent_ext_id: null },
  { ext_id: 'product', name: '产品部', parent_ext_id: 'hq' },
  { ext_id: 'design', name: '设计组', parent_ext_id: 'product' },
  { ext_id: 'rnd', name: '研发部', parent_ext_id: 'hq' },
  { ext_id: 'frontend', name: '前端组', parent_ext_id: 'rnd' },
  { ext_id: 'backend', name: '后端组', parent_ext_id: 'rnd' },
  { ext_id: 'market', name: '市场部', parent_ext_id: 'hq' },
];

// Colleagues of the demo account, all with the password below. 孙丽's department has not been
// synchronised yet, so the organisation lists her under no department.
export const COLLEAGUE_PASSWORD = 'team2024';
export const COLLEAGUES = [
  { email: 'lilei@harbex.test', name: '李雷', dept_ext_id: 'frontend' },
  { email: 'hanmeimei@harbex.test', name: '韩梅梅', dept_ext_id: 'design' },
  { email: 'wangqiang@harbex.test', name: '王强', dept_ext_id: 'backend' },
  { email: 'zhaomin@harbex.test', name: '赵敏', dept_ext_id: 'market' },
  { email: 'sunli@harbex.test', name: '孙丽', dept_ext_id: 'ops', department: '运维部' },
];

export function storeBytes(state, bytes) {
  const blob = makeBlob([Buffer.from(bytes)]);
  if (!state.blobs.has(blob.md5)) state.blobs.set(blob.md5, blob);
  return state.blobs.get(blob.md5);
}

export function putFile(state, parent, name, bytes, user) {
  const blob = storeBytes(state, bytes);
  return createNode(state, { parent, name, node_type: FILE, size: blob.size, md5: blob.md5, creator: user });
}

export function putFolder(state, parent, name, user) {
  return createNode(state, { parent, name, node_type: FOLDER, creator: user });
}

export function createSpace(state, { name, owner, quota_limit = 0 }) {
  const id = state.nextId();
  const now = state.iso();
  const root = {
    id: state.nextId(),
    parent_id: null,
    owner_id: owner.id,
    space_id: id,
    name,
    node_type: FOLDER,
    size: 0,
    md5: '',
    ctime: now,
    mtime: now,
    creator_id: owner.id,
    creator_name: owner.name,
    trashed_at: null,
    starredBy: new Set(),
    versions: [],
    current_ver: 0,
  };
  state.nodes.set(root.id, root);
  const space = { id, name, root_node_id: root.id, quota_limit, visibility: 0, created_at: now, members: new Map() };
  space.members.set(owner.id, { role: 1, source: 'manual', joined_at: now });
  state.spaces.set(id, space);
  return space;
}

export function seed(state) {
  setDepartments(state, TENANT_ID, DEPARTMENTS);
  const demo = state.createUser({ email: DEMO.email, password: DEMO.password, name: DEMO.name, role: 2, tenant_id: TENANT_ID, dept_ext_id: 'product' });
  const colleagues = new Map(COLLEAGUES.map((c) => [c.email, state.createUser({ ...c, password: COLLEAGUE_PASSWORD, tenant_id: TENANT_ID })]));
  const root = personalRoot(demo);
  const docs = putFolder(state, root, '文档', demo);
  putFolder(state, root, '图片', demo);
  putFolder(state, root, '项目', demo);
  putFile(state, root, '欢迎使用汀岚云盘.txt', '欢迎使用汀岚云盘。\n这里的文件来自本地的演示云服务。\n', demo);
  putFile(state, root, '季度数据.csv', '季度,收入\nQ1,120\nQ2,135\nQ3,150\n', demo);
  putFile(state, docs, '项目计划.md', '# 项目计划\n\n- 需求评审\n- 开发\n- 测试\n', demo);
  putFile(state, docs, '会议纪要.txt', '会议纪要：本周完成桌面壳的演示环境。\n', demo);
  const space = createSpace(state, { name: '产品团队', owner: demo });
  putFile(state, state.nodes.get(space.root_node_id), '需求说明.md', '# 需求说明\n\n团队空间里的示例文件。\n', demo);
  const zhaomin = colleagues.get('zhaomin@harbex.test');
  const market = createSpace(state, { name: '市场活动', owner: zhaomin });
  market.members.set(demo.id, { role: 2, source: 'manual', joined_at: state.iso() });
  market.members.set(colleagues.get('lilei@harbex.test').id, { role: 3, source: 'manual', joined_at: state.iso() });
  putFile(state, state.nodes.get(market.root_node_id), '活动方案.md', '# 活动方案\n\n春季发布会的安排。\n', zhaomin);
}

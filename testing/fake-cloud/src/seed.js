// The demo state every start and every reset begins with: one demo account (its address and
// password are settings, defaulting to the values in the README), a few folders and files in its
// personal drive, and one team space it administers.

import { makeBlob } from './blobs.js';
import { FILE, FOLDER, createNode, personalRoot } from './drive.js';

export const DEMO = {
  email: process.env.FAKE_CLOUD_DEMO_EMAIL || 'demo@harbex.test',
  password: process.env.FAKE_CLOUD_DEMO_PASSWORD || 'harbex2024',
  name: '演示用户',
};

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
  const demo = state.createUser({ email: DEMO.email, password: DEMO.password, name: DEMO.name, role: 2, department: '产品部' });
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
}

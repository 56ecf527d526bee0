// A page that shows the interface package's pieces with sample data, for the browser checks
// and for looking at the theme.
import { useEffect, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import {
  AccountMenu,
  ActBtn,
  ActIcon,
  ActPaths,
  DateTimeField,
  Modal,
  OtpInput,
  passwordChecks,
  Switch,
  BellIcon,
  Breadcrumb,
  FileList,
  MoreMenu,
  Select,
  Sidebar,
  Toasts,
  TransferIcon,
  useToast,
  type FileNode,
  type ListSort,
  type NavKey,
  type SortOrder,
  type ViewMode,
} from '@harbex/ui';
import '../src/styles/index.css';
import './harness.css';

const ALL = 31;
const now = Date.now();
const ago = (ms: number) => new Date(now - ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

function sampleNodes(): FileNode[] {
  const n = (id: string, name: string, type: 1 | 2, size: number, mtime: string, extra: Partial<FileNode> = {}): FileNode => ({
    id, name, node_type: type, size, perm: ALL, mtime, ...extra,
  });
  return [
    n('d1', '2024 年度方案', 1, 0, ago(20 * 1000), { collaborators: ['陈静', '王磊', '李娜', '赵强'], tags: ['重要'] }),
    n('d2', '设计资源', 1, 0, ago(5 * MIN)),
    n('d3', '客户合同', 1, 0, ago(30 * DAY), { collab_by: '周敏', perm: 1 | 4 | 8, collab_inherited: false }),
    n('f1', '产品需求说明书.docx', 2, 1_532_000, ago(2 * HOUR), { editing: { names: ['陈静', '王磊'], extra: 1 }, starred: true, tags: ['重要', '评审'] }),
    n('f2', '季度销售数据.xlsx', 2, 286_720, ago(26 * HOUR), { classification: 2, classification_name: '秘密', classification_color: '#F25555' }),
    n('f3', '发布会演示.pptx', 2, 24_117_248, ago(40 * DAY), { edit_mode: 'exclusive', lock: { holder_name: '李娜', expires_at: ago(-HOUR) } }),
    n('f4', '技术白皮书.pdf', 2, 3_355_443, ago(400 * DAY), { followed: true }),
    n('f5', '首页海报.png', 2, 812_000, ago(3 * DAY), { content_status: 'pending' }),
    n('f6', '宣传片.mp4', 2, 512_000_000, ago(5 * DAY)),
    n('f7', '素材包.zip', 2, 1_288_490_188, ago(6 * DAY), { content_status: 'hit' }),
    n('f8', 'README.md', 2, 4_096, ago(7 * DAY)),
    n('f9', 'server.ts', 2, 12_288, ago(8 * DAY)),
    n('f10', '测量记录.abcd', 2, 900, ago(9 * DAY)),
    n('f11', '导出数据.abcde', 2, 900, ago(10 * DAY)),
    n('f12', '会议录音.m4a', 2, 40_000_000, ago(11 * DAY)),
    n('f13', '安装程序.dmg', 2, 180_000_000, ago(12 * DAY)),
    n('f14', '字体.woff2', 2, 60_000, ago(13 * DAY)),
    n('f15', '备忘.txt', 2, 1_000, ago(14 * DAY)),
  ];
}

function Harness() {
  const params = new URLSearchParams(location.search);
  const probes = params.get('view') === 'controls';
  const dialogs = params.get('view') === 'dialogs';
  const [mode, setMode] = useState<ViewMode>(params.get('mode') === 'grid' ? 'grid' : 'list');
  const [nav, setNav] = useState<NavKey>('files');
  const [checked, setChecked] = useState<Set<string>>(new Set(params.get('selected')?.split(',').filter(Boolean) ?? []));
  const [sort, setSort] = useState<ListSort>('name');
  const [order, setOrder] = useState<SortOrder>('asc');
  const [scope, setScope] = useState('all');
  const [opened, setOpened] = useState<string[]>([]);
  const nodes = useMemo(sampleNodes, []);
  const toast = useToast();
  const act = (what: string) => (node: FileNode) => toast.push(`${what}：${node.name}`);

  return (
    <div className="app">
      <div className="h-body">
        <Sidebar
          current={nav}
          onChange={setNav}
          onUpload={() => toast.push('上传')}
          quota={{ used: 46.5 * 1024 ** 3, limit: 50 * 1024 ** 3, status: 0 }}
          badges={{ transfers: 3, notifications: 120 }}
          signals={{ ask: 'waiting' }}
          tags={[
            { name: '重要', color: '#F25555' },
            { name: '评审', color: '#7C5CFF' },
            { name: '合同', color: '#34C77B' },
          ]}
          showCollab
          onOpenCollab={() => setNav('tags')}
          onOpenTag={() => setNav('tags')}
          onDeleteTag={(t) => toast.push(`移除标签 ${t}`, 'warn')}
          onCreateTag={() => toast.push('新增标签')}
          envLabel="测试"
        />
        <main className="h-main">
          <header className="topbar" data-drag-region="">
            <Breadcrumb
              items={[
                { id: '0', name: '我的文件' },
                { id: '7', name: '项目' },
                { id: '8', name: '2024 年度方案' },
              ]}
              onNavigate={(id) => toast.push(`进入 ${id}`)}
            />
            <div className="h-spacer" />
            <Select
              ariaLabel="搜索范围"
              value={scope}
              onChange={setScope}
              options={[
                { value: 'all', label: '全部文件' },
                { value: 'my', label: '我的文件' },
                { value: 'shared', label: '共享给我' },
              ]}
            />
            <span className="chip rt on">实时</span>
            <button type="button" className="icon-btn" aria-label="通知">
              <BellIcon />
              <span className="badge">8</span>
            </button>
            <button type="button" className="icon-btn" aria-label="传输中心" title="传输中心">
              <TransferIcon />
            </button>
            <AccountMenu
              im={false}
              me={{ email: 'chen.jing@example.cn', email_verified: true, clearance: 2, classification_levels: [{ level: 2, name: '秘密', color: '#F25555' }] }}
              face={{ name: '陈静' }}
              profile={{ busy: false, rename: () => toast.push('修改昵称'), pickAvatar: () => toast.push('设置头像'), node: null }}
              onLogout={() => toast.push('退出登录')}
            />
          </header>
          <div className="toolbar">
            <button type="button" className={`btn${mode === 'list' ? ' on' : ''}`} onClick={() => setMode('list')}>
              列表
            </button>
            <button type="button" className={`btn${mode === 'grid' ? ' on' : ''}`} onClick={() => setMode('grid')}>
              网格
            </button>
            <span className="h-spacer" />
            <span data-testid="selected">{[...checked].sort().join(',')}</span>
            <span data-testid="opened">{opened.join(',')}</span>
          </div>
          <div className="h-content">
            <FileList
              nodes={nodes}
              mode={mode}
              checked={checked}
              onCheckedChange={setChecked}
              actions={{
                onOpen: (node) => setOpened((o) => [...o, node.id]),
                onDownload: act('下载'),
                onTrash: act('删除'),
                onToggleStar: act('收藏'),
                onShare: act('分享'),
                onVersions: act('历史版本'),
                onOfficeEdit: act('在线编辑'),
                onCopy: act('创建副本'),
                onTags: act('标签'),
                onLocate: act('打开所在目录'),
                onCollaborators: act('协作者'),
                onComments: act('评论'),
                onControl: (a, node) => toast.push(`${a}：${node.name}`),
                onCommitRename: async (node, name) => toast.push(`重命名 ${node.name} 为 ${name}`),
                onRenameNotice: toast.push,
              }}
              tagColors={{ 重要: '#F25555', 评审: '#7C5CFF' }}
              sort={sort}
              order={order}
              onSort={(s) => {
                if (s === sort) setOrder((o) => (o === 'asc' ? 'desc' : 'asc'));
                else setSort(s);
              }}
              viewerId="u1"
              showComments
            />
          </div>
        </main>
      </div>
      {probes && (
        <>
          <div className="h-probe" data-testid="probe-top-right" style={{ top: 60, right: 2 }}>
            <MoreMenu items={probeItems(toast.push)} />
          </div>
          <div className="h-probe" data-testid="probe-bottom-right" style={{ bottom: 2, right: 2 }}>
            <MoreMenu items={probeItems(toast.push)} />
          </div>
          <div className="h-probe" data-testid="probe-select" style={{ bottom: 4, left: 4 }}>
            <Select ariaLabel="排序方式" value="name" onChange={() => {}} options={[{ value: 'name', label: '名称' }, { value: 'mtime', label: '修改时间' }, { value: 'size', label: '大小' }]} />
          </div>
        </>
      )}
      {dialogs && <DialogsProbe push={toast.push} />}
      <Toasts items={toast.items} />
    </div>
  );
}

function DialogsProbe({ push }: { push: (t: string, k?: 'ok' | 'warn' | 'err') => void }) {
  const [when, setWhen] = useState('');
  const [code, setCode] = useState('1234');
  const [on, setOn] = useState(true);
  const min = useMemo(() => new Date(Date.now() + 60_000), []);
  const max = useMemo(() => new Date(Date.now() + 90 * 86_400_000), []);
  useEffect(() => {
    push('已复制链接');
    push('请先选择文件', 'warn');
    push('网络连接失败', 'err');
  }, [push]);
  return (
    <Modal
      title="截止时间与验证码"
      onClose={() => {}}
      wide
      footer={
        <>
          <button type="button" className="btn">
            取消
          </button>
          <button type="button" className="btn primary">
            确定
          </button>
        </>
      }
    >
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <DateTimeField value={when} min={min} max={max} onChange={setWhen} />
        <OtpInput value={code} onChange={setCode} />
        <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
          <Switch checked={on} label="侧边栏" onChange={setOn} />
          {passwordChecks('abc12').map((c) => (
            <span key={c.key} className={`chip${c.pass ? ' ok' : ''}`}>
              {c.label}
            </span>
          ))}
          <ActBtn tip="下载" onClick={() => {}}>
            <ActIcon>{ActPaths.download}</ActIcon>
          </ActBtn>
          <ActBtn tip="不可用" disabled>
            <ActIcon>{ActPaths.trash}</ActIcon>
          </ActBtn>
        </div>
      </div>
    </Modal>
  );
}

function probeItems(push: (t: string) => void) {
  return ['收藏', '重命名', '分享', '历史版本', '打开所在目录', '创建副本'].map((label, i) => ({ key: `k${i}`, label, onSelect: () => push(label) }));
}

createRoot(document.getElementById('root')!).render(<Harness />);

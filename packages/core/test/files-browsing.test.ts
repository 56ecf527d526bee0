import { describe, expect, it } from 'vitest';
import { FolderBrowsing, KEPT_LISTING_NOTICE, type BrowsingApi } from '../src/files/browsing';
import { ApiError, NetworkError } from '../src/http';
import { ListingCache, locatedPath, OWNER_PERM, PERM_PENDING } from '../src/files/listing';
import { folderNameProblem, packArchiveName } from '../src/files/names';
import { shareTokenFromText } from '../src/shareToken';
import type { Ancestor, ChildrenData, Node } from '../src/types';

const node = (id: string, name: string, type: 1 | 2 = 2, extra: Partial<Node> = {}): Node => ({
  id,
  name,
  node_type: type,
  size: 1,
  perm: OWNER_PERM,
  mtime: '2024-01-01T00:00:00Z',
  ...extra,
});

interface Pending<T> {
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

/** A service whose replies the test releases one by one, in any order. */
function manualApi() {
  const children: { folder: string; query: unknown; reply: Pending<ChildrenData> }[] = [];
  const gets: { id: string; reply: Pending<Node> }[] = [];
  const ancestors = new Map<string, Ancestor[]>();
  const api: BrowsingApi = {
    children: (folder, query) => new Promise((resolve, reject) => children.push({ folder, query, reply: { resolve, reject } })),
    get: (id) => new Promise((resolve, reject) => gets.push({ id, reply: { resolve, reject } })),
    ancestors: async (id) => ancestors.get(id) ?? [],
  };
  return { api, children, gets, ancestors };
}

const listing = (list: Node[], extra: Partial<ChildrenData> = {}): ChildrenData => ({ list, total: list.length, has_more: false, ...extra });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function browsing(defaultSort?: 'name' | 'mtime' | 'size') {
  const m = manualApi();
  const b = new FolderBrowsing({ rootId: '0', api: m.api, defaultSort });
  const frames: string[][] = [];
  b.subscribe(() => frames.push(b.getSnapshot().nodes.map((n) => n.id)));
  return { ...m, b, frames };
}

describe('FolderBrowsing races', () => {
  it.each([
    ['its crumb', (b: FolderBrowsing) => b.goto('20')],
    ['its row again', (b: FolderBrowsing) => b.openInto(node('20', '资料', 1))],
  ])('choosing the folder that is still loading (%s) keeps its listing coming', async (_, again) => {
    const { b, children } = browsing();
    b.openInto(node('20', '资料', 1));
    again(b);
    children[0].reply.resolve(listing([node('a', '合同.pdf')], { folder: { perm: 31 } }));
    await settle();
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['a']);
    expect(b.getSnapshot().loading).toBe(false);
    expect(children).toHaveLength(1);
  });

  it('switching to a space and back within one round trip shows no rows of the other tree and drops the late reply', async () => {
    const { b, children, frames } = browsing();
    void b.refresh();
    b.enterRoot('900', '产品团队');
    expect(b.getSnapshot().nodes).toEqual([]);
    b.enterRoot('0', '我的文件');
    expect(b.getSnapshot().folderId).toBe('0');
    expect(b.getSnapshot().nodes).toEqual([]);
    expect(children.map((c) => c.folder)).toEqual(['0', '900', '0']);

    // Replies arrive in the worst order: the space's, then the stale first root listing.
    children[1].reply.resolve(listing([node('s1', '需求说明.md')], { folder: { perm: 1 } }));
    children[0].reply.resolve(listing([node('stale', '旧.txt')]));
    await settle();
    expect(b.getSnapshot().nodes).toEqual([]);
    expect(frames.flat()).not.toContain('s1');
    expect(frames.flat()).not.toContain('stale');

    children[2].reply.resolve(listing([node('a', '新.txt')]));
    await settle();
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['a']);
    expect(b.getSnapshot().loading).toBe(false);
  });

  it('choosing the root again while at the root fetches again', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('a', 'a')]));
    await settle();
    b.enterRoot('0', '我的文件');
    expect(children).toHaveLength(2);
  });

  it('a page request is dropped by a later navigation', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('f', 'f', 1)], { has_more: true }));
    await settle();
    void b.loadMore();
    b.openInto(node('f', 'f', 1));
    children[1].reply.resolve(listing([node('late', 'late')]));
    children[2].reply.resolve(listing([node('inside', 'inside')], { folder: { perm: OWNER_PERM } }));
    await settle();
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['inside']);
  });
});

describe('FolderBrowsing navigation', () => {
  it('ignores goto outside the path, up at the root and openInto on a file', async () => {
    const { b, children } = browsing();
    void b.refresh();
    b.goto('42');
    b.up();
    b.openInto(node('x', 'x.txt', 2));
    expect(b.getSnapshot().path).toEqual([{ id: '0', name: '我的文件' }]);
    expect(children).toHaveLength(1);
  });

  it('paints a folder from the cache at once, and shows nothing of the previous folder on a miss', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('f', 'f', 1), node('a', 'a')]));
    await settle();
    b.openInto(node('f', 'f', 1));
    const miss = b.getSnapshot();
    expect(miss.nodes).toEqual([]);
    expect(miss.folderPerm).toBe(PERM_PENDING);
    b.up();
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['f', 'a']);
    expect(b.getSnapshot().folderPerm).toBe(OWNER_PERM);
  });

  it('takes the rights from the folder record, else from the folder node, else none', async () => {
    const { b, children, gets } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('f', 'f', 1), node('g', 'g', 1)]));
    await settle();
    b.openInto(node('f', 'f', 1));
    children[1].reply.resolve(listing([], { folder: { perm: 5, collaborators: [' 李雷 ', ''], collab_by: '韩梅梅' } }));
    await settle();
    expect(b.getSnapshot().folderPerm).toBe(5);
    expect(b.getSnapshot().folderCollab).toEqual({ collaborators: ['李雷'], collab_by: '韩梅梅', collab_inherited: false });

    b.goto('0');
    b.openInto(node('g', 'g', 1));
    children[3].reply.resolve(listing([]));
    await settle();
    expect(gets.map((g) => g.id)).toEqual(['g']);
    gets[0].reply.reject(new Error('无权访问'));
    await settle();
    expect(b.getSnapshot().folderPerm).toBe(0);
    expect(b.getSnapshot().error).toBeNull();
  });

  it('locates a file in the personal root at the root and does not append a folder twice', async () => {
    const { b, ancestors } = browsing();
    await b.locate(node('9', 'a.txt', 2));
    expect(b.getSnapshot().path).toEqual([{ id: '0', name: '我的文件' }]);

    ancestors.set('7', [
      { id: '5', name: '文档' },
      { id: '7', name: '周报' },
    ]);
    await b.locate(node('7', '周报', 1));
    expect(b.getSnapshot().path.map((p) => p.id)).toEqual(['5', '7']);
    await b.locate(node('7', '周报', 1), true);
    expect(b.getSnapshot().path.map((p) => p.id)).toEqual(['0', '5', '7']);
  });

  it('shows a failed listing as its message with no rows', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.reject(new Error('网络连接失败，请检查网络后重试'));
    await settle();
    expect(b.getSnapshot()).toMatchObject({ error: '网络连接失败，请检查网络后重试', nodes: [], loading: false });
  });

  it.each([
    ['no connection', new NetworkError()],
    ["the gateway's 502", new ApiError('无法连接云盘服务', -1, 502)],
    ["a proxy's page for 502", new ApiError('服务返回了非预期内容（HTTP 502）', -1, 502)],
    ['a time-out', new Error('请求超时，请重试')],
  ])('keeps a folder listed before when its refresh fails for the connection (%s), says so, and lists it again when told', async (_, cut) => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('10', '文档', 1), node('a', '季度数据.csv')]));
    await settle();
    b.openInto(node('10', '文档', 1));
    children[1].reply.resolve(listing([node('b', '项目计划.md')], { folder: { perm: 31 } }));
    await settle();
    // Back at the root while the service is away: its rows stay, with no failure on them.
    b.goto('0');
    children[2].reply.reject(cut);
    await settle();
    expect(b.getSnapshot()).toMatchObject({ folderId: '0', error: null, notice: KEPT_LISTING_NOTICE, loading: false });
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['10', 'a']);
    b.reloadIfCut();
    expect(children).toHaveLength(4);
    children[3].reply.resolve(listing([node('10', '文档', 1), node('a', '季度数据.csv'), node('c', '新文件.txt')]));
    await settle();
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['10', 'a', 'c']);
    expect(b.getSnapshot().notice).toBeNull();
    // Only a listing that failed for the connection is fetched again.
    b.reloadIfCut();
    expect(children).toHaveLength(4);
  });

  it('shows the error a service answers to the refresh of a folder listed before, and waits for 重试', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('a', '季度数据.csv')]));
    await settle();
    void b.refresh();
    children[1].reply.reject(new ApiError('服务器内部错误', 10900, 500));
    await settle();
    expect(b.getSnapshot()).toMatchObject({ error: '服务器内部错误', notice: null, nodes: [], loading: false });
    b.reloadIfCut();
    expect(children).toHaveLength(2);
  });

  it('shows a folder never listed as the failure, and lists it again when the connection is back; other failures wait for 重试', async () => {
    const { b, children } = browsing();
    b.openInto(node('10', '文档', 1));
    children[0].reply.reject(new ApiError('无法连接云盘服务', -1, 502));
    await settle();
    expect(b.getSnapshot()).toMatchObject({ folderId: '10', error: '无法连接云盘服务', nodes: [] });
    b.reloadIfCut();
    children[1].reply.reject(new ApiError('没有权限', 10002, 403));
    await settle();
    expect(b.getSnapshot()).toMatchObject({ error: '没有权限', nodes: [] });
    b.reloadIfCut();
    expect(children).toHaveLength(2);
  });
});

describe('FolderBrowsing refreshes', () => {
  it('keeps what is drawn when a refresh brings the same listing, and takes a changed one', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('a', '合同.pdf'), node('b', '周报.txt')]));
    await settle();
    const first = b.getSnapshot();
    let told = 0;
    b.subscribe(() => told++);

    // The same rows again, built anew by the reply: only the loading flag comes and goes.
    void b.refresh();
    children[1].reply.resolve(listing([node('a', '合同.pdf'), node('b', '周报.txt')]));
    await settle();
    expect(b.getSnapshot().nodes).toBe(first.nodes);
    expect(b.getSnapshot().loading).toBe(false);
    expect(told).toBe(2);

    void b.refresh();
    children[2].reply.resolve(listing([node('a', '合同.pdf'), node('b', '周报.txt', 2, { size: 9 })]));
    await settle();
    expect(b.getSnapshot().nodes).not.toBe(first.nodes);
    expect(b.getSnapshot().nodes.find((n) => n.id === 'b')?.size).toBe(9);
  });
});

describe('FolderBrowsing sort and local edits', () => {
  it("keeps the user's own sort when late preferences change again", async () => {
    const { b } = browsing();
    b.applyDefaultSort('mtime');
    expect(b.getSnapshot()).toMatchObject({ sort: 'mtime', order: 'desc' });
    b.setSort('size');
    b.applyDefaultSort('name');
    expect(b.getSnapshot()).toMatchObject({ sort: 'size', order: 'desc' });
    b.toggleOrder();
    expect(b.getSnapshot().order).toBe('asc');
  });

  it('writes local edits through to the cache, except while the rights are pending', async () => {
    const { b, children } = browsing();
    void b.refresh();
    children[0].reply.resolve(listing([node('f', 'f', 1), node('a', 'a')]));
    await settle();
    b.removeNodes(['a']);
    b.openInto(node('f', 'f', 1));
    children[1].reply.resolve(listing([node('in', 'in')]));
    b.up();
    expect(b.getSnapshot().nodes.map((n) => n.id)).toEqual(['f']);

    // Back into f: its listing is painted from the cache only once its rights were known.
    const pending = browsing();
    void pending.b.refresh();
    pending.children[0].reply.resolve(listing([node('f', 'f', 1)]));
    await settle();
    pending.b.openInto(node('f', 'f', 1));
    pending.b.addNode(node('local', 'local'));
    expect(pending.b.getSnapshot().nodes.map((n) => n.id)).toEqual(['local']);
    expect(pending.b.cachedKeys()).toEqual(['0|name|asc']);
  });
});

describe('ListingCache', () => {
  it('evicts in first-insertion order; storing again does not protect a key', () => {
    const cache = new ListingCache<number>(30);
    for (let i = 0; i < 30; i++) cache.set(`k${i}`, i);
    cache.set('k0', 100);
    cache.set('k30', 30);
    expect(cache.has('k0')).toBe(false);
    expect(cache.has('k1')).toBe(true);
    expect(cache.keys()).toHaveLength(30);
    expect(cache.keys()[0]).toBe('k1');
  });
});

describe('locatedPath', () => {
  it.each([
    ['file in the root', [], node('9', 'a.txt'), false, ['0']],
    ['folder with its own chain', [{ id: '5', name: '文档' }], node('5', '文档', 1), false, ['5']],
    ['folder below a chain', [{ id: '5', name: '文档' }], node('7', '周报', 1), false, ['5', '7']],
    ['space root chain with the personal flag', [{ id: '900', name: '产品团队' }], node('3', 'x.md'), true, ['0', '900']],
  ])('%s', (_, chain, n, flag, ids) => {
    expect(locatedPath(chain as Ancestor[], n, '0', flag).map((p) => p.id)).toEqual(ids);
  });
});

describe('names', () => {
  it.each([
    [['a/b', '  x. .. '], 'a_b等2个.zip'],
    [['report.ZIP'], 'report.ZIP'],
    [[' ... ', '\u0001'.repeat(0) + '   '], '下载.zip'],
    [[], '下载.zip'],
    [['a\tb:c'], 'a_b_c.zip'],
    [['长'.repeat(90)], `${'长'.repeat(80)}.zip`],
    [['name   .'.padEnd(85, 'x')], `${'name   .'.padEnd(80, 'x')}.zip`],
  ])('packs %j as %s', (names, expected) => {
    expect(packArchiveName(names)).toBe(expected);
  });

  it('refuses empty and forbidden folder names before anything is sent', () => {
    expect(folderNameProblem('   ')).toBe('名称不能为空');
    expect(folderNameProblem('a:b')).toBe('名称含非法字符');
    expect(folderNameProblem(' 周报 ')).toBeNull();
  });
});

describe('shareTokenFromText', () => {
  const token = 'abcdefghijklmnop';
  it.each([
    [`#/s/${token}`, false, token],
    [`#s/${token.toUpperCase()}?x=1`, false, token],
    [`https://pan.example.com/harbex/s/${token}。`, false, token],
    [`#/s/${token}1`, false, token],
    ['#/s/abc', false, null],
    [`#/s/${'a'.repeat(65)}`, false, null],
    [token, false, null],
    [token, true, token],
    ['', true, null],
  ])('%s (bare %s) -> %s', (text, bare, expected) => {
    expect(shareTokenFromText(text, bare)).toBe(expected);
  });
});

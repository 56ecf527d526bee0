// Placing folder uploads against the real fake cloud service.

import { describe, expect, it } from 'vitest';
import { nestUnder, placeUploads } from '../../src/upload/placement';
import { fileOf, signedInCloud } from './cloud';

const t = signedInCloud();
const file = (name: string) => fileOf(new TextEncoder().encode(name), name);

async function tree(): Promise<Map<string, { id: string; type: number }>> {
  const { list } = await t.control<{ list: { path: string; id: string; node_type: number }[] }>('GET', '/tree?email=demo@harbex.test');
  return new Map(list.map((n) => [n.path.replace(/^\/+/, ''), { id: n.id, type: n.node_type }]));
}

describe('placeUploads', () => {
  it('creates folders inside an existing one of the same name and places files and empty folders', async () => {
    const a = await t.node.createFolder('0', 'a');
    const c = file('c.txt');
    const top = file('top.txt');

    const result = await placeUploads('0', [
      { file: c, path: 'a/b/c.txt' },
      { file: null, path: 'a/d/' },
      { file: top, path: 'top.txt' },
    ], t.node);

    const nodes = await tree();
    const b = nodes.get('a/b');
    expect(b?.type).toBe(1);
    expect(nodes.get('a/d')?.type).toBe(1);
    expect(result).toEqual({
      files: [
        { file: c, parentId: b?.id, dir: 'a/b' },
        { file: top, parentId: '0', dir: '' },
      ],
      failed: [],
      folders: 1,
    });
    expect(nodes.get('a')?.id).toBe(a.id);
  });

  it('fails every pick under a name that a file holds, asking for that folder only once', async () => {
    await t.control('POST', '/files', { email: 'demo@harbex.test', path: 'a', content: 'x' });
    await t.control('DELETE', '/log');

    const result = await placeUploads('0', [
      { file: file('c.txt'), path: 'a/b/c.txt' },
      { file: null, path: 'a/d' },
    ], t.node);

    expect(result.failed).toEqual([
      { name: 'c.txt', error: '「a」已存在，不能当作文件夹' },
      { name: 'a/d', error: '「a」已存在，不能当作文件夹' },
    ]);
    expect(result.files).toEqual([]);
    const creates = (await t.log('/nodes')).filter((e) => e.method === 'POST' && e.path === '/harbex/api/v1/nodes');
    expect(creates.map((e) => e.body?.name)).toEqual(['a']);
  });

  it('refuses paths that climb out and tidies the rest', async () => {
    const x = file('x');
    const result = await placeUploads('0', [
      { file: x, path: '../x' },
      { file: null, path: 'ok\u0000' },
      { file: null, path: '' },
      { file: null, path: './a//b' },
    ], t.node);
    expect(result.failed).toEqual([
      { name: '../x', error: '路径不合法' },
      { name: 'ok\u0000', error: '路径不合法' },
      { name: '未命名', error: '路径不合法' },
    ]);
    expect(result.folders).toBe(1);
    expect((await tree()).get('a/b')?.type).toBe(1);
  });
});

describe('nestUnder', () => {
  it.each([
    ['sub\\dir', 'x/y.txt', 'sub/dir/x/y.txt'],
    ['./sub/', 'y.txt', 'sub/y.txt'],
    ['', 'y.txt', 'y.txt'],
    ['..', 'y.txt', 'y.txt'],
    ['sub', '../y.txt', '../y.txt'],
  ])('puts %j + %j at %j', (relative, path, expected) => {
    expect(nestUnder(relative, [{ file: null, path }])).toEqual([{ file: null, path: expected }]);
  });
});

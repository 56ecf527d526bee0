// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NewTagForm, NodeTagsScreen } from '../../../src/mobile/pages/tags';
import { Watermark } from '../../../src/mobile/pages/watermark';
import { fileNode } from '../../support/frame';
import { renderMobile } from '../../support/mobile';
import { fail, ok, type Call } from '../../support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => (resolve = res));
  return { promise, resolve };
}

const pills = () => [...document.querySelectorAll('.m-tags > .m-tags-pills .m-tag-pill')].map((p) => p.textContent?.replace(' ×', ''));

describe('the tags of a node', () => {
  it('a node with 20 tags refuses a 21st without a request', async () => {
    const twenty = Array.from({ length: 20 }, (_, i) => `t${i}`);
    const { api, service } = renderMobile(<NodeTagsScreen node={fileNode('7', 'a.txt', { tags: twenty })} onBack={vi.fn()} />, {
      api: { tags: [{ name: '第二十一', color: '#34C77B' }] },
    });
    fireEvent.click(screen.getByRole('button', { name: '选择标签' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: '选择标签' })).getByRole('button', { name: '第二十一' }));
    expect(api.toast).toHaveBeenCalledWith('最多 20 个标签', 'warn');
    expect(service.calls).toHaveLength(0);
    expect(pills()).toHaveLength(20);
  });

  it('when the newest change fails, the pills go back to the list the service last confirmed', async () => {
    const node = fileNode('7', 'a.txt', { tags: ['甲', '乙'] });
    const saves: { body: { tags: string[]; colors: Record<string, string> }; answer: ReturnType<typeof deferred<boolean>> }[] = [];
    const { api } = renderMobile(<NodeTagsScreen node={node} onBack={vi.fn()} />, {
      api: { tags: [{ name: '甲', color: '#F25555' }, { name: '丙', color: '#7C5CFF' }] },
      routes: {
        'POST /nodes/7/tags': async (c: Call) => {
          const answer = deferred<boolean>();
          saves.push({ body: c.body as never, answer });
          return (await answer.promise) ? ok({ ...node, tags: (c.body as { tags: string[] }).tags }) : fail(500, 10900, '保存不了');
        },
      },
    });
    // Add 丙 (it will succeed), then take 甲 off (it will fail).
    fireEvent.click(screen.getByRole('button', { name: '选择标签' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: '选择标签' })).getByRole('button', { name: '丙' }));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].body).toEqual({ tags: ['甲', '乙', '丙'], colors: { 甲: '#F25555', 乙: '#2B6FFF', 丙: '#7C5CFF' } });
    fireEvent.click(screen.getByRole('button', { name: '去掉 甲' }));
    await waitFor(() => expect(saves).toHaveLength(2));
    expect(pills()).toEqual(['乙', '丙']);
    await act(async () => saves[0].answer.resolve(true));
    // An older reply changes nothing on screen.
    expect(pills()).toEqual(['乙', '丙']);
    await act(async () => saves[1].answer.resolve(false));
    expect(pills()).toEqual(['甲', '乙', '丙']);
    expect(api.toast).toHaveBeenCalledWith('保存不了', 'err');
  });

  it('a tag created on the spot is added with its own colour; success reloads the files and the tags', async () => {
    const sent: Call[] = [];
    const { api } = renderMobile(<NodeTagsScreen node={fileNode('7', 'a.txt', { tags: [] })} onBack={vi.fn()} />, {
      routes: {
        'POST /me/tags': (c) => ok(c.body),
        'POST /nodes/7/tags': (c) => (sent.push(c), ok(fileNode('7', 'a.txt', { tags: (c.body as { tags: string[] }).tags }))),
      },
    });
    fireEvent.click(screen.getByRole('button', { name: '新增标签' }));
    const sheet = screen.getByRole('dialog', { name: '新增标签' });
    fireEvent.change(within(sheet).getByLabelText('名称'), { target: { value: ' 紧急 ' } });
    fireEvent.click(within(sheet).getByRole('radio', { name: '#F25555' }));
    await act(async () => fireEvent.click(within(sheet).getByRole('button', { name: '创建' })));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].body).toEqual({ tags: ['紧急'], colors: { 紧急: '#F25555' } });
    await waitFor(() => expect(api.refreshFiles).toHaveBeenCalled());
    expect(api.reloadTags).toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the new tag form', () => {
  it.each([
    ['a blank name', '   ', '请输入标签名'],
    ['33 characters', '字'.repeat(33), '标签最多 32 字'],
    ['a name the user has, once trimmed', ' 合同 ', '标签已存在'],
  ])('refuses %s', (_, typed, text) => {
    const onCreated = vi.fn();
    const { api, service } = renderMobile(<NewTagForm onCreated={onCreated} />, { api: { tags: [{ name: '合同', color: '#2B6FFF' }] } });
    fireEvent.change(screen.getByLabelText('名称'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(api.toast).toHaveBeenCalledWith(text, 'warn');
    expect(service.calls).toHaveLength(0);
    expect(onCreated).not.toHaveBeenCalled();
  });

  it('32 characters with spaces around pass, trimmed', async () => {
    const onCreated = vi.fn();
    const { service } = renderMobile(<NewTagForm onCreated={onCreated} />, { routes: { 'POST /me/tags': (c) => ok(c.body) } });
    fireEvent.change(screen.getByLabelText('名称'), { target: { value: ` ${'字'.repeat(32)} ` } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '确定' })));
    expect(service.calls[0].body).toEqual({ name: '字'.repeat(32), color: '#2B6FFF' });
    expect(onCreated).toHaveBeenCalledWith({ name: '字'.repeat(32), color: '#2B6FFF' });
    expect((screen.getByLabelText('名称') as HTMLInputElement).value).toBe('');
  });
});

describe('the watermark', () => {
  it('draws nothing without an enabled policy', () => {
    const { container } = renderMobile(<Watermark policy={{ enabled: false, parts: [{ key: 'name', text: '演示' }] }} />);
    expect(container.querySelector('.m-watermark')).toBeNull();
  });

  it('is inert and hidden from assistive technology; at device scale 3 its tile is drawn at 2 and shown at half its pixel size', () => {
    vi.stubGlobal('devicePixelRatio', 3);
    const { container } = renderMobile(<Watermark policy={{ enabled: true, parts: [{ key: 'name', text: '演示用户' }] }} />);
    const layer = container.querySelector<HTMLElement>('.m-watermark')!;
    expect(layer.hasAttribute('inert')).toBe(true);
    expect(layer.getAttribute('aria-hidden')).toBe('true');
    const svg = decodeURIComponent(layer.style.backgroundImage);
    const width = Number(/width="(\d+)"/.exec(svg)?.[1]);
    const height = Number(/height="(\d+)"/.exec(svg)?.[1]);
    expect(layer.style.backgroundSize).toBe(`${width / 2}px ${height / 2}px`);
  });
});

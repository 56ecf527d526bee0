// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRef } from 'react';
import type { Share, ShareAccess } from '@harbex/core';
import type { BackHandle } from '../../../src/mobile/frame/types';
import { PublicShare, ShareFormScreen, ShareLogScreen, SharesPane } from '../../../src/mobile/pages/share';
import { fileNode } from '../../support/frame';
import { renderMobile } from '../../support/mobile';
import { fail, ok, type Call } from '../../support/service';

afterEach(() => {
  cleanup();
  sessionStorage.clear();
  vi.unstubAllGlobals();
});

const TOKEN = 'abcdefghijklmnopqrstuvwxyz';
const TICKET_KEY = `harbex_share_${TOKEN}`;
const FILE = fileNode('30', '合同.txt', { size: 12 });

function locked(): ShareAccess {
  return { share: { token: TOKEN, perm: 5, status: 'active', need_password: true, creator_name: '演示用户' }, node: FILE, children: [] };
}
function open(): ShareAccess {
  return { share: { token: TOKEN, perm: 5, status: 'active', need_password: false, creator_name: '演示用户' }, node: FILE, preview_url: null, children: [] };
}

/** The service's lock: only the ticket it handed out opens the share. */
function lockRoutes(valid: Set<string>, headers: (string | null)[]) {
  return {
    [`GET /s/${TOKEN}`]: () => {
      const sent = new Headers(vi.mocked(fetch).mock.lastCall?.[1]?.headers).get('X-Share-Token');
      headers.push(sent);
      return ok(sent && valid.has(sent) ? open() : locked());
    },
    [`POST /s/${TOKEN}/verify`]: (c: Call) => {
      if ((c.body as { password: string }).password !== '1234') return fail(200, 10600, '提取密码不正确');
      valid.add('st_new');
      return ok({ share_token: 'st_new', expires_in: 7200 });
    },
  };
}

describe('the public share page', () => {
  it('drops a ticket the service no longer honours and shows the password form; a right password opens it once per tab', async () => {
    sessionStorage.setItem(TICKET_KEY, 'st_expired');
    const headers: (string | null)[] = [];
    const valid = new Set<string>();
    const first = renderMobile(<PublicShare token={TOKEN} />, { routes: lockRoutes(valid, headers) });
    await screen.findByText('需要提取密码才能查看。');
    expect(headers[0]).toBe('st_expired');
    expect(sessionStorage.getItem(TICKET_KEY)).toBeNull();

    fireEvent.change(screen.getByLabelText('提取密码'), { target: { value: '0000' } });
    fireEvent.click(screen.getByRole('button', { name: '验证' }));
    // The page's notice tells it, as every other failure on this page; no line under the field.
    expect(await screen.findByRole('status')).toHaveProperty('textContent', '提取密码不正确');
    expect(screen.queryByRole('alert')).toBeNull();

    fireEvent.change(screen.getByLabelText('提取密码'), { target: { value: '1234' } });
    fireEvent.click(screen.getByRole('button', { name: '验证' }));
    await screen.findByRole('button', { name: '下载' });
    expect(sessionStorage.getItem(TICKET_KEY)).toBe('st_new');
    expect(screen.getByText('演示用户 分享。这里不能在线编辑。')).toBeTruthy();
    first.unmount();

    // The same tab again: the kept ticket opens it without a question.
    renderMobile(<PublicShare token={TOKEN} />, { routes: lockRoutes(valid, headers) });
    await screen.findByRole('button', { name: '下载' });
    expect(headers.at(-1)).toBe('st_new');
    expect(screen.queryByText('需要提取密码才能查看。')).toBeNull();
  });

  it('saves into the folder picked, asking the service for a clash first', async () => {
    const { service } = renderMobile(<PublicShare token={TOKEN} />, {
      routes: {
        [`GET /s/${TOKEN}`]: ok(open()),
        'GET /auth/me': ok({ id: '1', name: '演示用户' }),
        'GET /nodes/0/children': ok({ list: [fileNode('8', '文档', { node_type: 1 })], total: 1, has_more: false }),
        'POST /nodes/conflicts': ok({ list: [] }),
        [`POST /s/${TOKEN}/save`]: ok(fileNode('31', '合同.txt')),
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: '保存到我的文件' }));
    fireEvent.click(await screen.findByRole('button', { name: '选这里' }));
    await screen.findByText('已保存到我的文件');
    const save = service.calls.find((c) => c.path === `/s/${TOKEN}/save`);
    expect(save?.body).toMatchObject({ target_parent_id: '0', conflict_strategy: 'rename' });
    expect(service.paths().indexOf('POST /nodes/conflicts')).toBeLessThan(service.paths().indexOf(`POST /s/${TOKEN}/save`));
  });

  it('a failed load offers 重试, which loads again', async () => {
    let calls = 0;
    renderMobile(<PublicShare token={TOKEN} />, {
      routes: { [`GET /s/${TOKEN}`]: () => (++calls === 1 ? fail(200, 10600, '分享已失效') : ok(open())) },
    });
    await screen.findByText('分享已失效');
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await screen.findByRole('button', { name: '下载' });
  });
});

const SENT_LIST = { name: 'sent', seq: 1 } as const;

describe('the shares overlay', () => {
  it.each([
    ['a share opened at once', TOKEN, { name: 'inbox', seq: 1 } as const],
    ['the received list asked for', null, { name: 'inbox', seq: 1 } as const],
  ])('%s returns to the received list', async (_, opened, segment) => {
    renderMobile(<SharesPane active openedShare={opened} segment={segment} />, {
      routes: {
        'GET /shares': ok({ list: [], total: 0, has_more: false }),
        'GET /shares/inbox': ok({ list: [], total: 0, has_more: false, unread_count: 0 }),
        [`GET /s/${TOKEN}`]: ok(open()),
      },
    });
    if (opened) fireEvent.click(await screen.findByRole('button', { name: '返回列表' }));
    await waitFor(() => expect(screen.getByRole('radio', { name: '共享给我' }).getAttribute('aria-checked')).toBe('true'));
    await screen.findByText('还没有收到的共享');
  });

  it.each([
    ['a bare token', 'abcdefghijklmnop2345', true],
    ['an ordinary word', 'hello', false],
  ])('pasting %s', async (_, text, opens) => {
    const { api } = renderMobile(<SharesPane active openedShare={null} segment={SENT_LIST} />, {
      routes: {
        'GET /shares': ok({ list: [], total: 0, has_more: false }),
        'GET /shares/inbox': ok({ list: [], total: 0, has_more: false, unread_count: 3 }),
        [`GET /s/${text}`]: ok(open()),
      },
    });
    fireEvent.click(screen.getByRole('radio', { name: '共享给我' }));
    await waitFor(() => expect(api.setShareUnread).toHaveBeenCalledWith(3));
    fireEvent.change(screen.getByLabelText('分享链接'), { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: '打开' }));
    if (opens) await screen.findByRole('button', { name: '返回列表' });
    else expect(api.toast).toHaveBeenCalledWith('这不是分享链接', 'warn');
  });

  it('a back step inside a shared folder goes up from a file, then leaves the share for the list', async () => {
    const folder = { ...fileNode('40', '资料'), node_type: 1 } as ShareAccess['node'];
    const inFolder = fileNode('41', '纪要.txt', { size: 5 });
    const share = { token: TOKEN, perm: 5, status: 'active', need_password: false } as ShareAccess['share'];
    const ref = createRef<BackHandle>();
    renderMobile(<SharesPane ref={ref} active openedShare={TOKEN} segment={{ name: 'inbox', seq: 1 }} />, {
      routes: {
        'GET /shares/inbox': ok({ list: [], total: 0, has_more: false, unread_count: 0 }),
        [`GET /s/${TOKEN}`]: (c: Call) =>
          ok(c.query.node_id === '41' ? { share, node: inFolder, preview_url: null, children: [] } : { share, node: folder, children: [inFolder] }),
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: /纪要\.txt/ }));
    await screen.findByRole('button', { name: '返回' });
    act(() => expect(ref.current!.back()).toBe(true));
    await screen.findByRole('button', { name: '返回列表' });
    expect(screen.getByRole('button', { name: /纪要\.txt/ })).toBeTruthy();
    act(() => expect(ref.current!.back()).toBe(true));
    await screen.findByText('还没有收到的共享');
    expect(ref.current!.back()).toBe(false);
  });

  it('revoking a sent share asks first, then reloads the list with it revoked; a refusal is shown', async () => {
    let status = 'active';
    let refuse = false;
    const { api, service } = renderMobile(<SharesPane active openedShare={null} segment={SENT_LIST} />, {
      answers: { confirms: [false, true, true] },
      routes: {
        'GET /shares': () => ok({ list: [{ ...SENT, status }], total: 1, has_more: false }),
        'GET /shares/inbox': ok({ list: [], total: 0, has_more: false, unread_count: 0 }),
        'POST /shares/5/revoke': () => {
          if (refuse) return fail(200, 10403, '没有权限');
          status = 'revoked';
          return ok(null);
        },
      },
    });
    const revoke = await screen.findByRole('button', { name: '撤销' });
    fireEvent.click(revoke);
    await waitFor(() => expect(api.confirm).toHaveBeenCalledTimes(1));
    expect(service.paths()).not.toContain('POST /shares/5/revoke');

    refuse = true;
    fireEvent.click(revoke);
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('没有权限', 'err'));

    refuse = false;
    fireEvent.click(screen.getByRole('button', { name: '撤销' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已撤销'));
    await waitFor(() => expect(screen.queryByRole('button', { name: '撤销' })).toBeNull());
  });
});

const SENT: Share = {
  id: '5',
  node_id: '30',
  node_name: '合同.txt',
  node_type: 2,
  token: TOKEN,
  perm: 5,
  status: 'active',
  expire_at: null,
  password_set: false,
  access_count: 0,
  allow_download: true,
  internal_only: true,
  watermark: false,
  created_at: '2026-01-01T00:00:00Z',
  targets: [{ kind: 'tenant', name: '全员' }],
};

describe('the share form', () => {
  it('without an organisation: 指定的人, the names hint, and nobody chosen is refused', async () => {
    const { api, service } = renderMobile(<ShareFormScreen node={FILE} onBack={vi.fn()} />, { me: { has_org: false } });
    fireEvent.click(screen.getByRole('radio', { name: '指定的人' }));
    expect(screen.getByText('搜索姓名，或对方已验证的邮箱。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '创建链接' }));
    expect(api.toast).toHaveBeenCalledWith('请选择要分享的人', 'warn');
    expect(service.calls).toHaveLength(0);
  });

  it('editing with 保持当前 sends no expire_at, and a required watermark is always sent', async () => {
    const onBack = vi.fn();
    const sent: Call[] = [];
    const { api } = renderMobile(<ShareFormScreen share={SENT} onBack={onBack} />, {
      me: { file_watermark: true },
      routes: { 'PATCH /shares/5': (c) => (sent.push(c), ok(SENT)) },
    });
    expect(screen.getByText('管理员已要求使用带身份的副本，这条链接不能单独关闭。')).toBeTruthy();
    expect(screen.queryByLabelText('提取密码')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(onBack).toHaveBeenCalled());
    const body = sent[0].body as Record<string, unknown>;
    expect('expire_at' in body).toBe(false);
    expect(body).toMatchObject({ watermark: true, audience: 'internal', perm: 5, targets: [{ kind: 'tenant', name: '全员' }] });
    expect(api.toast).toHaveBeenCalledWith('分享已更新');
    expect(api.bumpLists).toHaveBeenCalled();
  });

  it('a new public share with a password shows its link and password', async () => {
    const sent: Call[] = [];
    renderMobile(<ShareFormScreen node={FILE} onBack={vi.fn()} />, {
      routes: { 'POST /shares': (c) => (sent.push(c), ok({ ...SENT, internal_only: false, targets: [], password_set: true })) },
    });
    fireEvent.change(screen.getByLabelText('提取密码'), { target: { value: ' 8899 ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '创建链接' })));
    await screen.findByRole('button', { name: '完成' });
    expect(sent[0].body).toMatchObject({ node_id: '30', password: '8899', internal_only: false, targets: [], perm: 5 });
    expect(screen.getByText('8899')).toBeTruthy();
    expect(screen.getByText(`http://localhost:3000/#/s/${TOKEN}`, { exact: false })).toBeTruthy();
  });
});

describe('the access log', () => {
  it('shows the totals and the visits by their action; a failed totals call only hides the line', async () => {
    const log = { list: [{ action: 'download', at: '2026-03-05T01:07:00Z', visitor_name: '李雷' }, { action: 'view', at: '2026-03-05T01:08:00Z' }], total: 2, has_more: false };
    const first = renderMobile(<ShareLogScreen share={SENT} onBack={vi.fn()} />, {
      routes: { 'GET /shares/5/stats': ok({ views: 3, downloads: 1, saves: 0 }), 'GET /shares/5/access': ok(log) },
    });
    await screen.findByText('查看 3 · 下载 1 · 保存 0');
    // The figures and the log are two replies.
    await waitFor(() => expect([...document.querySelectorAll('.m-share-log li > span')].map((el) => el.textContent)).toEqual(['李雷 · 下载', '访客 · 查看']));
    first.unmount();
    vi.unstubAllGlobals();

    renderMobile(<ShareLogScreen share={SENT} onBack={vi.fn()} />, {
      routes: { 'GET /shares/5/stats': fail(500, 10900, '统计不可用'), 'GET /shares/5/access': fail(500, 10900, '记录不可用') },
    });
    await screen.findByText('还没有访问记录');
    expect(screen.queryByText(/^查看 /)).toBeNull();
  });
});

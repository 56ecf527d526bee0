// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The shares section in the signed-in frame: the inbox count on the sidebar, the received tab's
// statuses and refusals, the open-share bar, and the sent list's cells and actions.

import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fail, ok } from '../support/service';
import { renderFrame, resetFrame } from '../support/frame';

afterEach(() => {
  cleanup();
  resetFrame();
});

const TOKEN = 'abcdefghijklmnopqrstuvwxyz';
const past = new Date(Date.now() - 3_600_000).toISOString();
const inboxItem = (id: string, name: string, extra = {}) => ({ share_id: id, node_id: `n${id}`, node_name: name, sender_name: '李雷', perm: 5, read: false, created_at: past, status: 'active', ...extra });
const INBOX = ok({
  list: [inboxItem('1', '进行中.docx'), inboxItem('2', '过期了.pdf', { expire_at: past }), inboxItem('3', '撤销了.pdf', { status: 'revoked', read: true })],
  total: 3,
  has_more: false,
  unread_count: 2,
});
const sidebar = () => screen.getByRole('navigation', { name: '导航' });
const sharesEntry = () => within(sidebar()).getByRole('button', { name: /资源分享/ });
const rowOf = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;

async function receivedTab(routes = {}) {
  const frame = renderFrame({ routes: { 'GET /shares/inbox': INBOX, 'GET /shares': ok({ list: [] }), ...routes } });
  await waitFor(() => expect(sharesEntry().textContent).toContain('2'));
  fireEvent.click(sharesEntry());
  fireEvent.click(await screen.findByRole('tab', { name: /我收到的/ }));
  await screen.findByText('进行中.docx');
  return frame;
}

describe('the received shares', () => {
  it('counts the unread on the sidebar and the tab, and reads an expired item as "已过期"', async () => {
    await receivedTab();
    expect(screen.getByRole('tab', { name: /我收到的/ }).textContent).toContain('2');
    expect(within(rowOf('过期了.pdf')).getByText('已过期')).toBeTruthy();
    expect(within(rowOf('撤销了.pdf')).getByText('已撤销')).toBeTruthy();
    expect((within(rowOf('撤销了.pdf')).getByRole('button', { name: '已读' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ['过期了.pdf', '分享已过期'],
    ['撤销了.pdf', '分享已撤销'],
  ])('opening %s warns "%s" and asks nothing more', async (name, warning) => {
    const { service } = await receivedTab();
    fireEvent.click(rowOf(name));
    expect(await screen.findByText(warning)).toBeTruthy();
    expect(service.paths().filter((p) => p.startsWith('GET /shares/') && !p.endsWith('/inbox'))).toEqual([]);
  });

  it('opening a live item marks it read, lowers the count and shows the share inside the frame', async () => {
    const { service } = await receivedTab({
      'POST /shares/inbox/1/read': ok(null),
      'GET /shares/1': ok({ id: '1', token: TOKEN, password_set: false }),
      [`GET /s/${TOKEN}`]: ok({ share: { need_password: false, perm: 5, creator_name: '李雷' }, node: { id: 'n1', name: '进行中.docx', node_type: 2, size: 3 }, children: [] }),
      'GET /auth/options': ok({}),
    });
    fireEvent.click(rowOf('进行中.docx'));
    expect(await screen.findByRole('heading', { name: '进行中.docx' })).toBeTruthy();
    // The share and the read mark are two replies: either may come first.
    await waitFor(() => expect(sharesEntry().textContent).toContain('1'));
    expect(service.paths()).toContain('POST /shares/inbox/1/read');
    fireEvent.click(screen.getByRole('button', { name: '返回' }));
    expect(await screen.findByRole('tab', { name: /我收到的/ })).toBeTruthy();
  });

  it('the open-share bar takes a bare token and refuses ordinary text', async () => {
    await receivedTab({ [`GET /s/${TOKEN}`]: fail(404, 10600, '分享不存在'), 'GET /auth/options': ok({}) });
    const field = screen.getByLabelText('分享链接');
    fireEvent.change(field, { target: { value: '会议纪要' } });
    fireEvent.click(screen.getByRole('button', { name: '打开' }));
    expect(await screen.findByText('这不是分享链接')).toBeTruthy();
    fireEvent.change(field, { target: { value: TOKEN } });
    fireEvent.click(screen.getByRole('button', { name: '打开' }));
    expect(await screen.findByText('无法打开这个分享')).toBeTruthy();
    expect(screen.getByText('分享不存在')).toBeTruthy();
  });

  it('"全部已读" reports 0 to the sidebar and is off while nothing is unread', async () => {
    let read = false;
    await receivedTab({
      'GET /shares/inbox': () => (read ? ok({ list: [], unread_count: 0 }) : INBOX),
      'POST /shares/inbox/read': () => ((read = true), ok(null)),
    });
    const readAll = screen.getByRole('button', { name: '全部已读' }) as HTMLButtonElement;
    fireEvent.click(readAll);
    expect(await screen.findByText('已全部标为已读')).toBeTruthy();
    await waitFor(() => expect(readAll.disabled).toBe(true));
    expect(sharesEntry().querySelector('.badge')).toBeNull();
  });
});

describe('the sent shares', () => {
  it('shows the cells and offers only "恢复" for a revoked share', async () => {
    renderFrame({
      routes: {
        'GET /shares/inbox': ok({ list: [], unread_count: 0 }),
        'GET /shares': ok({
          list: [
            { id: '7', node_id: '70', node_name: '合同.pdf', token: TOKEN, perm: 1, status: 'revoked', password_set: true, access_count: 12345, max_access: 20000, internal_only: true, targets: [{ kind: 'dept', dept_ext_id: 'd', name: '法务部' }, { kind: 'user', user_id: '9' }], created_at: past },
          ],
        }),
      },
    });
    fireEvent.click(sharesEntry());
    const row = (await screen.findByText('合同.pdf')).closest('tr') as HTMLElement;
    expect(within(row).getByText('部分用户').getAttribute('title')).toBe('法务部、成员');
    expect(within(row).getByText('9999+').getAttribute('title')).toBe('12345（上限 20000）');
    expect(within(row).getByText('仅预览')).toBeTruthy();
    expect(within(row).getByTitle('需要密码')).toBeTruthy();
    expect(within(row).queryByRole('button', { name: '编辑' })).toBeNull();
    fireEvent.click(within(row).getByRole('button', { name: '更多' }));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['恢复']);
    expect((screen.getByRole('button', { name: '全部已读' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

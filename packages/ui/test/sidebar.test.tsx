// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccountMenu } from '../src/AccountMenu';
import { Sidebar, type SidebarProps } from '../src/Sidebar';

afterEach(cleanup);

const base: SidebarProps = { current: 'files', onChange: () => {}, onUpload: () => {}, quota: { used: 512 * 1024 * 1024, limit: 1024 ** 3, status: 0 } };
const storage = () => document.querySelector('.sb-storage') as HTMLElement;

describe('Sidebar', () => {
  it.each([
    ['unassigned space (normal, limit 0)', { used: 0, limit: 0, status: 0 }, '0 B / 0 B', '还没分配到存储空间，请联系管理员开通后才能上传'],
    ['unassigned status', { used: 0, limit: 0, status: 1 }, '未分配', '还没分配到存储空间，请联系管理员开通后才能上传'],
    ['disabled account with quota left', { used: 10, limit: 1024 ** 3, status: 2 }, '已停用', '账号已停用，如需取回文件请联系管理员'],
  ])('hides the upload button for %s', (_, quota, text, note) => {
    render(<Sidebar {...base} quota={quota} />);
    expect(screen.queryByRole('button', { name: /上传/ })).toBeNull();
    expect(storage().querySelector('.sb-storage-text')?.textContent).toBe(text);
    expect(storage().querySelector('.sb-note')?.textContent).toBe(note);
    expect(storage().querySelector('.sb-bar')).toBeNull();
  });

  it('shows upload and a bar filled to the used share, marked full from 90 per cent', () => {
    const onUpload = vi.fn();
    const { rerender } = render(<Sidebar {...base} onUpload={onUpload} />);
    fireEvent.click(screen.getByRole('button', { name: /上传/ }));
    expect(onUpload).toHaveBeenCalled();
    expect(storage().querySelector('.sb-storage-text')?.textContent).toBe('512 MB / 1 GB');
    expect(storage().querySelector('[role=progressbar]')?.getAttribute('aria-valuenow')).toBe('50');
    expect(storage().classList.contains('full')).toBe(false);
    rerender(<Sidebar {...base} quota={{ used: 2 * 1024 ** 3, limit: 1024 ** 3 }} />);
    expect(storage().querySelector('[role=progressbar]')?.getAttribute('aria-valuenow')).toBe('100');
    expect(storage().classList.contains('full')).toBe(true);
  });

  it('groups the entries under their captions, drops hidden keys and empty groups, and marks the current one', () => {
    const onChange = vi.fn();
    render(<Sidebar {...base} current="recent" onChange={onChange} hiddenKeys={['ask', 'notifications', 'transfers', 'trash']} />);
    const groups = [...document.querySelectorAll('.sb-group')].map((g) => g.textContent);
    expect(groups).toEqual(['文件与协作我的文件最近访问收藏关注团队空间资源分享', '设置', '我的标签']);
    expect(screen.getByRole('button', { name: '最近访问' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: '收藏' }));
    expect(onChange).toHaveBeenCalledWith('favorites');
  });

  it('caps badges at 99+ and shows a signal only without a badge', () => {
    render(<Sidebar {...base} badges={{ transfers: 120, ask: 2, notifications: 0 }} signals={{ ask: 'waiting', notifications: 'done' }} />);
    const item = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name}`) });
    expect(item('传输中心').querySelector('.badge')?.textContent).toBe('99+');
    expect(item('知识库').querySelector('.signal')).toBeNull();
    expect(item('通知中心').querySelector('.signal.done')?.getAttribute('title')).toBe('知识库有新的回答');
  });

  it('puts the env label beside the product name in the drag region', () => {
    render(<Sidebar {...base} productName="协同盘" envLabel="测试" />);
    const brand = document.querySelector('.sb-brand') as HTMLElement;
    expect(brand.getAttribute('data-drag-region')).toBe('deep');
    expect(brand.textContent).toBe('协同盘测试');
  });

  it('opens the tag pop-over with collaboration, tags and creation, closing it before each choice', () => {
    const onOpenTag = vi.fn();
    const onDeleteTag = vi.fn();
    const onOpenCollab = vi.fn(() => expect(screen.queryByRole('menu')).toBeNull());
    render(
      <Sidebar
        {...base}
        current="tags"
        activeTag="合同"
        tags={[{ name: '合同', color: '#2B6FFF' }, { name: '发票', color: '#34C77B' }]}
        showCollab
        onOpenCollab={onOpenCollab}
        onOpenTag={onOpenTag}
        onDeleteTag={onDeleteTag}
        onCreateTag={vi.fn()}
      />,
    );
    const entry = screen.getByRole('button', { name: '我的标签' });
    expect(entry.className).toContain('active');
    fireEvent.click(entry);
    const menu = screen.getByRole('menu');
    // A tag's "×" is an entry of its own, so that the arrows reach it.
    expect(within(menu).getAllByRole('menuitem').map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual(['协作', '合同', '从我的标签移除 合同', '发票', '从我的标签移除 发票', '新增标签']);
    expect(within(menu).getByRole('menuitem', { name: '合同' }).getAttribute('aria-current')).toBe('true');
    fireEvent.click(within(menu).getByRole('menuitem', { name: '从我的标签移除 发票' }));
    expect(onDeleteTag).toHaveBeenCalledWith('发票');
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(entry);
    fireEvent.click(screen.getByRole('menuitem', { name: '协作' }));
    expect(onOpenCollab).toHaveBeenCalled();
    fireEvent.click(entry);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('lists tags without drawing actions that nobody handles', () => {
    render(<Sidebar {...base} tags={[{ name: '合同', color: '#2B6FFF' }]} />);
    fireEvent.click(screen.getByRole('button', { name: '我的标签' }));
    const menu = screen.getByRole('menu');
    expect(within(menu).getByText('合同')).toBeTruthy();
    expect(within(menu).queryAllByRole('button')).toEqual([]);
    expect(within(menu).queryAllByRole('menuitem')).toEqual([]);
  });

  it('says 还没有标签 with neither tags nor collaboration', () => {
    render(<Sidebar {...base} />);
    fireEvent.click(screen.getByRole('button', { name: '我的标签' }));
    expect(within(screen.getByRole('menu')).getByText('还没有标签')).toBeTruthy();
    expect(screen.queryByRole('menuitem', { name: '新增标签' })).toBeNull();
  });
});

describe('AccountMenu', () => {
  const profile = { busy: false, rename: vi.fn(), pickAvatar: vi.fn(), node: <div data-testid="profile-node" /> };

  it('shows 未绑定邮箱 and no chip for a user without e-mail, and the profile and logout items', () => {
    const onLogout = vi.fn();
    render(<AccountMenu im={false} me={{}} face={{ name: '张三' }} profile={profile} onLogout={onLogout} />);
    const btn = screen.getByRole('button', { name: '账号' });
    expect(btn.textContent).toBe('张');
    expect(btn.title).toBe('张三');
    fireEvent.click(btn);
    const menu = screen.getByRole('menu');
    expect(within(menu).getByText('未绑定邮箱')).toBeTruthy();
    expect(menu.querySelector('.chip')).toBeNull();
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['修改昵称', '设置头像', '退出登录']);
    fireEvent.click(within(menu).getByRole('menuitem', { name: '退出登录' }));
    expect(onLogout).toHaveBeenCalled();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByTestId('profile-node')).toBeTruthy();
  });

  it.each([
    [{ email: 'a@b.cn', email_verified: true }, true],
    [{ email: 'a@b.cn', email_verified: false }, false],
    [{ email: 'a@b.cn', email_verified: true, must_verify_email: true }, false],
  ])('marks the e-mail verified only when it needs no verification: %j', (me, chip) => {
    render(<AccountMenu im={false} me={me} face={{ name: '' }} />);
    expect(screen.getByRole('button', { name: '账号' }).textContent).toBe('?');
    fireEvent.click(screen.getByRole('button', { name: '账号' }));
    expect(!!screen.queryByText('已验证')).toBe(chip);
  });

  it('offers only 重新授权 in the IM host and disables 设置头像 while the editor is busy elsewhere', () => {
    const onReauthorize = vi.fn();
    const { unmount } = render(<AccountMenu im me={{ email: 'x@y.cn' }} face={{ name: '李四' }} profile={profile} onReauthorize={onReauthorize} onLogout={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: '账号' }));
    expect(screen.getByText('资料来自 IM')).toBeTruthy();
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['重新授权']);
    expect(screen.queryByTestId('profile-node')).toBeNull();
    unmount();
    render(<AccountMenu im={false} me={{}} face={{ name: '李四' }} profile={{ ...profile, busy: true }} />);
    fireEvent.click(screen.getByRole('button', { name: '账号' }));
    expect((screen.getByRole('menuitem', { name: '设置头像' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('falls back to the initial when the picture fails and retries a new address', () => {
    const { rerender } = render(<AccountMenu im={false} me={{}} face={{ name: '王五', avatarUrl: '/a.png' }} />);
    fireEvent.error(document.querySelector('img')!);
    expect(screen.getByRole('button', { name: '账号' }).textContent).toBe('王');
    rerender(<AccountMenu im={false} me={{}} face={{ name: '王五', avatarUrl: '/b.png' }} />);
    expect(document.querySelector('img')?.getAttribute('src')).toBe('/b.png');
  });

  it('shows the clearance chip of the user', () => {
    render(<AccountMenu im={false} me={{ clearance: 2, classification_levels: [{ level: 2, name: '机密', color: '#F25555' }] }} face={{ name: 'a' }} />);
    expect(screen.getByTitle('你的密级：机密').textContent).toBe('机密');
  });
});

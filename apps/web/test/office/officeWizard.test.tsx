// @vitest-environment jsdom
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OfficeWizard } from '../../src/pc/office';
import { fail, fakeService, ok } from '../support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const steps = () => within(screen.getByRole('list', { name: '步骤' })).getAllByRole('listitem').map((li) => `${li.textContent}${li.getAttribute('aria-current') ? '*' : ''}`);
const created = { id: '9', name: '未命名表格.xlsx', node_type: 2, perm: 31, size: 0, mtime: '' };

function open(editEnabled = true) {
  const props = { onCreated: vi.fn(), onClose: vi.fn(), onToast: vi.fn() };
  render(<OfficeWizard parentId="5" editEnabled={editEnabled} {...props} />);
  return props;
}

describe('OfficeWizard', () => {
  it('takes a spreadsheet from its kind straight to naming, and an empty name makes the default with the blank template', async () => {
    const svc = fakeService({ 'POST /nodes/office': ok(created) });
    const props = open();
    expect(steps()).toEqual(['选择类型*', '选择模板', '命名']);
    await userEvent.click(screen.getByRole('button', { name: /表格/ }));
    expect(steps()).toEqual(['选择类型*', '命名']);
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    expect(steps()).toEqual(['选择类型', '命名*']);
    const field = screen.getByLabelText('文件名');
    expect(field.getAttribute('placeholder')).toBe('未命名表格');
    expect(document.activeElement).toBe(field);
    expect(screen.getByText('扩展名自动补为 .xlsx')).toBeTruthy();
    await userEvent.type(field, '   {Enter}');
    await vi.waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(svc.calls.find((c) => c.path === '/nodes/office')!.body).toEqual({ parent_id: '5', name: '未命名表格', kind: 'cell', template: 'blank' });
    expect(props.onCreated).toHaveBeenCalledWith(created);
    expect(props.onToast).toHaveBeenCalledWith('已创建并进入编辑', 'ok');
  });

  it('walks a document through its templates and back, and keeps the chosen template', async () => {
    const svc = fakeService({ 'POST /nodes/office': ok(created) });
    const props = open(false);
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    expect(steps()).toEqual(['选择类型', '选择模板*', '命名']);
    await userEvent.click(screen.getByRole('button', { name: /会议纪要/ }));
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    await userEvent.click(screen.getByRole('button', { name: '上一步' }));
    expect(steps()).toEqual(['选择类型', '选择模板*', '命名']);
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    await userEvent.type(screen.getByLabelText('文件名'), ' 周会 ');
    await userEvent.click(screen.getByRole('button', { name: '创建' }));
    await vi.waitFor(() => expect(props.onToast).toHaveBeenCalledWith('已创建（在线编辑未开启）', 'ok'));
    expect(svc.calls.find((c) => c.path === '/nodes/office')!.body).toEqual({ parent_id: '5', name: '周会', kind: 'word', template: 'minutes' });
  });

  it('goes back from naming a single-template kind to the kinds', async () => {
    fakeService({});
    open();
    await userEvent.click(screen.getByRole('button', { name: /幻灯片/ }));
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    await userEvent.click(screen.getByRole('button', { name: '上一步' }));
    expect(steps()).toEqual(['选择类型*', '命名']);
  });

  it('keeps the wizard open with the failure as an error toast', async () => {
    fakeService({ 'POST /nodes/office': fail(403, 10002, '没有权限') });
    const props = open();
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    await userEvent.click(screen.getByRole('button', { name: '创建' }));
    await vi.waitFor(() => expect(props.onToast).toHaveBeenCalledWith('没有权限', 'err'));
    expect(props.onClose).not.toHaveBeenCalled();
    expect(props.onCreated).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '创建' })).toHaveProperty('disabled', false);
  });
});

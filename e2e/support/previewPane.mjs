// Opening a file in the preview pane beside the list. The open pane takes the whole column; the
// list comes back when it closes. A realtime refresh may redraw the row between the two clicks of
// a double click, so the gesture is tried again.

export function previewPane(page) {
  const pane = page.locator('.pv-pane');
  const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
  const open = async (name) => {
    if (await pane.count()) {
      await pane.getByRole('button', { name: '关闭', exact: true }).click();
      await pane.waitFor({ state: 'detached' });
    }
    const shown = pane.filter({ has: page.getByRole('heading', { name }) });
    for (let attempt = 1; ; attempt += 1) {
      await row(name).dblclick();
      try {
        await shown.waitFor({ timeout: 3000 });
        return;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  };
  return { pane, row, open };
}

// The one boot failure: a host page without its mount point.

export const MISSING_ROOT = '缺少 #root 挂载点';

export function mountPoint(): HTMLElement {
  const root = document.getElementById('root');
  if (!root) throw new Error(MISSING_ROOT);
  return root;
}

// The few page facilities that leave the page (navigation, reload, new windows), behind one
// object so that hosts and tests can see what the page asked for.

export const pageEnv = {
  /** Navigates the top-level window; falls back to this window when the top cannot be reached. */
  assignTop(url: string): void {
    try {
      (window.top ?? window).location.assign(url);
    } catch {
      window.location.assign(url);
    }
  },
  reload(): void {
    window.location.reload();
  },
  open(url: string, target: string, features?: string): Window | null {
    return window.open(url, target, features);
  },
};

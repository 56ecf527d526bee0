// The IM container's own chrome: its menu items, its navigation bar and closing the web view.
// The bridge may be injected after the page starts, so each call is retried a few times.

import { isIosDevice, isPcDevice, shellDeviceType } from '../device';
import { isInImWebview } from './hosts';
import { BRIDGE_UNAVAILABLE, vexil, type VexilError, type VexilFn } from './vexil';

export const HIDDEN_SHELL_MENUS = ['menu_back', 'menu_more', 'menu_share', 'menu_close'] as const;
const RETRY_MS = 200;

type Stop = () => void;

/**
 * Calls a bridge method until it is there and answers; retries only while the bridge is missing,
 * throws, or reports itself unavailable (and, where asked, on a failure without an error).
 */
function retryingCall(method: string, params: Record<string, unknown>, attempts: number, bareFailureRetries: boolean): Stop {
  let tries = 0;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const again = () => {
    if (!stopped && tries < attempts) timer = setTimeout(run, RETRY_MS);
  };
  function run() {
    if (stopped) return;
    tries++;
    const bridge = vexil();
    const fn = bridge?.[method];
    if (typeof fn !== 'function') {
      again();
      return;
    }
    try {
      (fn as VexilFn).call(bridge, {
        ...params,
        onSuccess: () => undefined,
        onFail: (error: VexilError | undefined) => {
          const bare = typeof error !== 'object' || error === null;
          if ((bare && bareFailureRetries) || (!bare && error.message === BRIDGE_UNAVAILABLE)) again();
        },
      } as never);
    } catch {
      again();
    }
  }
  run();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}

export function hideShellMenus(): Stop {
  return retryingCall('setMenuItemsVisible', { items: [...HIDDEN_SHELL_MENUS], visible: false }, 10, false);
}

/** Only on a PC device: the mobile container manages its own bar. */
export function hidePcShellMenus(): Stop {
  return isPcDevice() ? hideShellMenus() : () => undefined;
}

/**
 * Inside the IM web view: device classes on the body, the container's bar and menu items hidden,
 * and hidden again whenever the page comes back from the background (the container may put the
 * buttons back then).
 */
export function presentMobileShell(): Stop {
  if (!isInImWebview()) return () => undefined;
  const body = document.body;
  body.classList.toggle('m-android', shellDeviceType() === 'android');
  body.classList.toggle('m-ios', isIosDevice());
  let stops: Stop[] = [];
  const hide = () => {
    stops.forEach((stop) => stop());
    stops = [
      retryingCall('setNavBarVisible', { visible: false }, 10, true),
      retryingCall('setMenuItemsVisible', { items: [...HIDDEN_SHELL_MENUS], visible: false }, 10, true),
    ];
  };
  let wasHidden = document.visibilityState === 'hidden';
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') {
      wasHidden = true;
    } else if (wasHidden) {
      wasHidden = false;
      hide();
    }
  };
  hide();
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    stops.forEach((stop) => stop());
    document.removeEventListener('visibilitychange', onVisibility);
    body.classList.remove('m-android', 'm-ios');
  };
}

/** Interfaces offer it only where the bridge exists. */
export function closeImApp(): Stop {
  return retryingCall('closeApp', {}, 8, true);
}

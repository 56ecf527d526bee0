// Hiding the document server's branding inside the editor's frames, which share the page's
// origin: the community edition ignores the configuration's logo switch. Frames of another
// origin cannot be reached and are skipped.

import type { OfficeChrome } from './frame';

type Inject = (doc: Document) => void;

export interface FrameWatch {
  /** How deep to follow frames inside frames (1: only the frames under the root). */
  depth: number;
  /** Extra scans after the start, for editors that build their frames late. */
  delays: readonly number[];
}

const BRAND_STYLE_ID = 'harbex-office-brand';
const BRAND_SELECTORS = ['#header-logo', 'section.logo', '#title-doc-name', '#rib-doc-name', '#id-box-doc-name', '#box-doc-name'];

const MOBILE_STYLE_ID = 'harbex-office-mobile';
const MOBILE_SELECTORS = [
  '.extra.left', 'section.logo', '#header-logo', '.logo-light', '#left-btn-about', '.btn-menu-about', '#btn-menu-about',
  '#title-doc-name', '#rib-doc-name', '#id-box-doc-name', '#box-doc-name', 'li.ribtab[data-layout-name="toolbar-plugins"]',
  'a[data-tab="plugins"]', '#plugins', '.hedset', '#slot-hbtn-edit', '#slot-hbtn-print', '#slot-hbtn-print-quick',
  '#slot-hbtn-download', '.btn-print', '.btn-download', '#fm-btn-help', '#fm-btn-suggest', '.btn-help',
  '.btn-suggest-feature', '.asc-logo', '.toolbar-brand', '.document-editor__header-logo', '.header-logo', '.about-btn',
  '.loadmask-logo', '.logo-name', '.logo-text', 'svg.asc-logo-svg', '.footer-brand', '.footer-logo', '.powered-by',
  '#toolbar-logo', '.toolbar-logo', '.sdk-logo', '.editor-logo',
];
const TEXT_LOGO = /onlyoffice|powered by|powered-by/;
const TEXT_LOGO_LIMIT = 6;

/** Hides the logo and the document title in the editor's frames under `host`; the toolbar stays. */
export function hideOnlyOfficeBrand(host: Element): () => void {
  const css = `${BRAND_SELECTORS.join(',')}{display:none!important}`;
  return watchFrames(host, { depth: 1, delays: [300, 1000, 3000] }, (doc) => addStyle(doc, BRAND_STYLE_ID, css));
}

/**
 * The phone layout's variant: also the about, help, plug-in, print and download entries and text
 * logos, down to frames nested four deep; the bottom toolbar stays. `root` must outlive the
 * editor's replacement of its mount point.
 */
export function hideMobileOnlyOfficeChrome(root: Element): () => void {
  const hide = 'display:none!important;visibility:hidden!important';
  const css = `${MOBILE_SELECTORS.join(',')}{${hide}}a[href*="onlyoffice"]{pointer-events:none!important;display:none!important}`;
  return watchFrames(root, { depth: 4, delays: [200, 600, 1500, 3000] }, (doc) => {
    addStyle(doc, MOBILE_STYLE_ID, css);
    hideTextLogos(doc);
  });
}

/** The hider of each interface's chrome: the wide one keeps the editor's own menus. */
export function officeChromeHider(chrome: OfficeChrome): (root: Element) => () => void {
  return chrome === 'phone' ? hideMobileOnlyOfficeChrome : hideOnlyOfficeBrand;
}

/**
 * Runs `inject` on the document of every frame under `root` this page may reach, down to
 * `watch.depth`, as frames come and load, until the returned stop is called.
 */
export function watchFrames(root: Element, watch: FrameWatch, inject: Inject): () => void {
  let stopped = false;
  const seen = new WeakSet<HTMLIFrameElement>();
  const guarded: Inject = (doc) => {
    if (!stopped) inject(doc);
  };
  const visit = (frame: HTMLIFrameElement, depth: number) => {
    if (!seen.has(frame)) {
      seen.add(frame);
      frame.addEventListener('load', () => {
        const doc = reachable(frame);
        if (doc && !stopped) {
          guarded(doc);
          scanIn(doc, depth + 1);
        }
      });
    }
    const doc = reachable(frame);
    if (!doc) return;
    guarded(doc);
    scanIn(doc, depth + 1);
  };
  const scanIn = (scope: ParentNode, depth: number) => {
    if (stopped || depth > watch.depth) return;
    for (const frame of scope.querySelectorAll('iframe')) visit(frame, depth);
  };
  const scan = () => scanIn(root, 1);
  const observer = new MutationObserver(scan);
  observer.observe(root, { childList: true, subtree: true });
  const timers = watch.delays.map((ms) => setTimeout(scan, ms));
  scan();
  return () => {
    stopped = true;
    observer.disconnect();
    for (const timer of timers) clearTimeout(timer);
  };
}

/** The frame's document when this page may reach it, else null. */
function reachable(frame: HTMLIFrameElement): Document | null {
  try {
    return frame.contentDocument ?? null;
  } catch {
    return null;
  }
}

function addStyle(doc: Document, id: string, css: string): void {
  const parent = doc.head ?? doc.documentElement;
  if (!parent || doc.getElementById(id)) return;
  const style = doc.createElement('style');
  style.id = id;
  style.textContent = css;
  parent.appendChild(style);
}

function hideTextLogos(doc: Document): void {
  const rootEl = doc.documentElement as HTMLElement | null;
  if (!rootEl || rootEl.dataset.harbexTextLogo === '1' || !doc.body) return;
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  let hidden = 0;
  for (let text = walker.nextNode(); text && hidden < TEXT_LOGO_LIMIT; text = walker.nextNode()) {
    const value = text.nodeValue ?? '';
    if (value.length < 1 || value.length > 80 || !TEXT_LOGO.test(value.toLowerCase())) continue;
    let box = text.parentElement;
    for (let step = 0; box && step < 3; step += 1, box = box.parentElement) {
      const { width, height } = box.getBoundingClientRect();
      if (width > 0 && width <= 220 && height <= 80) {
        box.style.setProperty('display', 'none', 'important');
        hidden += 1;
        break;
      }
    }
  }
  if (hidden > 0) rootEl.dataset.harbexTextLogo = '1';
}

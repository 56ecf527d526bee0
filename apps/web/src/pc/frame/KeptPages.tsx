// Pages that stay mounted once opened (`keepMounted` in the registry): switching away only hides
// them, so work they run in the background (an answer being written) is not cut off. While such
// a page is hidden and busy its sidebar entry shows "waiting"; when it finishes out of sight the
// entry shows "done" until the user comes back.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLatest, type NavKey, type NavSignal } from '@harbex/ui';
import { contextSlot } from '../../app/frame/contextSlot';
import type { PcPage } from '../pages/types';
import { PageSlot } from '../pages/lazyView';

export interface KeptPageActivity {
  /** The page is on screen (not hidden behind another page or a search). */
  active: boolean;
  onBusyChange: (busy: boolean) => void;
}

const [KeptPageContext, useKeptPage] = contextSlot<KeptPageActivity>('KeptPage', 'a kept page');
export { useKeptPage };

type Pages = Readonly<Partial<Record<NavKey, PcPage>>>;
export type NavSignals = Partial<Record<NavKey, NavSignal>>;

export interface KeptPagesState {
  pages: Pages;
  /** The kept pages opened so far, in the order they were first opened. */
  opened: readonly NavKey[];
  active: NavKey | null;
  signals: NavSignals;
  report: (key: NavKey, busy: boolean) => void;
}

export function useKeptPages(nav: NavKey, searching: boolean, pages: Pages): KeptPagesState {
  const active = !searching && pages[nav]?.keepMounted ? nav : null;
  const [opened, setOpened] = useState<readonly NavKey[]>([]);
  const [signals, setSignals] = useState<NavSignals>({});
  const busy = useRef<Partial<Record<NavKey, boolean>>>({});
  const activeNow = useRef(active);
  const signal = (key: NavKey, value: NavSignal | undefined) => setSignals((s) => (s[key] === value ? s : { ...s, [key]: value }));

  useEffect(() => {
    const left = activeNow.current;
    activeNow.current = active;
    if (left && left !== active && busy.current[left]) signal(left, 'waiting');
    if (!active) return;
    setOpened((o) => (o.includes(active) ? o : [...o, active]));
    signal(active, undefined);
  }, [active]);

  const report = useCallback((key: NavKey, isBusy: boolean) => {
    busy.current[key] = isBusy;
    if (activeNow.current === key) return;
    if (isBusy) signal(key, 'waiting');
    else setSignals((s) => (s[key] === 'waiting' ? { ...s, [key]: 'done' } : s));
  }, []);

  return useMemo(() => ({ pages, opened, active, signals, report }), [pages, opened, active, signals, report]);
}

/** Draws every kept page opened so far; only the active one is visible. */
export function KeptPages({ kept }: { kept: KeptPagesState }) {
  return (
    <>
      {kept.opened.map((key) => (
        <KeptPage key={key} page={kept.pages[key]} active={kept.active === key} onBusyChange={(busy) => kept.report(key, busy)} />
      ))}
    </>
  );
}

function KeptPage({ page, active, onBusyChange }: { page: PcPage | undefined; active: boolean; onBusyChange: (busy: boolean) => void }) {
  const report = useLatest(onBusyChange);
  const stableReport = useCallback((busy: boolean) => report.current(busy), [report]);
  const activity = useMemo(() => ({ active, onBusyChange: stableReport }), [active, stableReport]);
  if (!page) return null;
  return (
    <KeptPageContext.Provider value={activity}>
      <div className="kept-page" hidden={!active}>
        <PageSlot View={page.View} />
      </div>
    </KeptPageContext.Provider>
  );
}

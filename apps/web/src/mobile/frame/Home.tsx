// The signed-in mobile frame. Top to bottom: the header (while nothing covers), the offline
// banner, the pane bodies (kept mounted, one visible), the overlays, the cover layer with the top
// screen, the tab bar; then the watermark, the share offer, the dialogs, the toast and the forced
// e-mail binding. Panes and screens come from their registries, never from here.

import { Suspense, useEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { needsEmailBind } from '@harbex/core';
import { BackTitle, EmptyState, ExitButton, SkeletonList } from '../ui';
import { SCREEN_VIEWS } from '../pages/registry';
import { ConfirmSheet, PromptSheet, ToastPill } from './FrameDialogs';
import { HomeHeader } from './HomeHeader';
import { MobileContext } from './MobileContext';
import { ShareOfferSheet } from './ShareOfferSheet';
import { TabBar } from './TabBar';
import type { Chrome, Screen, TabKey } from './types';
import { TEAM_TITLE, useHome, type HomeProps, type HomeState, type PaneKey } from './useHome';
import './frame.css';

export const OFFLINE_TEXT = '当前没有网络，已打开的列表仍可查看';

const DEFAULT_TITLES: Readonly<Record<TabKey, string>> = { home: '常用', personal: '个人空间', team: TEAM_TITLE, mine: '我的' };

function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine !== false);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
  return online;
}

/** While the AI input has focus the root follows the visual viewport, above the keyboard. */
function useKeyboardHeight(root: React.RefObject<HTMLDivElement>, on: boolean) {
  useEffect(() => {
    const el = root.current;
    const viewport = window.visualViewport;
    if (!on || !el || !viewport) return undefined;
    const fit = () => {
      el.style.height = `${Math.round(viewport.height)}px`;
    };
    fit();
    viewport.addEventListener('resize', fit);
    viewport.addEventListener('scroll', fit);
    return () => {
      viewport.removeEventListener('resize', fit);
      viewport.removeEventListener('scroll', fit);
      el.style.height = '';
    };
  }, [root, on]);
}

function TopScreen({ screen }: { screen: Screen }) {
  const View = SCREEN_VIEWS[screen.id] as ComponentType<{ screen: Screen }> | undefined;
  if (!View) return null;
  return (
    <Suspense fallback={<SkeletonList delay={0} />}>
      <View screen={screen} />
    </Suspense>
  );
}

/**
 * The layer of the top screen. It opens over what had the focus (a row's sheet, a button of the
 * screen below), which is gone or hidden now: unless the screen took the focus itself, the focus
 * goes to the screen's title, its back button, or to the layer while the screen still loads.
 */
function Cover({ children }: { children: ReactNode }) {
  const layer = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = layer.current;
    if (!el || el.contains(document.activeElement)) return;
    (el.querySelector<HTMLElement>('.m-back-title') ?? el).focus({ preventScroll: true });
  }, []);
  return (
    <div ref={layer} className="m-cover" role="main" tabIndex={-1}>
      {children}
    </div>
  );
}

function PaneBody({ shown, motion, children }: { shown: boolean; motion: string; children: ReactNode }) {
  return (
    <div className={shown ? `m-pane on ${motion}` : 'm-pane'} hidden={!shown}>
      {children}
    </div>
  );
}

function Overlays({ h }: { h: HomeState }) {
  const { panes, overlay, askMounted, stack, refs } = h;
  const covered = stack.length > 0;
  const Ask = panes.ask;
  const Shares = panes.shares;
  const backOr = (ref: typeof refs.ask) => () => {
    if (!ref.current?.back()) h.closeOverlay();
  };
  return (
    <>
      {Ask && askMounted && (
        <section className="m-overlay" role="main" hidden={overlay !== 'ask' || covered} aria-label="知识库">
          <header className="m-overlay-head">
            <BackTitle title="知识库" onBack={backOr(refs.ask)} />
            <span className="m-overlay-hint">AI 回答标注引用来源</span>
            <ExitButton />
          </header>
          <div className="m-overlay-body">
            <Ask ref={refs.ask} active={overlay === 'ask' && !covered} onInputFocus={h.setKeyboard} />
          </div>
        </section>
      )}
      {Shares && overlay === 'shares' && (
        <section className="m-overlay" role="main" hidden={covered} aria-label="资源分享">
          <header className="m-overlay-head">
            <BackTitle title="资源分享" onBack={backOr(refs.shares)} />
            <span className="m-head-gap" />
            <ExitButton />
          </header>
          <div className="m-overlay-body">
            <Shares ref={refs.shares} active={!covered} openedShare={h.openedShare} segment={h.shareSegment} />
          </div>
        </section>
      )}
    </>
  );
}

export function Home(props: HomeProps) {
  const h = useHome(props);
  const { api, panes, tabs, tab, stack, overlay, team, dialogs } = h;
  const online = useOnline();
  const root = useRef<HTMLDivElement>(null);
  useKeyboardHeight(root, h.keyboard);

  const covered = stack.length > 0;
  const top = stack[stack.length - 1];
  const bare = !covered && !overlay;
  const paneKey: PaneKey = tab === 'home' ? 'home' : tab === 'mine' ? 'mine' : 'files';
  const noTeam = tab === 'team' && team.none && !team.root;
  const chrome: Chrome = noTeam ? { title: TEAM_TITLE } : (h.chromes[paneKey] ?? { title: DEFAULT_TITLES[tab] });
  const busy = api.upload.tasks.some((t) => t.status !== 'done' && t.status !== 'instant') || api.transfers.hasActive;
  const motion = `m-in-${h.motion.forward ? 'fwd' : 'back'}`;
  const active = (key: PaneKey) => bare && paneKey === key && !(key === 'files' && noTeam);

  const HomePane = panes.home;
  const FilesPane = panes.files;
  const MinePane = panes.mine;
  const Watermark = panes.watermark;
  const EmailBind = panes.emailBind;

  const classes = ['m-frame', `m-shift-${h.motion.count % 2}`];
  if (h.keyboard) classes.push('m-kb');

  return (
    <MobileContext.Provider value={api}>
      <div ref={root} className={classes.join(' ')} data-interface="mobile">
        {bare && <HomeHeader chrome={chrome} transfersBusy={busy} unreadNotes={api.unreadNotes} push={api.push} />}
        {bare && !online && (
          <div className="m-offline" role="status">
            {OFFLINE_TEXT}
          </div>
        )}
        {/* The main content is whichever of panes, overlay and top screen shows (one at a time). */}
        <div className="m-panes" role="main" hidden={covered || !!overlay}>
          {HomePane && (
            <PaneBody shown={tab === 'home'} motion={motion}>
              <HomePane active={active('home')} onChrome={h.onChrome.home} />
            </PaneBody>
          )}
          {FilesPane && (
            <PaneBody shown={(tab === 'personal' || tab === 'team') && !noTeam} motion={motion}>
              <FilesPane ref={h.refs.files} variant={h.spaceTab} active={active('files')} onChrome={h.onChrome.files} />
            </PaneBody>
          )}
          {FilesPane && noTeam && (
            <PaneBody shown motion={motion}>
              <EmptyState text="还没有团队空间" />
            </PaneBody>
          )}
          {MinePane && (
            <PaneBody shown={tab === 'mine'} motion={motion}>
              <MinePane active={active('mine')} onChrome={h.onChrome.mine} />
            </PaneBody>
          )}
        </div>
        <Overlays h={h} />
        {top && (
          <Cover key={`${stack.length}:${top.id}`}>
            <TopScreen screen={top} />
          </Cover>
        )}
        {!covered && (
          <TabBar
            tabs={tabs}
            current={tab}
            onTab={api.goTab}
            shareUnread={api.shareUnread}
            onOrb={panes.ask ? h.openAsk : undefined}
            askMark={api.askMark}
            askOpen={overlay === 'ask'}
          />
        )}
        {Watermark && <Watermark policy={api.me.screen_watermark} />}
        {h.offer && (
          <ShareOfferSheet key={h.offer.token} token={h.offer.token} link={h.offer.link} onDismiss={(mute) => h.endOffer(mute, false)} onOpen={(mute) => h.endOffer(mute, true)} />
        )}
        {dialogs.confirmOpen && <ConfirmSheet key={dialogs.confirmOpen.id} pending={dialogs.confirmOpen} answer={dialogs.answerConfirm} />}
        {dialogs.promptOpen && <PromptSheet key={dialogs.promptOpen.id} pending={dialogs.promptOpen} answer={dialogs.answerPrompt} />}
        {dialogs.toastLine && <ToastPill key={dialogs.toastLine.id} line={dialogs.toastLine} />}
        {EmailBind && needsEmailBind(api.me) && <EmailBind />}
      </div>
    </MobileContext.Provider>
  );
}

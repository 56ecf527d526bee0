// The signed-in frame: it composes the sidebar, the top bar, the toolbar, the registered page,
// the side panels and the dialogs. Every data hook lives below it, so it all ends when the user
// signs out and the frame unmounts. Pages are added in pages/registry.ts, never here.

import { useEffect } from 'react';
import { pageEnv, type AuthMe } from '@harbex/core';
import { NAV_LABELS, Toasts, TransferDrawer, type NavKey } from '@harbex/ui';
import { FrameProvider } from '../app/frame/FrameContext';
import { ScreenWatermark } from '../app/watermark/ScreenWatermark';
import { PreferencesProvider } from '../app/preferences/PreferencesContext';
import { SharesContext } from '../app/share/useSharesState';
import { FrameSidebar, FrameToolbar, FrameTopBar, type ChromeProps } from './frame/FrameChrome';
import { FrameDialogs } from './frame/FrameDialogs';
import { FrameEvents } from './frame/FrameEvents';
import { FramePanels } from './frame/FramePanels';
import { KeptPages } from './frame/KeptPages';
import { PcFrameProvider } from './frame/PcFrameContext';
import { TransferPageContext } from './frame/transferPage';
import { usePcFrame } from './frame/usePcFrame';
import { InviteBanner } from './identity/InviteBanner';
import { FrameBell } from './pages/notifications';
import { RowDialogsProvider } from './tags/RowDialogs';
import { CollaboratorsProvider } from './collaborators';
import { SearchPage } from './pages/search/SearchView';
import { PageSlot } from './pages/lazyView';
import { SharesFrameDialogs } from './share';
import type { PcPage } from './pages/types';

export interface AppShellProps {
  me: AuthMe;
  /** A public share token found in the address at sign-in. */
  incomingShare?: string | null;
  onShareLatched?: () => void;
  /** The pages to offer; the registry's by default. */
  pages?: Readonly<Partial<Record<NavKey, PcPage>>>;
}

export function AppShell({ me, incomingShare, onShareLatched, pages }: AppShellProps) {
  const state = usePcFrame(me, pages);
  const { frame, pc, page, transfers } = state;
  const { offerLink } = state.shares;

  // A link in the address becomes the offer; the address then forgets it, so a reload or the
  // gate does not offer it again.
  useEffect(() => {
    if (!incomingShare) return;
    offerLink({ token: incomingShare, link: '' });
    onShareLatched?.();
  }, [incomingShare, offerLink, onShareLatched]);
  const chrome: ChromeProps = { page, facts: state.facts, host: state.host, pages: state.pages };

  return (
    <FrameProvider value={frame}>
      <PreferencesProvider value={state.preferences}>
        <PcFrameProvider value={pc}>
          <TransferPageContext.Provider value={transfers.page}>
            <FrameEvents {...chrome} notifications={state.notifications}>
              <RowDialogsProvider myTags={state.tags}>
              <CollaboratorsProvider>
              <div className="app app-with-status">
                <ScreenWatermark policy={frame.signedIn.me.screen_watermark} />
                <div className="app-body">
                  <FrameSidebar {...chrome} badges={{ transfers: transfers.active, notifications: state.notifications.unread, shares: state.shares.unread }} tags={state.tags} signals={state.kept.signals} />
                  <div className={`main${frame.preview.node ? ' preview-open' : ''}`}>
                    {frame.signedIn.me.has_org === false && <InviteBanner onAccepted={() => pageEnv.reload()} />}
                    <FrameTopBar {...chrome} transfers={{ active: transfers.active, onOpen: transfers.openDrawer }} bell={<FrameBell onOpened={transfers.drawer.onClose} />} />
                    <FrameToolbar {...chrome} />
                    {/* The page and the preview beside it (which takes the page's place) are the main content. */}
                    <main className="content-row">
                      {/* The page's name is drawn in the sidebar and the crumbs, not as a heading. */}
                      <h1 className="sr-only">{pc.search.search ? '搜索结果' : NAV_LABELS[state.nav]}</h1>
                      <SharesContext.Provider value={state.shares}>
                        <div className="content">
                          {pc.search.search ? <SearchPage /> : page && !page.keepMounted && <PageSlot View={page.View} />}
                          <KeptPages kept={state.kept} />
                        </div>
                        <SharesFrameDialogs />
                      </SharesContext.Provider>
                      <FramePanels />
                    </main>
                  </div>
                </div>
                <FrameDialogs open={state.dialogs} close={state.closeDialog} uploads={state.uploads} />
                <TransferDrawer {...transfers.drawer} />
                {state.conflict.dialog}
                <Toasts items={state.toastItems} />
              </div>
              </CollaboratorsProvider>
              </RowDialogsProvider>
            </FrameEvents>
          </TransferPageContext.Provider>
        </PcFrameProvider>
      </PreferencesProvider>
    </FrameProvider>
  );
}

// The signed-in frame: it composes the sidebar, the top bar, the toolbar, the registered page,
// the side panels and the dialogs. Every data hook lives below it, so it all ends when the user
// signs out and the frame unmounts. Pages are added in pages/registry.ts, never here.

import { pageEnv, type AuthMe } from '@harbex/core';
import { Toasts, TransferDrawer, type NavKey } from '@harbex/ui';
import { FrameProvider } from '../app/frame/FrameContext';
import { FrameSidebar, FrameToolbar, FrameTopBar, type ChromeProps } from './frame/FrameChrome';
import { FrameDialogs } from './frame/FrameDialogs';
import { FrameEvents } from './frame/FrameEvents';
import { FramePanels } from './frame/FramePanels';
import { PcFrameProvider } from './frame/PcFrameContext';
import { TransferPageContext } from './frame/transferPage';
import { usePcFrame } from './frame/usePcFrame';
import { InviteBanner } from './identity/InviteBanner';
import { SearchPage } from './pages/search/SearchView';
import type { PcPage } from './pages/types';

export interface AppShellProps {
  me: AuthMe;
  /** A public share token found in the address at sign-in. */
  incomingShare?: string | null;
  onShareLatched?: () => void;
  /** The pages to offer; the registry's by default. */
  pages?: Readonly<Partial<Record<NavKey, PcPage>>>;
}

export function AppShell({ me, pages }: AppShellProps) {
  const state = usePcFrame(me, pages);
  const { frame, pc, page, transfers } = state;
  const chrome: ChromeProps = { page, facts: state.facts, host: state.host, pages: state.pages };

  return (
    <FrameProvider value={frame}>
      <PcFrameProvider value={pc}>
        <TransferPageContext.Provider value={transfers.page}>
          <FrameEvents {...chrome}>
            <div className="app app-with-status">
              <div className="app-body">
                <FrameSidebar {...chrome} badges={{ transfers: transfers.active }} tags={state.tags} />
                <div className={`main${frame.preview.node ? ' preview-open' : ''}`}>
                  {frame.signedIn.me.has_org === false && <InviteBanner onAccepted={() => pageEnv.reload()} />}
                  <FrameTopBar {...chrome} transfers={{ active: transfers.active, onOpen: transfers.openDrawer }} />
                  <FrameToolbar {...chrome} />
                  <div className="content-row">
                    <main className="content">{pc.search.search ? <SearchPage /> : page && <page.View />}</main>
                    <FramePanels />
                  </div>
                </div>
              </div>
              <FrameDialogs open={state.dialogs} close={state.closeDialog} uploads={state.uploads} />
              <TransferDrawer {...transfers.drawer} />
              {state.conflict.dialog}
              <Toasts items={state.toastItems} />
            </div>
          </FrameEvents>
        </TransferPageContext.Provider>
      </PcFrameProvider>
    </FrameProvider>
  );
}

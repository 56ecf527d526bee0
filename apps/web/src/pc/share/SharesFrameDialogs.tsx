// The sharing dialogs the signed-in frame shows over any page: the share dialog of a file, and
// the offer of a share link that came from the clipboard or the address.

import { useLists, useSignedIn, useToastFn } from '../../app/frame/FrameContext';
import { useShares } from '../../app/share/useSharesState';
import { ShareDialog } from './ShareDialog';
import { ShareOfferDialog } from './ShareOfferDialog';

export function SharesFrameDialogs() {
  const shares = useShares();
  const { me } = useSignedIn();
  const toast = useToastFn();
  const lists = useLists();
  return (
    <>
      {shares.shareNode && (
        <ShareDialog
          node={shares.shareNode}
          hasOrg={me.has_org !== false}
          fileWatermark={!!me.file_watermark}
          onClose={shares.closeShareDialog}
          onCreated={lists.bump}
          onToast={toast}
        />
      )}
      {shares.offer && (
        <ShareOfferDialog
          token={shares.offer.token}
          link={shares.offer.link}
          onDismiss={(mute) => shares.endOffer(mute, false)}
          onOpen={(mute) => shares.endOffer(mute, true)}
        />
      )}
    </>
  );
}

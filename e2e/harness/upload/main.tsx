// A signed-in page with the upload dialog, the engine, the name decision and the transfer page,
// wired as the frame wires them, for the browser checks of uploads.

import { useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { http, uploadApi, UploadEngine } from '@harbex/core';
import { TransfersView } from '@harbex/ui';
import '@harbex/ui/styles/index.css';
import { runUploadFlow } from '../../../apps/web/src/app/upload/uploadFlow';
import { uploadPort } from '../../../apps/web/src/app/upload/port';
import { UploadDialog } from '../../../apps/web/src/pc/upload/UploadDialog';
import { useNameConflict } from '../../../apps/web/src/pc/upload/useNameConflict';
import { useUpload } from '../../../apps/web/src/app/upload/useUpload';

// `?stall=<ms>`: how long a read of a local file may bring nothing before it is taken as stuck.
const readStallMs = Number(new URLSearchParams(location.search).get('stall')) || undefined;
const engine = () => new UploadEngine({ api: uploadApi, readStallMs });

function Harness() {
  const upload = useUpload('demo', undefined, engine);
  const conflict = useNameConflict();
  const [dialog, setDialog] = useState(true);
  const [toasts, setToasts] = useState<string[]>([]);
  const port = useMemo(() => uploadPort(upload, conflict.choose), [upload, conflict.choose]);
  const onUpload = (targetId: string, picks: Parameters<typeof runUploadFlow>[1]['picks']) =>
    void runUploadFlow(
      {
        port,
        folderOnScreen: () => '',
        onTeamsPage: () => false,
        reloadListing: async () => undefined,
        closeDialog: () => setDialog(false),
        openDrawer: () => undefined,
        toast: (text, kind) => setToasts((list) => [...list, `${kind}:${text}`]),
      },
      { targetId, picks },
    );
  return (
    <>
      {dialog && <UploadDialog path={[{ id: '0', name: '我的文件', perm: 31 }]} onClose={() => setDialog(false)} onUpload={onUpload} />}
      <button type="button" id="open-upload" onClick={() => setDialog(true)}>
        打开上传
      </button>
      <TransfersView
        server={[]}
        uploads={upload.tasks}
        downloads={[]}
        onClearUploads={upload.clearFinished}
        onPauseUpload={upload.pause}
        onResumeUpload={(id) => void upload.resume(id)}
        onCancelUpload={upload.cancel}
      />
      <ul id="toasts">
        {toasts.map((t, i) => (
          <li key={i}>{t}</li>
        ))}
      </ul>
      {conflict.dialog}
    </>
  );
}

await http.post('/auth/email/login', { email: 'demo@harbex.test', password: 'harbex2024' }, { noAuthRetry: true });
createRoot(document.getElementById('root') as HTMLElement).render(<Harness />);

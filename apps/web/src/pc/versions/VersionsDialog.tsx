// The version history of one file: a drawer with the current content as its first row and the
// archived versions below. Restoring makes an old version current and archives the current
// content as a new version, so a restore can itself be undone.

import { useState } from 'react';
import { formatBytes as defaultFormatBytes, formatRelative, isDownloadCancelled, messageOf, nodeApi, triggerDownload, versionedName, type Node, type Version } from '@harbex/core';
import { hasPerm, PERM } from '@harbex/shared';
import { ConfirmDialog, Drawer, NameText, useLoader, visibleName, type ToastKind } from '@harbex/ui';
import './versions.css';

export interface VersionsDialogProps {
  node: Node;
  onClose: () => void;
  onToast: (text: string, kind?: ToastKind) => void;
  onRestored: () => void;
  formatBytes?: (n: number) => string;
}

export const VERSIONS_PAGE_SIZE = 50;
const NONE: Version[] = [];

export function VersionsDialog({ node: given, onClose, onToast, onRestored, formatBytes = defaultFormatBytes }: VersionsDialogProps) {
  // The node as the last restore returned it: its size, time and version number changed.
  const [restored, setRestored] = useState<Node | null>(null);
  const node = restored?.id === given.id ? restored : given;
  const versions = useLoader(async () => (await nodeApi.versions(node.id, { page_size: VERSIONS_PAGE_SIZE }))?.list ?? [], [node.id], { initial: NONE });
  const [asking, setAsking] = useState<Version | null>(null);
  const [busy, setBusy] = useState(false);
  const canDownload = hasPerm(node.perm, PERM.DOWNLOAD);
  const canRestore = hasPerm(node.perm, PERM.EDIT);
  const current = node.current_ver || versions.data.length + 1;

  const restore = async (version: Version) => {
    setBusy(true);
    try {
      const fresh = await nodeApi.restoreVersion(node.id, version.no);
      if (fresh?.id === node.id) setRestored(fresh);
      setAsking(null);
      onToast('已恢复，当前内容已另存为一个新版本', 'ok');
      await versions.reload();
      onRestored();
    } catch (error) {
      onToast(messageOf(error) || '恢复失败', 'err');
    } finally {
      setBusy(false);
    }
  };

  const download = (version: Version) => {
    // The address redirects to the bytes: the trigger follows it, the page never fetches it.
    triggerDownload(nodeApi.versionDownloadUrl(node.id, version.no), versionedName(node.name, version.no)).catch((error: unknown) => {
      if (!isDownloadCancelled(error)) onToast(messageOf(error) || '下载失败', 'err');
    });
  };

  return (
    <>
      <Drawer title="历史版本" onClose={onClose} className="vr-drawer">
        <div className="vr-body">
          <div className="vr-name" title={visibleName(node.name)}>
            <NameText name={node.name} wrap />
          </div>
          {versions.error ? (
            <div className="vr-error">{versions.error}</div>
          ) : (
            <>
              {!canRestore && <div className="vr-hint">{canDownload ? '当前权限不能恢复历史版本，可以下载某一版。' : '当前权限只能查看版本记录。'}</div>}
              <ul className="vr-rows">
                <li className="vr-row current">
                  <span className="vr-no">当前版本</span>
                  <span className="vr-meta">
                    v{current} · {formatBytes(node.size ?? 0)} · {formatRelative(node.mtime)}
                  </span>
                </li>
                {versions.loading && versions.data.length === 0 && <li className="vr-row muted">加载中…</li>}
                {versions.data.map((v) => (
                  <li key={v.no} className="vr-row">
                    <span className="vr-no">v{v.no}</span>
                    <span className="vr-meta">
                      {formatBytes(v.size)} · {formatRelative(v.mtime)} · {v.creator_name || '—'}
                    </span>
                    <span className="vr-acts">
                      {canDownload && (
                        <button type="button" className="btn" onClick={() => download(v)}>
                          下载
                        </button>
                      )}
                      {canRestore && (
                        <button type="button" className="btn" disabled={busy} onClick={() => setAsking(v)}>
                          恢复
                        </button>
                      )}
                    </span>
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      </Drawer>
      {asking && (
        <ConfirmDialog
          title={`恢复版本 v${asking.no}`}
          description={
            <>
              版本 v{asking.no} 的内容会变成当前版本。
              <br />
              当前内容不会被删除，会另存为一个新版本，需要时还能再恢复回来。
            </>
          }
          confirmText="恢复"
          onCancel={() => setAsking(null)}
          onConfirm={() => void restore(asking)}
        />
      )}
    </>
  );
}

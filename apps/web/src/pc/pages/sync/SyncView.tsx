// "同步" of the settings page: the synced folder on this computer, pausing and resuming, opening
// the folder, the conflicts that need a decision, and where the drive shows in the file manager.
// Everything comes from the shell; the section makes no service calls.

import { formatBytes, type ConflictChoice, type DesktopShell } from '@harbex/core';
import { ExplorerEntry } from './ExplorerEntry';
import { useSyncStatus } from './useSyncStatus';
import './sync.css';

const CHOICES: { action: ConflictChoice; label: string; primary?: boolean }[] = [
  { action: 'keep_local', label: '留本地', primary: true },
  { action: 'keep_remote', label: '留云端' },
  { action: 'keep_both', label: '两边都留' },
];

export function SyncView({ shell }: { shell: () => DesktopShell | null }) {
  const sync = useSyncStatus(shell);
  const { status, conflicts, error } = sync;
  const used = status?.cache_used ?? 0;
  const limit = status?.cache_limit ?? 0;
  const percent = limit > 0 ? Math.min(100, Math.round((used * 100) / limit)) : 0;
  const connected = status?.connected === true;
  const paused = status?.paused === true;
  const canMount = status?.can_mount === true;
  const chip = !status ? ['读取中', ''] : paused ? ['已暂停', 'wait'] : connected ? ['已连接', 'ok'] : ['未连接', ''];
  const bridge = shell();
  const blockers = status?.blockers?.filter((b) => b) ?? [];

  return (
    <div className="sync-view">
      <section className="settings-group sync-card">
        <h3>
          这台电脑 <span className={`chip ${chip[1]}`}>{chip[0]}</span>
        </h3>
        <div className="settings-row">
          <div className="settings-title">同步文件夹</div>
          <span className="settings-value mono">{status?.root_path || '—'}</span>
        </div>
        <div className="settings-row">
          <div className="settings-title">已下载</div>
          <span className="settings-value">{!status ? '—' : limit > 0 ? `${formatBytes(used)} / ${formatBytes(limit)}` : formatBytes(used)}</span>
        </div>
        {status && limit > 0 && (
          <div className="progress sync-bar">
            <div className="progress-fill" style={{ width: `${percent}%` }} />
          </div>
        )}
        <div className="sync-notes">
          <p>{status ? '打开过的文件会留在这台电脑上。还没打开的只显示名称，不占用磁盘空间。' : error || '正在读取这台电脑的同步状态'}</p>
          {status?.notice && <p>{status.notice}</p>}
          {canMount && !connected && <p>同步文件夹还没连上。请先不要从资源管理器打开里面的文件，云盘内容还不会出现。</p>}
          {connected && !paused && <p>已连接。文件夹里先显示名称，打开文件时再下载。在资源管理器里修改、重命名或删除，会同步到云端。</p>}
          {paused && <p>同步已暂停。正在下载的文件会完成，还没下载到这台电脑的文件暂时打不开。</p>}
        </div>
        <div className="settings-row">
          <div>
            <div className="settings-title">自动同步</div>
            <div className="settings-desc">{paused ? '继续后会补上暂停期间的修改。' : '暂停后，这台电脑不再自动上传。'}</div>
          </div>
          {/* A shell without the method still shows what the row is for. */}
          <button type="button" className="btn" disabled={!bridge?.setSyncPaused || !canMount || sync.pausing} onClick={() => void sync.togglePause()}>
            {paused ? '继续同步' : '暂停同步'}
          </button>
        </div>
        <div className="settings-row">
          <div>
            <div className="settings-title">资源管理器</div>
            <div className="settings-desc">在资源管理器中打开同步文件夹。</div>
          </div>
          <button type="button" className="btn" disabled={!bridge?.openInExplorer || !connected || sync.opening} onClick={() => void sync.openFolder()}>
            在资源管理器中显示
          </button>
        </div>
      </section>

      {conflicts.length > 0 && (
        <section className="settings-group sync-conflicts">
          <h3>需要处理</h3>
          <p className="settings-note">这些文件在本地和云端都改过。云端版本还在原处，你的修改另外存了一份。</p>
          {conflicts.map((c) => (
            <div className="settings-row sync-conflict" key={c.id} data-conflict-id={c.id}>
              <div>
                <div className="settings-title">{c.originalName}</div>
                <div className="settings-desc">
                  本地修改在「{c.copyName}」{c.parent ? `，文件夹 ${c.parent}` : ''}
                </div>
              </div>
              <div className="sync-choices">
                {CHOICES.map((choice) => (
                  <button
                    key={choice.action}
                    type="button"
                    className={`btn${choice.primary ? ' primary' : ''}`}
                    disabled={!bridge?.resolveConflict || sync.resolving === c.id}
                    onClick={() => void sync.resolve(c.id, choice.action)}
                  >
                    {choice.label}
                  </button>
                ))}
              </div>
            </div>
          ))}
        </section>
      )}

      {status && error && <div className="settings-error">{error}</div>}
      {status && blockers.length > 0 && <div className="settings-note sync-blockers">{blockers.join('。')}。</div>}

      <ExplorerEntry shell={shell} />
    </div>
  );
}

// The one sink of every local-file upload of the frame: the upload dialog, files dropped on the
// window and the file manager's queue all end here. The engine pieces (placement, conflicts,
// the upload queue) come in through `UploadPort`, so this flow decides only the order, the
// messages and when the listing reloads.

import type { ConflictStrategy, UploadPick } from '@harbex/core';
import { messageOf } from '@harbex/core';

export interface PlacedUpload {
  file: File;
  parentId: string;
  /** The folder path below the target, "" for the target itself. */
  dir: string;
}

export interface PlaceResult {
  placed: PlacedUpload[];
  failed: { name: string; error: string }[];
  /** Folders placed (created or found), empty folders included. */
  folders: number;
}

export interface UploadBatchResult {
  created: string[];
  failed: { name: string; error: string }[];
}

export interface UploadPort {
  nestUnder(relative: string, picks: readonly UploadPick[]): UploadPick[];
  placeUploads(rootId: string, picks: readonly UploadPick[]): Promise<PlaceResult>;
  collectConflicts(parentId: string, where: string, items: { name: string; kind: 'file' }[]): Promise<unknown[]>;
  /** Resolves the strategy for the whole batch, or null when the user cancelled. */
  chooseStrategy(choices: unknown[]): Promise<ConflictStrategy | null>;
  start(parentId: string, files: File[], strategy: ConflictStrategy): Promise<UploadBatchResult>;
}

export interface UploadFlowArgs {
  targetId: string;
  picks: readonly UploadPick[];
  fromExplorer?: boolean;
  sources?: string[];
  relative?: string;
  strategy?: ConflictStrategy;
}

export interface UploadFlowEnv {
  port: UploadPort;
  /** The folder on screen at the moment of the call (read after every wait, not at the start). */
  folderOnScreen: () => string;
  /** Whether the teams page is what the user sees at the moment of the call. */
  onTeamsPage: () => boolean;
  reloadListing: () => Promise<void>;
  closeDialog: () => void;
  openDrawer: () => void;
  toast: (text: string, kind: 'ok' | 'warn' | 'err') => void;
  /** Shell calls for file-manager uploads; each absent when the shell has none. */
  showWindow?: () => Promise<unknown>;
  notify?: (body: string) => Promise<unknown>;
  ackExplorerUpload?: (paths: string[]) => Promise<unknown>;
  refreshSync?: () => Promise<unknown>;
}

const quietly = (fn: (() => Promise<unknown>) | undefined) => {
  if (!fn) return Promise.resolve();
  try {
    return fn().then(
      () => undefined,
      () => undefined,
    );
  } catch {
    return Promise.resolve();
  }
};

/** What a flow did, for the owner's follow-ups (the quota changes once something went up). */
export interface UploadFlowOutcome {
  uploaded: number;
  failed: number;
}

const NOTHING: UploadFlowOutcome = { uploaded: 0, failed: 0 };

export async function runUploadFlow(env: UploadFlowEnv, args: UploadFlowArgs): Promise<UploadFlowOutcome> {
  const { port } = env;
  const fromExplorer = args.fromExplorer ?? false;
  if (args.picks.length === 0) return NOTHING;
  env.closeDialog();
  const onScreen = () => env.folderOnScreen() === args.targetId;
  const bringForward = () => (fromExplorer ? quietly(env.showWindow) : Promise.resolve());

  const picks = args.relative ? port.nestUnder(args.relative, args.picks) : [...args.picks];
  const placement = await port.placeUploads(args.targetId, picks);
  if (onScreen()) await env.reloadListing();

  const groups = new Map<string, { dir: string; files: File[] }>();
  for (const p of placement.placed) {
    const group = groups.get(p.parentId);
    if (group) group.files.push(p.file);
    else groups.set(p.parentId, { dir: p.dir, files: [p.file] });
  }

  let strategy: ConflictStrategy = args.strategy ?? 'rename';
  if (!args.strategy) {
    const choices: unknown[] = [];
    try {
      for (const [parentId, g] of groups) {
        choices.push(...(await port.collectConflicts(parentId, g.dir || '当前目录', g.files.map((f) => ({ name: f.name, kind: 'file' as const })))));
      }
    } catch (error) {
      await bringForward();
      env.toast(messageOf(error), 'err');
      return { uploaded: 0, failed: groups.size };
    }
    if (choices.length > 0) {
      await bringForward();
      const chosen = await port.chooseStrategy(choices);
      if (!chosen) {
        env.toast('已取消上传', 'warn');
        return NOTHING;
      }
      strategy = chosen;
    }
  }

  const failures = [...placement.failed];
  let uploaded = 0;
  for (const [parentId, g] of groups) {
    try {
      const result = await port.start(parentId, g.files, strategy);
      uploaded += result.created.length;
      failures.push(...result.failed);
    } catch (error) {
      for (const f of g.files) failures.push({ name: f.name, error: messageOf(error) });
    }
  }

  if (onScreen()) await env.reloadListing();
  const uploadFailed = failures.length > placement.failed.length;
  if (uploadFailed) env.openDrawer();
  if (fromExplorer && failures.length > 0) await bringForward();

  if (failures.length > 0) {
    env.toast(failures.map((f) => `「${f.name}」${f.error}`).join('；'), 'err');
    if (fromExplorer && env.notify) {
      const notify = env.notify;
      const body = failures.length === 1 ? `「${failures[0].name}」没有同步到云端` : '有文件没有同步到云端';
      await quietly(() => notify(body));
    }
  }

  if (uploaded > 0) {
    if (args.strategy === 'overwrite') env.toast(uploaded > 1 ? `已同步 ${uploaded} 个文件` : '已同步到云端', 'ok');
    else if (args.targetId === '0' && env.onTeamsPage()) env.toast(`已上传 ${uploaded} 个文件到我的文件`, 'ok');
    else env.toast(`已上传 ${uploaded} 个文件${fromExplorer && args.relative ? '到当前文件夹' : ''}`, 'ok');
  } else if (placement.folders > 0 && failures.length === 0) {
    env.toast(placement.folders > 1 ? `已创建 ${placement.folders} 个文件夹` : '已创建文件夹', 'ok');
  }

  const acknowledged = uploaded > 0 || (placement.folders > 0 && failures.length === 0);
  if (fromExplorer && acknowledged) {
    if (args.sources && args.sources.length > 0 && env.ackExplorerUpload) {
      const ack = env.ackExplorerUpload;
      const sources = args.sources;
      await quietly(() => ack(sources));
    }
    await quietly(env.refreshSync);
  }
  return { uploaded, failed: failures.length };
}

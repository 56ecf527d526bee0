// The node calls the phone's lists share with the files pane: each asks what it must, sends one
// request and shows a refusal; the caller decides what its rows do with the answer.

import { downloadApi, isDownloadCancelled, messageOf, nodeApi, triggerDownload, type Node } from '@harbex/core';
import type { MobileApi } from '../../frame/types';

type Toast = MobileApi['toast'];

export const followedText = (on: boolean) => (on ? '已关注。这不是收藏，变更会进通知中心。' : '已取消关注');

/** The renamed node; null when the name was left blank or unchanged, or the service refused. */
export async function renameByPrompt(api: Pick<MobileApi, 'prompt' | 'toast'>, node: Node): Promise<Node | null> {
  const typed = await api.prompt('重命名', node.name, undefined, '保存');
  const name = typed?.trim() ?? '';
  if (!name || name === node.name.trim()) return null;
  try {
    return await nodeApi.rename(node.id, name);
  } catch (error) {
    api.toast(messageOf(error), 'err');
    return null;
  }
}

/** Hands the node's download address to the host; a download the user cancelled is no failure. */
export function downloadNode(node: Node, toast: Toast): void {
  triggerDownload(downloadApi.downloadUrl(node.id), node.name).catch((error: unknown) => {
    if (!isDownloadCancelled(error)) toast(messageOf(error), 'err');
  });
}

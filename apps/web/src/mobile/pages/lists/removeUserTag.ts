// Removing one of the user's tags, after a confirmation that says on how many of the user's own
// files it hangs. The tag list the service gives is capped, so a full list counts as "at least".

import { messageOf, nodeApi } from '@harbex/core';
import type { MobileApi } from '../../frame/types';
import { ownsNode } from '../../ui';

export const TAG_COUNT_CAP = 200;

export async function removeUserTag(api: MobileApi, name: string): Promise<boolean> {
  try {
    const nodes = await nodeApi.nodesByTag(name);
    const owned = nodes.filter((n) => ownsNode(n, api.me.id)).length;
    const count = nodes.length >= TAG_COUNT_CAP && owned > 0 ? `至少 ${owned}` : String(owned);
    const body = owned > 0 ? `这个标签挂在 ${count} 个文件上。删除后，这些文件上的标签会去掉，文件本身不会删除。` : '没有文件使用这个标签。';
    if (!(await api.confirm(`删除标签「${name}」`, body, '删除标签', true))) return false;
    await nodeApi.deleteMyTag(name);
  } catch (error) {
    api.toast(messageOf(error), 'err');
    return false;
  }
  api.reloadTags();
  api.refreshFiles();
  api.bumpLists();
  return true;
}

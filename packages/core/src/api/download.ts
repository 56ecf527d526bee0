// Downloads and packing.

import { TASK_STATUS } from '@harbex/shared';
import { buildUrl, type HttpClient } from '../http';
import type { EntityId, PackTaskResult, Task } from '../types';
import { compact, seg } from './util';

export class DownloadApi {
  constructor(private readonly http: HttpClient) {}

  /**
   * Built, never requested: the service answers it with a redirect to a signed address, and a
   * fetch would read the file's bytes where an envelope is expected.
   */
  downloadUrl(nodeId: EntityId): string {
    return buildUrl(this.http.baseUrl, `/download/${seg(nodeId)}`);
  }

  /** The signed address as data, for callers that cannot follow the redirect. */
  signedUrl(nodeId: EntityId): Promise<{ url?: string }> {
    return this.http.get(`/download/${seg(nodeId)}`, { url: 1 });
  }

  pack(nodeIds: readonly EntityId[], rootId?: EntityId): Promise<Task> {
    return this.http.post('/download/pack', compact({ node_ids: nodeIds, root_id: rootId }));
  }

  packStatus(taskId: EntityId): Promise<PackTaskResult> {
    return this.http.get(`/download/pack/${seg(taskId)}`);
  }
}

export function isTerminal(task: Pick<Task, 'status'> | null | undefined): boolean {
  return task?.status === TASK_STATUS.DONE || task?.status === TASK_STATUS.FAILED;
}

export interface PollPackOptions {
  intervalMs?: number;
  maxWaitMs?: number;
  signal?: AbortSignal;
  onTick?: (task: PackTaskResult) => void;
}

export const PACK_CANCELLED_MESSAGE = '打包轮询已取消';
export const PACK_TIMEOUT_MESSAGE = '打包超时，请稍后在传输中心查看结果';

function pause(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener('abort', done, { once: true });
  });
}

/** A failed pack is a result, not an exception: the service records the failure in the task. */
export async function pollPack(
  api: Pick<DownloadApi, 'packStatus'>,
  taskId: EntityId,
  options: PollPackOptions = {},
): Promise<PackTaskResult> {
  const intervalMs = options.intervalMs ?? 1500;
  const deadline = Date.now() + (options.maxWaitMs ?? 300000);
  for (;;) {
    if (options.signal?.aborted) throw new Error(PACK_CANCELLED_MESSAGE);
    const task = await api.packStatus(taskId);
    options.onTick?.(task);
    if (isTerminal(task)) return task;
    if (Date.now() >= deadline) throw new Error(PACK_TIMEOUT_MESSAGE);
    await pause(intervalMs, options.signal);
  }
}

// The trash: top-level entries only (children follow their folder), restored or deleted for good
// one by one or as a selection. Batch work runs one item after another and never stops at the
// first failure; up to three failures are reported together. Emptying is a task on the service:
// the view says it is empty only once the task is done.

import { useEffect, useRef, useState } from 'react';
import { messageOf, nodeApi, taskApi, trashApi, type Node, type Task } from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { FileList, useLoader, type ToastKind } from '@harbex/ui';
import type { PendingConfirm } from '../../../app/frame/FrameContext';
import './trash.css';

export const TRASH_PAGE_SIZE = 100;
export const TRASH_TASK_POLL_MS = 1000;
const NOTE = '回收站中的内容仍然占用存储空间，彻底删除或清空后才会释放。';

export interface TrashViewProps {
  formatBytes?: (n: number) => string;
  onToast: (text: string, kind?: ToastKind) => void;
  onConfirm: (pending: PendingConfirm) => void;
  onQuotaChange?: () => void;
  tagColors?: Readonly<Record<string, string>>;
  /** Each change loads the list again (the selection and a running batch stay). */
  epoch?: number;
}

const settled = (task: Task | null | undefined) => task?.status === TASK_STATUS.DONE || task?.status === TASK_STATUS.FAILED;

export function TrashView({ formatBytes, onToast, onConfirm, onQuotaChange, tagColors, epoch = 0 }: TrashViewProps) {
  const [rows, setRows] = useState<Node[]>([]);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  // A batch's own changes come back as realtime events: the list waits for the batch to end and
  // then loads once, instead of once per event.
  const [heldEpoch, setHeldEpoch] = useState<number | null>(null);
  const live = useRef(true);
  const loader = useLoader(async () => (await trashApi.list(1, TRASH_PAGE_SIZE))?.list ?? [], [heldEpoch ?? epoch], {
    initial: [] as Node[],
    // A failed load keeps the previous list under its message.
    onLoaded: (list) => setRows(list),
  });

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // Rows that left the list leave the selection too.
  useEffect(() => {
    setSelected((ids) => {
      const listed = new Set(rows.map((n) => n.id));
      const kept = [...ids].filter((id) => listed.has(id));
      return kept.length === ids.size ? ids : new Set(kept);
    });
  }, [rows]);

  const drop = (ids: Iterable<string>) => {
    const gone = new Set(ids);
    setRows((list) => list.filter((n) => !gone.has(n.id)));
  };

  const restoreOne = async (node: Node) => {
    try {
      await nodeApi.restore(node.id);
      drop([node.id]);
      onToast(`已恢复「${node.name}」`, 'ok');
    } catch (error) {
      onToast(messageOf(error), 'err');
    }
  };

  const purgeOne = (node: Node) =>
    onConfirm({
      title: '彻底删除',
      description: `「${node.name}」及其全部内容会被永久删除，无法恢复。`,
      danger: true,
      confirmText: '彻底删除',
      action: async () => {
        try {
          await trashApi.purge(node.id);
          drop([node.id]);
          onToast('已彻底删除', 'ok');
          onQuotaChange?.();
        } catch (error) {
          onToast(messageOf(error), 'err');
        }
      },
    });

  const picked = () => rows.filter((n) => selected.has(n.id));

  const batch = async (work: (node: Node) => Promise<unknown>, done: (n: number) => string, after?: () => void) => {
    const nodes = picked();
    if (nodes.length === 0 || busy) return;
    setBusy(true);
    setHeldEpoch(epoch);
    const ok: string[] = [];
    const failures: string[] = [];
    for (const node of nodes) {
      try {
        await work(node);
        ok.push(node.id);
      } catch (error) {
        failures.push(`「${node.name}」${messageOf(error)}`);
      }
    }
    if (!live.current) return;
    drop(ok);
    setBusy(false);
    setHeldEpoch(null);
    if (ok.length > 0) after?.();
    if (failures.length > 0) onToast(failures.slice(0, 3).join('；'), 'err');
    else onToast(done(ok.length), 'ok');
  };

  const restoreSelected = () => void batch((n) => nodeApi.restore(n.id), (n) => `已恢复 ${n} 项`);

  const purgeSelected = () => {
    const nodes = picked();
    if (nodes.length === 0 || busy) return;
    const label = nodes.length === 1 ? `「${nodes[0].name}」` : `选中的 ${nodes.length} 项`;
    onConfirm({
      title: '彻底删除',
      description: `${label}及其全部内容会被永久删除，无法恢复。`,
      danger: true,
      confirmText: '彻底删除',
      action: () => batch((n) => trashApi.purge(n.id), (n) => `已彻底删除 ${n} 项`, onQuotaChange),
    });
  };

  // A task still running is followed until it settles; the list is then loaded again.
  const followTask = async (task: Task) => {
    let now: Task | undefined = task;
    while (live.current && now && !settled(now)) {
      await new Promise((resolve) => setTimeout(resolve, TRASH_TASK_POLL_MS));
      const tasks = (await taskApi.list({ type: 'trash_empty', page_size: 50 }).catch(() => null))?.list;
      now = tasks ? tasks.find((t) => t.task_id === task.task_id) : now;
    }
    return now ?? null;
  };

  const reportEmptied = (task: Task | null) => {
    if (!live.current) return;
    if (task?.status === TASK_STATUS.FAILED) {
      onToast(task.error_message || '清空回收站失败', 'err');
      void loader.reload();
      return;
    }
    setRows([]);
    onToast('回收站已清空', 'ok');
    onQuotaChange?.();
    void loader.reload();
  };

  const emptyAll = () =>
    onConfirm({
      title: '清空回收站',
      description: '回收站中的所有内容会被永久删除，无法恢复。清空后才会释放占用的存储空间。',
      danger: true,
      confirmText: '清空',
      action: async () => {
        let task: Task;
        try {
          task = await trashApi.empty();
        } catch (error) {
          onToast(messageOf(error), 'err');
          return;
        }
        if (!task || settled(task)) {
          reportEmptied(task ?? null);
          return;
        }
        onToast('回收站正在清空，完成后会自动刷新', 'warn');
        reportEmptied(await followTask(task));
      },
    });

  const count = picked().length;
  const emptyText = loader.error || (loader.loading ? '加载中…' : '回收站是空的');

  return (
    <section className="trash-page" aria-label="回收站">
      <div className="trash-head">
        <span className="trash-note">{NOTE}</span>
        <span className="topbar-gap" />
        {count > 0 && (
          <>
            <button type="button" className="btn" disabled={busy} onClick={restoreSelected}>
              恢复选中 ({count})
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => setSelected(new Set())}>
              取消选中
            </button>
            <button type="button" className="btn danger" disabled={busy} onClick={purgeSelected}>
              清理选中
            </button>
          </>
        )}
        <button type="button" className="btn danger" onClick={emptyAll}>
          清空回收站
        </button>
      </div>
      <FileList<Node>
        variant="trash"
        nodes={rows}
        mode="list"
        checked={selected}
        onCheckedChange={setSelected}
        formatBytes={formatBytes}
        tagColors={tagColors}
        loading={loader.loading}
        emptyText={emptyText}
        actions={{ onRestore: (n) => void restoreOne(n), onPurge: purgeOne }}
      />
    </section>
  );
}

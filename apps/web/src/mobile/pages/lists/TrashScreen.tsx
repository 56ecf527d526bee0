// The trash on its own screen: the first hundred trashed nodes, each restored or deleted for good,
// and the whole trash emptied. Per-node work runs in order and stops at the first failure.

import { formatRelative, messageOf, nodeApi, trashApi, type EntityId, type Node } from '@harbex/core';
import { NameText, useLoader } from '@harbex/ui';
import { useMobile } from '../../frame/MobileContext';
import { EmptyState, FailState, FileGlyph, Page, SkeletonList } from '../../ui';
import './lists.css';

export const TRASH_LIST_SIZE = 100;

/** The service tells when a node went to the trash; without it the last change stands in. */
type TrashedNode = Node & { deleted_at?: string };

const NO_ROWS: TrashedNode[] = [];

export function TrashScreen({ onBack }: { onBack: () => void }) {
  const api = useMobile();
  const trash = useLoader<TrashedNode[]>(async () => (await trashApi.list(1, TRASH_LIST_SIZE))?.list ?? NO_ROWS, [], { initial: NO_ROWS });
  const rows = trash.data;

  const drop = (ids: readonly EntityId[]) => {
    const gone = new Set(ids);
    trash.update((list) => list.filter((n) => !gone.has(n.id)));
  };

  /** Runs `step` for each node in order; the nodes done before a failure are dropped. */
  const eachInOrder = async (nodes: readonly Node[], step: (node: Node) => Promise<unknown>) => {
    const done: EntityId[] = [];
    for (const node of nodes) {
      try {
        await step(node);
        done.push(node.id);
      } catch (error) {
        api.toast(messageOf(error), 'err');
        break;
      }
    }
    drop(done);
    return done.length === nodes.length;
  };

  const restore = async (node: Node) => {
    if (!(await eachInOrder([node], (n) => nodeApi.restore(n.id)))) return;
    api.toast('已恢复', 'ok');
    api.refreshFiles();
    void api.reloadMe();
  };

  const purge = async (node: Node) => {
    if (!(await api.confirm('彻底删除', '删除后不能恢复，占用的空间会释放。', '彻底删除', true))) return;
    if (!(await eachInOrder([node], (n) => trashApi.purge(n.id)))) return;
    api.toast('已彻底删除', 'ok');
    void api.reloadMe();
  };

  const empty = async () => {
    if (!(await api.confirm('清空回收站', '全部彻底删除，不能恢复。', '清空', true))) return;
    try {
      await trashApi.empty();
    } catch (error) {
      api.toast(messageOf(error), 'err');
      return;
    }
    trash.update(() => NO_ROWS);
    api.toast('正在清空', 'ok');
    void api.transfers.refresh();
    void api.reloadMe();
  };

  const extra =
    rows.length > 0 ? (
      <button type="button" className="m-head-btn danger" onClick={() => void empty()}>
        清空
      </button>
    ) : null;

  let body;
  if (trash.error) body = <FailState text={trash.error} onRetry={() => void trash.reload()} />;
  else if (trash.loading && rows.length === 0) body = <SkeletonList />;
  else if (rows.length === 0) body = <EmptyState text="回收站是空的" />;
  else {
    body = (
      <ul className="m-trash-list">
        {rows.map((node) => (
          <li key={node.id} className="m-trash-row">
            <FileGlyph node={node} />
            <div className="m-trash-text">
              <div className="m-trash-name">
                <NameText name={node.name} />
              </div>
              <div className="m-trash-meta">{`${formatRelative(node.deleted_at ?? node.mtime)} 删除`}</div>
            </div>
            <button type="button" className="m-chip-btn" onClick={() => void restore(node)}>
              恢复
            </button>
            <button type="button" className="m-chip-btn danger" onClick={() => void purge(node)}>
              彻底删除
            </button>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <Page title="回收站" onBack={onBack} extra={extra} className="m-list-screen">
      {body}
    </Page>
  );
}

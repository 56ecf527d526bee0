// Files the user follows, and the open urges received and sent. The three lists load together;
// each failed load is a toast and the others still show. One action runs at a time per button.

import { useCallback, useEffect, useState } from 'react';
import { formatBytes, formatDateTime, formatRelative, messageOf, nodeApi, type Node, type UrgeItem } from '@harbex/core';
import { FileIcon, NameText, useLatest, visibleName, type ToastKind } from '@harbex/ui';
import './follows.css';

export interface FollowsViewProps {
  onOpen: (node: Node) => void;
  onToast: (text: string, kind?: ToastKind) => void;
}

type Tab = 'follow' | 'received' | 'sent';
const TABS: readonly { key: Tab; label: string }[] = [
  { key: 'follow', label: '我关注的' },
  { key: 'received', label: '我收到的催办' },
  { key: 'sent', label: '我发出的催办' },
];
type UrgeAction = 'done' | 'cancel' | 'close';
const ACTION_DONE: Readonly<Record<UrgeAction, string>> = { done: '已完成', cancel: '已撤回', close: '已确认完成' };

interface Lists {
  follows: Node[];
  received: UrgeItem[];
  sent: UrgeItem[];
}

export function FollowsView({ onOpen, onToast }: FollowsViewProps) {
  const [tab, setTab] = useState<Tab>('follow');
  const [lists, setLists] = useState<Lists>({ follows: [], received: [], sent: [] });
  const [ready, setReady] = useState(false);
  const [stamp, setStamp] = useState(0);
  const [running, setRunning] = useState<string | null>(null);
  const toast = useLatest(onToast);

  useEffect(() => {
    let live = true;
    void Promise.allSettled([nodeApi.follows(), nodeApi.urges('received', 'open'), nodeApi.urges('sent', 'open')]).then(([f, r, s]) => {
      if (!live) return;
      setLists((old) => ({
        follows: f.status === 'fulfilled' ? (f.value?.list ?? []) : old.follows,
        received: r.status === 'fulfilled' ? (r.value?.list ?? []) : old.received,
        sent: s.status === 'fulfilled' ? (s.value?.list ?? []) : old.sent,
      }));
      for (const result of [f, r, s]) if (result.status === 'rejected') toast.current(messageOf(result.reason), 'err');
      setReady(true);
    });
    return () => {
      live = false;
    };
  }, [stamp, toast]);

  const act = useCallback(async (key: string, work: () => Promise<void>) => {
    setRunning(key);
    try {
      await work();
    } catch (error) {
      toast.current(messageOf(error), 'err');
    } finally {
      setRunning(null);
    }
  }, [toast]);

  const unfollow = (node: Node) =>
    act(`follow:${node.id}`, async () => {
      await nodeApi.follow(node.id, false);
      setLists((l) => ({ ...l, follows: l.follows.filter((n) => n.id !== node.id) }));
      onToast('已取消关注', 'ok');
    });

  const openUrge = (urge: UrgeItem) => {
    if (!urge.node_id) {
      onToast('文件已不可用', 'warn');
      return;
    }
    void act(`open:${urge.id}`, async () => onOpen(await nodeApi.get(urge.node_id)));
  };

  const urgeAct = (urge: UrgeItem, action: UrgeAction) =>
    act(`${action}:${urge.id}`, async () => {
      await nodeApi.urgeAct(urge.id, action);
      onToast(ACTION_DONE[action], 'ok');
      setStamp((n) => n + 1);
    });

  const counts: Record<Tab, number> = { follow: lists.follows.length, received: lists.received.length, sent: lists.sent.length };

  return (
    <section className="fl-page" aria-label="关注">
      <div className="fl-tabs" role="tablist">
        {TABS.map((t) => (
          <button key={t.key} type="button" role="tab" aria-selected={tab === t.key} className={`fl-tab${tab === t.key ? ' on' : ''}`} onClick={() => setTab(t.key)}>
            {t.label}
            <span className="fl-count">{counts[t.key]}</span>
          </button>
        ))}
      </div>
      {tab === 'follow' && <div className="fl-hint">文件有新版本、新评论或新分享时会进通知中心。收藏只是星标，不会提醒。</div>}
      {!ready ? (
        <div className="fl-empty">正在加载…</div>
      ) : tab === 'follow' ? (
        lists.follows.length === 0 ? (
          <div className="fl-empty">还没有关注的文件。在文件菜单里点「关注」。</div>
        ) : (
          <ul className="fl-rows">
            {lists.follows.map((node) => (
              <li key={node.id} className="fl-row">
                <FileIcon node={node} />
                <span className="fl-name" title={visibleName(node.name)}>
                  <NameText name={node.name} />
                </span>
                <span className="fl-meta">{node.node_type === 1 ? `文件夹 · ${formatRelative(node.mtime)}` : `${formatBytes(node.size ?? 0)} · ${formatRelative(node.mtime)}`}</span>
                <span className="fl-acts">
                  <button type="button" className="btn" onClick={() => onOpen(node)}>
                    打开
                  </button>
                  <button type="button" className="btn" disabled={running === `follow:${node.id}`} onClick={() => void unfollow(node)}>
                    取消关注
                  </button>
                </span>
              </li>
            ))}
          </ul>
        )
      ) : (
        <UrgeRows urges={tab === 'received' ? lists.received : lists.sent} sent={tab === 'sent'} running={running} onOpen={openUrge} onAct={(u, a) => void urgeAct(u, a)} />
      )}
    </section>
  );
}

function urgeLine(urge: UrgeItem, now: number): string {
  const parts: string[] = [];
  if (urge.deadline) parts.push(`截止 ${formatDateTime(urge.deadline)}${Date.parse(urge.deadline) < now ? ' · 已过截止' : ''}`);
  let line = parts.join('');
  if (urge.mine_done) line += ' · 我已完成';
  if (urge.recipients?.length) line += ` · ${urge.recipients.map((r) => `${r.name || '未命名'}${r.done ? '已完成' : '未完成'}`).join('、')}`;
  return line.replace(/^ · /, '');
}

function UrgeRows({ urges, sent, running, onOpen, onAct }: { urges: UrgeItem[]; sent: boolean; running: string | null; onOpen: (u: UrgeItem) => void; onAct: (u: UrgeItem, a: UrgeAction) => void }) {
  if (urges.length === 0) return <div className="fl-empty">没有未完成的催办。</div>;
  const now = Date.now();
  return (
    <ul className="fl-rows">
      {urges.map((urge) => (
        <li key={urge.id} className="fl-row urge">
          <FileIcon node={{ name: urge.node_name || '', node_type: 2 }} />
          <span className="fl-urge-main">
            <span className="fl-name">{urge.node_name || '文件已不可用'}</span>
            {urge.note && <span className="fl-note">{urge.note}</span>}
            <span className="fl-meta">{urgeLine(urge, now)}</span>
          </span>
          <span className="fl-acts">
            <button type="button" className="btn" disabled={!urge.node_id || running === `open:${urge.id}`} onClick={() => onOpen(urge)}>
              打开
            </button>
            {sent ? (
              <>
                <button type="button" className="btn" disabled={running === `cancel:${urge.id}`} onClick={() => onAct(urge, 'cancel')}>
                  撤回
                </button>
                <button type="button" className="btn primary" disabled={running === `close:${urge.id}`} onClick={() => onAct(urge, 'close')}>
                  确认完成
                </button>
              </>
            ) : (
              !urge.mine_done && (
                <button type="button" className="btn primary" disabled={running === `done:${urge.id}`} onClick={() => onAct(urge, 'done')}>
                  我已完成
                </button>
              )
            )}
          </span>
        </li>
      ))}
    </ul>
  );
}

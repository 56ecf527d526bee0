// Choosing people by search alone, for users outside any organisation: they may only find
// people of their own range.

import { useState, type ReactNode } from 'react';
import { personMeta, type ShareTarget, type UserBrief } from '@harbex/core';
import { Modal } from '@harbex/ui';
import { usePersonSearch } from '../../../app/share/usePersonSearch';
import './org.css';

export interface PersonPickerDialogProps {
  people: readonly ShareTarget[];
  title?: string;
  onClose: () => void;
  onConfirm: (people: ShareTarget[]) => void;
  search?: (q: string, limit: number) => Promise<{ list?: UserBrief[] }>;
}

export function PersonPickerDialog({ people, title = '选择成员', onClose, onConfirm, search }: PersonPickerDialogProps) {
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<ShareTarget[]>(() => people.filter((p, i) => p.user_id && people.findIndex((o) => o.user_id === p.user_id) === i));
  const found = usePersonSearch(query, search);
  const has = (id: string) => picked.some((p) => p.user_id === id);
  const tick = (hit: UserBrief, on: boolean) =>
    setPicked((list) => (on ? (list.some((p) => p.user_id === hit.id) ? list : [...list, { kind: 'user', user_id: hit.id, name: hit.name }]) : list.filter((p) => p.user_id !== hit.id)));
  const nameOf = (p: ShareTarget) => p.name || p.user_id || '';

  let results: ReactNode;
  if (!found.ready) results = <p className="org-empty">输入至少 2 个字，或完整的已验证邮箱</p>;
  else if (found.error) results = <p className="org-empty err">{found.error}</p>;
  else if (found.loading && found.hits.length === 0) results = <p className="org-empty">正在查找…</p>;
  else if (found.hits.length === 0) results = <p className="org-empty">没有找到这个人</p>;
  else
    results = found.hits.map((hit) => (
      <div key={hit.id} className="org-row org-member" role="listitem">
        <label className="org-label">
          <input type="checkbox" checked={has(hit.id)} onChange={(e) => tick(hit, e.target.checked)} />
          <span className="org-name">{hit.name}</span>
        </label>
        <span className="org-meta">{personMeta(hit)}</span>
      </div>
    ));

  return (
    <Modal
      title={title}
      raised
      wide
      className="org-picker person-picker"
      onClose={onClose}
      footer={
        <>
          <span className="org-count">已选 {picked.length} 人</span>
          <button type="button" className="btn" onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn primary" onClick={() => onConfirm(picked)}>
            确定
          </button>
        </>
      }
    >
      <div className="person-columns">
        <div className="person-find">
          <input
            className="input org-search"
            type="search"
            autoFocus
            aria-label="搜索姓名或邮箱"
            placeholder="搜索姓名或邮箱"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <p className="org-hint">只能找到和你同一范围的人：组织成员之间，或个人用户之间。跨组织请发公开链接。</p>
          <div className="org-hits" role={Array.isArray(results) ? 'list' : undefined} aria-label="搜索结果">
            {results}
          </div>
        </div>
        <div className="person-picked">
          <div className="org-count">已选 {picked.length} 人</div>
          {picked.length === 0 ? (
            <p className="org-empty">从左侧勾选后，姓名会显示在这里。</p>
          ) : (
            <div className="org-chips">
              {picked.map((p) => (
                <button key={p.user_id} type="button" className="org-chip" aria-label={`移除 ${nameOf(p)}`} onClick={() => setPicked((l) => l.filter((x) => x.user_id !== p.user_id))}>
                  {nameOf(p)} ×
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
    </Modal>
  );
}

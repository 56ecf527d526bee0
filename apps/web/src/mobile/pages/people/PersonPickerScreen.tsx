// Choosing people by search alone, for users outside any organisation: they may only find people
// of their own range. A full-screen page in place of the screen that opened it.

import { useState } from 'react';
import { personMeta, type ShareTarget, type UserBrief } from '@harbex/core';
import { usePersonSearch } from '../../../app/share/usePersonSearch';
import { Page } from '../../ui';
import { ChosenFooter, ConfirmButton, PickNote, SearchField, TickRow } from './pickerParts';
import './people.css';

export interface PersonPickerScreenProps {
  people: readonly ShareTarget[];
  title?: string;
  onBack: () => void;
  onConfirm: (people: ShareTarget[]) => void;
  search?: (q: string, limit: number) => Promise<{ list?: UserBrief[] }>;
}

const onlyPeople = (list: readonly ShareTarget[]) => list.filter((p, i) => p.user_id && list.findIndex((o) => o.user_id === p.user_id) === i);

export function PersonPickerScreen({ people, title = '选择成员', onBack, onConfirm, search }: PersonPickerScreenProps) {
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<ShareTarget[]>(() => onlyPeople(people));
  const found = usePersonSearch(query, search);
  const has = (id: string) => picked.some((p) => p.user_id === id);
  const toggle = (hit: UserBrief) =>
    setPicked((list) => (list.some((p) => p.user_id === hit.id) ? list.filter((p) => p.user_id !== hit.id) : [...list, { kind: 'user', user_id: hit.id, name: hit.name }]));

  let results;
  if (!found.ready) results = <PickNote>输入至少 2 个字，或完整的已验证邮箱</PickNote>;
  else if (found.error) results = <PickNote>{found.error}</PickNote>;
  else if (found.loading && found.hits.length === 0) results = <PickNote>正在查找…</PickNote>;
  else if (found.hits.length === 0) results = <PickNote>没有找到这个人</PickNote>;
  else
    results = (
      <div role="list" aria-label="搜索结果">
        {found.hits.map((hit) => (
          <TickRow key={hit.id} name={hit.name} meta={personMeta(hit)} on={has(hit.id)} onToggle={() => toggle(hit)} />
        ))}
      </div>
    );

  const chips = picked.map((p) => ({
    key: p.user_id ?? '',
    label: p.name || p.user_id || '',
    onRemove: () => setPicked((list) => list.filter((x) => x.user_id !== p.user_id)),
  }));
  return (
    <Page title={title} onBack={onBack} exit={false} fill className="m-picker" extra={<ConfirmButton onConfirm={() => onConfirm(picked)} />}>
      <SearchField value={query} placeholder="搜索姓名或邮箱" onChange={setQuery} />
      <p className="m-pick-hint">只能找到和你同一范围的人：组织成员之间，或个人用户之间。跨组织请发公开链接。</p>
      <div className="m-pick-body">{results}</div>
      <ChosenFooter chips={chips} summary={`已选 ${picked.length} 人`} />
    </Page>
  );
}

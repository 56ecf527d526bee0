// A new Office document in three steps: its type, its template, its name. The draft lives with
// the pane, so that the system back gesture steps back through it.

import { useState } from 'react';
import { messageOf, nodeApi, type Node, type OfficeKind, type OfficeTemplate } from '@harbex/core';
import { ModalLayer, Portal } from '@harbex/ui';
import { Field, Page } from '../../ui';
import { useMobile } from '../../frame/MobileContext';
import './files.css';

export interface OfficeDraft {
  step: 1 | 2 | 3;
  kind: OfficeKind;
  template: OfficeTemplate;
  name: string;
}

export const NEW_DRAFT: OfficeDraft = { step: 1, kind: 'word', template: 'blank', name: '' };

const KINDS: readonly { kind: OfficeKind; label: string }[] = [
  { kind: 'word', label: '文档' },
  { kind: 'cell', label: '表格' },
  { kind: 'slide', label: '幻灯片' },
];

const TEMPLATES: Record<OfficeKind, readonly { template: OfficeTemplate; label: string }[]> = {
  word: [
    { template: 'blank', label: '空白文档' },
    { template: 'weekly', label: '周报' },
    { template: 'minutes', label: '会议纪要' },
  ],
  cell: [{ template: 'blank', label: '空白表格' }],
  slide: [{ template: 'blank', label: '空白幻灯片' }],
};

const PLACEHOLDER: Record<OfficeKind, string> = { word: '未命名文档', cell: '未命名表格', slide: '未命名幻灯片' };

const STEP_TITLE = { 1: '类型', 2: '模板', 3: '文件名' } as const;

/** One step back, or null when the wizard closes. */
export function draftBack(draft: OfficeDraft): OfficeDraft | null {
  return draft.step > 1 ? { ...draft, step: (draft.step - 1) as 1 | 2 } : null;
}

export interface OfficeWizardProps {
  draft: OfficeDraft;
  parentId: string;
  onDraft: (draft: OfficeDraft | null) => void;
  onCreated: (node: Node) => void;
}

export function OfficeWizard({ draft, parentId, onDraft, onCreated }: OfficeWizardProps) {
  const api = useMobile();
  const [busy, setBusy] = useState(false);

  const create = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const node = await nodeApi.createOffice(parentId, draft.name.trim() || PLACEHOLDER[draft.kind], draft.kind, draft.template);
      onCreated(node);
    } catch (error) {
      api.toast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Portal>
      <ModalLayer className="m-files-cover" aria-label="新建 Office" onClose={() => onDraft(null)} onBack={() => onDraft(draftBack(draft))}>
        <Page title="新建 Office" onBack={() => onDraft(draftBack(draft))} exit={false}>
          <ol className="m-wizard-steps" aria-label="步骤">
            {([1, 2, 3] as const).map((step) => (
              <li key={step} className={step === draft.step ? 'on' : step < draft.step ? 'done' : undefined}>
                {STEP_TITLE[step]}
              </li>
            ))}
          </ol>
          {draft.step === 1 && (
            <div className="m-wizard-choices">
              {KINDS.map((k) => (
                <button
                  key={k.kind}
                  type="button"
                  className={k.kind === draft.kind ? 'm-wizard-choice on' : 'm-wizard-choice'}
                  onClick={() => onDraft({ ...draft, kind: k.kind, template: 'blank', step: 2 })}
                >
                  {k.label}
                </button>
              ))}
            </div>
          )}
          {draft.step === 2 && (
            <div className="m-wizard-choices">
              {TEMPLATES[draft.kind].map((t) => (
                <button
                  key={t.template}
                  type="button"
                  className={t.template === draft.template ? 'm-wizard-choice on' : 'm-wizard-choice'}
                  onClick={() => onDraft({ ...draft, template: t.template, step: 3 })}
                >
                  {t.label}
                </button>
              ))}
            </div>
          )}
          {draft.step === 3 && (
            <form
              className="m-wizard-name"
              onSubmit={(event) => {
                event.preventDefault();
                void create();
              }}
            >
              <Field label="文件名" value={draft.name} placeholder={PLACEHOLDER[draft.kind]} onChange={(name) => onDraft({ ...draft, name })} />
              <button type="submit" className="m-btn primary block" disabled={busy}>
                {busy ? '正在创建' : '创建'}
              </button>
            </form>
          )}
        </Page>
      </ModalLayer>
    </Portal>
  );
}

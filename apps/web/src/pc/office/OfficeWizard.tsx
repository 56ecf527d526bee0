// "新建 Office": the kind, then (for kinds with several templates) the template, then the name.
// The service appends the extension and answers the new node.

import { useState } from 'react';
import { messageOf, nodeApi, type Node, type OfficeKind, type OfficeTemplate } from '@harbex/core';
import { NODE_TYPE } from '@harbex/shared';
import { FileIcon, Modal, type ToastKind } from '@harbex/ui';
import { OFFICE_KINDS, kindCard, nextStep, previousStep, stepLabels, type WizardStep } from './officeKinds';
import './office.css';

export interface OfficeWizardProps {
  parentId: string;
  /** Online editing is on: the new document opens in the editor. */
  editEnabled: boolean;
  onCreated: (node: Node) => void;
  onClose: () => void;
  onToast: (message: string, tone: ToastKind) => void;
}

export function OfficeWizard({ parentId, editEnabled, onCreated, onClose, onToast }: OfficeWizardProps) {
  const [step, setStep] = useState<WizardStep>(1);
  const [kind, setKind] = useState<OfficeKind>('word');
  const [template, setTemplate] = useState<OfficeTemplate>('blank');
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const card = kindCard(kind);
  const steps = stepLabels(kind, step);

  const close = () => {
    if (busy) return;
    setStep(1);
    setKind('word');
    setTemplate('blank');
    setName('');
    onClose();
  };
  const next = () => {
    const to = nextStep(kind, step);
    if (to.template) setTemplate(to.template);
    setStep(to.step);
  };
  const create = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const node = await nodeApi.createOffice(parentId, name.trim() || card.defaultName, kind, template);
      onCreated(node);
      onToast(editEnabled ? '已创建并进入编辑' : '已创建（在线编辑未开启）', 'ok');
      onClose();
    } catch (error) {
      onToast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      title="新建 Office"
      onClose={close}
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={close}>
            取消
          </button>
          {step > 1 && (
            <button type="button" className="btn" disabled={busy} onClick={() => setStep(previousStep(kind, step))}>
              上一步
            </button>
          )}
          {step < 3 ? (
            <button type="button" className="btn primary" disabled={busy} onClick={next}>
              下一步
            </button>
          ) : (
            <button type="button" className="btn primary" disabled={busy} onClick={() => void create()}>
              {busy ? '创建中…' : '创建'}
            </button>
          )}
        </>
      }
    >
      <ol className="ow-steps" aria-label="步骤">
        {steps.labels.map((label, at) => (
          <li key={label} aria-current={at === steps.active ? 'step' : undefined}>
            {label}
          </li>
        ))}
      </ol>
      {step === 1 && (
        <div className="ow-cards" role="group" aria-label="选择类型">
          {OFFICE_KINDS.map((k) => (
            <button
              key={k.key}
              type="button"
              className="ow-card"
              aria-pressed={k.key === kind}
              onClick={() => {
                setKind(k.key);
                setTemplate('blank');
              }}
            >
              <span className="ow-icon" aria-hidden="true">
                <FileIcon node={{ node_type: NODE_TYPE.FILE, name: `${k.defaultName}.${k.extension}` }} />
              </span>
              <span>{k.label}</span>
            </button>
          ))}
        </div>
      )}
      {step === 2 && (
        <div className="ow-cards" role="group" aria-label="选择模板">
          {card.templates.map((t) => (
            <button key={t.key} type="button" className="ow-card" aria-pressed={t.key === template} onClick={() => setTemplate(t.key)}>
              <span>{t.label}</span>
              {t.description && <span className="ow-desc">{t.description}</span>}
            </button>
          ))}
        </div>
      )}
      {step === 3 && (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <label className="field">
            <span className="field-label">文件名</span>
            <input autoFocus spellCheck={false} placeholder={card.defaultName} disabled={busy} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <p className="ow-hint">扩展名自动补为 .{card.extension}</p>
        </form>
      )}
    </Modal>
  );
}

// What "新建 Office" can create, and how its three steps follow each other.

import type { OfficeKind, OfficeTemplate } from '@harbex/core';

export interface TemplateCard {
  key: OfficeTemplate;
  label: string;
  description?: string;
}

export interface KindCard {
  key: OfficeKind;
  label: string;
  templates: readonly TemplateCard[];
  defaultName: string;
  extension: string;
}

export const OFFICE_KINDS: readonly KindCard[] = [
  {
    key: 'word',
    label: '文档',
    templates: [
      { key: 'blank', label: '空白文档' },
      { key: 'weekly', label: '周报', description: '本周工作、下周计划、问题' },
      { key: 'minutes', label: '会议纪要', description: '时间、参会人、结论、待办' },
    ],
    defaultName: '未命名文档',
    extension: 'docx',
  },
  { key: 'cell', label: '表格', templates: [{ key: 'blank', label: '空白表格' }], defaultName: '未命名表格', extension: 'xlsx' },
  { key: 'slide', label: '幻灯片', templates: [{ key: 'blank', label: '空白幻灯片' }], defaultName: '未命名幻灯片', extension: 'pptx' },
];

export type WizardStep = 1 | 2 | 3;

export function kindCard(kind: OfficeKind): KindCard {
  return OFFICE_KINDS.find((k) => k.key === kind)!;
}

const choosesTemplate = (kind: OfficeKind) => kindCard(kind).templates.length > 1;

/** The step labels shown for a kind, and which of them is the current one. */
export function stepLabels(kind: OfficeKind, step: WizardStep): { labels: string[]; active: number } {
  const labels = choosesTemplate(kind) ? ['选择类型', '选择模板', '命名'] : ['选择类型', '命名'];
  return { labels, active: step === 1 ? 0 : step === 3 ? labels.length - 1 : 1 };
}

/** "下一步": a kind with a single template skips the template step and takes that template. */
export function nextStep(kind: OfficeKind, step: WizardStep): { step: WizardStep; template?: OfficeTemplate } {
  if (step === 1 && !choosesTemplate(kind)) return { step: 3, template: kindCard(kind).templates[0]!.key };
  return { step: step === 1 ? 2 : 3 };
}

/** "上一步": from naming a single-template kind straight back to the kinds. */
export function previousStep(kind: OfficeKind, step: WizardStep): WizardStep {
  if (step === 3 && !choosesTemplate(kind)) return 1;
  return step === 3 ? 2 : 1;
}

// Whom a comment mentions: the organisation tree for users of an organisation, a search by name
// or e-mail otherwise. Both open empty; the dialog merges what was picked into its mentions.

import type { MentionBrief, ShareTarget } from '@harbex/core';
import type { ToastKind } from '@harbex/ui';
import { OrgPickerDialog, PersonPickerDialog } from '../pickers/org';

export const MENTION_PICKER_TITLE = '选择要@的成员';

export interface MentionPickerProps {
  hasOrg: boolean;
  onClose: () => void;
  onConfirm: (people: MentionBrief[]) => void;
  onToast: (text: string, kind: ToastKind) => void;
}

const NOBODY: ShareTarget[] = [];

function people(targets: readonly ShareTarget[]): MentionBrief[] {
  return targets.flatMap((t) => (t.kind === 'user' && t.user_id && t.name ? [{ id: t.user_id, name: t.name }] : []));
}

export function MentionPicker({ hasOrg, onClose, onConfirm, onToast }: MentionPickerProps) {
  if (!hasOrg) {
    return <PersonPickerDialog people={NOBODY} title={MENTION_PICKER_TITLE} onClose={onClose} onConfirm={(picked) => onConfirm(people(picked))} />;
  }
  return (
    <OrgPickerDialog
      people={NOBODY}
      peopleOnly
      title={MENTION_PICKER_TITLE}
      onClose={onClose}
      onConfirm={(picked) => onConfirm(people(picked.people))}
      onToast={(text, tone) => onToast(text, tone ?? 'err')}
    />
  );
}

// The picker a user gets: the organisation tree for members of an organisation, the search-only
// picker for everyone else. Both answer people and departments (the search finds no departments).

import { useMobile } from '../../frame/MobileContext';
import { OrgPickerScreen, type OrgPickerScreenProps } from './OrgPickerScreen';
import { PersonPickerScreen } from './PersonPickerScreen';

export type PeoplePickerProps = Omit<OrgPickerScreenProps, 'api'>;

export function PeoplePicker({ people, depts, peopleOnly, title, onBack, onConfirm }: PeoplePickerProps) {
  const { me } = useMobile();
  if (me.has_org === false) {
    return <PersonPickerScreen people={people} title={title} onBack={onBack} onConfirm={(chosen) => onConfirm({ people: chosen, depts: [] })} />;
  }
  return <OrgPickerScreen people={people} depts={depts} peopleOnly={peopleOnly} title={title} onBack={onBack} onConfirm={onConfirm} />;
}

// Choosing people on a phone, and the collaborators of a node.
export { OrgPickerScreen, type OrgPickerScreenProps } from './OrgPickerScreen';
export { PersonPickerScreen, type PersonPickerScreenProps } from './PersonPickerScreen';
export { PeoplePicker, type PeoplePickerProps } from './PeoplePicker';
export { CollabScreen } from './CollabScreen';
export { PERM_CHOICES, NEW_COLLAB_PERM, permButtonLabel, permTone } from './permChoices';

export { OrgPickerDialog, ORG_SEARCH_DELAY_MS, type OrgPickerApi, type OrgPickerDialogProps } from './OrgPickerDialog';
export { PersonPickerDialog, type PersonPickerDialogProps } from './PersonPickerDialog';

export { OfficeEditView, type OfficeEditViewProps } from './OfficeEditView';
export { OfficeWizard, type OfficeWizardProps } from './OfficeWizard';

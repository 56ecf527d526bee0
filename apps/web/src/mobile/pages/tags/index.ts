export { NodeTagsScreen, NodeTagsScreenView } from './NodeTagsScreen';
export { NewTagForm, NewTagSheet, type NewTagFormProps } from './NewTagForm';

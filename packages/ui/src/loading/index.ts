export { LOAD_FAILED_TEXT, useLoader, type LoaderOptions, type LoaderState } from './useLoader';
export { ListState, type ListStateProps } from './ListState';

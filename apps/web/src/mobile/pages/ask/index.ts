export { LazyAskPane } from './LazyAskPane';

export { HomePane } from './HomePane';

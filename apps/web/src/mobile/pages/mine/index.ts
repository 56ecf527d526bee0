// The 我的 tab and the locked e-mail binding.
export { MinePane } from './MinePane';
export { ForcedEmailBind } from './ForcedEmailBind';
export { quotaPercent } from './QuotaCard';

// The document server's editor as both interfaces use it.
export { API_MISSING, SCRIPT_FAILED, docsAPI, isLoaderFailure, loadOnlyOfficeApi, onlyOfficeApiSrc, releaseOnlyOfficeServiceWorkers, type DocEditor, type DocsApi } from './loader';
export { hideMobileOnlyOfficeChrome, hideOnlyOfficeBrand, officeChromeHider } from './brand';
export { officeEventText } from './events';
export { OFFICE_HOST_PATH, type OfficeChrome } from './frame';
export { HOST_READY_MS, officeHostUrl } from './framedEditor';
export { hostParentOrigin, runOfficeHost } from './host';
export { OfficeStage, officeFailureText, officeHostId, type FailureTexts, type OfficeEvents, type StageOptions } from './stage';
export { OFFICE_CLOSE_UNSAVED, OFFICE_RETRY_SAVE, OfficeLeaving, officeSaveFailureText, type LeaveHooks, type LeaveState } from './leaving';

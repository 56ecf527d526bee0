// The document server's editor as both interfaces use it.
export { API_MISSING, SCRIPT_FAILED, docsAPI, isLoaderFailure, loadOnlyOfficeApi, onlyOfficeApiSrc, releaseOnlyOfficeServiceWorkers, type DocEditor, type DocsApi } from './loader';
export { hideMobileOnlyOfficeChrome, hideOnlyOfficeBrand } from './brand';
export { officeEventText } from './events';
export { OfficeStage, officeFailureText, officeHostId, type FailureTexts, type OfficeEvents } from './stage';

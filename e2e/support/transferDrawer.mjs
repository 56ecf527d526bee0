// Where the transfer centre sits in the window's page, for the suites and benches that drive
// uploads through it. Its toolbar button carries the number of running transfers in its name.
export const DRAWER = "//*[@role='dialog' and @aria-label='传输中心']";
export const DRAWER_BUTTON = "//button[@aria-label='传输中心' or starts-with(@aria-label,'传输中心 ')]";
/** The drawer rows of uploads named `name`, oldest first. */
export const drawerRows = (name) =>
  `${DRAWER}//li[contains(@class,'tx-entry')][.//*[contains(@class,'tx-entry-name') and normalize-space(.)='${name}']]`;
/** The newest drawer row of an upload named `name`. */
export const drawerRow = (name) => `(${drawerRows(name)})[last()]`;

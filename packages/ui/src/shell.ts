// Markers the desktop shell reads from the page.

/** Elements with this attribute move the window when dragged ("deep": also from their children). */
export const DRAG_REGION_ATTR = 'data-drag-region';

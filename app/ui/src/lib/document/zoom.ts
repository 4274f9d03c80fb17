// Zoom arithmetic of the document view: limits, steps and the fits. Factors are 1 = 100 %.

import { TWIPS_PER_CSS_PX } from "./units";

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;
/** Zoom in multiplies by this, zoom out divides by it. */
export const ZOOM_STEP = 1.1;
/** CSS pixels taken off the view's width and height before fitting. */
export const FIT_ALLOWANCE = 48;
/** Highest factor of the fit made when a presentation or drawing opens. */
export const INITIAL_FIT_CAP = 2;

/** The factor limited to ZOOM_MIN … ZOOM_MAX; NaN gives 1. */
export function clampZoom(z: number): number {
  if (Number.isNaN(z)) return 1;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

/** The factor brought to hundredths, halves upwards (1.1 × 1.1 gives 1.21, not 1.2100…02). */
export function roundZoom(z: number): number {
  return Math.floor(z * 100 + 0.5) / 100;
}

/** The factor the view sets for a wanted one: to hundredths, then within the limits. */
export function zoomTarget(z: number): number {
  return clampZoom(roundZoom(z));
}

export function zoomIn(z: number): number {
  return zoomTarget(z * ZOOM_STEP);
}

export function zoomOut(z: number): number {
  return zoomTarget(z / ZOOM_STEP);
}

/** The factor as the status bar shows it, a whole percentage (1.1 → 110). */
export function zoomPercent(z: number): number {
  return Math.round(z * 100);
}

function fit(clientPx: number, docTwips: number): number {
  return (clientPx - FIT_ALLOWANCE) / (docTwips / TWIPS_PER_CSS_PX);
}

/** The factor at which the document's width fills the view, or null for a document without
 *  width (there is nothing to fit). */
export function fitWidthZoom(clientWidth: number, docW: number): number | null {
  if (!(docW > 0)) return null;
  return zoomTarget(fit(clientWidth, docW));
}

/** The factor at which a whole slide or page shows, at most INITIAL_FIT_CAP; null when the
 *  view or the document has no room to fit. */
export function initialFitZoom(clientWidth: number, clientHeight: number, docW: number, docH: number): number | null {
  if (!(docW > 0) || !(docH > 0)) return null;
  const r = Math.min(fit(clientWidth, docW), fit(clientHeight, docH));
  if (!(r > 0)) return null;
  return zoomTarget(Math.min(r, INITIAL_FIT_CAP));
}

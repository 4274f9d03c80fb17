// Units of the engine link. Document coordinates are twips (1/1440 inch); the page lays out
// in CSS pixels, 15 twips to a CSS pixel at zoom 1; tiles and dialog images are asked for
// and delivered in device pixels (CSS pixels times the window's device pixel ratio).

/** Twips in one CSS pixel at zoom 1 (100 %). */
export const TWIPS_PER_CSS_PX = 15;

/** CSS pixels per twip at zoom `zoom`. */
export function cssPxPerTwip(zoom: number): number {
  return zoom / TWIPS_PER_CSS_PX;
}

/** The device pixel ratio to work with: the reported one, or 1 when the window reports none,
 *  0 or anything that is not a positive number. */
export function deviceRatio(reported: number | null | undefined): number {
  return typeof reported === "number" && Number.isFinite(reported) && reported > 0 ? reported : 1;
}

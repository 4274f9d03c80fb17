// Zoom of the PDF view: the zoom list, the steps and their limits. A scale of 1 is 100 %.

export const PDF_SCALE_MIN = 0.1;
export const PDF_SCALE_MAX = 10;
/** Toolbar buttons, commands and keys zoom by this factor (out: by its inverse). */
export const ZOOM_FACTOR = 1.2;
/** The wheel with the primary modifier zooms by this factor. */
export const WHEEL_FACTOR = 1.1;

export interface ZoomOption {
  readonly value: string;
  readonly label: string;
}

/** The zoom list: the viewer's presets, then fixed scales. */
export const ZOOM_OPTIONS: readonly ZoomOption[] = [
  { value: "auto", label: "Automatique" },
  { value: "page-actual", label: "Taille réelle" },
  { value: "page-fit", label: "Page entière" },
  { value: "page-width", label: "Pleine largeur" },
  { value: "0.5", label: "50 %" },
  { value: "0.75", label: "75 %" },
  { value: "1", label: "100 %" },
  { value: "1.25", label: "125 %" },
  { value: "1.5", label: "150 %" },
  { value: "2", label: "200 %" },
  { value: "3", label: "300 %" },
  { value: "4", label: "400 %" },
];

/** A scale as a whole percentage with its sign: 1.728 → "173 %". */
export function percentText(scale: number): string {
  return `${Math.round(scale * 100)} %`;
}

/** A scale within the limits. */
export function clampScale(scale: number): number {
  return Math.min(PDF_SCALE_MAX, Math.max(PDF_SCALE_MIN, scale));
}

/** The scale one step away: scale × factor to hundredths, within the limits. Three steps in
 *  from 1 give 1.2, 1.44 and 1.73. */
export function stepScale(scale: number, factor: number): number {
  return clampScale(Math.round(scale * factor * 100) / 100);
}

/** The wheel's factor for a vertical delta: in when negative, else out. */
export function wheelFactor(deltaY: number): number {
  return deltaY < 0 ? WHEEL_FACTOR : 1 / WHEEL_FACTOR;
}

/** The zoom value a scale change shows: the viewer's preset when it names one, else the scale
 *  as a decimal text (1.2 → "1.2"). */
export function zoomValueOf(scale: number, presetValue?: string | null): string {
  return presetValue ? presetValue : String(scale);
}

/** The options to show for a zoom value: the list, headed by the value itself labelled with
 *  the scale in per cent when the list does not hold it. */
export function zoomOptionsFor(zoomValue: string, scale: number): readonly ZoomOption[] {
  if (ZOOM_OPTIONS.some((o) => o.value === zoomValue)) return ZOOM_OPTIONS;
  return [{ value: zoomValue, label: percentText(scale) }, ...ZOOM_OPTIONS];
}

/** The part of the viewer a zoom sets. */
export interface ZoomTarget {
  currentScale: number;
  currentScaleValue: string;
}

/** Sets a zoom: a number goes within the limits to `currentScale`, a zoom list value to
 *  `currentScaleValue` unchanged. A number that is not finite is ignored. */
export function setZoom(viewer: ZoomTarget, value: number | string): void {
  if (typeof value === "string") viewer.currentScaleValue = value;
  else if (Number.isFinite(value)) viewer.currentScale = clampScale(value);
}

/** One zoom step from the viewer's current scale. */
export function zoomStep(viewer: ZoomTarget, factor: number): void {
  setZoom(viewer, stepScale(viewer.currentScale, factor));
}

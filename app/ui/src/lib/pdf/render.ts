// Drawing single pages into canvases of their own: the side panel's thumbnails and the
// presentation mode. Each canvas is drawn at the screen's device pixel ratio and shown at
// its CSS size.

import { deviceRatio } from "../document/units";

/** Width of a thumbnail in CSS pixels, and the canvas size of one not drawn yet. */
export const THUMB_WIDTH = 120;
export const THUMB_PLACEHOLDER = { width: 120, height: 155 } as const;

export interface Viewport {
  readonly width: number;
  readonly height: number;
}

/** The pdf.js page operations used here; a page renders the viewports it makes. */
export interface RenderablePage<V extends Viewport = Viewport> {
  readonly rotate: number;
  getViewport(params: { scale: number; rotation?: number }): V;
  render(params: { canvas: HTMLCanvasElement; canvasContext: CanvasRenderingContext2D; viewport: V }): {
    promise: Promise<unknown>;
    cancel(): void;
  };
}

/** Canvas pixels and CSS size of a viewport drawn at device pixel ratio r. */
export function canvasSize(viewport: Viewport, r: number) {
  return {
    width: Math.round(viewport.width),
    height: Math.round(viewport.height),
    cssWidth: Math.round(viewport.width / r),
    cssHeight: Math.round(viewport.height / r),
  };
}

/** The scale of a thumbnail 120 CSS pixels wide for a page `width1` wide at scale 1. */
export function thumbnailScale(width1: number, ratio: number | null | undefined): number {
  return (THUMB_WIDTH / width1) * deviceRatio(ratio);
}

/** The rotation of a page in the presentation mode: its own plus the view's. */
export function presentationRotation(pageRotate: number, viewRotation: number): number {
  return (pageRotate + viewRotation) % 360;
}

/** The scale at which a page of `viewport1` (scale 1) fills the window without cropping. */
export function presentationScale(viewport1: Viewport, innerWidth: number, innerHeight: number, ratio: number | null | undefined): number {
  return Math.min(innerWidth / viewport1.width, innerHeight / viewport1.height) * deviceRatio(ratio);
}

export interface RenderJob {
  readonly promise: Promise<void>;
  cancel(): void;
}

function draw<V extends Viewport>(page: RenderablePage<V>, canvas: HTMLCanvasElement, viewport: V, r: number, setHeight: boolean): RenderJob {
  const size = canvasSize(viewport, r);
  canvas.width = size.width;
  canvas.height = size.height;
  canvas.style.width = `${size.cssWidth}px`;
  if (setHeight) canvas.style.height = `${size.cssHeight}px`;
  const context = canvas.getContext("2d");
  if (!context) return { promise: Promise.resolve(), cancel() {} };
  const task = page.render({ canvas, canvasContext: context, viewport });
  // A failed or cancelled drawing leaves the canvas as it is.
  return { promise: task.promise.then(() => undefined, () => undefined), cancel: () => task.cancel() };
}

/** Draws a page as a thumbnail: its own rotation, 120 CSS pixels wide. */
export function drawThumbnail<V extends Viewport>(page: RenderablePage<V>, canvas: HTMLCanvasElement, ratio: number | null | undefined): RenderJob {
  const r = deviceRatio(ratio);
  const viewport = page.getViewport({ scale: thumbnailScale(page.getViewport({ scale: 1 }).width, r) });
  return draw(page, canvas, viewport, r, false);
}

/** Draws a page for the presentation mode, as large as the window allows. */
export function drawPresentationPage<V extends Viewport>(
  page: RenderablePage<V>,
  canvas: HTMLCanvasElement,
  viewRotation: number,
  innerWidth: number,
  innerHeight: number,
  ratio: number | null | undefined,
): RenderJob {
  const r = deviceRatio(ratio);
  const rotation = presentationRotation(page.rotate, viewRotation);
  const scale = presentationScale(page.getViewport({ scale: 1, rotation }), innerWidth, innerHeight, r);
  return draw(page, canvas, page.getViewport({ scale, rotation }), r, true);
}

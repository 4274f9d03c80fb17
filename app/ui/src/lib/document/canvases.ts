// Canvases shown again after their view was out of sight.
//
// The web view takes a canvas's picture off the display when the canvas leaves the page's
// rendering (a hidden tab's view is not displayed), and puts it back only once something is
// drawn into the canvas again: the canvas keeps its pixels, the display shows it blank. The
// slide pictures are painted only when their slides change, so a view shown again draws
// into each of its canvases once.

/** What is needed of a canvas: its size and its 2D context, when it has one. */
export interface PresentableCanvas {
  readonly width: number;
  readonly height: number;
  getContext(kind: "2d"): Pick<CanvasRenderingContext2D, "getImageData" | "putImageData"> | null;
}

/** Draws into each canvas one of its own pixels, which changes nothing in it and has the
 *  display show it again. Canvases without pixels are left alone. */
export function presentAgain(canvases: Iterable<PresentableCanvas>): void {
  for (const canvas of canvases) {
    if (canvas.width <= 0 || canvas.height <= 0) continue;
    const ctx = canvas.getContext("2d");
    if (ctx) ctx.putImageData(ctx.getImageData(0, 0, 1, 1), 0, 0);
  }
}

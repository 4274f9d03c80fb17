// What the page holds of pixels and workers, watched from the outside: every canvas made
// (elements and off-screen canvases), every bitmap the page makes or a worker sends it, and
// every worker started, recorded from the moment `watchHeld` runs. A canvas gives its pixels
// back when it is sized to nothing, a bitmap when it is closed (it then reports a width of
// 0), a worker when it is terminated. Canvases and bitmaps are watched through weak
// references, so that the watch itself keeps nothing alive: one that was collected holds
// nothing either. Nothing here needs the test runner.
import type { Program } from "./program";

const WATCH = String.raw`
if (!window.__held) {
  const held = (window.__held = { canvases: [], bitmaps: [], workers: [] });
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function (name, options) {
    const made = create.call(this, name, options);
    if (String(name).toLowerCase() === "canvas") held.canvases.push(new WeakRef(made));
    return made;
  };
  if (window.OffscreenCanvas) {
    const Offscreen = window.OffscreenCanvas;
    window.OffscreenCanvas = class extends Offscreen {
      constructor(w, h) { super(w, h); held.canvases.push(new WeakRef(this)); }
    };
  }
  const bitmap = window.createImageBitmap;
  window.createImageBitmap = function () {
    return bitmap.apply(this, arguments).then((b) => (held.bitmaps.push(new WeakRef(b)), b));
  };
  // Bitmaps a worker sends, anywhere in its message (pixel arrays are not looked into).
  const scan = (value, depth) => {
    if (value instanceof ImageBitmap) held.bitmaps.push(new WeakRef(value));
    else if (depth < 6 && value && typeof value === "object" && !ArrayBuffer.isView(value) && !(value instanceof ArrayBuffer))
      for (const key of Object.keys(value)) scan(value[key], depth + 1);
  };
  const Started = window.Worker;
  window.Worker = class extends Started {
    constructor(url, options) {
      super(url, options);
      this.__ended = false;
      held.workers.push(this);
      this.addEventListener("message", (e) => scan(e.data, 0));
    }
    terminate() { this.__ended = true; return super.terminate(); }
  };
  held.mark = () => ({ canvases: held.canvases.length, bitmaps: held.bitmaps.length, workers: held.workers.length });
  // What is still held of what was made before the mark 'until' (everything when none).
  held.report = (until) => {
    const u = until || held.mark();
    const alive = (refs, n) => refs.slice(0, n).map((r) => r.deref()).filter((x) => x !== undefined);
    const canvases = alive(held.canvases, u.canvases).filter((c) => c.width * c.height > 0);
    return {
      made: u,
      canvasPixels: canvases.reduce((n, c) => n + c.width * c.height, 0),
      canvases: canvases.map((c) => (c.className || c.constructor.name) + " " + c.width + "×" + c.height + (c.isConnected ? "" : " détaché")),
      bitmaps: alive(held.bitmaps, u.bitmaps).filter((b) => b.width > 0).length,
      workers: held.workers.slice(0, u.workers).filter((w) => !w.__ended).length,
    };
  };
}
`;

export interface Mark {
  canvases: number;
  bitmaps: number;
  workers: number;
}

export interface Held {
  // What was made (before the mark).
  made: Mark;
  // Canvases with pixels: their pixel count, and each as "class width×height".
  canvasPixels: number;
  canvases: string[];
  // Bitmaps not closed, and workers not ended.
  bitmaps: number;
  workers: number;
}

// Starts watching, once for the page's life; run it before what is watched is made.
export async function watchHeld(p: Program): Promise<void> {
  await p.session.execute(WATCH);
}

// A mark of what was made so far, to look later only at what came before it.
export function mark(p: Program): Promise<Mark> {
  return p.session.execute<Mark>("return window.__held.mark()");
}

// What is still held of everything made, or of what was made before `until`.
export function held(p: Program, until?: Mark): Promise<Held> {
  return p.session.execute<Held>("return window.__held.report(arguments[0])", until ?? null);
}

// Nothing of it holds pixels any more.
export const givenBack = (h: Held) => h.canvasPixels === 0 && h.bitmaps === 0;

// Stand-ins for what the tile renderer and the document controller use of the page: a window
// whose animation frames and clock the test steps, a 2D context that records its calls, and a
// canvas and scrolling element of a given size.

import type { RendererContext, RendererHost } from "../document/tileRenderer";
import type { TileImage } from "../document/tileImage";

// ---- A window with stepped frames and a virtual clock ---------------------------------

export class SteppedHost implements RendererHost {
  ratio: number | undefined = 1;
  time = 0;
  frames = new Map<number, () => void>();
  timers = new Map<number, { due: number; cb: () => void; every?: number }>();
  resize = new Set<() => void>();
  ratioWatchers = new Set<() => void>();
  private next = 1;

  devicePixelRatio() {
    return this.ratio;
  }
  requestAnimationFrame(cb: () => void) {
    const id = this.next++;
    this.frames.set(id, cb);
    return id;
  }
  cancelAnimationFrame(id: number) {
    this.frames.delete(id);
  }
  setTimeout(cb: () => void, ms: number) {
    const id = this.next++;
    this.timers.set(id, { due: this.time + Math.max(0, ms), cb });
    return id;
  }
  clearTimeout(id: number) {
    this.timers.delete(id);
  }
  setInterval(cb: () => void, ms: number) {
    const id = this.next++;
    this.timers.set(id, { due: this.time + ms, cb, every: ms });
    return id;
  }
  clearInterval(id: number) {
    this.timers.delete(id);
  }
  now() {
    return this.time;
  }
  addEventListener(_type: "resize", l: () => void) {
    this.resize.add(l);
  }
  removeEventListener(_type: "resize", l: () => void) {
    this.resize.delete(l);
  }
  watchRatio(_ratio: number, onChange: () => void) {
    const w = () => onChange();
    this.ratioWatchers.add(w);
    return () => this.ratioWatchers.delete(w);
  }

  /** Runs the frame callbacks requested so far; answers how many ran. */
  step(): number {
    const due = [...this.frames.values()];
    this.frames.clear();
    due.forEach((cb) => cb());
    return due.length;
  }
  /** Moves the clock on, running timers as they fall due. */
  advance(ms: number) {
    const end = this.time + ms;
    for (;;) {
      const [id, t] = [...this.timers].filter(([, t]) => t.due <= end).sort((a, b) => a[1].due - b[1].due)[0] ?? [];
      if (!t) break;
      this.time = t.due;
      if (t.every) t.due += t.every;
      else this.timers.delete(id!);
      t.cb();
    }
    this.time = end;
  }
  changeRatio(r: number) {
    this.ratio = r;
    [...this.ratioWatchers].forEach((w) => w());
  }
}

// ---- A recording 2D context, canvas, scroller and spacer ------------------------------

export type Op = [string, ...unknown[]];

export class RecordingContext implements RendererContext {
  fillStyle: string | CanvasGradient | CanvasPattern = "#000";
  strokeStyle: string | CanvasGradient | CanvasPattern = "#000";
  lineWidth = 1;
  imageSmoothingEnabled = true;
  ops: Op[] = [];
  setTransform(...m: number[]) {
    this.ops.push(["setTransform", ...m]);
  }
  clearRect(x: number, y: number, w: number, h: number) {
    this.ops.push(["clearRect", x, y, w, h]);
  }
  drawImage(image: TileImage, x: number, y: number, w: number, h: number) {
    this.ops.push(["drawImage", (image as unknown as FakeImage).name, x, y, w, h]);
  }
  fillRect(x: number, y: number, w: number, h: number) {
    this.ops.push(["fillRect", this.fillStyle, x, y, w, h]);
  }
  strokeRect(x: number, y: number, w: number, h: number) {
    this.ops.push(["strokeRect", this.strokeStyle, this.lineWidth, x, y, w, h]);
  }
  setLineDash(segments: number[]) {
    this.ops.push(["setLineDash", segments]);
  }
  take(): Op[] {
    const ops = this.ops;
    this.ops = [];
    return ops;
  }
  images(): string[] {
    return this.ops.filter((o) => o[0] === "drawImage").map((o) => o[1] as string);
  }
}

export class FakeCanvas {
  width = 300;
  height = 150;
  style = { width: "", height: "", left: "" };
  ctx: RecordingContext | null = new RecordingContext();
  getContext() {
    return this.ctx;
  }
}

export class FakeScroller {
  private left = 0;
  private top = 0;
  listeners = new Set<() => void>();
  passive: boolean | undefined;
  constructor(
    public clientWidth: number,
    public clientHeight: number,
    private spacer: { style: { width: string; height: string } },
  ) {}
  // Offsets stay within the scrolling range, as an element's do.
  private range(size: string, client: number) {
    return Math.max(0, (parseFloat(size) || 0) - client);
  }
  get scrollLeft() {
    return this.left;
  }
  set scrollLeft(v: number) {
    this.left = Math.min(this.range(this.spacer.style.width, this.clientWidth), Math.max(0, v));
  }
  get scrollTop() {
    return this.top;
  }
  set scrollTop(v: number) {
    this.top = Math.min(this.range(this.spacer.style.height, this.clientHeight), Math.max(0, v));
  }
  addEventListener(_t: "scroll", l: () => void, o?: AddEventListenerOptions) {
    this.passive = o?.passive;
    this.listeners.add(l);
  }
  removeEventListener(_t: "scroll", l: () => void) {
    this.listeners.delete(l);
  }
  scroll() {
    [...this.listeners].forEach((l) => l());
  }
}

export interface FakeImage {
  name: string;
  closed: boolean;
  close(): void;
}

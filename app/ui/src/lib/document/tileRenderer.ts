// Draws one office document of an engine on a canvas, from square tiles the engine paints.
//
// The document is cut into tiles of 256 × 256 device pixels. Each draw (at most one per
// animation frame) draws the cached tiles of the view, asks for the missing or out-of-date
// ones, draws the caret and selections over them and trims the cache to the pixels of four
// screens of tiles. Paints are asked for four at a time: first the tiles in view, nearest
// the middle first; then the rows (or columns) ahead in the direction of the scroll, as far
// ahead as the scroll goes in AHEAD_FRAMES frames at its present speed (at most
// AHEAD_SCREENS views), so that a steady scroll finds its tiles painted when they come into
// view; then one column and one row beyond the view. Tiles a draw wanted but could not ask
// for yet are asked for as soon as a paint answers, in the same order, so the engine never
// waits for the next frame to get its next tile. A tile keeps its old image until its
// repaint arrives. A tile whose paint fails is asked for again after a delay that doubles
// with each failure, so a tile that never paints costs a few requests per second at most.
// Zoom and device-pixel-ratio changes empty the cache once per frame however often they
// come; answers for tiles no longer cached free their image. Images leave the cache closed
// and a disposed renderer empties its canvas, so their pixels are freed at once rather than
// at the page's next garbage collection.
//
// The first draw can be run at once (`drawNow`), without waiting for a frame, and so is each
// draw after a tile comes until `firstScreen` settles: once the tiles of the first view are
// drawn (or one of them failed, or after FIRST_SCREEN_MS), so that other requests to the
// engine can wait until then.

import { clampZoom } from "./zoom";
import { rectsOverlap, type Rect, type TileInvalidation } from "./payloads";
import { pixelsOf, releaseCanvas, releaseImage, pageDecoder, type TileDecoder, type TileImage } from "./tileImage";
import { cssPxPerTwip, deviceRatio } from "./units";
import type { PaintArgs } from "../bridge/generated/engine";

export const TILE_SIDE = 256;
export const PAINTS_IN_FLIGHT = 4;
/** Bytes of one tile's pixels (the web view keeps about 1.75 times as much for a bitmap). */
export const TILE_BYTES = TILE_SIDE * TILE_SIDE * 4;
/** The cache holds the pixels of this many screens of tiles, a screen being the tiles a view
 *  of the scroller's size covers at the current zoom and ratio: the screen shown, the next
 *  one and the look-ahead while scrolling, and screens to come back to without a repaint. A
 *  text at 100 % in a window of 1920 × 1080 (a view of about 1900 × 850 pixels) covers 4 × 5
 *  tiles a screen: 80 tiles, 20 MiB of pixels; a spreadsheet filling that view 9 × 5, 180
 *  tiles, 45 MiB. */
export const CACHE_SCREENS = 4;
/** The least the cache holds, however small the view. */
export const MIN_CACHE_BYTES = 16 * TILE_BYTES;
export const FRAME_MARGIN = 16;
export const BLINK_MS = 530;
/** How far inside the view a point is brought when scrolled into view (twice that from the
 *  bottom edge). */
export const REVEAL_DISTANCE = 40;
/** Delay before the first repaint of a tile whose paint failed; it doubles with each further
 *  failure up to RETRY_MAX_MS and starts again once the tile has painted. */
export const RETRY_FIRST_MS = 100;
export const RETRY_MAX_MS = 5000;
/** Look-ahead: the distance a scroll covers in this many frames at its present speed… */
export const AHEAD_FRAMES = 8;
/** …but no more than this many views' heights (or widths). */
export const AHEAD_SCREENS = 2;
/** The scroll speed the look-ahead follows halves every this many milliseconds once the
 *  scroll slows down or stops. */
export const SPEED_HALF_LIFE_MS = 100;
/** One display frame, the unit of the scroll speed. */
export const FRAME_MS = 1000 / 60;
/** `firstScreen` settles at the latest this long after the renderer is made. */
export const FIRST_SCREEN_MS = 3000;

const SELECTION_FILL = "rgba(242, 111, 0, 0.22)";
const ACCENT = "#F26F00";

/** The engine's "paint" request as `doc_paint` takes it. Every number is whole; `part` is
 *  left out to paint the engine's current part. */
export type PaintRequest = PaintArgs;

/** Paints one tile: answers its straight RGBA bytes (`doc_paint` of this document). */
export type PaintFn = (req: PaintRequest) => Promise<ArrayBuffer | ArrayBufferView>;

/** The drawing calls the renderer makes; a CanvasRenderingContext2D fits. */
export interface RendererContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  imageSmoothingEnabled: boolean;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  drawImage(image: TileImage, dx: number, dy: number, dw: number, dh: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  setLineDash(segments: number[]): void;
}

export interface RendererCanvas {
  width: number;
  height: number;
  style: { width: string; height: string; left: string };
  getContext(contextId: "2d"): RendererContext | null;
}

export interface RendererScroller {
  readonly clientWidth: number;
  readonly clientHeight: number;
  scrollLeft: number;
  scrollTop: number;
  addEventListener(type: "scroll", listener: () => void, options?: AddEventListenerOptions): void;
  removeEventListener(type: "scroll", listener: () => void): void;
}

export interface RendererSpacer {
  style: { width: string; height: string };
}

/** What the renderer uses of the window: frames, timers, the clock, resize events and the
 *  device pixel ratio. `windowHost()` gives the page's own. */
export interface RendererHost {
  devicePixelRatio(): number | undefined;
  requestAnimationFrame(callback: () => void): number;
  cancelAnimationFrame(handle: number): void;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(handle: number): void;
  setInterval(callback: () => void, ms: number): number;
  clearInterval(handle: number): void;
  now(): number;
  addEventListener(type: "resize", listener: () => void): void;
  removeEventListener(type: "resize", listener: () => void): void;
  /** Calls `onChange` once the device pixel ratio is no longer `ratio`; answers a function
   *  that stops watching. */
  watchRatio?(ratio: number, onChange: () => void): () => void;
}

export function windowHost(win: Window = window): RendererHost {
  return {
    devicePixelRatio: () => win.devicePixelRatio,
    requestAnimationFrame: (cb) => win.requestAnimationFrame(cb),
    cancelAnimationFrame: (h) => win.cancelAnimationFrame(h),
    setTimeout: (cb, ms) => win.setTimeout(cb, ms),
    clearTimeout: (h) => win.clearTimeout(h),
    setInterval: (cb, ms) => win.setInterval(cb, ms),
    clearInterval: (h) => win.clearInterval(h),
    now: () => win.performance.now(),
    addEventListener: (type, l) => win.addEventListener(type, l),
    removeEventListener: (type, l) => win.removeEventListener(type, l),
    watchRatio(ratio, onChange) {
      const query = win.matchMedia?.(`(resolution: ${ratio}dppx)`);
      if (!query) return () => {};
      const listener = () => onChange();
      query.addEventListener("change", listener, { once: true });
      return () => query.removeEventListener("change", listener);
    },
  };
}

export interface TileRendererOptions {
  doc: number;
  canvas: RendererCanvas;
  scroller: RendererScroller;
  spacer: RendererSpacer;
  /** Margin around the document and horizontal centring (every type but spreadsheets). */
  framed: boolean;
  /** Paint requests name the part (presentations and drawings). */
  partTiles?: boolean;
  paint: PaintFn;
  decode?: TileDecoder;
  host?: RendererHost;
}

/** Shapes drawn over the tiles, in twips; the view writes them, then calls `schedule`. */
export interface Overlays {
  cursor: Rect | null;
  cursorVisible: boolean;
  selection: Rect[];
  cellCursor: Rect | null;
  graphic: Rect | null;
}

export interface TileRecord {
  readonly part: number;
  readonly zoom: number;
  readonly col: number;
  readonly row: number;
  image: TileImage | null;
  /** Out of date, or its last paint failed. */
  stale: boolean;
  loading: boolean;
  /** Draw counter at the last draw that covered the tile. */
  used: number;
  /** Paints failed in a row, and the time before which the tile is not asked for again. */
  failures: number;
  retryAt: number;
}

export interface Point {
  x: number;
  y: number;
}

/** A tile a draw wanted and could not ask for yet, with what it was wanted for. */
interface WantedTile {
  col: number;
  row: number;
  part: number;
  zoom: number;
  side: number;
}

function tileKey(part: number, zoom: number, col: number, row: number): string {
  return `${part}:${zoom}:${col}:${row}`;
}

/** Delay after the n-th failure in a row (n ≥ 1). */
export function retryDelay(failures: number): number {
  return Math.min(RETRY_MAX_MS, RETRY_FIRST_MS * 2 ** Math.max(0, failures - 1));
}

export class TileRenderer {
  readonly doc: number;
  readonly canvas: RendererCanvas;
  readonly scroller: RendererScroller;
  readonly spacer: RendererSpacer;
  readonly framed: boolean;
  readonly partTiles: boolean;

  zoom = 1;
  part = 0;
  docW = 0;
  docH = 0;
  readonly overlays: Overlays = { cursor: null, cursorVisible: true, selection: [], cellCursor: null, graphic: null };
  readonly tiles = new Map<string, TileRecord>();
  inflight = 0;
  frame = 0;
  blink = true;
  blinkTimer = 0;
  disposed = false;
  clock = 0;
  /** Called after scroll events, window resizes, zoom and device-pixel-ratio changes: once,
   *  in the next frame, after its draw, however many of them came. */
  onViewportChange: (() => void) | null = null;

  private readonly paint: PaintFn;
  private readonly decode: TileDecoder;
  private readonly host: RendererHost;
  /** The cache is emptied at the next frame (zoom changes). */
  private resetPending = false;
  private viewportPending = false;
  /** Device pixel ratio the cached tiles were painted for. */
  private cacheDpr: number;
  private stopWatchingRatio: () => void = () => {};
  private retryTimer = 0;
  private retryDue = 0;
  /** What the last draw wanted beyond the paints it could start, nearest first. */
  private queue: WantedTile[] = [];
  /** Settles once the first view's tiles are drawn, one of them failed, FIRST_SCREEN_MS
   *  passed or the renderer was disposed. */
  readonly firstScreen: Promise<void>;
  private endFirstScreen: (() => void) | null = null;
  private firstScreenTimer = 0;
  /** Scroll speed in CSS pixels a frame, with its sign, as the look-ahead follows it; and
   *  the scroll offsets and time of the last draw it was measured at. */
  private speed: Point = { x: 0, y: 0 };
  private lastScroll: (Point & { t: number }) | null = null;
  /** Tiles one screen covers (see measureScreen). */
  private screenTiles = 0;

  constructor(options: TileRendererOptions) {
    this.doc = options.doc;
    this.canvas = options.canvas;
    this.scroller = options.scroller;
    this.spacer = options.spacer;
    this.framed = options.framed;
    this.partTiles = options.partTiles ?? false;
    this.paint = options.paint;
    this.host = options.host ?? windowHost();
    this.decode = options.decode ?? pageDecoder();
    this.cacheDpr = this.dpr;
    this.blinkTimer = this.host.setInterval(this.onBlink, BLINK_MS);
    this.scroller.addEventListener("scroll", this.onScroll, { passive: true });
    this.host.addEventListener("resize", this.onScroll);
    this.watchRatio();
    this.firstScreen = new Promise<void>((resolve) => (this.endFirstScreen = resolve));
    this.firstScreenTimer = this.host.setTimeout(() => this.firstScreenOver(), FIRST_SCREEN_MS);
  }

  get dpr(): number {
    return deviceRatio(this.host.devicePixelRatio());
  }

  /** CSS pixels per twip. */
  get scale(): number {
    return cssPxPerTwip(this.zoom);
  }

  /** Side of a tile in twips, a whole number. */
  get tileTwips(): number {
    return Math.max(1, Math.round(TILE_SIDE / this.dpr / this.scale));
  }

  get margin(): number {
    return this.framed ? FRAME_MARGIN : 0;
  }

  /** CSS-pixel position of the document's top-left corner in the scrolling content. */
  get origin(): Point {
    const x = this.framed ? Math.max(this.margin, (this.scroller.clientWidth - this.docW * this.scale) / 2) : 0;
    return { x, y: this.margin };
  }

  setDocSize(w: number, h: number): void {
    this.docW = w;
    this.docH = h;
    this.layout();
  }

  /** Sets the zoom (limited to 0.25 … 4), keeping the document point in the middle of the
   *  view where it is. The cache is emptied at the next frame, also when the zoom stays. */
  setZoom(z: number): void {
    if (Number.isNaN(z) || this.disposed) return;
    const middle = this.clientToDoc(this.scroller.clientWidth / 2, this.scroller.clientHeight / 2);
    this.zoom = clampZoom(z);
    this.resetPending = true;
    this.viewportPending = true;
    this.layout();
    this.scrollToDoc(middle.x, middle.y, true);
  }

  setPart(p: number): void {
    if (p === this.part) return;
    this.part = p;
    this.schedule();
  }

  layout(): void {
    const m = 2 * this.margin;
    this.spacer.style.width = `${Math.ceil(this.docW * this.scale + m)}px`;
    this.spacer.style.height = `${Math.ceil(this.docH * this.scale + m)}px`;
    this.schedule();
  }

  /** Marks cached tiles of the current zoom out of date: those of `part` (every part when
   *  null or negative) that overlap `rect` (all when null). They are drawn with their old
   *  images until the repaints arrive. */
  invalidate(rect: TileInvalidation["rect"], part: TileInvalidation["part"]): void {
    const T = this.tileTwips;
    const everyPart = part === null || !(part >= 0);
    for (const rec of this.tiles.values()) {
      if (rec.zoom !== this.zoom || (!everyPart && rec.part !== part)) continue;
      if (!rect || rectsOverlap({ x: rec.col * T, y: rec.row * T, w: T, h: T }, rect)) rec.stale = true;
    }
    this.schedule();
  }

  /** Asks for one draw at the next animation frame. */
  schedule(): void {
    if (this.disposed || this.frame) return;
    this.frame = this.host.requestAnimationFrame(this.onFrame);
  }

  /** Draws at once instead of at the next frame (the first draw, so that the first paints
   *  leave without waiting for a frame). */
  drawNow(): void {
    if (this.disposed) return;
    if (this.frame) this.host.cancelAnimationFrame(this.frame);
    this.onFrame();
  }

  /** The scroll speed the look-ahead follows, in CSS pixels a frame. */
  get scrollSpeed(): Point {
    return { ...this.speed };
  }

  /** CSS pixels from the scroller's top-left corner to whole twips. */
  clientToDoc(x: number, y: number): Point {
    const o = this.origin;
    const s = this.scale;
    return {
      x: Math.round((x + this.scroller.scrollLeft - o.x) / s),
      y: Math.round((y + this.scroller.scrollTop - o.y) / s),
    };
  }

  /** The document area in view, in twips. */
  visibleDocRect(): Rect {
    const p = this.clientToDoc(0, 0);
    const s = this.scale;
    return {
      x: Math.max(0, p.x),
      y: Math.max(0, p.y),
      w: Math.round(this.scroller.clientWidth / s),
      h: Math.round(this.scroller.clientHeight / s),
    };
  }

  /** Scrolls the twip point into view: to the middle with `centre`, else just far enough to
   *  have it 40 CSS pixels inside the view (80 from the bottom). */
  scrollToDoc(x: number, y: number, centre = false): void {
    const o = this.origin;
    const px = x * this.scale + o.x;
    const py = y * this.scale + o.y;
    const sc = this.scroller;
    const cw = sc.clientWidth;
    const ch = sc.clientHeight;
    if (centre) {
      sc.scrollLeft = px - cw / 2;
      sc.scrollTop = py - ch / 2;
      return;
    }
    let left = sc.scrollLeft;
    let top = sc.scrollTop;
    const d = REVEAL_DISTANCE;
    if (px < left + d) left = px - d;
    else if (px > left + cw - d) left = px - cw + d;
    if (py < top + d) top = py - d;
    else if (py > top + ch - d) top = py - ch + 2 * d;
    if (left !== sc.scrollLeft) sc.scrollLeft = left;
    if (top !== sc.scrollTop) sc.scrollTop = top;
  }

  /** Scrolls the caret, or without one the cell cursor, into view, its top edge winning. */
  revealCursor(): void {
    const r = this.overlays.cursor ?? this.overlays.cellCursor;
    if (!r) return;
    this.scrollToDoc(r.x, r.y + r.h);
    this.scrollToDoc(r.x, r.y);
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    releaseCanvas(this.canvas);
    this.host.clearInterval(this.blinkTimer);
    this.scroller.removeEventListener("scroll", this.onScroll);
    this.host.removeEventListener("resize", this.onScroll);
    this.stopWatchingRatio();
    if (this.frame) this.host.cancelAnimationFrame(this.frame);
    this.frame = 0;
    if (this.retryTimer) this.host.clearTimeout(this.retryTimer);
    this.retryTimer = 0;
    this.queue = [];
    this.clearCache();
    this.firstScreenOver();
  }

  /** Bytes of the tile pixels the cache holds. */
  get cachedBytes(): number {
    let bytes = 0;
    for (const rec of this.tiles.values()) bytes += imageBytes(rec.image);
    return bytes;
  }

  /** The most bytes of tile pixels the cache keeps after a draw. */
  get cacheBound(): number {
    return Math.max(MIN_CACHE_BYTES, CACHE_SCREENS * this.screenTiles * TILE_BYTES);
  }

  /** Tiles a view of the scroller's size covers at the current zoom and ratio: its width and
   *  height in tiles, one more each for a view that does not start on a tile's edge, no more
   *  than the document has. A view without a size (a hidden tab) keeps the last figure. */
  private measureScreen(): void {
    const cw = this.scroller.clientWidth;
    const ch = this.scroller.clientHeight;
    if (!(cw > 0 && ch > 0)) return;
    const T = this.tileTwips;
    const across = (client: number, doc: number) => Math.min(Math.ceil(doc / T), Math.ceil((client * this.dpr) / TILE_SIDE) + 1);
    this.screenTiles = across(cw, this.docW) * across(ch, this.docH);
  }

  // Scrolls and resizes are told to the view from the frame, so that a zoom's own scroll and
  // the zoom itself make one call.
  private readonly onScroll = (): void => {
    this.viewportPending = true;
    this.schedule();
  };

  private readonly onBlink = (): void => {
    this.blink = !this.blink;
    if (this.overlays.cursor && this.overlays.cursorVisible) this.schedule();
  };

  private readonly onFrame = (): void => {
    this.frame = 0;
    if (this.disposed) return;
    const dpr = this.dpr;
    if (dpr !== this.cacheDpr) {
      // Cached tiles cover twip squares of the old ratio: paint them afresh, as for a zoom.
      this.cacheDpr = dpr;
      this.resetPending = true;
      this.viewportPending = true;
    }
    if (this.resetPending) {
      this.resetPending = false;
      this.clearCache();
      // A zoom's own scroll is no scrolling.
      this.lastScroll = null;
      this.speed = { x: 0, y: 0 };
    }
    this.draw();
    if (this.viewportPending && !this.disposed) {
      this.viewportPending = false;
      this.onViewportChange?.();
    }
  };

  private watchRatio(): void {
    this.stopWatchingRatio();
    this.stopWatchingRatio =
      this.host.watchRatio?.(this.dpr, () => {
        if (this.disposed) return;
        this.watchRatio();
        this.schedule();
      }) ?? (() => {});
  }

  private firstScreenOver(): void {
    if (this.firstScreenTimer) this.host.clearTimeout(this.firstScreenTimer);
    this.firstScreenTimer = 0;
    this.endFirstScreen?.();
    this.endFirstScreen = null;
  }

  /** Follows the scroll's speed from one draw to the next: a frame's move, or the speed of
   *  the last moves halving every SPEED_HALF_LIFE_MS, whichever is faster, so that a scroll
   *  whose events skip a frame keeps its look-ahead and a stop lets it fade. */
  private measureSpeed(now: number): void {
    const left = this.scroller.scrollLeft;
    const top = this.scroller.scrollTop;
    const last = this.lastScroll;
    this.lastScroll = { x: left, y: top, t: now };
    if (!last) return;
    const dt = Math.max(0, now - last.t);
    const frames = Math.max(1, dt / FRAME_MS);
    const fade = 0.5 ** (dt / SPEED_HALF_LIFE_MS);
    const follow = (moved: number, was: number) => {
      const perFrame = moved / frames;
      const faded = was * fade;
      return Math.abs(perFrame) >= Math.abs(faded) ? perFrame : Math.abs(faded) < 1 ? 0 : faded;
    };
    this.speed = { x: follow(left - last.x, this.speed.x), y: follow(top - last.y, this.speed.y) };
  }

  /** Where the canvas stands across the view, in CSS pixels: over the document's columns of
   *  tiles where they lie in view, the whole width without a document. The web view
   *  redraws the whole canvas each frame it changes, so a canvas no wider than the tiles
   *  costs it less than one across the whole view (a framed page is often half as wide). */
  canvasSpan(): { left: number; width: number } {
    const cw = this.scroller.clientWidth;
    if (!(this.docW > 0) || !(this.docH > 0)) return { left: 0, width: cw };
    const T = this.tileTwips;
    const start = this.origin.x - this.scroller.scrollLeft;
    const left = Math.min(cw, Math.max(0, Math.floor(start)));
    const right = Math.min(cw, Math.max(left, Math.ceil(start + Math.ceil(this.docW / T) * T * this.scale)));
    return { left, width: right - left };
  }

  private clearCache(): void {
    for (const rec of this.tiles.values()) releaseImage(rec.image);
    this.tiles.clear();
  }

  private draw(): void {
    const dpr = this.dpr;
    const ch = this.scroller.clientHeight;
    const { left, width: cw } = this.canvasSpan();
    const pw = Math.round(cw * dpr);
    const ph = Math.round(ch * dpr);
    if (this.canvas.width !== pw || this.canvas.height !== ph) {
      this.canvas.width = pw;
      this.canvas.height = ph;
      this.canvas.style.width = `${cw}px`;
      this.canvas.style.height = `${ch}px`;
    }
    if (this.canvas.style.left !== `${left}px`) this.canvas.style.left = `${left}px`;
    const ctx = this.canvas.getContext("2d");
    if (!ctx || !(this.docW > 0) || !(this.docH > 0)) {
      // Nothing will be drawn: nothing to wait for.
      this.firstScreenOver();
      return;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, pw, ph);
    ctx.imageSmoothingEnabled = false;

    const T = this.tileTwips;
    const step = T * this.scale * dpr;
    const o = this.origin;
    const ox = (o.x - this.scroller.scrollLeft - left) * dpr;
    const oy = (o.y - this.scroller.scrollTop) * dpr;
    const v = this.visibleDocRect();
    const cols = Math.ceil(this.docW / T);
    const rows = Math.ceil(this.docH / T);
    // The tiles in view, and the covered range: those, one column and row beyond, and the
    // look-ahead in the scroll's direction.
    const c0 = Math.max(0, Math.floor(v.x / T));
    const r0 = Math.max(0, Math.floor(v.y / T));
    const vc1 = Math.min(cols, Math.ceil((v.x + v.w) / T));
    const vr1 = Math.min(rows, Math.ceil((v.y + v.h) / T));
    const now = this.host.now();
    this.measureSpeed(now);
    const tilePx = T * this.scale;
    const aheadOf = (speed: number, client: number) =>
      Math.ceil(Math.min(Math.abs(speed) * AHEAD_FRAMES, AHEAD_SCREENS * client) / tilePx);
    const aheadC = aheadOf(this.speed.x, this.scroller.clientWidth);
    const aheadR = aheadOf(this.speed.y, this.scroller.clientHeight);
    const ac0 = this.speed.x < 0 ? Math.max(0, c0 - aheadC) : c0;
    const ar0 = this.speed.y < 0 ? Math.max(0, r0 - aheadR) : r0;
    const ac1 = Math.min(cols, Math.max(vc1 + 1, this.speed.x > 0 ? vc1 + aheadC : 0));
    const ar1 = Math.min(rows, Math.max(vr1 + 1, this.speed.y > 0 ? vr1 + aheadR : 0));
    this.clock += 1;

    let nextRetry = Infinity;
    // Each wanted tile with its rank: 0 in view, 1 ahead of the scroll, 2 the column and row
    // beyond; then how many tiles outside the view it lies, then its distance to the middle.
    const wanted: (WantedTile & { rank: number; out: number; d: number })[] = [];
    const part = this.part;
    const zoom = this.zoom;
    const midC = (c0 + vc1) / 2;
    const midR = (r0 + vr1) / 2;
    let shown = 0;
    let inView = 0;
    let failedInView = false;
    for (let row = ar0; row < ar1; row++) {
      for (let col = ac0; col < ac1; col++) {
        const visible = col >= c0 && col < vc1 && row >= r0 && row < vr1;
        const rec = this.tiles.get(tileKey(this.part, this.zoom, col, row));
        if (visible) inView += 1;
        if (rec) {
          if (rec.image) {
            if (row >= r0 && row <= vr1 && col >= c0 && col <= vc1)
              ctx.drawImage(rec.image, Math.round(ox + col * step), Math.round(oy + row * step), TILE_SIDE, TILE_SIDE);
            if (visible) shown += 1;
          }
          if (visible && rec.failures > 0) failedInView = true;
          rec.used = this.clock;
          if (rec.loading || (!rec.stale && rec.image)) continue;
          if (rec.retryAt > now) {
            nextRetry = Math.min(nextRetry, rec.retryAt);
            continue;
          }
        }
        const outC = col < c0 ? c0 - col : col >= vc1 ? col - vc1 + 1 : 0;
        const outR = row < r0 ? r0 - row : row >= vr1 ? row - vr1 + 1 : 0;
        const ahead =
          (outC > 0 && this.speed.x !== 0 && (col < c0) === (this.speed.x < 0)) ||
          (outR > 0 && this.speed.y !== 0 && (row < r0) === (this.speed.y < 0));
        wanted.push({ col, row, part, zoom, side: T, rank: visible ? 0 : ahead ? 1 : 2, out: Math.max(outC, outR), d: Math.hypot(col - midC, row - midR) });
      }
    }
    wanted.sort((a, b) => a.rank - b.rank || a.out - b.out || a.d - b.d);
    this.queue = wanted;
    this.pump();
    if (nextRetry !== Infinity) this.retryAt(nextRetry, now);
    if (this.endFirstScreen && (shown === inView || failedInView)) this.firstScreenOver();

    this.drawOverlays(ctx, ox, oy, dpr);
    this.evict();
  }

  /** Starts paints of the wanted tiles while fewer than four are outstanding. A list made for
   *  another part, zoom or tile size is dropped; the next draw makes a new one. */
  private pump(): void {
    while (this.inflight < PAINTS_IN_FLIGHT && this.queue.length) {
      const t = this.queue.shift()!;
      if (this.disposed || this.resetPending || t.part !== this.part || t.zoom !== this.zoom || t.side !== this.tileTwips) {
        this.queue = [];
        return;
      }
      const rec = this.tiles.get(tileKey(t.part, t.zoom, t.col, t.row));
      if (rec && (rec.loading || (!rec.stale && rec.image) || rec.retryAt > this.host.now())) continue;
      this.fetch(t.col, t.row);
    }
  }

  /** One draw at `due` for tiles waiting out their retry delay. */
  private retryAt(due: number, now: number): void {
    if (this.retryTimer && this.retryDue <= due) return;
    if (this.retryTimer) this.host.clearTimeout(this.retryTimer);
    this.retryDue = due;
    this.retryTimer = this.host.setTimeout(() => {
      this.retryTimer = 0;
      this.schedule();
    }, due - now);
  }

  private fetch(col: number, row: number): void {
    const part = this.part;
    const key = tileKey(part, this.zoom, col, row);
    let rec = this.tiles.get(key);
    if (!rec) {
      rec = { part, zoom: this.zoom, col, row, image: null, stale: false, loading: false, used: this.clock, failures: 0, retryAt: 0 };
      this.tiles.set(key, rec);
    }
    rec.loading = true;
    rec.stale = false;
    this.inflight += 1;
    const T = this.tileTwips;
    const req: PaintRequest = { px_w: TILE_SIDE, px_h: TILE_SIDE, x: col * T, y: row * T, w: T, h: T };
    if (this.partTiles && Number.isInteger(part) && part >= 0) req.part = part;
    void this.paintTile(key, rec, req);
  }

  private async paintTile(key: string, rec: TileRecord, req: PaintRequest): Promise<void> {
    // A record no longer in the cache (zoom or ratio change, dispose) takes no image.
    const dropped = () => this.disposed || this.tiles.get(key) !== rec;
    let outstanding = true;
    // The paint is over once its bytes are here: the engine gets its next tile while this one
    // decodes.
    const answered = () => {
      if (!outstanding) return;
      outstanding = false;
      this.inflight -= 1;
      this.pump();
    };
    try {
      const bytes = await this.paint(req);
      answered();
      const pixels = pixelsOf(bytes);
      if (pixels.length !== TILE_SIDE * TILE_SIDE * 4) throw new Error("wrong tile size");
      if (!dropped()) {
        const image = await this.decode(pixels, TILE_SIDE, TILE_SIDE);
        if (dropped()) {
          releaseImage(image);
        } else {
          releaseImage(rec.image);
          rec.image = image;
          rec.failures = 0;
          rec.retryAt = 0;
        }
      }
    } catch {
      // The old image stays on screen; the tile is asked for again once its delay is over.
      rec.stale = true;
      rec.failures += 1;
      rec.retryAt = this.host.now() + retryDelay(rec.failures);
    } finally {
      rec.loading = false;
      answered();
      // Until the first view is whole each tile of it is drawn as it comes, without waiting
      // for a frame; then at most one draw a frame.
      const shown = !dropped() && !this.resetPending && rec.part === this.part && rec.zoom === this.zoom;
      if (this.endFirstScreen && shown) this.drawNow();
      else this.schedule();
    }
  }

  private drawOverlays(ctx: RendererContext, ox: number, oy: number, dpr: number): void {
    const k = this.scale * dpr;
    const map = (r: Rect) => ({ x: ox + r.x * k, y: oy + r.y * k, w: r.w * k, h: r.h * k });
    const { selection, cellCursor, graphic, cursor, cursorVisible } = this.overlays;

    if (selection.length) ctx.fillStyle = SELECTION_FILL;
    for (const r of selection) {
      const m = map(r);
      ctx.fillRect(m.x, m.y, m.w, m.h);
    }
    if (cellCursor) {
      const m = map(cellCursor);
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = 2 * dpr;
      ctx.strokeRect(m.x, m.y, m.w, m.h);
    }
    if (graphic) {
      const m = map(graphic);
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = dpr;
      ctx.setLineDash([4 * dpr, 3 * dpr]);
      ctx.strokeRect(m.x, m.y, m.w, m.h);
      ctx.setLineDash([]);
      const s = 7 * dpr;
      const wide = m.w >= 3 * s;
      const tall = m.h >= 3 * s;
      const left = m.x, right = m.x + m.w, top = m.y, bottom = m.y + m.h;
      const cx = m.x + m.w / 2, cy = m.y + m.h / 2;
      const handles: [number, number, boolean][] = [
        [left, top, true], [cx, top, wide], [right, top, true],
        [left, cy, tall], [right, cy, tall],
        [left, bottom, true], [cx, bottom, wide], [right, bottom, true],
      ];
      for (const [hx, hy, shown] of handles) {
        if (!shown) continue;
        const x = Math.round(hx - s / 2);
        const y = Math.round(hy - s / 2);
        ctx.fillStyle = "#fff";
        ctx.fillRect(x, y, s, s);
        ctx.strokeStyle = ACCENT;
        ctx.lineWidth = dpr;
        ctx.strokeRect(x + 0.5, y + 0.5, s - 1, s - 1);
      }
    }
    if (cursor && cursorVisible && this.blink) {
      const m = map(cursor);
      ctx.fillStyle = "#000";
      ctx.fillRect(Math.round(m.x), Math.round(m.y), Math.max(1, Math.round(1.5 * dpr)), m.h);
    }
  }

  /** Brings the cache within its bound: the tiles covered longest ago go first (equally old
   *  ones in the order they were cached), their images closed; tiles being painted stay.
   *  Records without an image outside this draw hold nothing worth keeping and go too. */
  private evict(): void {
    this.measureScreen();
    for (const [key, rec] of this.tiles) {
      if (!rec.image && !rec.loading && rec.used !== this.clock) this.tiles.delete(key);
    }
    let excess = this.cachedBytes - this.cacheBound;
    if (excess <= 0) return;
    const idle = [...this.tiles].filter(([, rec]) => !rec.loading && rec.image);
    idle.sort((a, b) => a[1].used - b[1].used);
    for (const [key, rec] of idle) {
      if (excess <= 0) break;
      excess -= imageBytes(rec.image);
      this.tiles.delete(key);
      releaseImage(rec.image);
    }
  }
}

/** Bytes of a tile image's pixels: its own size where it tells it, else a tile's. */
function imageBytes(image: TileImage | null): number {
  if (!image) return 0;
  const { width, height } = image as { width?: unknown; height?: unknown };
  return typeof width === "number" && typeof height === "number" && width > 0 ? width * height * 4 : TILE_BYTES;
}

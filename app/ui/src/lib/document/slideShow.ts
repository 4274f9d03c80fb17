// The slide show of a presentation: the slide's size in the window, moving through the slides,
// the keys, the automatic spell checking switched off for the show, full screen, and the paints
// of the slides.
//
// Each slide is one picture painted by the engine to fill the window at the screen's pixel
// ratio. While the show runs it owns the keyboard: no key starts another show, and the view
// carries out no menu command, so nothing closes the document under the show.

import type { KeyInput } from "./keys";
import { pixelsOf } from "./tileImage";
import type { PaintFn, PaintRequest } from "./tileRenderer";
import { deviceRatio } from "./units";
import { limitPaintSize, roundHalfUp, wholeTwips } from "./thumbnails";

export const SHOW_END_TEXT = "Fin du diaporama — cliquez ou appuyez sur Échap pour quitter.";
export const SPELL_ONLINE = ".uno:SpellOnline";

// ---- Size ----------------------------------------------------------------------------------

/** The slide's canvas: its size on screen (CSS pixels) and its image (device pixels). */
export interface SlideFit {
  readonly cssW: number;
  readonly cssH: number;
  readonly px_w: number;
  readonly px_h: number;
}

// Window sizes may be fractional; a quotient that lands a hair under a whole number is that
// whole number.
const EPSILON = 1e-6;

// The fitted side across from the side that limits: `exact` CSS pixels, floored, or the whole
// window side when it falls short of it by less than a pixel.
function across(exact: number, windowSide: number): number {
  return windowSide - exact < 1 ? Math.floor(windowSide + EPSILON) : Math.floor(exact + EPSILON);
}

/** The largest slide of `width` × `height` twips that fits a window of `winW` × `winH` CSS
 *  pixels, in whole CSS pixels, and its image at ratio `ratio`. The side that limits is found
 *  by comparing products and takes the window's size; the other side is one product and one
 *  division, floored. A side less than a pixel short of the window fills it (a 16:9 slide on a
 *  1366 × 768 screen, where 768 × 16 / 9 = 1365.3), as the stretch cannot be seen and a black
 *  line at the edge can. An image that would pass the engine's 4096-pixel limit is painted
 *  smaller and shown scaled up. */
export function slideFit(winW: number, winH: number, width: number, height: number, ratio?: number): SlideFit {
  const w = wholeTwips(width);
  const h = wholeTwips(height);
  const W = Number.isFinite(winW) ? Math.max(0, winW) : 0;
  const H = Number.isFinite(winH) ? Math.max(0, winH) : 0;
  const widthLimits = W * h <= H * w;
  const cssW = Math.max(1, widthLimits ? Math.floor(W + EPSILON) : across((w * H) / h, W));
  const cssH = Math.max(1, widthLimits ? across((h * W) / w, H) : Math.floor(H + EPSILON));
  const r = deviceRatio(ratio);
  const size = limitPaintSize({ px_w: Math.max(1, roundHalfUp(cssW * r)), px_h: Math.max(1, roundHalfUp(cssH * r)) });
  return { cssW, cssH, ...size };
}

/** The paint request of slide `slide` at the fitted size. The slide is painted as the
 *  office's image export shows it (`show`): the edit view's marks (empty placeholders with
 *  their texts and frames, the selection, the page's border) are no part of a show. */
export function slideRequest(slide: number, width: number, height: number, fit: SlideFit): PaintRequest {
  return { px_w: fit.px_w, px_h: fit.px_h, x: 0, y: 0, w: wholeTwips(width), h: wholeTwips(height), part: slide, show: true };
}

// ---- Moving through the slides -------------------------------------------------------------

/** The slide shown, or, once past the last slide, the end screen (`ended`). */
export interface ShowState {
  readonly current: number;
  readonly ended: boolean;
}

export type ShowMove = "next" | "previous" | "first" | "last" | "close";

/** The state a show started at slide `start` of `count` begins in. */
export function showStart(start: number, count: number): ShowState {
  const last = Math.max(0, count - 1);
  const s = Number.isInteger(start) ? Math.min(Math.max(0, start), last) : 0;
  return { current: s, ended: false };
}

/** The state after a move, or "close" when the move ends the show. */
export function showMove(state: ShowState, move: ShowMove, count: number): ShowState | "close" {
  switch (move) {
    case "close":
      return "close";
    case "next":
      if (state.ended) return "close";
      if (state.current + 1 < count) return { current: state.current + 1, ended: false };
      return { current: state.current, ended: true };
    case "previous":
      if (state.ended) return { current: state.current, ended: false };
      return { current: Math.max(0, state.current - 1), ended: false };
    case "first":
      return { current: 0, ended: false };
    case "last":
      return { current: Math.max(0, count - 1), ended: false };
  }
}

const KEY_MOVES: Readonly<Record<string, ShowMove>> = {
  Escape: "close",
  ArrowRight: "next",
  ArrowDown: "next",
  PageDown: "next",
  " ": "next",
  Enter: "next",
  n: "next",
  ArrowLeft: "previous",
  ArrowUp: "previous",
  PageUp: "previous",
  Backspace: "previous",
  p: "previous",
  Home: "first",
  End: "last",
};

/** The move of a key pressed during the show (by its `key` name), or null. Every key press is
 *  the show's all the same: the view prevents its default and stops it, whatever it is. */
export function showKeyMove(key: string): ShowMove | null {
  return Object.hasOwn(KEY_MOVES, key) ? KEY_MOVES[key] : null;
}

/** The counter in the corner: "2 / 12", empty on the end screen. */
export function showCounter(state: ShowState, count: number): string {
  return state.ended ? "" : `${state.current + 1} / ${count}`;
}

/** F5 in a presentation's document starts the show from the first slide, Shift+F5 from the
 *  current one; with the primary modifier or alt it starts nothing. */
export function showStartKey(e: KeyInput, mac: boolean): "first" | "current" | null {
  if (e.key !== "F5") return null;
  if ((mac ? e.metaKey : e.ctrlKey) || e.altKey) return null;
  return e.shiftKey ? "current" : "first";
}

// ---- Starting and ending -------------------------------------------------------------------

export interface ShowLauncherOptions {
  /** The command state map's entry for automatic spell checking. */
  spellState: () => string | undefined;
  /** A UNO request without arguments on the document's chain, not waited for. */
  send: (command: string) => void;
  /** The slide-show start changed: the slide the show started at, or null once it ended. */
  onChange: (start: number | null) => void;
}

/** The document view's side of the show: whether one runs, from which slide, and whether it
 *  switched spell checking off and must switch it on again. */
export class ShowLauncher {
  private readonly options: ShowLauncherOptions;
  private startAt: number | null = null;
  private spellWasOn = false;

  constructor(options: ShowLauncherOptions) {
    this.options = options;
  }

  get running(): boolean {
    return this.startAt !== null;
  }

  get start(): number | null {
    return this.startAt;
  }

  /** Starts a show at slide `from`; answers false, doing nothing, while one runs. */
  begin(from: number): boolean {
    if (this.startAt !== null) return false;
    this.spellWasOn = this.options.spellState() === "true";
    // The command toggles: sent while spell checking is on, it switches it off.
    if (this.spellWasOn) this.options.send(SPELL_ONLINE);
    this.startAt = from;
    this.options.onChange(from);
    return true;
  }

  /** Ends the show, switching spell checking on again when the show switched it off. A
   *  second end does nothing, so the toggle is never sent twice. */
  end(): boolean {
    if (this.startAt === null) return false;
    if (this.spellWasOn) this.options.send(SPELL_ONLINE);
    this.spellWasOn = false;
    this.startAt = null;
    this.options.onChange(null);
    return true;
  }

  /** Whether a menu command (a click or an accelerator of the native menu) may be carried out:
   *  never while a show runs, since the show owns the keyboard and the window. */
  acceptsMenu(): boolean {
    return this.startAt === null;
  }
}

// ---- Full screen ---------------------------------------------------------------------------

/** The shell's full-screen operations of the current window. */
export interface FullScreenWindow {
  isFullscreen(): Promise<boolean>;
  setFullscreen(on: boolean): Promise<unknown>;
}

/** Full screen for the length of a show: switched on at the start when the window is not full
 *  screen already, and off at the end only when the show switched it on. An end that comes
 *  before the window has answered leaves the window as it is. Failures are ignored; the show
 *  then runs in the window at its size. */
export class FullScreenGuard {
  private readonly win: FullScreenWindow;
  private switchedOn = false;
  private ended = false;

  constructor(win: FullScreenWindow) {
    this.win = win;
  }

  async enter(): Promise<void> {
    let already: boolean;
    try {
      already = await this.win.isFullscreen();
    } catch {
      return;
    }
    if (already || this.ended) return;
    this.switchedOn = true;
    await this.win.setFullscreen(true).catch(() => {});
  }

  leave(): void {
    if (this.ended) return;
    this.ended = true;
    if (this.switchedOn) void this.win.setFullscreen(false).catch(() => {});
  }
}

// ---- Painting ------------------------------------------------------------------------------

export interface SlideImage {
  readonly slide: number;
  readonly fit: SlideFit;
  readonly pixels: Uint8ClampedArray;
}

export interface SlidePainterOptions {
  /** `doc_paint` of the document. */
  paint: PaintFn;
  width: number;
  height: number;
  /** The image of the slide shown, to put on the canvas at fit.cssW × fit.cssH. */
  onImage: (image: SlideImage) => void;
  /** The paint of the slide shown failed. The canvas must not go on showing the slide before
   *  it under the new counter; the show goes on and the next slide paints as usual. */
  onFailure: (slide: number, error: unknown) => void;
}

/** Paints the slides as the show moves. Only the slide shown is drawn: an answer for a slide
 *  left since, or older than an answer already drawn (a resize painted it again), is dropped. */
export class SlidePainter {
  private readonly options: SlidePainterOptions;
  private shown: number | null = null;
  private generation = 0;
  private seq = 0;
  private drawn = 0;

  constructor(options: SlidePainterOptions) {
    this.options = options;
  }

  /** Paints `slide` for a window of `winW` × `winH` CSS pixels at ratio `ratio`: when the show
   *  starts, when the slide changes and when the window is resized. */
  paint(slide: number, winW: number, winH: number, ratio?: number): void {
    if (slide !== this.shown) {
      this.shown = slide;
      this.generation += 1;
    }
    const fit = slideFit(winW, winH, this.options.width, this.options.height, ratio);
    void this.paintOne(slide, this.generation, ++this.seq, fit);
  }

  /** The end screen or the end of the show: nothing is drawn until the next paint. */
  stop(): void {
    this.shown = null;
    this.generation += 1;
  }

  private async paintOne(slide: number, generation: number, seq: number, fit: SlideFit): Promise<void> {
    const { width, height } = this.options;
    let pixels: Uint8ClampedArray;
    try {
      pixels = pixelsOf(await this.options.paint(slideRequest(slide, width, height, fit)));
      if (pixels.length !== fit.px_w * fit.px_h * 4) throw new Error("wrong slide size");
    } catch (error) {
      if (generation === this.generation && seq > this.drawn) this.options.onFailure(slide, error);
      return;
    }
    if (generation !== this.generation || seq < this.drawn) return;
    this.drawn = seq;
    this.options.onImage({ slide, fit, pixels });
  }
}

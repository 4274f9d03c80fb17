// What only spreadsheets have around the tile view: the row and column headers, the name box
// and the formula input.
//
// Headers. The engine computes the header edges for an area at the scale the view tells it.
// A refresh therefore sends three requests on the document's chain, each after the previous
// reply: "client_zoom" (the tile scale), "visible_area" (the area in view) and
// "command_values" with the header query for the area in view and one more screenful on each
// side, so that the strips the view moves with a scroll are already labelled where the scroll
// takes them. The answer lists edges in device pixels; they become boxes in CSS pixels of the
// document at the current zoom. The last boxes stay drawn, moved with the scroll, until the
// next answer replaces them. A refresh that fails leaves the headers as they were; of several
// refreshes running at once the one started last wins.
//
// Name box and formula input. Engine callbacks replace their texts, except while the field has
// the focus and the user has typed in it: what the user is typing wins until Enter sends it.

import type { EngineRequest } from "../bridge/generated/engine";
import type { UnoArgs } from "../commands/run";
import { KEY } from "./keys";
import { readNumber, type Rect } from "./payloads";
import { TILE_SIDE } from "./tileRenderer";
import { deviceRatio } from "./units";

/** The header query of "command_values"; the visible area follows as query arguments. */
export const HEADER_QUERY = ".uno:ViewRowColumnHeaders";
/** Quiet time after the last viewport change before the headers are asked for again. */
export const HEADER_DEBOUNCE_MS = 60;
/** Longest wait for headers while the viewport keeps changing (a long mouse-wheel scroll). */
export const HEADER_MAX_WAIT_MS = 120;

/** One row or column header: CSS pixels from the document's top left corner at the current
 *  zoom, and the engine's label. */
export interface HeaderBox {
  readonly start: number;
  readonly end: number;
  readonly text: string;
}

export interface SheetHeaders {
  readonly columns: readonly HeaderBox[];
  readonly rows: readonly HeaderBox[];
}

export const NO_HEADERS: SheetHeaders = Object.freeze({ columns: Object.freeze([]), rows: Object.freeze([]) });

/** An engine request as the document's request chain takes it. */
export type { EngineRequest };

/** Sends one request on the document's chain and answers its reply object. */
export type EngineCall = (req: EngineRequest) => Promise<unknown>;

// A header edge: a number, or a number in text form. Anything else cannot be placed.
function edgeOf(size: unknown): number {
  if (typeof size === "number") return Number.isFinite(size) ? size : NaN;
  if (typeof size === "string" && size.trim() !== "") return readNumber(size);
  return NaN;
}

function labelOf(text: unknown): string {
  if (typeof text === "string") return text;
  if (typeof text === "number" || typeof text === "boolean") return String(text);
  return "";
}

/** The boxes of one header list of the engine's answer, at device pixel ratio `ratio`. The
 *  first entry gives the edge where the first header starts, each later one the edge where
 *  its header ends. A list that is not a list, or that holds an entry whose `size` is not a
 *  number, gives no boxes: a box placed from a broken edge would label the wrong cells. */
export function headerBoxes(list: unknown, ratio: number): HeaderBox[] {
  if (!Array.isArray(list) || list.length === 0) return [];
  const r = deviceRatio(ratio);
  const edges: number[] = [];
  for (const entry of list) {
    const edge = typeof entry === "object" && entry !== null ? edgeOf((entry as { size?: unknown }).size) : NaN;
    if (Number.isNaN(edge)) return [];
    edges.push(edge / r);
  }
  const boxes: HeaderBox[] = [];
  for (let i = 1; i < list.length; i++) {
    boxes.push({ start: edges[i - 1], end: edges[i], text: labelOf((list[i] as { text?: unknown }).text) });
  }
  return boxes;
}

/** Both header lists from the `values` of a "command_values" reply. The engine answers a text
 *  (possibly empty) when the office library gives no header values: no headers then. */
export function readHeaders(values: unknown, ratio: number): SheetHeaders {
  if (typeof values !== "object" || values === null || Array.isArray(values)) return NO_HEADERS;
  const { columns, rows } = values as { columns?: unknown; rows?: unknown };
  return { columns: headerBoxes(columns, ratio), rows: headerBoxes(rows, ratio) };
}

/** The "command_values" command for the header edges of a document area in twips. */
export function headerQuery(area: Rect): string {
  return `${HEADER_QUERY}?x=${area.x}&y=${area.y}&width=${area.w}&height=${area.h}`;
}

/** The area whose headers are asked for: the area in view and one more of its width and height
 *  on each side, not beyond the document's top and left edges. */
export function headerArea(visible: Rect): Rect {
  const x = Math.max(0, visible.x - visible.w);
  const y = Math.max(0, visible.y - visible.h);
  return { x, y, w: visible.x + 2 * visible.w - x, h: visible.y + 2 * visible.h - y };
}

/** What a refresh reads of the tile renderer; a TileRenderer fits. */
export interface HeaderSource {
  /** Side of a 256-device-pixel tile in twips at the current zoom, a whole number. */
  readonly tileTwips: number;
  readonly dpr: number;
  /** The area in view, whole twips, x and y not below 0. */
  visibleDocRect(): Rect;
}

export interface HeaderTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface HeaderRefresherOptions {
  call: EngineCall;
  /** The view's renderer, or null while it has none (nothing is asked then). */
  source: () => HeaderSource | null;
  /** Receives the new headers; the view replaces its lists with them. */
  onHeaders: (headers: SheetHeaders) => void;
  timers?: HeaderTimers;
}

const pageTimers: HeaderTimers = {
  setTimeout: (cb, ms) => globalThis.setTimeout(cb, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

export class HeaderRefresher {
  private readonly options: HeaderRefresherOptions;
  private readonly timers: HeaderTimers;
  private started = 0;
  private applied = 0;
  private timer: unknown = null;
  // Runs a refresh while the changes go on; set at the first change after a refresh.
  private maxTimer: unknown = null;
  private disposed = false;

  constructor(options: HeaderRefresherOptions) {
    this.options = options;
    this.timers = options.timers ?? pageTimers;
  }

  /** Asks the engine for the headers of the area in view. A failed request rejects and stops
   *  the refresh there, the headers staying as they were. */
  async refresh(): Promise<void> {
    const source = this.options.source();
    if (!source || this.disposed) return;
    const call = this.options.call;
    const seq = ++this.started;
    // The edges come back at the tile scale told here, so they are converted at this ratio.
    const ratio = source.dpr;
    const t = source.tileTwips;
    await call({ cmd: "client_zoom", tile_px_w: TILE_SIDE, tile_px_h: TILE_SIDE, tile_twip_w: t, tile_twip_h: t });
    if (this.disposed) return;
    const v = source.visibleDocRect();
    await call({ cmd: "visible_area", x: v.x, y: v.y, w: v.w, h: v.h });
    if (this.disposed) return;
    const reply = await call({ cmd: "command_values", command: headerQuery(headerArea(v)) });
    if (this.disposed || seq < this.applied) return;
    this.applied = seq;
    const values = typeof reply === "object" && reply !== null ? (reply as { values?: unknown }).values : undefined;
    this.options.onHeaders(readHeaders(values, ratio));
  }

  /** The debounce of viewport changes: one refresh 60 ms after the last call, and one at the
   *  latest 120 ms after the first call while the calls go on. The refresh's failure is left
   *  unhandled, to reach the page's error panel. */
  schedule(): void {
    if (this.disposed) return;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => this.scheduled(), HEADER_DEBOUNCE_MS);
    if (this.maxTimer === null) this.maxTimer = this.timers.setTimeout(() => this.scheduled(), HEADER_MAX_WAIT_MS);
  }

  private scheduled(): void {
    this.stopTimers();
    void this.refresh();
  }

  private stopTimers(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    if (this.maxTimer !== null) this.timers.clearTimeout(this.maxTimer);
    this.timer = null;
    this.maxTimer = null;
  }

  /** Stops the debounce; a refresh under way sends nothing more and its answer is dropped. */
  dispose(): void {
    this.disposed = true;
    this.stopTimers();
  }
}

/** Where a header box stands in its strip (CSS pixels): a column box moves with the horizontal
 *  scroll and the document's left edge, a row box with the vertical scroll. */
export function placeColumn(box: HeaderBox, scrollLeft: number, originX: number): { left: number; width: number } {
  return { left: box.start - scrollLeft + originX, width: box.end - box.start };
}

export function placeRow(box: HeaderBox, scrollTop: number): { top: number; height: number } {
  return { top: box.start - scrollTop, height: box.end - box.start };
}

/** The part number of a set_part callback: a whole number not below 0, blanks around it
 *  allowed; anything else gives null and must change nothing. */
export function readPart(payload: string): number | null {
  if (payload.trim() === "") return null;
  const n = readNumber(payload);
  return Number.isInteger(n) && n >= 0 ? n : null;
}

// ---- Name box and formula input -----------------------------------------------------------

/** The state of the name box or of the formula input. */
export interface FieldState {
  readonly text: string;
  readonly focused: boolean;
  /** The user has typed since the text last came from the engine or was sent. */
  readonly edited: boolean;
}

export type FieldEvent =
  | { readonly type: "engine"; readonly text: string }
  | { readonly type: "input"; readonly text: string }
  | { readonly type: "focus" }
  | { readonly type: "blur" }
  | { readonly type: "sent" };

export const EMPTY_FIELD: FieldState = Object.freeze({ text: "", focused: false, edited: false });

/** The next state of a field; the same object when nothing changes. A cell_address or
 *  cell_formula callback replaces the text unless the field has the focus and was edited. */
export function fieldReducer(state: FieldState, event: FieldEvent): FieldState {
  switch (event.type) {
    case "engine":
      if (state.focused && state.edited) return state;
      if (state.text === event.text && !state.edited) return state;
      return { ...state, text: event.text, edited: false };
    case "input":
      if (state.text === event.text && state.edited) return state;
      return { ...state, text: event.text, edited: true };
    case "focus":
      return state.focused ? state : { ...state, focused: true };
    case "blur":
      return state.focused ? { ...state, focused: false } : state;
    case "sent":
      return state.edited ? { ...state, edited: false } : state;
  }
}

/** The view's `command`: a UNO request on the chain, not waited for, then the focus return. */
export type ViewCommand = (command: string, args: UnoArgs | null) => void;

/** Enter in the name box: go to the cell or range typed there. Blanks around the name are
 *  dropped; an empty name goes nowhere and only gives the focus back. Answers whether a
 *  request was sent. */
export function goToCell(text: string, command: ViewCommand, focusReturn: () => void): boolean {
  const name = text.trim();
  if (name === "") {
    focusReturn();
    return false;
  }
  command(".uno:GoToCell", { ToPoint: { type: "string", value: name } });
  return true;
}

export interface FormulaPorts {
  command: ViewCommand;
  /** The view's send key: "key" press, then its release once the press is answered. */
  sendKey(char: number, code: number): void;
}

/** Enter in the formula input: the text goes into the current cell as typed, then Return
 *  validates it in the engine and moves the cell cursor on. */
export function enterFormula(text: string, ports: FormulaPorts): void {
  ports.command(".uno:EnterString", { StringName: { type: "string", value: text } });
  ports.sendKey(13, KEY.RETURN);
}

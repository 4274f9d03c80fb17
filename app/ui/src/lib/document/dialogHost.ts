// The office library's own dialogs, shown inside the page. The engine reports each dialog
// window and its child pop-ups through the "window" callback; the host keeps the list of
// those windows, paints each shown window from the images the engine renders on request,
// and sends the user's pointer, key and text input back to the windows.
//
// This is everything of the host but the drawing of its boxes: a view shows the snapshot,
// hands over its canvases, and forwards its events to the methods below. Paints are
// gathered per animation frame (every invalidation of a window within one frame becomes one
// paint of their union) and go out without waiting for each other; pointer, key, text and
// close requests travel through the document's request chain.

import { mapKey, type KeyInput } from "./keys";
import { parseRectangles, readNumber, type Rect } from "./payloads";
import { pixelsOf } from "./tileImage";
import { deviceRatio } from "./units";

export type WindowType = "dialog" | "child";

/** One known window. Records are replaced, never changed, so a view can compare them. */
export interface WindowRecord {
  readonly id: number;
  readonly type: WindowType;
  readonly parentId: number | null;
  readonly title: string;
  /** Size in dialog pixels (one dialog pixel is shown as one CSS pixel). */
  readonly w: number;
  readonly h: number;
  /** Position of a child window within its parent's box, dialog pixels. */
  readonly x: number;
  readonly y: number;
  readonly cursor: Rect | null;
  readonly cursorVisible: boolean;
}

/** A "window" callback payload as read. Keys that were absent or unreadable are undefined. */
export interface WindowEvent {
  id: number;
  action: string;
  type?: string;
  parentId: number | null;
  title?: string;
  size?: { w: number; h: number };
  position?: { x: number; y: number };
  /** The first rectangle of `rectangle`, or null when it holds none. */
  rectangle: Rect | null;
  visible: boolean;
}

function readId(value: unknown): number | null {
  const id = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? readNumber(value) : NaN;
  return Number.isFinite(id) ? id : null;
}

function readPair(value: unknown): [number, number] | undefined {
  if (typeof value !== "string" || value.trim() === "") return undefined;
  const fields = value.split(",").map(readNumber);
  if (fields.length < 2 || !Number.isFinite(fields[0]) || !Number.isFinite(fields[1])) return undefined;
  return [fields[0], fields[1]];
}

/** Reads one "window" callback payload; null when it is not a JSON object with a readable
 *  `id` and an `action` text. */
export function parseWindowEvent(payload: string): WindowEvent | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(payload);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const p = parsed as Record<string, unknown>;
  const id = readId(p.id);
  if (id === null || typeof p.action !== "string") return null;
  const parent = p.parentId === null || p.parentId === undefined || p.parentId === "" ? null : readId(p.parentId);
  const size = readPair(p.size);
  const position = readPair(p.position);
  return {
    id,
    action: p.action,
    type: typeof p.type === "string" ? p.type : undefined,
    parentId: parent === 0 ? null : parent,
    title: typeof p.title === "string" ? p.title : undefined,
    size: size && { w: Math.max(0, Math.round(size[0])), h: Math.max(0, Math.round(size[1])) },
    position: position && { x: position[0], y: position[1] },
    rectangle: typeof p.rectangle === "string" ? (parseRectangles(p.rectangle)[0] ?? null) : null,
    visible: p.visible === "true",
  };
}

/** The engine's "paint_window" request as `doc_paint` takes it (the `window` key selects it). */
export interface WindowPaintRequest {
  window: number;
  x: number;
  y: number;
  w: number;
  h: number;
  scale: number;
}

/** An area of a window to paint, in dialog pixels. */
export interface Area {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The scales the engine renders at; the host never asks for another, so the image size it
 *  expects is the one the engine sends. */
export const MIN_SCALE = 1;
export const MAX_SCALE = 3;
/** Pointer moves closer together than this are dropped. */
export const MOVE_INTERVAL_MS = 30;
/** Paints slower than this are logged. */
export const SLOW_PAINT_MS = 3000;

/** The render scale for a reported device pixel ratio: the ratio (1 when none is reported)
 *  held to what the engine accepts. */
export function renderScale(reported: number | null | undefined): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, deviceRatio(reported)));
}

/** A canvas's pixel size for a window shown at `scale`: w × scale by h × scale, rounded. */
export function canvasPixelSize(win: { w: number; h: number }, scale: number): { width: number; height: number } {
  return { width: Math.round(win.w * scale), height: Math.round(win.h * scale) };
}

/** The union of two areas: the smallest area holding both. */
export function unionArea(a: Area, b: Area): Area {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/** An invalidated rectangle as whole dialog pixels inside a window of w × h: the corner
 *  rounded down, the size rounded up and widened by one pixel for the fraction the corner
 *  lost, and cut at the window's edges. Null when nothing of it is left. */
export function clampArea(rect: Area, w: number, h: number): Area | null {
  const x = Math.max(0, Math.floor(rect.x));
  const y = Math.max(0, Math.floor(rect.y));
  const width = Math.min(w - x, Math.ceil(rect.w) + 1);
  const height = Math.min(h - y, Math.ceil(rect.h) + 1);
  if (!(width > 0 && height > 0)) return null;
  return { x, y, w: width, h: height };
}

/** What the host draws on: a canvas element fits. Window sizes are whole dialog pixels. */
export interface DialogCanvas {
  width: number;
  height: number;
}

/** Puts straight RGBA pixels (pw × ph) on a canvas at device pixel (dx, dy). */
export type DrawPixels = (
  canvas: DialogCanvas,
  pixels: Uint8ClampedArray,
  pw: number,
  ph: number,
  dx: number,
  dy: number,
) => void;

/** The drawing of this page: an ImageData over the bytes put on the canvas's 2D context. */
export const putPixels: DrawPixels = (canvas, pixels, pw, ph, dx, dy) => {
  const ctx = (canvas as HTMLCanvasElement).getContext("2d");
  if (!ctx) return;
  ctx.putImageData(new ImageData(pixels as Uint8ClampedArray<ArrayBuffer>, pw, ph), dx, dy);
};

/** The frames of the page: `window.requestAnimationFrame` and its cancel fit. */
export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

export interface DialogHostOptions {
  /** `doc_paint` of this document with a window paint request; answers the RGBA bytes. */
  paint(req: WindowPaintRequest): Promise<ArrayBuffer | ArrayBufferView>;
  /** A chained engine request of this document. */
  send(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  frames: FrameScheduler;
  /** A front-end log line. */
  log(line: string): void;
  /** Called on a later turn once the last dialog has gone. */
  onClosed(): void;
  /** The window's device pixel ratio now (undefined when it reports none). */
  devicePixelRatio(): number | undefined;
  /** Milliseconds, for timing paints. */
  now(): number;
  /** Runs a function on a later turn of the event loop (a zero-delay timer). */
  later(fn: () => void): void;
  /** Focuses the hidden text input without scrolling. */
  focusInput?(): void;
  /** Called with the new state after every change of it. */
  onChange?(state: DialogHostState): void;
  draw?: DrawPixels;
  /** The command key is the primary modifier. */
  mac?: boolean;
}

/** What a view shows. A new object after every change. */
export interface DialogHostState {
  readonly windows: readonly WindowRecord[];
  /** The last dialog of the list, shown with its child windows; null = show nothing. */
  readonly top: WindowRecord | null;
  /** Shift of the dialog box, CSS pixels. */
  readonly dragX: number;
  readonly dragY: number;
}

/** A pointer event on a window's canvas; a DOM PointerEvent fits, with `kind` added. */
export interface DialogPointer {
  kind: "down" | "up" | "move";
  clientX: number;
  clientY: number;
  /** The button that changed (2 = right), and the buttons held (2 = right alone). */
  button: number;
  buttons: number;
  /** Click count; 0 for events without one. */
  detail: number;
  timeStamp: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/** The hidden text input: its text is read and emptied. */
export interface TextField {
  value: string;
}

type Pending = "all" | Area;

const NOT_FOUND = "window not found";

function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

function hasContent(pixels: Uint8ClampedArray): boolean {
  for (let i = 0; i < pixels.length; i += 4)
    if (pixels[i] <= 240 || pixels[i + 1] <= 240 || pixels[i + 2] <= 240) return true;
  return false;
}

export class DialogHost {
  private records: WindowRecord[] = [];
  /** Windows taken away by "hide", with their child windows, until they are shown again. */
  private readonly hidden = new Map<number, WindowRecord[]>();
  private readonly canvases = new Map<number, DialogCanvas>();
  private readonly pending = new Map<number, Pending>();
  private flushHandle: number | null = null;
  private readonly frameHandles = new Set<number>();
  private readonly painted = new Set<number>();
  private lastMove = -Infinity;
  private composing = false;
  private dragX = 0;
  private dragY = 0;
  private dragStart: { px: number; py: number; ox: number; oy: number } | null = null;
  private disposed = false;
  private current: DialogHostState = { windows: [], top: null, dragX: 0, dragY: 0 };
  private readonly draw: DrawPixels;

  constructor(private readonly opts: DialogHostOptions) {
    this.draw = opts.draw ?? putPixels;
  }

  // ---- What the view reads --------------------------------------------------------------

  /** True while any window is known, dialog or child. */
  hasDialog(): boolean {
    return this.records.length > 0;
  }

  state(): DialogHostState {
    return this.current;
  }

  /** The windows shown inside window `id`, in list order. */
  childrenOf(id: number): WindowRecord[] {
    return this.records.filter((r) => r.parentId === id);
  }

  /** The scale canvases are made and painted at now. */
  scale(): number {
    return renderScale(this.opts.devicePixelRatio());
  }

  // ---- Callbacks ------------------------------------------------------------------------

  /** One "window" callback payload. Payloads that cannot be read, actions not handled,
   *  other window types and ids without a record are ignored. */
  onWindowEvent(payload: string): void {
    if (this.disposed) return;
    const ev = parseWindowEvent(payload);
    if (!ev) return;
    switch (ev.action) {
      case "created":
        return this.created(ev);
      case "size_changed":
        if (this.update(ev.id, (r) => (ev.size ? { ...r, w: ev.size.w, h: ev.size.h } : r))) this.paintNextFrame(ev.id);
        return;
      case "invalidate":
        if (this.find(ev.id)) this.queuePaint(ev.id, ev.rectangle ?? "all");
        return;
      case "title_changed":
        if (ev.title !== undefined) this.update(ev.id, (r) => ({ ...r, title: ev.title! }));
        return;
      case "cursor_invalidate":
        this.update(ev.id, (r) => ({ ...r, cursor: ev.rectangle }));
        return;
      case "cursor_visible":
        this.update(ev.id, (r) => ({ ...r, cursorVisible: ev.visible }));
        return;
      case "close":
        this.forgetHidden(ev.id);
        this.removeTree(ev.id);
        this.closedIfNoDialog();
        return;
      case "hide": {
        const gone = this.removeTree(ev.id);
        if (gone.length > 0) this.hidden.set(ev.id, gone);
        this.closedIfNoDialog();
        return;
      }
      case "show":
        return this.reshow(ev.id);
    }
  }

  private created(ev: WindowEvent): void {
    if (ev.type !== "dialog" && ev.type !== "child") return;
    const record: WindowRecord = {
      id: ev.id,
      type: ev.type,
      parentId: ev.parentId,
      title: ev.title ?? "",
      w: ev.size?.w ?? 0,
      h: ev.size?.h ?? 0,
      x: ev.position?.x ?? 0,
      y: ev.position?.y ?? 0,
      cursor: null,
      cursorVisible: false,
    };
    this.forgetHidden(ev.id);
    this.records = [...this.records.filter((r) => r.id !== ev.id), record];
    if (record.type === "dialog") {
      this.dragX = 0;
      this.dragY = 0;
    }
    this.changed();
    this.paintNextFrame(record.id);
  }

  // A hidden window shown again comes back at the end of the list with the child windows it
  // was hidden with, and is painted whole (its canvas is new).
  private reshow(id: number): void {
    const back = this.hidden.get(id);
    if (!back) return;
    this.hidden.delete(id);
    const ids = new Set(back.map((r) => r.id));
    this.records = [...this.records.filter((r) => !ids.has(r.id)), ...back];
    this.changed();
    for (const r of back) this.paintNextFrame(r.id);
  }

  // A window closed or made anew while hidden, alone or with its dialog, does not come back
  // with it.
  private forgetHidden(id: number): void {
    this.hidden.delete(id);
    for (const [key, group] of this.hidden) this.hidden.set(key, group.filter((r) => r.id !== id));
  }

  // ---- Canvases -------------------------------------------------------------------------

  /** The view shows `canvas` for window `id` (call it after every render that shows it).
   *  The canvas gets the window's pixel size when it differs; a canvas that is new or was
   *  resized (which empties it) is painted whole. */
  showCanvas(id: number, canvas: DialogCanvas): void {
    const record = this.find(id);
    if (!record || this.disposed) return;
    const fresh = this.canvases.get(id) !== canvas;
    this.canvases.set(id, canvas);
    const size = canvasPixelSize(record, this.scale());
    const resized = canvas.width !== size.width || canvas.height !== size.height;
    if (resized) {
      canvas.width = size.width;
      canvas.height = size.height;
    }
    if (fresh || resized) this.queuePaint(id, "all");
  }

  /** The view no longer shows `canvas` for window `id`. */
  hideCanvas(id: number, canvas: DialogCanvas): void {
    if (this.canvases.get(id) === canvas) this.canvases.delete(id);
  }

  // ---- Painting -------------------------------------------------------------------------

  private paintNextFrame(id: number): void {
    const handle = this.opts.frames.request(() => {
      this.frameHandles.delete(handle);
      if (!this.disposed) this.queuePaint(id, "all");
    });
    this.frameHandles.add(handle);
  }

  /** Marks an area of a window (or all of it) to be painted at the next frame. */
  queuePaint(id: number, area: Pending): void {
    if (this.disposed) return;
    const old = this.pending.get(id);
    if (old === undefined) this.pending.set(id, area);
    else this.pending.set(id, old === "all" || area === "all" ? "all" : unionArea(old, area));
    if (this.flushHandle === null) this.flushHandle = this.opts.frames.request(() => this.flush());
  }

  private flush(): void {
    this.flushHandle = null;
    const entries = [...this.pending];
    this.pending.clear();
    for (const [id, entry] of entries) {
      const record = this.find(id);
      if (!record || !this.canvases.has(id)) continue;
      const area = entry === "all" ? { x: 0, y: 0, w: record.w, h: record.h } : clampArea(entry, record.w, record.h);
      if (area && area.w > 0 && area.h > 0) void this.paintArea(id, area);
    }
  }

  private async paintArea(id: number, area: Area): Promise<void> {
    const s = this.scale();
    const started = this.opts.now();
    let bytes: ArrayBuffer | ArrayBufferView;
    try {
      bytes = await this.opts.paint({ window: id, x: area.x, y: area.y, w: area.w, h: area.h, scale: s });
    } catch (e) {
      if (this.disposed) return;
      const text = errorText(e);
      this.opts.log(`boîte ${id} : rendu impossible : ${text}`);
      if (text.includes(NOT_FOUND)) this.drop(id);
      return;
    }
    const canvas = this.canvases.get(id);
    if (this.disposed || !canvas) return;
    const pixels = pixelsOf(bytes);
    const pw = Math.round(area.w * s);
    const ph = Math.round(area.h * s);
    const expected = pw * ph * 4;
    if (pixels.length !== expected) {
      const size = `${area.w}×${area.h} à l'échelle ${s}`;
      this.opts.log(`boîte ${id} : rendu de ${pixels.length} octets au lieu de ${expected} (${size})`);
      return;
    }
    this.draw(canvas, pixels, pw, ph, Math.round(area.x * s), Math.round(area.y * s));
    const ms = Math.round(this.opts.now() - started);
    if (!this.painted.has(id)) {
      this.painted.add(id);
      const state = hasContent(pixels) ? "contenu présent" : "IMAGE VIDE";
      const canvasSize = `${canvas.width}×${canvas.height}`;
      this.opts.log(`boîte ${id} : premier rendu ${area.w}×${area.h} à l'échelle ${s} en ${ms} ms, toile ${canvasSize}, ${state}`);
    }
    if (ms > SLOW_PAINT_MS) this.opts.log(`boîte ${id} : rendu lent (${ms} ms)`);
  }

  // ---- Input ----------------------------------------------------------------------------

  /** A press, release or move on the canvas of window `id`, whose top-left corner is at
   *  (`left`, `top`) in client coordinates. The view captures the pointer on a press. */
  pointer(id: number, e: DialogPointer, left: number, top: number): void {
    if (e.kind === "move") {
      if (e.timeStamp - this.lastMove < MOVE_INTERVAL_MS) return;
      this.lastMove = e.timeStamp;
    }
    let mods = 0;
    if (e.shiftKey) mods |= 4096;
    if (this.opts.mac ? e.metaKey : e.ctrlKey) mods |= 8192;
    if (e.altKey) mods |= 16384;
    void this.opts.send("window_mouse", {
      window: id,
      kind: e.kind,
      x: Math.round(e.clientX - left),
      y: Math.round(e.clientY - top),
      count: e.detail !== 0 ? e.detail : 1,
      buttons: e.button === 2 || e.buttons === 2 ? 4 : 1,
      mods,
    });
    if (e.kind === "up") this.opts.focusInput?.();
  }

  /** The window keys and text go to: the last one of the list, of either type, so that a
   *  pop-up opened over its dialog gets them. */
  private target(): WindowRecord | null {
    return this.records.length > 0 ? this.records[this.records.length - 1] : null;
  }

  /** A key-down in the hidden text input. Answers true when the key went to the engine and
   *  the web view's own handling must be stopped. */
  keyDown(e: KeyInput & { isComposing?: boolean }): boolean {
    const target = this.target();
    if (!target || this.composing || e.isComposing) return false;
    const key = mapKey(e, this.opts.mac ?? false);
    if (!key) return false;
    const window = target.id;
    void this.opts
      .send("window_key", { window, char: key.char, code: key.code })
      .then(() => this.opts.send("window_key", { window, kind: "up", char: key.char, code: key.code }));
    return true;
  }

  /** An input event of the hidden text input. While a composition runs nothing is taken, so
   *  the input method keeps its text; otherwise the whole text is taken and sent. */
  input(field: TextField, isComposing = false): void {
    if (this.composing || isComposing) return;
    this.takeText(field);
  }

  compositionStart(): void {
    this.composing = true;
  }

  /** The end of a composition: the composed text is sent once. It is taken on a later turn,
   *  as some web views fire this event before the committed text reaches the field; an
   *  input event that comes first takes it, and the later take then finds the field empty. */
  compositionEnd(field: TextField): void {
    this.composing = false;
    this.opts.later(() => {
      if (!this.composing && !this.disposed) this.takeText(field);
    });
  }

  private takeText(field: TextField): void {
    const text = field.value;
    field.value = "";
    const target = this.target();
    if (!target || text === "") return;
    void this.opts.send("window_text", { window: target.id, text: text.replace(/\r?\n/g, "") });
  }

  /** The box's close button: asks the engine to close the top dialog, which stays until the
   *  engine's "close" arrives. */
  closeTop(): void {
    const top = this.current.top;
    if (!top) return;
    const id = top.id;
    this.opts.send("window_close", { window: id }).catch((e: unknown) => {
      if (this.disposed) return;
      const text = errorText(e);
      this.opts.log(`boîte ${id} : fermeture impossible : ${text}`);
      if (text.includes(NOT_FOUND)) this.drop(id);
    });
  }

  /** A press on the backdrop itself, outside the box: nothing closes, the input gets the
   *  focus back. */
  backdropPress(): void {
    this.opts.focusInput?.();
  }

  // ---- Moving the box -------------------------------------------------------------------

  titlePress(clientX: number, clientY: number): void {
    this.dragStart = { px: clientX, py: clientY, ox: this.dragX, oy: this.dragY };
  }

  titleMove(clientX: number, clientY: number, buttons: number): void {
    if (!this.dragStart || buttons === 0) return;
    this.dragX = this.dragStart.ox + clientX - this.dragStart.px;
    this.dragY = this.dragStart.oy + clientY - this.dragStart.py;
    this.changed();
  }

  titleRelease(): void {
    this.dragStart = null;
  }

  /** The view goes: no more paints, requests or calls. */
  dispose(): void {
    this.disposed = true;
    if (this.flushHandle !== null) this.opts.frames.cancel(this.flushHandle);
    for (const handle of this.frameHandles) this.opts.frames.cancel(handle);
    this.flushHandle = null;
    this.frameHandles.clear();
    this.pending.clear();
    this.canvases.clear();
  }

  // ---- Records --------------------------------------------------------------------------

  private find(id: number): WindowRecord | undefined {
    return this.records.find((r) => r.id === id);
  }

  private update(id: number, change: (r: WindowRecord) => WindowRecord): boolean {
    const at = this.records.findIndex((r) => r.id === id);
    if (at < 0) return false;
    const next = change(this.records[at]);
    if (next !== this.records[at]) {
      this.records = this.records.map((r, i) => (i === at ? next : r));
      this.changed();
    }
    return true;
  }

  // Removes a window and the windows inside it, at any depth (a pop-up of a pop-up goes with
  // its dialog too, so no orphan keeps the keys). Answers the removed records in list order.
  private removeTree(id: number): WindowRecord[] {
    const gone = new Set<number>([id]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const r of this.records)
        if (r.parentId !== null && gone.has(r.parentId) && !gone.has(r.id)) {
          gone.add(r.id);
          grew = true;
        }
    }
    const removed = this.records.filter((r) => gone.has(r.id));
    if (removed.length === 0) return removed;
    this.records = this.records.filter((r) => !gone.has(r.id));
    for (const r of removed) {
      this.canvases.delete(r.id);
      this.pending.delete(r.id);
    }
    this.changed();
    return removed;
  }

  // A window the engine no longer knows ("window not found").
  private drop(id: number): void {
    if (this.removeTree(id).length > 0) this.closedIfNoDialog();
  }

  private closedIfNoDialog(): void {
    if (this.records.some((r) => r.type === "dialog")) return;
    this.opts.later(() => {
      if (!this.disposed) this.opts.onClosed();
    });
  }

  private changed(): void {
    let top: WindowRecord | null = null;
    for (const r of this.records) if (r.type === "dialog") top = r;
    this.current = { windows: this.records, top, dragX: this.dragX, dragY: this.dragY };
    if (!this.disposed) this.opts.onChange?.(this.current);
  }
}

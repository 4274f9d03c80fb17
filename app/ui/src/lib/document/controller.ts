// The document view's behaviour, apart from its elements: one office document of an engine,
// drawn by a tile renderer, following the engine's callbacks, and the user's pointer, wheel,
// keys, typed and composed text and clipboard turned into engine requests.
//
// The view makes one controller when it mounts, with its page elements and the ports below
// (the document's request chain, doc_paint, the host's callbacks), shows the controller's
// snapshot and forwards its elements' events to it; it disposes of it when it unmounts.
// Requests sent without waiting for them carry no failure handler of their own: a failure
// reaches the page's error panel, and the chain goes on with the next request.
//
// Everything runs on the page's one thread; engine events are handled one at a time, in order.

import type { ActionName, Entry } from "../commands/catalogue";
import { runInDocument, type UnoArgs, type ViewAction } from "../commands/run";
import { heldOption, heldOptionArgs, openingStates, type CommandStates } from "../commands/states";
import type { CorrectorStatus } from "../bridge/generated/commands";
import type { EngineEvent, EngineReplies, EngineRequestArgs, EngineRequestName } from "../bridge/generated/engine";
import { errorText } from "../shell/texts";
import { caretRect, errorNotice, graphicRect, PASSWORD_NOTICE, pointerStyle } from "./callbacks";
import { parseContextMenu, type MenuEntry } from "./contextMenu";
import {
  CLIPBOARD_NOTICE,
  escapeHtml,
  fileUrl,
  IMAGE_FILTER,
  isCompositionInput,
  nextClick,
  NO_CLICK,
  pointerButton,
  pointerMods,
  RepeatFilter,
  sameText,
  typedText,
  viewShortcut,
  type ClickState,
} from "./input";
import { mapKey, type KeyInput } from "./keys";
import { parseInvalidateTiles, parseRectangles, parseStateChanged } from "./payloads";
import { HeaderRefresher, NO_HEADERS, readPart, type SheetHeaders } from "./sheet";
import { ShowLauncher, showStartKey } from "./slideShow";
import { positionText, type DocumentType } from "./status";
import { TileRenderer, windowHost, type PaintFn, type RendererCanvas, type RendererHost, type RendererScroller, type RendererSpacer } from "./tileRenderer";
import type { TileDecoder } from "./tileImage";
import { fitWidthZoom, initialFitZoom, roundZoom, ZOOM_STEP } from "./zoom";

/** The undo and redo commands. LibreOffice does not always say what an undo or a redo
 *  repainted (undoing typed text in a slide's text box invalidates nothing), so in
 *  presentations and drawings the view sends them as commands that report their end, and
 *  then paints the document again. */
export const UNDO = ".uno:Undo";
export const REDO = ".uno:Redo";

/** The undo or redo that a key stands for (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z; the command key
 *  on a Mac), by its mapped LibreOffice key code; null for every other key. */
export function undoRedoKey(code: number): typeof UNDO | typeof REDO | null {
  const MOD1 = 8192;
  const SHIFT = 4096;
  const Y = 536;
  const Z = 537;
  if (code === (Z | MOD1)) return UNDO;
  if (code === (Y | MOD1) || code === (Z | MOD1 | SHIFT)) return REDO;
  return null;
}

/** Whether a uno_command_result payload reports the end of an undo or a redo. */
export function isUndoRedoResult(payload: string): boolean {
  try {
    const result: unknown = JSON.parse(payload);
    const name = typeof result === "object" && result !== null ? (result as { commandName?: unknown }).commandName : undefined;
    return name === UNDO || name === REDO;
  } catch {
    return false;
  }
}

/** The caret is scrolled into view this long after a key or typed text was sent. */
export const REVEAL_DELAY_MS = 60;
/** Thumbnails are repainted this long after the last invalidation. */
export const THUMBNAIL_DELAY_MS = 700;
export const MODIFIED_STATUS = ".uno:ModifiedStatus";

export interface DocumentInfoLike {
  doc: number;
  type: string;
  part: number;
  part_names: string[];
  part_hashes?: string[];
  width: number;
  height: number;
  pages?: string;
}

/** The clipboard of the web view, as far as copy and cut write to it. */
export interface ClipboardPort {
  /** Rich clipboard items: writes both entries at once, their data promised. */
  writeItem?(entries: { "text/html": Promise<string>; "text/plain": Promise<string> }): Promise<void>;
  writeText(text: string): Promise<void>;
}

export interface DocumentPorts {
  /** Registers the handler of this document's engine events; answers the unregister. */
  onEngine(handler: (event: EngineEvent) => void): () => void;
  /** doc_paint of this document. */
  paint: PaintFn;
  /** Holds this document's request chain (and the paints of its other pictures) until
   *  `until` settles. */
  holdRequests(until: Promise<void>): void;
  /** A request on this document's request chain. */
  request<C extends EngineRequestName>(cmd: C, args?: EngineRequestArgs[C]): Promise<EngineReplies[C]>;
  /** A "uno" request on the chain, `args` null when none, `notify` false. */
  uno(command: string, args?: UnoArgs | null): Promise<unknown>;
  correctorStatus(): Promise<CorrectorStatus>;
  /** The open dialog for one image file; null when cancelled. */
  pickImage(filter: typeof IMAGE_FILTER): Promise<string | null>;
  clipboard: ClipboardPort;
  onModified(flag: boolean): void;
  onEngineLost(): void;
  onMessage(text: string, kind: "error"): void;
  onAppAction(name: ActionName): void;
  /** The engine dialog host: whether it shows a dialog, and the window callbacks for it. */
  hasDialog(): boolean;
  onWindowEvent(payload: string): void;
  /** The office's described dialogs: the "jsdialog" callbacks. */
  onDescribedDialog(payload: string): void;
}

export interface ViewScroller extends RendererScroller {
  getBoundingClientRect(): { left: number; top: number };
  setPointerCapture?(pointerId: number): void;
  readonly style: { cursor: string };
}

/** The hidden input area that holds the keyboard focus. */
export interface ViewInput {
  value: string;
  focus(options?: { preventScroll?: boolean }): void;
}

export interface DocumentElements {
  canvas: RendererCanvas;
  scroller: ViewScroller;
  spacer: RendererSpacer;
  input: ViewInput;
}

export interface ContextMenuState {
  readonly x: number;
  readonly y: number;
  readonly items: readonly MenuEntry[];
}

/** What the view shows; a new object after every change. */
export interface DocumentSnapshot {
  readonly states: ReadonlyMap<string, string>;
  readonly zoom: number;
  readonly part: number;
  readonly partNames: readonly string[];
  readonly partHashes: readonly string[];
  /** "Page n sur m" of a text document, else empty. */
  readonly position: string;
  /** The proofreading status when proofreading is enabled for the suite. */
  readonly corrector: CorrectorStatus | null;
  readonly nameBox: string;
  readonly formula: string;
  /** Counts of the cell_address and cell_formula callbacks, a repeated text included. */
  readonly nameBoxSeq: number;
  readonly formulaSeq: number;
  readonly headers: SheetHeaders;
  readonly thumbnailVersion: number;
  readonly contextMenu: ContextMenuState | null;
  /** The slide the running slide show started at, or null. */
  readonly slideShow: number | null;
  /** The engine has left a request unanswered for a while (its "engine_stalled"), and the
   *  user has not said to wait since. */
  readonly stalled: boolean;
}

export interface ControllerOptions {
  info: DocumentInfoLike;
  elements: DocumentElements;
  ports: DocumentPorts;
  mac?: boolean;
  host?: RendererHost;
  decode?: TileDecoder;
}

/** Pointer events as the scrolling element receives them. */
export interface PointerInput {
  clientX: number;
  clientY: number;
  button: number;
  buttons: number;
  timeStamp: number;
  pointerId: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export interface WheelInput {
  deltaY: number;
  ctrlKey: boolean;
  metaKey: boolean;
  preventDefault(): void;
}

export interface KeyDownInput extends KeyInput {
  isComposing?: boolean;
  preventDefault(): void;
}

export interface ClipboardInput {
  type: string;
  timeStamp: number;
  preventDefault(): void;
  clipboardData?: { getData(type: string): string } | null;
}

// The document and text of the last copy or cut in any document view of the page.
let lastCopy: { doc: number; text: string } | null = null;

/** Forgets the last copy (tests). */
export function resetLastCopy(): void {
  lastCopy = null;
}

const LANGUAGE_COMMAND = ".uno:LanguageStatus";

function knownType(type: string): DocumentType {
  return type === "text" || type === "spreadsheet" || type === "presentation" || type === "drawing" ? type : "other";
}

export class DocumentController {
  readonly doc: number;
  readonly type: DocumentType;
  readonly spreadsheet: boolean;
  readonly partTiles: boolean;
  readonly renderer: TileRenderer;

  private readonly elements: DocumentElements;
  private readonly ports: DocumentPorts;
  private readonly host: RendererHost;
  private readonly mac: boolean;
  private readonly headers: HeaderRefresher | null;
  private readonly show: ShowLauncher;
  private snapshot: DocumentSnapshot;
  private readonly listeners = new Set<() => void>();
  /** The `pages` text the position is worked out from on scroll. */
  private scrollPages: string;
  private click: ClickState = NO_CLICK;
  private lastPointerDown = { x: 0, y: 0 };
  private composing = false;
  private readonly repeats = new RepeatFilter();
  private thumbnailTimer = 0;
  /** How the zoom was last set when it was a fit: fitted again when the view's size
   *  changes, until the user sets a zoom of their own. */
  private fitted: "page" | "width" | null = null;
  private zoomHeaderFrame = 0;
  private notifyFrame = 0;
  /** The snapshot's states map has not been handed out since it was made. */
  private statesOwned = false;
  private disposed = false;
  private readonly unregister: () => void;

  constructor(options: ControllerOptions) {
    const { info, elements, ports } = options;
    this.doc = info.doc;
    this.type = knownType(info.type);
    this.spreadsheet = this.type === "spreadsheet";
    this.partTiles = this.type === "presentation" || this.type === "drawing";
    this.elements = elements;
    this.ports = ports;
    this.host = options.host ?? windowHost();
    this.mac = options.mac ?? false;
    this.scrollPages = info.pages ?? "";
    this.snapshot = {
      states: new Map(openingStates(this.type)),
      zoom: 1,
      part: info.part,
      partNames: info.part_names ?? [],
      partHashes: info.part_hashes ?? [],
      position: "",
      corrector: null,
      nameBox: "",
      formula: "",
      nameBoxSeq: 0,
      formulaSeq: 0,
      headers: NO_HEADERS,
      thumbnailVersion: 0,
      contextMenu: null,
      slideShow: null,
      stalled: false,
    };

    this.renderer = new TileRenderer({
      doc: info.doc,
      canvas: elements.canvas,
      scroller: elements.scroller,
      spacer: elements.spacer,
      framed: !this.spreadsheet,
      partTiles: this.partTiles,
      paint: ports.paint,
      decode: options.decode,
      host: this.host,
    });
    this.renderer.part = info.part;
    this.renderer.setDocSize(info.width, info.height);
    // The engine answers one request after the other: it paints the first view before any
    // other request of the document (font and style lists, headers) reaches it.
    ports.holdRequests(this.renderer.firstScreen);

    this.headers = this.spreadsheet
      ? new HeaderRefresher({
          call: ({ cmd, ...args }) => ports.request(cmd as EngineRequestName, args as never),
          source: () => (this.disposed ? null : this.renderer),
          onHeaders: (headers) => this.update({ headers }),
          timers: { setTimeout: (cb, ms) => this.host.setTimeout(cb, ms), clearTimeout: (h) => this.host.clearTimeout(h as number) },
        })
      : null;
    if (this.headers) {
      const headers = this.headers;
      this.renderer.onViewportChange = () => headers.schedule();
      this.refreshHeaders();
    }

    this.show = new ShowLauncher({
      spellState: () => this.snapshot.states.get(".uno:SpellOnline"),
      send: (command) => void ports.uno(command, null),
      onChange: (start) => this.update({ slideShow: start }, true),
    });

    this.updatePosition(this.scrollPages);
    elements.scroller.addEventListener("scroll", this.onScroll, { passive: true });
    this.unregister = ports.onEngine(this.onEngineEvent);
    // The first paints leave now rather than at the next frame; slides and drawings shown
    // already are fitted first, so that they are painted once, at the zoom they are shown at.
    if (this.partTiles && elements.scroller.clientWidth > 0) this.initialFit();
    this.renderer.drawNow();
  }

  // ---- Snapshot -----------------------------------------------------------------------------

  // The snapshot changes at once; its listeners hear of it once per display frame, so a
  // burst of callbacks (hundreds of states while a document loads, a scroll's position
  // updates) costs the view one render, not one each.
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): DocumentSnapshot => {
    this.statesOwned = false;
    return this.snapshot;
  };

  private update(change: Partial<DocumentSnapshot>, now = false): void {
    if (this.disposed) return;
    this.snapshot = { ...this.snapshot, ...change };
    // What the user does shows at once (a slider must not jump back while dragged).
    if (now) {
      if (this.notifyFrame) this.host.cancelAnimationFrame(this.notifyFrame);
      this.notify();
    } else if (!this.notifyFrame) {
      this.notifyFrame = this.host.requestAnimationFrame(this.notify);
    }
  }

  private readonly notify = (): void => {
    this.notifyFrame = 0;
    if (this.disposed) return;
    for (const l of [...this.listeners]) l();
  };

  /** Records one command state. The map handed out is never changed: a new one is made,
   *  unless the current one has not been handed out yet. */
  private setState(command: string, value: string): void {
    let states = this.snapshot.states as Map<string, string>;
    if (!this.statesOwned) {
      states = new Map(states);
      this.statesOwned = true;
    }
    states.set(command, value);
    this.update({ states });
  }

  /** The command state map (it only grows while the view lives). */
  get states(): CommandStates {
    return this.snapshot.states;
  }

  // ---- Life ---------------------------------------------------------------------------------

  private readonly onEngineEvent = (event: EngineEvent): void => {
    if (this.disposed) return;
    if (event.event === "engine_exited") {
      this.ports.onEngineLost();
      return;
    }
    if (event.event === "password_requested") {
      this.ports.onMessage(PASSWORD_NOTICE, "error");
      return;
    }
    // The notice comes again at each report while the silence lasts, and goes once the
    // engine answers.
    if (event.event === "engine_stalled" || event.event === "engine_resumed") {
      const stalled = event.event === "engine_stalled";
      if (stalled !== this.snapshot.stalled) this.update({ stalled }, true);
      return;
    }
    if (event.event !== "callback") return;
    this.onCallback(event.name, event.payload ?? "");
  };

  /** What the view does once it is first displayed: the proofreading status, and for slides
   *  and drawings the fit of the page into the window. */
  firstDisplay(): void {
    if (this.disposed) return;
    // Fitted as the view started, and again if the window's layout changed it since.
    const refit = this.partTiles && this.fitted === "page";
    const fit = this.partTiles && !refit;
    this.ports.correctorStatus().then(
      (status) => {
        if (status?.enabledForUlvoOffice === true) this.update({ corrector: status });
      },
      () => undefined,
    );
    if (fit) this.initialFit();
    else if (refit) this.viewResized();
  }

  /** The view became the shown tab. */
  activated(): void {
    if (this.disposed) return;
    this.renderer.schedule();
    this.focusReturn();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.elements.scroller.removeEventListener("scroll", this.onScroll);
    if (this.thumbnailTimer) this.host.clearTimeout(this.thumbnailTimer);
    if (this.zoomHeaderFrame) this.host.cancelAnimationFrame(this.zoomHeaderFrame);
    if (this.notifyFrame) this.host.cancelAnimationFrame(this.notifyFrame);
    this.headers?.dispose();
    this.renderer.dispose();
    this.listeners.clear();
    this.unregister();
  }

  // ---- Engine callbacks ---------------------------------------------------------------------

  private onCallback(name: string, payload: string): void {
    const r = this.renderer;
    const o = r.overlays;
    switch (name) {
      case "invalidate_tiles": {
        const { rect, part } = parseInvalidateTiles(payload);
        r.invalidate(rect, part);
        if (this.partTiles) this.restartThumbnailTimer();
        return;
      }
      case "invalidate_visible_cursor":
        o.cursor = caretRect(payload);
        r.schedule();
        return;
      case "cursor_visible":
        o.cursorVisible = payload === "true";
        r.schedule();
        return;
      case "text_selection":
        o.selection = parseRectangles(payload);
        r.schedule();
        return;
      case "cell_cursor":
        o.cellCursor = parseRectangles(payload)[0] ?? null;
        r.schedule();
        return;
      case "graphic_selection":
        o.graphic = graphicRect(payload);
        r.schedule();
        return;
      case "mouse_pointer":
        this.elements.scroller.style.cursor = pointerStyle(payload) ?? "";
        return;
      case "document_size_changed":
        void this.infoRefresh();
        void this.ports.request("info").then((info) => {
          if (this.disposed) return;
          this.scrollPages = info.pages ?? "";
        });
        return;
      case "set_part": {
        const part = readPart(payload);
        if (part === null) return;
        r.setPart(part);
        this.update({ part });
        void this.infoRefresh();
        return;
      }
      case "state_changed": {
        const state = parseStateChanged(payload);
        if (!state) return;
        if (this.snapshot.states.get(state.command) !== state.value) this.setState(state.command, state.value);
        if (state.command === MODIFIED_STATUS) this.ports.onModified(state.value === "true");
        return;
      }
      case "cell_address":
        this.update({ nameBox: payload, nameBoxSeq: this.snapshot.nameBoxSeq + 1 });
        return;
      case "cell_formula":
        this.update({ formula: payload, formulaSeq: this.snapshot.formulaSeq + 1 });
        return;
      case "invalidate_sheet_geometry":
        this.refreshHeaders();
        return;
      case "window":
        this.ports.onWindowEvent(payload);
        return;
      case "jsdialog":
        this.ports.onDescribedDialog(payload);
        return;
      case "context_menu": {
        const items = parseContextMenu(payload);
        if (items) this.update({ contextMenu: { ...this.lastPointerDown, items } });
        return;
      }
      case "error":
        this.ports.onMessage(errorNotice(payload), "error");
        return;
      case "uno_command_result":
        if (this.partTiles && isUndoRedoResult(payload)) this.paintAgain();
        return;
      default:
        return;
    }
  }

  /** The whole document painted again: every tile, and every slide or page picture. */
  private paintAgain(): void {
    this.renderer.invalidate(null, null);
    if (this.thumbnailTimer) this.host.clearTimeout(this.thumbnailTimer);
    this.thumbnailTimer = 0;
    this.update({ thumbnailVersion: this.snapshot.thumbnailVersion + 1 });
  }

  private restartThumbnailTimer(): void {
    if (this.thumbnailTimer) this.host.clearTimeout(this.thumbnailTimer);
    this.thumbnailTimer = this.host.setTimeout(() => {
      this.thumbnailTimer = 0;
      this.update({ thumbnailVersion: this.snapshot.thumbnailVersion + 1 });
    }, THUMBNAIL_DELAY_MS);
  }

  private refreshHeaders(): void {
    if (this.headers && !this.disposed) void this.headers.refresh();
  }

  /** Asks the engine for the document's size, parts and pages. */
  async infoRefresh(): Promise<void> {
    const info = await this.ports.request("info");
    if (this.disposed) return;
    const r = this.renderer;
    r.setDocSize(info.width, info.height);
    const change: { -readonly [K in keyof DocumentSnapshot]?: DocumentSnapshot[K] } = {
      partNames: info.part_names ?? [],
      partHashes: info.part_hashes ?? [],
    };
    let newPart = false;
    if (info.part !== r.part) {
      r.setPart(info.part);
      change.part = info.part;
      newPart = true;
    }
    if (this.partTiles) change.thumbnailVersion = this.snapshot.thumbnailVersion + 1;
    this.update(change);
    if (newPart && this.spreadsheet) this.refreshHeaders();
    this.updatePosition(info.pages ?? "");
  }

  /** Shows part `p` (a sheet tab or thumbnail chosen by the user). */
  async switchPart(p: number): Promise<void> {
    const part = Math.round(p);
    if (!(part >= 0)) return;
    await this.ports.request("set_part", { part });
    if (this.disposed) return;
    this.renderer.setPart(part);
    this.update({ part });
    const info = await this.ports.request("info");
    if (this.disposed) return;
    this.renderer.setDocSize(info.width, info.height);
    this.elements.scroller.scrollLeft = 0;
    this.elements.scroller.scrollTop = 0;
    this.refreshHeaders();
    this.focusReturn();
  }

  // ---- Position -----------------------------------------------------------------------------

  private readonly onScroll = (): void => {
    this.updatePosition(this.scrollPages);
  };

  private updatePosition(pages: string): void {
    if (this.type !== "text") return;
    const position = positionText(pages, this.renderer.visibleDocRect());
    if (position !== this.snapshot.position) this.update({ position });
  }

  // ---- Commands -----------------------------------------------------------------------------

  /** Gives the keyboard back to the document, unless an engine dialog is open. */
  readonly focusReturn = (): void => {
    if (this.disposed || this.ports.hasDialog()) return;
    this.elements.input.focus({ preventScroll: true });
  };

  /** Posts a UNO command without waiting for it, then gives the keyboard back. */
  readonly command = (uno: string, args: UnoArgs | null = null): void => {
    if (uno === UNDO || uno === REDO) this.undoRedo(uno);
    else void this.ports.uno(uno, args);
    this.focusReturn();
  };

  /** An undo or a redo; in presentations and drawings, one that reports its end, after
   *  which the document is painted again. */
  private undoRedo(uno: typeof UNDO | typeof REDO): void {
    if (this.partTiles) void this.ports.request("uno", { command: uno, args: null, notify: true });
    else void this.ports.uno(uno, null);
  }

  /** Carries out a catalogue entry. Nothing runs while a slide show owns the window. */
  readonly run = (entry: Entry): void => {
    if (this.disposed || !this.show.acceptsMenu()) return;
    const held = entry.uno !== undefined ? heldOption(entry.uno, this.type) : undefined;
    if (held) {
      // The office reports nothing for it: the view sets it explicitly and keeps its state.
      const on = this.snapshot.states.get(held.command) !== "true";
      this.command(held.command, heldOptionArgs(held, on));
      this.setState(held.command, String(on));
      return;
    }
    if (entry.uno?.startsWith(LANGUAGE_COMMAND)) {
      // The engine refuses a language it cannot set here (a presentation's paragraph with no
      // text being edited) and says why: the user reads it in a notice.
      this.ports.uno(entry.uno, null).catch((e: unknown) => this.ports.onMessage(errorText(e), "error"));
      this.focusReturn();
      return;
    }
    runInDocument(entry, this.type, {
      command: this.command,
      send: (c, args) => void this.ports.uno(c, args),
      view: (action) => this.viewAction(action),
      app: (name) => this.ports.onAppAction(name),
      later: (fn, ms) => void this.host.setTimeout(() => !this.disposed && fn(), ms),
    });
  };

  private viewAction(action: ViewAction): void {
    const z = this.renderer.zoom;
    switch (action) {
      case "zoomIn":
        return this.setZoom(z * ZOOM_STEP);
      case "zoomOut":
        return this.setZoom(z / ZOOM_STEP);
      case "zoom100":
        return this.setZoom(1);
      case "fitWidth":
        return this.fitWidth();
      case "insertImage":
        void this.insertImage();
        return;
      case "slideShow":
        this.startShow(0);
        return;
      case "slideShowHere":
        this.startShow(this.snapshot.part);
        return;
    }
  }

  private async insertImage(): Promise<void> {
    const path = await this.ports.pickImage(IMAGE_FILTER);
    if (!path || this.disposed) return;
    this.command(".uno:InsertGraphic", { FileName: { type: "string", value: fileUrl(path) } });
  }

  /** Starts the slide show of a presentation at slide `from`. */
  startShow(from: number): void {
    if (this.type !== "presentation" || this.disposed) return;
    this.show.begin(from);
  }

  /** Whether a menu command may run now: not while a slide show owns the window. */
  readonly acceptsMenu = (): boolean => !this.disposed && this.show.acceptsMenu();

  /** The slide show ended: the keyboard goes back to the document. */
  readonly endShow = (): void => {
    if (this.show.end()) this.focusReturn();
  };

  readonly closeContextMenu = (): void => {
    if (this.snapshot.contextMenu) this.update({ contextMenu: null }, true);
  };

  /** "Attendre" on the stalled notice: it goes until the engine's next report. */
  readonly keepWaiting = (): void => {
    if (this.snapshot.stalled) this.update({ stalled: false }, true);
    this.focusReturn();
  };

  /** An entry of the context menu was chosen. */
  readonly chooseContextEntry = (command: string): void => {
    this.closeContextMenu();
    this.command(command, null);
  };

  // ---- Zoom ---------------------------------------------------------------------------------

  /** Sets the zoom, to hundredths and within 25 … 400 %: the user's own, which no change of
   *  the view's size undoes. */
  readonly setZoom = (z: number): void => {
    this.fitted = null;
    this.applyZoom(z);
  };

  private applyZoom(z: number): void {
    if (this.disposed || !Number.isFinite(z)) return;
    this.renderer.setZoom(roundZoom(z));
    this.update({ zoom: this.renderer.zoom }, true);
    // A slider drag sets the zoom many times a frame: one header refresh per frame.
    if (this.spreadsheet && !this.zoomHeaderFrame) {
      this.zoomHeaderFrame = this.host.requestAnimationFrame(() => {
        this.zoomHeaderFrame = 0;
        this.refreshHeaders();
      });
    }
  }

  readonly zoomIn = (): void => this.setZoom(this.snapshot.zoom * ZOOM_STEP);
  readonly zoomOut = (): void => this.setZoom(this.snapshot.zoom / ZOOM_STEP);
  readonly zoom100 = (): void => this.setZoom(1);

  /** Fits the document's width into the view. */
  readonly fitWidth = (): void => {
    this.fit("width");
  };

  private initialFit(): void {
    this.fit("page");
  }

  private fit(kind: "page" | "width"): void {
    const { clientWidth, clientHeight } = this.elements.scroller;
    const { docW, docH } = this.renderer;
    const z = kind === "width" ? fitWidthZoom(clientWidth, docW) : initialFitZoom(clientWidth, clientHeight, docW, docH);
    if (z === null) return;
    this.fitted = kind;
    this.applyZoom(z);
  }

  /** The view's size changed (a taller ribbon, a resized window): a fitted zoom is fitted
   *  again. A view out of sight has no size and keeps its zoom. */
  readonly viewResized = (): void => {
    const { clientWidth, clientHeight } = this.elements.scroller;
    if (this.disposed || !this.fitted || clientWidth <= 0 || clientHeight <= 0) return;
    const { docW, docH } = this.renderer;
    const z = this.fitted === "width" ? fitWidthZoom(clientWidth, docW) : initialFitZoom(clientWidth, clientHeight, docW, docH);
    if (z !== null && z !== this.renderer.zoom) this.applyZoom(z);
  };

  // ---- Pointer and wheel --------------------------------------------------------------------

  pointer(kind: "down" | "move" | "up", e: PointerInput): void {
    if (this.disposed) return;
    if (kind === "move" && e.buttons === 0) return;
    const box = this.elements.scroller.getBoundingClientRect();
    const at = this.renderer.clientToDoc(e.clientX - box.left, e.clientY - box.top);
    if (kind === "down") {
      this.lastPointerDown = { x: e.clientX, y: e.clientY };
      this.closeContextMenu();
      this.click = nextClick(this.click, e.timeStamp, e.clientX, e.clientY);
      try {
        this.elements.scroller.setPointerCapture?.(e.pointerId);
      } catch {
        // A pointer the web view no longer tracks cannot be captured; the press still counts.
      }
    }
    void this.ports.request("mouse", {
      kind,
      x: at.x,
      y: at.y,
      count: this.click.n,
      buttons: pointerButton(e.button, e.buttons),
      mods: pointerMods(e, this.mac),
    });
    if (kind === "up") this.focusReturn();
  }

  wheel(e: WheelInput): void {
    if (this.disposed || !(e.ctrlKey || e.metaKey)) return;
    e.preventDefault();
    if (e.deltaY < 0) this.zoomIn();
    else this.zoomOut();
  }

  // ---- Keyboard and text --------------------------------------------------------------------

  keyDown(e: KeyDownInput): void {
    if (this.disposed || this.composing || e.isComposing) return;
    if (this.type === "presentation") {
      const start = showStartKey(e, this.mac);
      if (start) {
        e.preventDefault();
        this.startShow(start === "current" ? this.snapshot.part : 0);
        return;
      }
    }
    const shortcut = viewShortcut(e, this.mac);
    switch (shortcut) {
      case "clipboard":
        return;
      case "save":
      case "saveAs":
      case "print":
        e.preventDefault();
        this.ports.onAppAction(shortcut);
        return;
      case "zoomIn":
        e.preventDefault();
        return this.zoomIn();
      case "zoomOut":
        e.preventDefault();
        return this.zoomOut();
      case "zoom100":
        e.preventDefault();
        return this.zoom100();
    }
    const key = mapKey(e, this.mac);
    if (!key) return;
    e.preventDefault();
    const undoRedo = this.partTiles ? undoRedoKey(key.code) : null;
    if (undoRedo) this.undoRedo(undoRedo);
    else this.sendKey(key.char, key.code);
  }

  /** Sends a key press, and its release once the press has been answered. */
  readonly sendKey = (char: number, code: number): void => {
    if (this.disposed) return;
    void this.ports.request("key", { char, code }).then(() => {
      if (!this.disposed) void this.ports.request("key", { kind: "up", char, code });
    });
    this.revealLater();
  };

  private revealLater(): void {
    this.host.setTimeout(() => {
      if (!this.disposed) this.renderer.revealCursor();
    }, REVEAL_DELAY_MS);
  }

  input(e: { isComposing?: boolean; inputType?: string }): void {
    if (this.disposed || this.composing || isCompositionInput(e)) return;
    const field = this.elements.input;
    const content = field.value;
    field.value = "";
    if (content === "") return;
    void this.ports.request("text", { text: typedText(content) });
    this.revealLater();
  }

  compositionStart(): void {
    this.composing = true;
  }

  compositionUpdate(text: string): void {
    if (this.disposed) return;
    this.composing = true;
    void this.ports.request("text", { kind: "preedit", text });
  }

  compositionEnd(text: string): void {
    if (this.disposed) return;
    this.composing = false;
    this.elements.input.value = "";
    void this.ports.request("text", { text });
  }

  // ---- Clipboard ----------------------------------------------------------------------------

  copy(e: ClipboardInput): void {
    e.preventDefault();
    const cut = e.type === "cut";
    if (this.disposed || this.repeats.isRepeat(cut ? "cut" : "copy", e.timeStamp)) return;
    const failed = () => this.ports.onMessage(CLIPBOARD_NOTICE, "error");
    const content = (async () => {
      const html = await this.ports.request("selection", { mime: "text/html" });
      const plain = await this.ports.request("selection", { mime: "text/plain;charset=utf-8" });
      const text = plain.text ?? "";
      lastCopy = { doc: this.doc, text };
      await this.ports.uno(cut ? ".uno:Cut" : ".uno:Copy", null);
      return { html: html.text ?? "", text };
    })();
    const clipboard = this.ports.clipboard;
    let written: Promise<void>;
    if (clipboard.writeItem) {
      // The clipboard may give up before it reads both entries: their failure is the one
      // the notice below reports, not one more for the page's error report.
      const html = content.then((c) => c.html || escapeHtml(c.text));
      const text = content.then((c) => c.text);
      for (const entry of [html, text]) entry.catch(() => undefined);
      written = clipboard.writeItem({ "text/html": html, "text/plain": text });
    } else {
      written = content.then((c) => clipboard.writeText(c.text));
    }
    // One notice, whichever step fails.
    Promise.all([content, written]).catch(failed);
  }

  paste(e: ClipboardInput): void {
    e.preventDefault();
    if (this.disposed || this.repeats.isRepeat("paste", e.timeStamp)) return;
    const html = e.clipboardData?.getData("text/html") ?? "";
    const text = e.clipboardData?.getData("text/plain") ?? "";
    if (lastCopy && lastCopy.doc === this.doc && sameText(text, lastCopy.text)) {
      void this.ports.uno(".uno:Paste", null);
      return;
    }
    if (html !== "") void this.ports.request("paste", { mime: "text/html", data: html });
    else if (text !== "") void this.ports.request("paste", { mime: "text/plain;charset=utf-8", data: text });
  }
}

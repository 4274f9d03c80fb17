import { beforeEach, describe, expect, it } from "vitest";
import type { ActionName, Entry } from "../commands/catalogue";
import { catalogue } from "../commands/catalogue";
import type { EngineEvent } from "../bridge/generated/engine";
import { deferred, settle, type Deferred } from "../testing/deferred";
import { FakeCanvas, FakeScroller, SteppedHost } from "../testing/renderHost";
import { collectUnhandled } from "../testing/unhandled";
import {
  DocumentController,
  resetLastCopy,
  type ClipboardPort,
  type DocumentInfoLike,
  type DocumentPorts,
  type KeyDownInput,
  type PointerInput,
} from "./controller";

// ---- A document's ports that record what the view sends ---------------------------------

interface Sent {
  cmd: string;
  args: Record<string, unknown>;
  answer: Deferred<unknown>;
}

class ViewScrollerStub extends FakeScroller {
  style = { cursor: "" };
  captured: number[] = [];
  getBoundingClientRect() {
    return { left: 100, top: 50 };
  }
  setPointerCapture(id: number) {
    this.captured.push(id);
  }
}

let host: SteppedHost;
let sent: Sent[];
let handler: ((e: EngineEvent) => void) | null;
let unregistered: number;
let notices: string[];
let modified: boolean[];
let lost: number;
let actions: ActionName[];
let windows: string[];
let described: string[];
let focused: number;
let dialogOpen: boolean;
let picked: string | null;
let clipboard: { item?: { html: Promise<string>; text: Promise<string> }; text?: string; fail?: boolean; rich: boolean };
let scroller: ViewScrollerStub;
let input: { value: string; focus(o?: { preventScroll?: boolean }): void };
/** Replies given at once, by request name; others wait for the test. */
let replies: Record<string, unknown>;
let paintsAsked: { w: number }[];
let holds: Promise<void>[];

const TEXT_INFO: DocumentInfoLike = {
  doc: 3,
  type: "text",
  part: 0,
  part_names: ["Page 1", "Page 2", "Page 3"],
  width: 12240,
  height: 52000,
  pages: "284, 284, 11906, 16838; 284, 17622, 11906, 16838; 284, 34960, 11906, 16838",
};

function ports(): DocumentPorts {
  const request = (cmd: string, args: Record<string, unknown> = {}) => {
    const answer = deferred<unknown>();
    sent.push({ cmd, args, answer });
    if (Object.hasOwn(replies, cmd)) answer.resolve(replies[cmd]);
    return answer.promise;
  };
  const board: ClipboardPort = {
    writeText: async (text) => {
      if (clipboard.fail) throw new Error("refusé");
      clipboard.text = text;
    },
  };
  if (clipboard.rich)
    board.writeItem = async (entries) => {
      clipboard.item = { html: entries["text/html"], text: entries["text/plain"] };
      if (clipboard.fail) throw new Error("refusé");
    };
  return {
    onEngine: (h) => {
      handler = h;
      return () => {
        unregistered++;
        handler = null;
      };
    },
    paint: (req) => {
      paintsAsked.push(req);
      return new Promise(() => undefined);
    },
    holdRequests: (until) => holds.push(until),
    request: request as DocumentPorts["request"],
    uno: (command, args) => request("uno", { command, args: args ?? null }),
    correctorStatus: async () => ({ enabledForUlvoOffice: true, active: true }) as never,
    pickImage: async () => picked,
    clipboard: board,
    onModified: (f) => modified.push(f),
    onEngineLost: () => lost++,
    onMessage: (t) => notices.push(t),
    onAppAction: (a) => actions.push(a),
    hasDialog: () => dialogOpen,
    onWindowEvent: (p) => windows.push(p),
    onDescribedDialog: (p) => described.push(p),
  };
}

function make(info: Partial<DocumentInfoLike> = {}, width = 1248, height = 700, mac = false) {
  const spacer = { style: { width: "", height: "" } };
  scroller = new ViewScrollerStub(width, height, spacer);
  return new DocumentController({
    info: { ...TEXT_INFO, ...info },
    elements: { canvas: new FakeCanvas(), scroller, spacer, input },
    ports: ports(),
    host,
    mac,
    decode: async () => ({}) as never,
  });
}

const callback = (name: string, payload: string) => handler!({ event: "callback", type: 0, name: name as never, payload, doc: 3 });
const names = () => sent.map((s) => (s.cmd === "uno" ? `uno ${s.args.command}` : s.cmd));
const take = () => {
  const n = names();
  sent = [];
  return n;
};

beforeEach(() => {
  host = new SteppedHost();
  sent = [];
  paintsAsked = [];
  holds = [];
  handler = null;
  unregistered = 0;
  notices = [];
  modified = [];
  lost = 0;
  actions = [];
  windows = [];
  described = [];
  focused = 0;
  dialogOpen = false;
  picked = null;
  clipboard = { rich: true };
  input = { value: "", focus: (o) => (expect(o).toEqual({ preventScroll: true }), focused++) };
  replies = {
    info: { ...TEXT_INFO },
    set_part: { ...TEXT_INFO },
    key: {},
    mouse: {},
    text: {},
    uno: {},
    paste: { pasted: true },
    client_zoom: {},
    visible_area: {},
    command_values: { values: { columns: [], rows: [] } },
  };
  resetLastCopy();
});

// ---- Engine events ------------------------------------------------------------------------

describe("engine callbacks", () => {
  it("moves the overlays and draws them at the next frame", () => {
    const c = make();
    const o = c.renderer.overlays;
    host.step();
    callback("invalidate_visible_cursor", '{"viewId":"0","rectangle":"1418, 1418, 0, 279"}');
    callback("text_selection", "1418, 1418, 9638, 279; 1417, 1703, 849, 279");
    callback("cursor_visible", "false");
    callback("graphic_selection", "1000, 2000, 3000, 4000, 0, 0, -1");
    callback("cell_cursor", "EMPTY");
    expect(o).toEqual({
      cursor: { x: 1418, y: 1418, w: 0, h: 279 },
      cursorVisible: false,
      selection: [
        { x: 1418, y: 1418, w: 9638, h: 279 },
        { x: 1417, y: 1703, w: 849, h: 279 },
      ],
      cellCursor: null,
      graphic: { x: 1000, y: 2000, w: 3000, h: 4000 },
    });
    expect(host.frames.size).toBe(1);
    callback("cursor_visible", "true");
    callback("graphic_selection", "EMPTY");
    expect([o.cursorVisible, o.graphic]).toEqual([true, null]);
    expect(sent).toEqual([]);
  });

  it("marks the invalidated tiles stale", async () => {
    const c = make();
    host.step();
    await settle();
    const cached = [...c.renderer.tiles.values()];
    expect(cached.length).toBeGreaterThan(0);
    const one = cached[0];
    callback("invalidate_tiles", `${one.col * 3840 + 10}, ${one.row * 3840 + 10}, 100, 100, 0`);
    expect(cached.filter((t) => t.stale)).toEqual([one]);
    callback("invalidate_tiles", "EMPTY");
    expect(cached.every((t) => t.stale)).toBe(true);
  });

  it.each([
    ["ew-resize", "ew-resize"],
    ["Text", ""],
    ["col2", ""],
    ["url(a)", ""],
  ])("takes the pointer shape %s as the cursor %j", (payload, cursor) => {
    make();
    scroller.style.cursor = "pointer";
    callback("mouse_pointer", payload);
    expect(scroller.style.cursor).toBe(cursor);
  });

  it("keeps the command states, and reports the modified status every time", () => {
    const c = make();
    let changes = 0;
    c.subscribe(() => changes++);
    callback("state_changed", ".uno:Bold=true");
    callback("state_changed", ".uno:Bold=true");
    callback("state_changed", '{"commandName":".uno:StateWordCount","state":"12 mots, 60 caractères"}');
    callback("state_changed", "=true");
    callback("state_changed", ".uno:ModifiedStatus=false");
    callback("state_changed", ".uno:ModifiedStatus=false");
    callback("state_changed", ".uno:ModifiedStatus=true");
    // The view hears of the burst once, at the next frame.
    expect(changes).toBe(0);
    host.step();
    expect(changes).toBe(1);
    expect(Object.fromEntries(c.getSnapshot().states)).toEqual({
      // Held by the view from the start (the office reports nothing for it).
      ".uno:ViewBounds": "true",
      ".uno:Bold": "true",
      ".uno:StateWordCount": "12 mots, 60 caractères",
      ".uno:ModifiedStatus": "true",
    });
    expect(modified).toEqual([false, false, true]);
    // A repeated value leaves the snapshot alone; a new one never changes a map handed out.
    const handed = c.getSnapshot();
    callback("state_changed", ".uno:Bold=true");
    expect(c.getSnapshot()).toBe(handed);
    callback("state_changed", ".uno:Bold=false");
    expect(handed.states.get(".uno:Bold")).toBe("true");
    expect(c.getSnapshot().states.get(".uno:Bold")).toBe("false");
  });

  it.each([
    ['{"message":""}', "Erreur du moteur"],
    ['{"message":"Le fichier est verrouillé"}', "Le fichier est verrouillé"],
    ["disque plein", "disque plein"],
  ])("shows the engine error %s as %j", (payload, text) => {
    make();
    callback("error", payload);
    expect(notices).toEqual([text]);
  });

  it("says when the document wants a password, and reports each end of the engine", () => {
    make();
    handler!({ event: "password_requested", provided: false, doc: 3 });
    handler!({ event: "engine_exited", doc: 3 });
    handler!({ event: "engine_exited", doc: 3 });
    expect(notices).toEqual(["Ce document est protégé par un mot de passe."]);
    expect(lost).toBe(2);
    expect(sent).toEqual([]);
  });

  it("ignores the callbacks it has no use for", () => {
    const c = make();
    const before = c.getSnapshot();
    for (const name of ["text_selection_start", "hyperlink_clicked", "uno_command_result", "jsdialog", "tooltip", "other"])
      callback(name, "1, 2, 3, 4");
    expect(c.getSnapshot()).toBe(before);
    expect([sent, notices]).toEqual([[], []]);
  });

  it("hands window callbacks to the dialog host, described dialogs to theirs, and the cell texts to the snapshot", () => {
    const c = make({ type: "spreadsheet" });
    take();
    callback("window", '{"id":"5","action":"created"}');
    callback("jsdialog", '{ "id": 3, "jsontype": "dialog", "action": "close"}');
    expect(described).toEqual(['{ "id": 3, "jsontype": "dialog", "action": "close"}']);
    callback("cell_address", "B3");
    callback("cell_formula", "=SOMME(A1:A3)");
    expect(windows).toEqual(['{"id":"5","action":"created"}']);
    expect([c.getSnapshot().nameBox, c.getSnapshot().formula]).toEqual(["B3", "=SOMME(A1:A3)"]);
    // A callback that repeats its text still counts: it replaces what the user left unsent.
    const { nameBoxSeq, formulaSeq } = c.getSnapshot();
    callback("cell_address", "B3");
    expect([c.getSnapshot().nameBoxSeq, c.getSnapshot().formulaSeq]).toEqual([nameBoxSeq + 1, formulaSeq]);
    callback("cell_formula", "=SOMME(A1:A3)");
    expect(c.getSnapshot().formulaSeq).toBe(formulaSeq + 1);
  });

  it("opens the engine's context menu at the last press, and closes it at the next", () => {
    const c = make();
    callback("context_menu", '{"menu":[{"type":"command","text":"~Copier","command":".uno:Copy"}]}');
    expect(c.getSnapshot().contextMenu).toMatchObject({ x: 0, y: 0 });
    c.pointer("down", press({ clientX: 300, clientY: 200, button: 2, buttons: 2 }));
    expect(c.getSnapshot().contextMenu).toBeNull();
    callback("context_menu", "{not json");
    callback("context_menu", '{"menu":[]}');
    expect(c.getSnapshot().contextMenu).toBeNull();
    callback("context_menu", '{"menu":[{"type":"command","text":"Coller","command":".uno:Paste"}]}');
    expect(c.getSnapshot().contextMenu).toMatchObject({ x: 300, y: 200, items: [{ command: ".uno:Paste" }] });
    take();
    c.chooseContextEntry(".uno:Paste");
    expect(c.getSnapshot().contextMenu).toBeNull();
    expect(sent.map((s) => s.args)).toEqual([{ command: ".uno:Paste", args: null }]);
    expect(focused).toBe(1);
  });
});

// ---- Parts and info -----------------------------------------------------------------------

describe("first screen", () => {
  it.each([
    // type, twips, the tile side its first paints ask for (3840 at zoom 1)
    ["text", 12240, 52000, 3840],
    // Fitted at once: (700 − 48) / 1050 ≈ 0.62, so 256 / 0.62 × 15 ≈ 6194 twips a tile.
    ["presentation", 28000, 15750, 6194],
  ])("asks for a %s's first view at once, holding its other requests until drawn", (type, width, height, side) => {
    // Before any frame has run.
    const c = make({ type, width, height });
    expect(paintsAsked.length).toBe(4);
    expect(new Set(paintsAsked.map((p) => p.w))).toEqual(new Set([side]));
    expect(holds).toEqual([c.renderer.firstScreen]);
    // Shown: no second fit, so no paint is asked for twice.
    c.firstDisplay();
    host.step();
    expect(paintsAsked.length).toBe(4);
  });
});

describe("parts and info", () => {
  it("follows a set_part callback that reads as a part, and ignores others", async () => {
    const c = make({ type: "presentation", part_names: ["A", "B", "C"] });
    take();
    for (const payload of ["abc", "", "-1", "1.5", "0x2"]) callback("set_part", payload);
    expect(sent).toEqual([]);
    replies.info = { ...TEXT_INFO, type: "presentation", part: 2, part_names: ["A", "B", "C"] };
    callback("set_part", " 2 ");
    expect([c.renderer.part, c.getSnapshot().part]).toEqual([2, 2]);
    expect(take()).toEqual(["info"]);
    await settle();
    // The refresh found the part already set: a presentation still repaints its thumbnails.
    expect(c.getSnapshot().thumbnailVersion).toBe(1);
  });

  it("refreshes the size and part names after a size change, and the page list for scrolling", async () => {
    const c = make();
    replies.info = { ...TEXT_INFO, height: 70000, part_names: ["1", "2", "3", "4"], pages: TEXT_INFO.pages + "; 284, 52298, 11906, 16838" };
    callback("document_size_changed", "12240, 70000");
    expect(take()).toEqual(["info", "info"]);
    await settle();
    expect(c.renderer.docH).toBe(70000);
    expect(c.getSnapshot().partNames).toEqual(["1", "2", "3", "4"]);
    expect(c.getSnapshot().position).toBe("Page 1 sur 4");
    scroller.scrollTop = 60000 / 15;
    [...scroller.listeners].forEach((l) => l());
    expect(c.getSnapshot().position).toBe("Page 4 sur 4");
  });

  it("switches parts: set_part, then info, back to the top left, then the keyboard", async () => {
    const c = make({ type: "spreadsheet", part_names: ["Feuille1", "Feuille2"] });
    await settle();
    scroller.scrollTop = 300;
    take();
    replies.info = { ...TEXT_INFO, type: "spreadsheet", part: 1, width: 90000, height: 90000 };
    await c.switchPart(1);
    await settle();
    expect(take()).toEqual(["set_part", "info", "client_zoom", "visible_area", "command_values"]);
    expect([c.renderer.part, c.renderer.docW, scroller.scrollTop, focused]).toEqual([1, 90000, 0, 1]);
  });

  it("counts the position from the pages as the view scrolls", () => {
    const c = make();
    expect(c.getSnapshot().position).toBe("Page 1 sur 3");
    // Zoom 1: 15 twips a CSS pixel; the probe is one third down a 700-pixel view.
    scroller.scrollTop = 20000 / 15;
    [...scroller.listeners].forEach((l) => l());
    expect(c.getSnapshot().position).toBe("Page 2 sur 3");
    expect(make({ pages: "" }).getSnapshot().position).toBe("");
    expect(make({ type: "presentation" }).getSnapshot().position).toBe("");
  });
});

// ---- Entries and zoom ---------------------------------------------------------------------

describe("catalogue entries", () => {
  it("posts a command and gives the keyboard back; a shape is selected 150 ms later", () => {
    const c = make({ type: "drawing" });
    take();
    c.run({ label: "Rectangle", uno: ".uno:BasicShapes.rectangle" });
    c.run({ label: "Tableau", uno: ".uno:InsertTable" });
    expect([take(), focused]).toEqual([["uno .uno:BasicShapes.rectangle", "uno .uno:InsertTable"], 2]);
    host.advance(149);
    expect(take()).toEqual([]);
    host.advance(1);
    expect([take(), focused]).toEqual([["uno .uno:SelectObject"], 2]);
  });

  it.each([
    ["zoomIn", 1.1],
    ["zoomOut", 0.91],
    ["zoom100", 1],
  ] as const)("carries out %s itself", (action, zoom) => {
    const c = make();
    c.setZoom(1.5);
    if (action !== "zoom100") c.setZoom(1);
    c.run({ label: "", app: action });
    expect(c.getSnapshot().zoom).toBe(zoom);
    expect(actions).toEqual([]);
  });

  it("starts the slide show only in a presentation, and hands other actions to the host", () => {
    const text = make();
    text.run(catalogue.slideShow as Entry);
    expect([text.getSnapshot().slideShow, actions]).toEqual([null, []]);
    text.run({ label: "", app: "exportPdf" });
    text.run({ label: "", app: "selectAll" });
    expect(actions).toEqual(["exportPdf"]);
    expect(names()).toContain("uno .uno:SelectAll");

    const slides = make({ type: "presentation", part: 2 });
    expect(slides.acceptsMenu()).toBe(true);
    slides.run({ label: "", app: "slideShowHere" });
    expect(slides.getSnapshot().slideShow).toBe(2);
    // While the show runs, menus carry out nothing, and the root view is told so.
    expect(slides.acceptsMenu()).toBe(false);
    slides.run({ label: "", app: "exportPdf" });
    expect(actions).toEqual(["exportPdf"]);
    slides.endShow();
    expect(slides.getSnapshot().slideShow).toBeNull();
    expect(slides.acceptsMenu()).toBe(true);
  });

  it("holds the text boundaries, which the office never reports: shown at opening, set explicitly at each choice", () => {
    const text = make();
    take();
    expect(text.getSnapshot().states.get(".uno:ViewBounds")).toBe("true");
    const bounds = catalogue.textBoundaries as Entry;
    const arg = (value: string) => ({ command: ".uno:ViewBounds", args: { ViewBounds: { type: "boolean", value } } });
    text.run(bounds);
    expect(text.getSnapshot().states.get(".uno:ViewBounds")).toBe("false");
    text.run(bounds);
    expect(text.getSnapshot().states.get(".uno:ViewBounds")).toBe("true");
    expect([sent.map((s) => s.args), focused]).toEqual([[arg("false"), arg("true")], 2]);

    // Another kind holds nothing: the command goes as it is.
    const sheet = make({ type: "spreadsheet" });
    take();
    expect(sheet.getSnapshot().states.has(".uno:ViewBounds")).toBe(false);
    sheet.run(bounds);
    expect(sent.map((s) => s.args)).toEqual([{ command: ".uno:ViewBounds", args: null }]);
  });

  it("shows why the engine refused a language, and nothing when it took it", async () => {
    const c = make({ type: "presentation" });
    delete replies.uno;
    take();
    c.run(catalogue.langParEn as Entry);
    c.run(catalogue.langDocFr as Entry);
    const [paragraph, whole] = sent;
    expect([take(), focused]).toEqual([
      ["uno .uno:LanguageStatus?Language:string=Paragraph_Anglais (Canada)", "uno .uno:LanguageStatus?Language:string=Default_Français (France)"],
      2,
    ]);
    paragraph.answer.reject("Cliquez d'abord dans un texte : cette langue s'applique au texte en cours de modification.");
    whole.answer.resolve({});
    await settle();
    expect(notices).toEqual(["Cliquez d'abord dans un texte : cette langue s'applique au texte en cours de modification."]);
  });

  it("inserts the chosen image by its file URL, and nothing when the dialog is cancelled", async () => {
    const c = make();
    take();
    c.run(catalogue.image as Entry);
    await settle();
    expect(sent).toEqual([]);
    picked = "/home/léa/mes images/a.png";
    c.run(catalogue.image as Entry);
    await settle();
    expect(sent.map((s) => s.args)).toEqual([
      { command: ".uno:InsertGraphic", args: { FileName: { type: "string", value: "file:///home/l%C3%A9a/mes%20images/a.png" } } },
    ]);
  });
});

describe("zoom", () => {
  it("steps in hundredths within 25 … 400 %", () => {
    const c = make();
    c.zoomIn();
    c.zoomIn();
    expect(c.getSnapshot().zoom).toBe(1.21);
    c.setZoom(3.9);
    c.zoomIn();
    c.zoomIn();
    expect([c.getSnapshot().zoom, c.renderer.zoom]).toEqual([4, 4]);
    c.setZoom(0.26);
    c.zoomOut();
    expect(c.getSnapshot().zoom).toBe(0.25);
    c.setZoom(NaN);
    expect(c.getSnapshot().zoom).toBe(0.25);
  });

  it.each([
    // (1248 − 48) / (28000 / 15) ≈ 0.643 and (700 − 48) / 1050 ≈ 0.621.
    ["presentation", 28000, 15750, 0.62],
    ["drawing", 2000, 2000, 2],
    ["text", 28000, 15750, 1],
    ["spreadsheet", 28000, 15750, 1],
  ])("fits a %s of %d × %d twips when first shown: %d", (type, width, height, zoom) => {
    const c = make({ type, width, height });
    c.firstDisplay();
    expect(c.getSnapshot().zoom).toBe(zoom);
  });

  it("fits a slide again when the window's layout changed the view before it was first shown", () => {
    const c = make({ type: "presentation", width: 28000, height: 15750 });
    expect(c.getSnapshot().zoom).toBe(0.62);
    // A toolbar grown meanwhile: (660 − 48) / 1050 ≈ 0.583.
    scroller.clientHeight = 660;
    c.firstDisplay();
    expect(c.getSnapshot().zoom).toBe(0.58);
  });

  it("fits the width, and zooms with the control key and the wheel only", () => {
    const c = make({ width: 12240 });
    c.fitWidth();
    // (1248 − 48) / (12240 / 15) ≈ 1.47.
    expect(c.getSnapshot().zoom).toBe(1.47);
    let prevented = 0;
    const wheel = (deltaY: number, ctrlKey: boolean) => c.wheel({ deltaY, ctrlKey, metaKey: false, preventDefault: () => prevented++ });
    c.setZoom(1);
    wheel(-100, true);
    wheel(100, false);
    expect([c.getSnapshot().zoom, prevented]).toEqual([1.1, 1]);
    wheel(100, true);
    expect(c.getSnapshot().zoom).toBe(1);
  });

  it("refreshes a spreadsheet's headers once per frame however often the zoom is set", async () => {
    const c = make({ type: "spreadsheet" });
    await settle();
    host.step();
    await settle();
    take();
    for (let z = 1; z < 2; z += 0.1) c.setZoom(z);
    host.step();
    await settle();
    expect(take()).toEqual(["client_zoom", "visible_area", "command_values"]);
    expect(c.renderer.tiles.size).toBe(0);
  });

  it("shows the proofreading status once first shown", async () => {
    const c = make();
    expect(c.getSnapshot().corrector).toBeNull();
    c.firstDisplay();
    await settle();
    expect(c.getSnapshot().corrector).toMatchObject({ active: true });
  });
});

// ---- Input --------------------------------------------------------------------------------

function press(p: Partial<PointerInput> = {}): PointerInput {
  return {
    clientX: 100,
    clientY: 50,
    button: 0,
    buttons: 1,
    timeStamp: 1000,
    pointerId: 1,
    shiftKey: false,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    ...p,
  };
}

function key(k: string, code: string, m: Partial<KeyDownInput> = {}) {
  let prevented = false;
  const e: KeyDownInput = {
    key: k,
    code,
    shiftKey: false,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    preventDefault: () => (prevented = true),
    ...m,
  };
  return { e, prevented: () => prevented };
}

describe("undo and redo", () => {
  const PRESENTATION = { type: "presentation", width: 28000, height: 21000 };
  const UNDO_RESULT = JSON.stringify({ commandName: ".uno:Undo", success: true });

  it.each([
    // [document type, how, request sent]
    ["presentation", "Ctrl+Z", { cmd: "uno", args: { command: ".uno:Undo", args: null, notify: true } }],
    ["drawing", "Ctrl+Y", { cmd: "uno", args: { command: ".uno:Redo", args: null, notify: true } }],
    ["presentation", "Ctrl+Shift+Z", { cmd: "uno", args: { command: ".uno:Redo", args: null, notify: true } }],
    ["drawing", "the toolbar's undo", { cmd: "uno", args: { command: ".uno:Undo", args: null, notify: true } }],
    ["text", "Ctrl+Z", { cmd: "key", args: { char: 0, code: 537 + 8192 } }],
    ["text", "the toolbar's undo", { cmd: "uno", args: { command: ".uno:Undo", args: null } }],
  ])("in a %s, %s sends %o", (type, how, request) => {
    const c = make({ ...PRESENTATION, type });
    take();
    const keys: Record<string, ReturnType<typeof key>> = {
      "Ctrl+Z": key("z", "KeyZ", { ctrlKey: true }),
      "Ctrl+Y": key("y", "KeyY", { ctrlKey: true }),
      "Ctrl+Shift+Z": key("Z", "KeyZ", { ctrlKey: true, shiftKey: true }),
    };
    if (keys[how]) c.keyDown(keys[how].e);
    else c.command(".uno:Undo");
    expect(sent.map(({ cmd, args }) => ({ cmd, args }))).toEqual([request]);
  });

  it("paints a slide and every slide picture again once an undo or a redo has ended, not for other commands", () => {
    const c = make(PRESENTATION);
    const before = c.getSnapshot().thumbnailVersion;
    callback("uno_command_result", JSON.stringify({ commandName: ".uno:Bold", success: true }));
    callback("uno_command_result", "pas du JSON");
    expect(c.getSnapshot().thumbnailVersion).toBe(before);
    callback("uno_command_result", UNDO_RESULT);
    expect(c.getSnapshot().thumbnailVersion).toBe(before + 1);
    callback("uno_command_result", JSON.stringify({ commandName: ".uno:Redo", success: true }));
    expect(c.getSnapshot().thumbnailVersion).toBe(before + 2);
  });
});

describe("fitted zoom and the view's size", () => {
  const PRESENTATION = { type: "presentation", width: 28000, height: 15750 };

  it("fits a fitted slide again when the view's size changes, until the user sets a zoom", () => {
    const c = make(PRESENTATION);
    c.firstDisplay();
    expect(c.getSnapshot().zoom).toBe(0.62);
    // A taller ribbon: (640 − 48) / 1050 ≈ 0.564.
    scroller.clientHeight = 640;
    c.viewResized();
    expect(c.getSnapshot().zoom).toBe(0.56);
    // Out of sight, the view has no size: the zoom stays.
    scroller.clientHeight = 0;
    c.viewResized();
    expect(c.getSnapshot().zoom).toBe(0.56);
    scroller.clientHeight = 700;
    c.viewResized();
    expect(c.getSnapshot().zoom).toBe(0.62);
    c.setZoom(1);
    scroller.clientHeight = 640;
    c.viewResized();
    expect(c.getSnapshot().zoom).toBe(1);
  });

  it("fits the width again after a fit to the width", () => {
    const c = make({ width: 12240 });
    c.fitWidth();
    expect(c.getSnapshot().zoom).toBe(1.47);
    // (1048 − 48) / (12240 / 15) ≈ 1.23.
    scroller.clientWidth = 1048;
    c.viewResized();
    expect(c.getSnapshot().zoom).toBe(1.23);
  });
});

describe("pointer", () => {
  it("sends presses, moves with a button held and releases in whole twips with the click count", () => {
    const c = make({ width: 12240 });
    take();
    // Framed layout: the document starts at x = (1248 − 816) / 2 = 216, y = 16.
    c.pointer("down", press({ clientX: 100 + 216 + 10, clientY: 50 + 16 + 20, timeStamp: 1000 }));
    c.pointer("move", press({ clientX: 400, clientY: 200, buttons: 0 }));
    c.pointer("move", press({ clientX: 400, clientY: 200, buttons: 1, shiftKey: true }));
    c.pointer("up", press({ clientX: 400, clientY: 200, buttons: 0, timeStamp: 1100 }));
    c.pointer("down", press({ clientX: 327, clientY: 87, timeStamp: 1200 }));
    expect(sent.map((s) => s.args)).toEqual([
      { kind: "down", x: 150, y: 300, count: 1, buttons: 1, mods: 0 },
      { kind: "move", x: 1260, y: 2010, count: 1, buttons: 1, mods: 4096 },
      { kind: "up", x: 1260, y: 2010, count: 1, buttons: 1, mods: 0 },
      { kind: "down", x: 165, y: 315, count: 2, buttons: 1, mods: 0 },
    ]);
    expect(scroller.captured).toEqual([1, 1]);
    expect(focused).toBe(1);
  });

  it("sends the right button as 4 and the middle one as 2", () => {
    const c = make();
    take();
    c.pointer("down", press({ button: 2, buttons: 2 }));
    c.pointer("move", press({ button: -1, buttons: 2 }));
    c.pointer("down", press({ button: 1, buttons: 4, timeStamp: 5000 }));
    c.pointer("move", press({ button: -1, buttons: 4 }));
    expect(sent.map((s) => s.args.buttons)).toEqual([4, 4, 2, 1]);
  });

  it("keeps the keyboard with an open engine dialog", () => {
    const c = make();
    dialogOpen = true;
    c.pointer("up", press({ buttons: 0 }));
    c.command(".uno:Bold");
    expect(focused).toBe(0);
  });
});

describe("keys", () => {
  it("sends a mapped key, and its release once the press is answered", async () => {
    delete replies.key;
    const c = make();
    take();
    const enter = key("Enter", "Enter");
    c.keyDown(enter.e);
    expect(enter.prevented()).toBe(true);
    expect(sent.map((s) => s.args)).toEqual([{ char: 13, code: 1280 }]);
    sent[0].answer.resolve({});
    await settle();
    expect(sent.map((s) => s.args)).toEqual([
      { char: 13, code: 1280 },
      { kind: "up", char: 13, code: 1280 },
    ]);
  });

  it("sends no release when the press fails, and leaves the failure to the page's error report", async () => {
    delete replies.key;
    const c = make();
    take();
    const failures = await collectUnhandled(async () => {
      c.keyDown(key("Backspace", "Backspace").e);
      sent[0].answer.reject("le moteur s'est arrêté");
      await settle();
    });
    expect(sent).toHaveLength(1);
    expect(failures).toEqual(["le moteur s'est arrêté"]);
  });

  it("scrolls the caret into view 60 ms after a key", () => {
    const c = make();
    callback("invalidate_visible_cursor", "1418, 40000, 0, 279");
    c.keyDown(key("ArrowDown", "ArrowDown").e);
    host.advance(59);
    expect(scroller.scrollTop).toBe(0);
    host.advance(1);
    expect(scroller.scrollTop).toBeGreaterThan(0);
  });

  it.each([
    // [event, mac, requests, host actions, default prevented]
    ["Ctrl+S", key("s", "KeyS", { ctrlKey: true }), false, [], ["save"], true],
    ["Ctrl+Shift+S", key("S", "KeyS", { ctrlKey: true, shiftKey: true }), false, [], ["saveAs"], true],
    ["Ctrl+P", key("p", "KeyP", { ctrlKey: true }), false, [], ["print"], true],
    ["Ctrl+Alt+S", key("s", "KeyS", { ctrlKey: true, altKey: true }), false, [{ char: 0, code: 530 + 8192 + 16384 }], [], true],
    ["Ctrl+C", key("c", "KeyC", { ctrlKey: true }), false, [], [], false],
    ["Command+C on a Mac", key("c", "KeyC", { metaKey: true }), true, [], [], false],
    ["Control+C on a Mac", key("c", "KeyC", { ctrlKey: true }), true, [{ char: 0, code: 514 + 32768 }], [], true],
    // AZERTY: the key right of Tab is "a" on KeyQ, and "z" sits on KeyW.
    ["Ctrl+Z on AZERTY", key("z", "KeyW", { ctrlKey: true }), false, [{ char: 0, code: 537 + 8192 }], [], true],
    ["Ctrl+A on AZERTY", key("a", "KeyQ", { ctrlKey: true }), false, [{ char: 0, code: 512 + 8192 }], [], true],
    ["the letter a", key("a", "KeyQ"), false, [], [], false],
    ["a key while composing", key("Enter", "Enter", { isComposing: true }), false, [], [], false],
  ])("%s", (_name, k, mac, requests, hostActions, prevented) => {
    const c = make({}, 1248, 700, mac);
    take();
    c.keyDown(k.e);
    expect(sent.filter((s) => !s.args.kind).map((s) => s.args)).toEqual(requests);
    expect(actions).toEqual(hostActions);
    expect(k.prevented()).toBe(prevented);
  });

  it("zooms with the primary modifier and +, - and 0", () => {
    const c = make();
    c.keyDown(key("+", "Equal", { ctrlKey: true, shiftKey: true }).e);
    c.keyDown(key("+", "Equal", { ctrlKey: true, shiftKey: true }).e);
    expect(c.getSnapshot().zoom).toBe(1.21);
    c.keyDown(key("-", "Minus", { ctrlKey: true }).e);
    expect(c.getSnapshot().zoom).toBe(1.1);
    c.keyDown(key("à", "Digit0", { ctrlKey: true }).e);
    expect(c.getSnapshot().zoom).toBe(1);
  });

  it("starts a presentation's slide show with F5 from the first slide, Shift+F5 from this one", () => {
    const c = make({ type: "presentation", part: 1 });
    const f5 = key("F5", "F5");
    c.keyDown(f5.e);
    expect([f5.prevented(), c.getSnapshot().slideShow]).toEqual([true, 0]);
    c.endShow();
    c.keyDown(key("F5", "F5", { shiftKey: true }).e);
    expect(c.getSnapshot().slideShow).toBe(1);
    // F5 elsewhere goes to the engine as a key.
    const text = make();
    take();
    text.keyDown(key("F5", "F5").e);
    expect(sent.map((s) => s.args)).toContainEqual({ char: 0, code: 772 });
  });
});

describe("typed and composed text", () => {
  it("sends what the input area collected, without line feeds, and empties it", () => {
    const c = make();
    take();
    input.value = "Bonjour é";
    c.input({ inputType: "insertText" });
    input.value = "ligne\r\nsuite\n";
    c.input({ inputType: "insertText" });
    c.input({ inputType: "insertText" });
    expect(sent.map((s) => s.args)).toEqual([{ text: "Bonjour é" }, { text: "lignesuite" }]);
    expect(input.value).toBe("");
  });

  it("sends one preedit per composition update and the final text at its end", () => {
    const c = make();
    take();
    c.compositionStart();
    c.compositionUpdate("e");
    input.value = "e";
    c.input({ inputType: "insertCompositionText" });
    c.input({ inputType: "insertText" });
    c.keyDown(key("Enter", "Enter").e);
    c.compositionUpdate("é");
    c.compositionEnd("é\n");
    expect(sent.map((s) => s.args)).toEqual([{ kind: "preedit", text: "e" }, { kind: "preedit", text: "é" }, { text: "é\n" }]);
    expect(input.value).toBe("");
  });
});

describe("clipboard", () => {
  const event = (type: string, timeStamp: number, data: Record<string, string> = {}) => {
    let prevented = false;
    return {
      e: { type, timeStamp, preventDefault: () => (prevented = true), clipboardData: { getData: (t: string) => data[t] ?? "" } },
      prevented: () => prevented,
    };
  };

  it("copies the selection as HTML and text, with the engine's own copy", async () => {
    replies.selection = { type: 1, text: "<p>Bonjour</p>" };
    const c = make();
    take();
    const copy = event("copy", 1000);
    c.copy(copy.e);
    await settle();
    expect(copy.prevented()).toBe(true);
    expect(sent.map((s) => [s.cmd, s.args])).toEqual([
      ["selection", { mime: "text/html" }],
      ["selection", { mime: "text/plain;charset=utf-8" }],
      ["uno", { command: ".uno:Copy", args: null }],
    ]);
    expect(await clipboard.item!.html).toBe("<p>Bonjour</p>");
    expect(await clipboard.item!.text).toBe("<p>Bonjour</p>");
  });

  it("writes the escaped text as HTML when the selection has none, and empty texts for no selection", async () => {
    const c = make();
    replies.selection = { type: 0, text: null };
    c.copy(event("cut", 1000).e);
    await settle();
    expect(names()).toEqual(["selection", "selection", "uno .uno:Cut"]);
    expect([await clipboard.item!.html, await clipboard.item!.text]).toEqual(["", ""]);
  });

  it("writes the plain text when the web view has no rich clipboard items", async () => {
    clipboard.rich = false;
    replies.selection = { type: 1, text: "a < b" };
    const c = make();
    c.copy(event("copy", 1000).e);
    await settle();
    expect(clipboard.text).toBe("a < b");
  });

  it("handles two copies 100 ms apart once", async () => {
    replies.selection = { type: 1, text: "x" };
    const c = make();
    take();
    c.copy(event("copy", 1000).e);
    c.copy(event("copy", 1100).e);
    await settle();
    expect(names()).toEqual(["selection", "selection", "uno .uno:Copy"]);
  });

  it.each([true, false])("shows one notice, and nothing more, when an engine request fails (rich clipboard %s)", async (rich) => {
    clipboard.rich = rich;
    const c = make();
    take();
    const failures = await collectUnhandled(async () => {
      c.copy(event("copy", 1000).e);
      sent[0].answer.reject("le moteur s'est arrêté");
      await settle();
    });
    expect(notices).toEqual(["Impossible d'accéder au presse-papiers."]);
    expect(failures).toEqual([]);
  });

  it("shows one notice when the clipboard refuses the write", async () => {
    replies.selection = { type: 1, text: "x" };
    clipboard.fail = true;
    make().copy(event("copy", 1000).e);
    await settle();
    expect(notices).toEqual(["Impossible d'accéder au presse-papiers."]);
  });

  it("pastes from the engine's own clipboard what this document copied, newline-blind", async () => {
    replies.selection = { type: 1, text: "Bonjour" };
    const one = make({ doc: 1 });
    one.copy(event("copy", 1000).e);
    await settle();
    take();
    one.paste(event("paste", 5000, { "text/plain": "Bonjour\r\n", "text/html": "<b>Bonjour</b>" }).e);
    expect(sent.map((s) => s.args)).toEqual([{ command: ".uno:Paste", args: null }]);
  });

  it.each([
    ["another document's copy", 2, { "text/plain": "Bonjour", "text/html": "<b>Bonjour</b>" }, [{ mime: "text/html", data: "<b>Bonjour</b>" }]],
    ["another program's text", 1, { "text/plain": "Au revoir" }, [{ mime: "text/plain;charset=utf-8", data: "Au revoir" }]],
    ["an empty clipboard", 1, {}, []],
  ])("pastes %s with a paste request", async (_name, copiedIn, data, requests) => {
    replies.selection = { type: 1, text: "Bonjour" };
    const one = make({ doc: 1 });
    const source = copiedIn === 1 ? one : make({ doc: 2 });
    source.copy(event("copy", 1000).e);
    await settle();
    take();
    const paste = event("paste", 5000, data);
    one.paste(paste.e);
    expect(paste.prevented()).toBe(true);
    expect(sent.map((s) => s.args)).toEqual(requests);
  });
});

describe("dispose", () => {
  it("unregisters from the engine events, stops drawing and sends nothing more", async () => {
    const c = make({ type: "presentation" });
    callback("invalidate_tiles", "EMPTY");
    c.dispose();
    expect(unregistered).toBe(1);
    host.advance(1000);
    expect(host.step()).toBe(0);
    take();
    c.pointer("down", press());
    c.keyDown(key("Enter", "Enter").e);
    c.setZoom(2);
    expect(sent).toEqual([]);
    expect(c.getSnapshot().thumbnailVersion).toBe(0);
  });
});

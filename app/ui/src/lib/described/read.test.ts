import { describe, expect, it } from "vitest";
import { payload, recorded } from "./fixtures";
import { jsonNesting, labelText, MAX_MESSAGE_CHARS, MAX_NESTING, MAX_WIDGETS, readMessage, safeImage, type DialogMessage, type Widget } from "./read";
import { DescribedDialogs } from "./session";
import { findWidget, undrawable, unknownKinds } from "./tree";

function full(p: string) {
  const m = readMessage(p);
  if (m.kind !== "full") throw new Error(`not a whole dialog: ${m.kind}`);
  return m.description;
}

function widget(p: string, id: string): Widget {
  const w = findWidget(full(p).children, id);
  if (!w) throw new Error(`no widget ${id}`);
  return w;
}

describe("the dialogs LibreOffice 7.4 describes", () => {
  it.each([
    ["findReplace", "first message", 2, "FindReplaceDialog", "Rechercher & remplacer", "modelessdialog", ["searchterm", "replaceterm", "matchcase", "wholewords", "search", "backsearch", "replace", "replaceall", "close"]],
    ["names", "first message: Gérer", 3, "ManageNamesDialog", "Gérer les noms", "modelessdialog", ["names", "name", "range", "scope", "add", "ok", "cancel"]],
    ["names", "first message: Définir", 4, "DefineNameDialog", "Définir un nom", "modelessdialog", ["edit", "range", "scope", "add"]],
    ["statistics", "first message", 3, "DescriptiveStatisticsDialog", "Statistiques descriptives", "modelessdialog", ["input-range-edit", "output-range-edit", "groupedby-columns-radio", "ok"]],
    ["pivot", "first message: Sélectionner", 3, "SelectSourceDialog", "Sélectionner la source", "dialog", ["selection", "namedrange", "ok"]],
    ["pivot", "first message: Mise en page", 4, "PivotTableLayout", "Mise en page de la table dynamique", "modelessdialog", ["listbox-fields", "listbox-row", "listbox-data", "options", "ok"]],
    ["fontwork", "first message", 2, "FontworkGalleryDialog", "Galerie Fontwork", "dialog", ["ctlFavoriteswin", "ok", "cancel"]],
    ["textToColumns", "first message", 3, "TextImportCsvDialog", "Texte en colonnes", "dialog", ["fromrow", "semicolon", "textdelimiter", "csvgrid", "ok"]],
    ["messagebox", "first message", 3, "", "Confirmation", "messagebox", ["yes", "no"]],
  ] as const)("%s « %s » reads as window %i, %s, titled %s, and can be drawn", (set, note, window, dialogId, title, type, ids) => {
    const d = full(payload(set, note));
    expect({ window: d.window, dialogId: d.dialogId, title: d.title, type: d.type }).toEqual({ window, dialogId, title, type });
    expect(undrawable(d)).toBeNull();
    for (const id of ids) expect(findWidget(d.children, id), id).not.toBeNull();
  });

  it("knows every kind of widget these dialogs use: none is left out of the drawing", () => {
    for (const r of Object.values(recorded).flat()) {
      const m = readMessage(r.payload);
      if (m.kind === "full") expect(unknownKinds(m.description.children), r.note).toEqual([]);
      if (m.kind === "update") expect(unknownKinds([m.control]), r.note).toEqual([]);
    }
  });

  it("reads number fields and the pictures of drawing areas", () => {
    const p = payload("textToColumns", "first message");
    expect(widget(p, "fromrow")).toMatchObject({ type: "formattedfield", text: "1", value: 1, min: 1, enabled: false });
    expect(widget(p, "csvgrid").image).toMatch(/^data:image\/png;base64,/);
    expect(widget(p, "textdelimiter")).toMatchObject({ type: "combobox", entries: ['"', "'"], selected: [0] });
  });

  it("reads the find dialog's fields, buttons and responses as sent", () => {
    const p = payload("findReplace", "first message");
    const d = full(p);
    expect(d.initialFocus).toBe("searchterm");
    expect([...d.responses]).toEqual([["close", 7], ["help", 10]]);
    expect(widget(p, "search")).toMatchObject({ type: "pushbutton", text: "Rechercher le sui~vant", enabled: false, isDefault: true });
    expect(widget(p, "matchcase")).toMatchObject({ type: "checkbox", checked: false, visible: true });
    expect(widget(p, "searchformatted").visible).toBe(false);
    expect(widget(p, "searchterm")).toMatchObject({ type: "combobox", entries: [], text: "" });
    // Grid cells and spans.
    expect(widget(p, "label4").cell).toEqual({ left: 0, top: 0, width: 1, height: 1 });
    expect(widget(p, "buttonbox1")).toMatchObject({ type: "buttonbox", layout: "spread", cell: { left: 0, top: 5, width: 2, height: 1 } });
    expect(widget(p, "calcsearchin")).toMatchObject({ entries: ["Formules", "Valeurs", "Commentaires"], selected: [0] });
    expect(widget(p, "rows")).toMatchObject({ type: "radiobutton", group: "rowscols", checked: true });
  });

  it("keeps the last of a key written twice, as the office means it", () => {
    const expander = readMessage(payload("names", "update: the options expander"));
    expect(expander.kind === "update" && expander.control.type).toBe("expander");
    const add = readMessage(payload("names", "update: its add button"));
    expect(add.kind === "update" && add.control).toMatchObject({ id: "add", text: "~Ajouter", enabled: true, isDefault: true });
    // The first message of a dialog names it by its dialog id first and by its window last.
    expect(payload("findReplace", "first message").startsWith('{ "id": "FindReplaceDialog"')).toBe(true);
  });

  it("reads rows of lists with their columns, pictures of galleries, and the images of buttons", () => {
    const layout = payload("pivot", "first message: Mise en page");
    expect(widget(layout, "listbox-fields").rows.map((r) => [r.row, r.text, r.columns])).toEqual([
      ["0", "Nom", ["Nom"]],
      ["1", "Valeur", ["Valeur"]],
    ]);
    const names = payload("names", "first message: Gérer");
    expect(widget(names, "names").headers).toEqual(["Nom", "Plage ou expression de formule", "Étendue"]);
    expect(widget(names, "assign").image).toMatch(/^data:image\/png;base64,/);
    const gallery = widget(payload("fontwork", "first message"), "ctlFavoriteswin");
    expect(gallery.rows).toHaveLength(3);
    expect(gallery.rows[0]).toMatchObject({ row: "0", selected: true });
    expect(gallery.rows.every((r) => r.image?.startsWith("data:image/png;base64,"))).toBe(true);
  });

  it.each([
    ["update: find next", "update", 2],
    ["action: a widget hidden", "action", 2],
    ["close", "close", 2],
  ] as const)("« %s » reads as %s of window %i", (note, kind, window) => {
    const m = readMessage(payload("findReplace", note));
    expect(m.kind).toBe(kind);
    expect("window" in m && m.window).toBe(window);
  });

  it("leaves the sidebar and the formula bar, which are no dialogs, alone", () => {
    for (const r of recorded.notDialogs) expect(readMessage(r.payload), r.note).toEqual({ kind: "other" });
  });
});

// Descriptions that cannot be read: each is refused without a throw, and a first message
// still names its window and title when its text shows them, so it can be cancelled.
function nested(depth: number): string {
  let inner = '{"id": "x", "type": "container"}';
  for (let i = 0; i < depth; i++) inner = `{"id": "c${i}", "type": "container", "children": [${inner}]}`;
  return `{ "id": "Deep", "type": "dialog", "children": [${inner}], "title": "Profonde", "id": 9, "jsontype": "dialog"}`;
}

function many(count: number): string {
  const children = Array.from({ length: count }, (_, i) => `{"id": "l${i}", "type": "fixedtext", "text": "${i}"}`).join(",");
  return `{ "id": "Wide", "type": "dialog", "children": [{"id": "box", "type": "container", "children": [${children}]}], "title": "Large", "id": 11, "jsontype": "dialog"}`;
}

describe("bounded reading", () => {
  const huge = `{ "id": "Big", "type": "dialog", "text": "Énorme", "children": [{"id": "t", "type": "fixedtext", "text": "${"x".repeat(MAX_MESSAGE_CHARS)}"}], "title": "Énorme", "id": 12, "jsontype": "dialog"}`;
  it.each<[string, string, Partial<Extract<DialogMessage, { kind: "unreadable" }>> | { kind: string }]>([
    ["an empty text", "", { kind: "unreadable", window: null, first: true }],
    ["a cut text", payload("findReplace", "first message").slice(0, 5000), { kind: "unreadable", window: null, title: "Rechercher & remplacer", first: true }],
    ["a cut text whose end survived", payload("findReplace", "first message").slice(0, 2000) + payload("findReplace", "first message").slice(-300), { kind: "unreadable", window: 2, title: "Rechercher & remplacer", first: true }],
    ["an array", "[]", { kind: "unreadable" }],
    ["null", "null", { kind: "unreadable" }],
    ["a dialog without a window", '{"jsontype": "dialog", "type": "dialog", "children": []}', { kind: "unreadable", window: null, first: true }],
    ["a dialog whose window is a word", '{"jsontype": "dialog", "id": "x", "title": "T"}', { kind: "unreadable", window: null, first: true }],
    ["a negative window", '{"jsontype": "dialog", "id": -3, "title": "T"}', { kind: "unreadable", first: true }],
    ["nesting past the limit", nested(MAX_NESTING), { kind: "unreadable", reason: "imbrication trop profonde", window: 9, title: "Profonde", first: true }],
    ["more widgets than the limit", many(MAX_WIDGETS + 1), { kind: "unreadable", window: 11, title: "Large", first: true }],
    ["a message past the size limit", huge, { kind: "unreadable", window: 12, title: "Énorme", first: true }],
    ["an update of no widget", '{ "jsontype": "dialog", "action": "update", "id": 2, "control": 5}', { kind: "unreadable", window: 2, first: false }],
    ["an action of a window that is no number", '{ "jsontype": "dialog", "action": "action", "id": "2x", "data": {}}', { kind: "other" }],
    ["an action the page does not know", '{ "jsontype": "dialog", "action": "popup", "id": 2}', { kind: "other" }],
  ])("%s", (_name, text, expected) => {
    expect(readMessage(text)).toMatchObject(expected);
  });

  it("reads a tree just inside the limits", () => {
    expect(readMessage(nested(MAX_NESTING / 2 - 4)).kind).toBe("full");
    expect(readMessage(many(MAX_WIDGETS - 10)).kind).toBe("full");
  });

  it.each([
    ['{"a": [1, {"b": [[]]}]}', 5],
    ['{"a": "[[[[{{{{"}', 1],
    ['{"a": "\\"[[["}', 1],
    ["[[[[[[", 6],
    ["", 0],
  ])("finds the nesting of %s: %i", (text, depth) => {
    expect(jsonNesting(text)).toBe(depth);
  });
});

// A small seeded generator, so that a failure can be run again.
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe("fuzzing the reader and the renderer with damaged real messages", () => {
  const sources = Object.values(recorded).flat().map((r) => r.payload);
  const pieces = ['{', '}', '[', ']', '"', ',', ':', '"children": [', '"id": 7', '"type": "x"', '"action": "update"', "\\", "null", "true", "1e999", "\u0000", "é"];

  function damage(text: string, next: () => number): string {
    const at = Math.floor(next() * text.length);
    switch (Math.floor(next() * 5)) {
      case 0:
        return text.slice(0, at);
      case 1:
        return text.slice(0, at) + pieces[Math.floor(next() * pieces.length)] + text.slice(at);
      case 2:
        return text.slice(0, at) + text.slice(at + 1 + Math.floor(next() * 50));
      case 3:
        return text.slice(0, at) + "[".repeat(1 + Math.floor(next() * 3000)) + text.slice(at);
      default: {
        const b = Math.floor(next() * text.length);
        return text.slice(0, at) + text.slice(Math.min(at, b), Math.max(at, b)) + text.slice(at);
      }
    }
  }

  it("never throws, and cancels every first message it cannot draw", () => {
    const next = random(24);
    const sent: number[] = [];
    let notices = 0;
    const session = new DescribedDialogs({
      send: (window) => {
        sent.push(window);
        return Promise.resolve();
      },
      notice: () => void notices++,
      log: () => undefined,
      now: () => 0,
      onChange: () => undefined,
    });
    const started = Date.now();
    for (let i = 0; i < 3000; i++) {
      let text = sources[Math.floor(next() * sources.length)];
      const rounds = 1 + Math.floor(next() * 3);
      for (let r = 0; r < rounds; r++) text = damage(text, next);
      const before = { sent: sent.length, notices };
      const read = readMessage(text);
      expect(() => session.onMessage(text)).not.toThrow();
      if (read.kind === "unreadable" && read.first) {
        // The user hears of it, and the office is told to close it when its window is known.
        expect(notices).toBe(before.notices + 1);
        expect(sent.length).toBe(before.sent + (read.window === null ? 0 : 1));
      }
    }
    // Well within a second a message on any machine this runs on.
    expect(Date.now() - started).toBeLessThan(60_000);
  });
});

describe("labels and pictures", () => {
  it.each([
    ["~Rechercher :", "Rechercher :"],
    ["Respecter la ~casse", "Respecter la casse"],
    ["Rem~placer", "Remplacer"],
    ["100~~%", "100~%"],
    ["<b>gras</b>", "<b>gras</b>"],
    ["", ""],
  ])("%s is shown as %s", (text, shown) => {
    expect(labelText(text)).toBe(shown);
  });

  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", true],
    ["data:image/svg+xml;base64,PHN2Zz4=", true],
    ["data:text/html;base64,PHNjcmlwdD4=", false],
    ["javascript:alert(1)", false],
    ["https://example.org/a.png", false],
    ['data:image/png;base64,AAAA" onerror="x', false],
    [42, false],
  ])("%s is kept as a picture: %s", (value, kept) => {
    expect(safeImage(value) !== null).toBe(kept);
  });
});

import { describe, expect, it } from "vitest";
import {
  closesMenu,
  commandOf,
  filterMenu,
  MAX_MENU_DEPTH,
  menuLabel,
  menuMark,
  parseContextMenu,
  placeMenu,
  placeSubmenu,
  unoRequestFor,
  watchMenuClose,
  type MenuEntry,
} from "./contextMenu";

const cmd = (text: string, extra: Partial<MenuEntry> = {}): MenuEntry => ({ type: "command", text, command: `.uno:${text}`, ...extra });
const sep: MenuEntry = { type: "separator" };
const sub = (text: string, menu: MenuEntry[]): MenuEntry => ({ type: "menu", text, menu });

// A spelling menu as the office library sends it for a misspelt French word.
const SPELLING = JSON.stringify({
  menu: [
    { type: "command", text: "bonjour", command: ".uno:SpellCheckApplySuggestion?ApplyRule:string=Spelling_bonjour", enabled: "true" },
    { type: "separator" },
    { type: "command", text: "~Ignorer tout", command: ".uno:SpellingAndGrammarIgnoreAll?Type:string=Spelling", enabled: "true" },
    { type: "command", text: "Ajouter au dictionnaire", command: ".uno:SpellCheckAddToDictionary", enabled: "false" },
    {
      type: "menu",
      text: "Dé~finir la langue",
      enabled: "true",
      menu: [{ type: "command", text: "Français (Canada)", command: ".uno:LanguageStatus?Language:string=Current_fr-CA", checked: "true", checktype: "radio" }],
    },
  ],
});

// Sub-menus `depth` deep around one command, written out as text (too deep for stringify).
function nested(depth: number): string {
  const open = '[{"type":"menu","text":"niveau","menu":';
  return '{"menu":' + open.repeat(depth) + '[{"type":"command","text":"fond","command":".uno:Deep"}]' + "}]".repeat(depth) + "}";
}

describe("parseContextMenu", () => {
  it("reads the entries of a real menu, values as texts", () => {
    const entries = parseContextMenu(SPELLING)!;
    expect(entries).toHaveLength(5);
    expect(entries[4].menu![0]).toEqual({
      type: "command",
      text: "Français (Canada)",
      command: ".uno:LanguageStatus?Language:string=Current_fr-CA",
      checked: "true",
      checktype: "radio",
    });
  });

  it.each([
    ["empty", ""],
    ["not JSON", "menu: copier"],
    ["a JSON text", '"menu"'],
    ["a list", "[1, 2]"],
    ["no menu", '{"other": []}'],
    ["menu not a list", '{"menu": {"type": "command"}}'],
    ["empty menu", '{"menu": []}'],
    ["menu of no entries", '{"menu": [1, "a", null]}'],
    ["too deep for the parser", "[".repeat(200000) + "]".repeat(200000)],
  ])("opens nothing for a payload %s", (_name, payload) => {
    expect(parseContextMenu(payload)).toBeNull();
  });

  it("keeps values that are not texts out of the entries", () => {
    const [entry] = parseContextMenu('{"menu":[{"type":"command","text":5,"command":[".uno:Copy"],"enabled":false}]}')!;
    expect(entry).toEqual({ type: "command" });
  });

  it("treats sub-menus nested past the limit as empty", () => {
    // Within the limit the deepest command survives the filter; one level more and the
    // whole chain of sub-menus goes.
    const within = filterMenu(parseContextMenu(nested(MAX_MENU_DEPTH - 1))!);
    expect(within).toHaveLength(1);
    let level = within[0];
    for (let i = 1; i < MAX_MENU_DEPTH; i++) level = level.menu![0];
    expect(level.command).toBe(".uno:Deep");

    expect(parseContextMenu(nested(MAX_MENU_DEPTH))).not.toBeNull();
    expect(filterMenu(parseContextMenu(nested(MAX_MENU_DEPTH))!)).toEqual([]);
    expect(filterMenu(parseContextMenu(nested(5000))!)).toEqual([]);
  });
});

describe("filterMenu", () => {
  const texts = (entries: MenuEntry[]) => entries.map((e) => (e.type === "separator" ? "|" : e.text));

  it.each<[string, MenuEntry[], (string | undefined)[]]>([
    ["leading, doubled and trailing separators", [sep, cmd("a"), sep, sep, cmd("b"), sep], ["a", "|", "b"]],
    ["a disabled command", [cmd("a"), cmd("b", { enabled: "false" }), cmd("c")], ["a", "c"]],
    ["a separator after a dropped command", [cmd("a"), sep, cmd("b", { enabled: "false" }), sep, cmd("c")], ["a", "|", "c"]],
    ["a separator left last by a dropped command", [cmd("a"), sep, cmd("b", { enabled: "false" })], ["a"]],
    ["a sub-menu without entries", [cmd("a"), sub("vide", []), { type: "menu", text: "sans liste" }], ["a"]],
    ["a sub-menu of disabled commands", [sub("gris", [cmd("x", { enabled: "false" })]), sep, cmd("a")], ["a"]],
    ["a sub-menu empty at depth", [sub("haut", [sub("bas", [sep, cmd("x", { enabled: "false" })])]), cmd("a")], ["a"]],
    ["entries of other types and disabled sub-menus", [{ type: "autre", text: "o" }, { ...sub("s", [cmd("x")]), enabled: "false" }], ["o", "s"]],
    ["everything", [sep, cmd("x", { enabled: "false" }), sep], []],
  ])("drops %s", (_name, entries, shown) => {
    expect(texts(filterMenu(entries))).toEqual(shown);
  });

  it("keeps the filtered list of each sub-menu", () => {
    const [kept] = filterMenu([sub("s", [sep, cmd("a"), cmd("b", { enabled: "false" }), sep])]);
    expect(kept.menu).toEqual([cmd("a")]);
  });

  it("leaves the real spelling menu with its suggestion, one line, its choices and the language", () => {
    const shown = filterMenu(parseContextMenu(SPELLING)!);
    expect(shown.map(menuLabel)).toEqual(["bonjour", "", "Ignorer tout", "Définir la langue"]);
  });
});

describe("labels, marks and commands", () => {
  it.each<[MenuEntry, string, string]>([
    [cmd("~Copier"), "Copier", ""],
    [{ type: "command", text: "Co~ller~" }, "Coller", ""],
    [{ type: "command" }, "", ""],
    [cmd("Gras", { checked: "true" }), "Gras", "✓"],
    [cmd("Gauche", { checked: "true", checktype: "radio" }), "Gauche", "●"],
    [cmd("Droite", { checked: "false", checktype: "radio" }), "Droite", ""],
    [cmd("Auto", { checked: "TRUE" }), "Auto", ""],
  ])("%j shows %j with mark %j", (entry, label, mark) => {
    expect(menuLabel(entry)).toBe(label);
    expect(menuMark(entry)).toBe(mark);
  });

  it("sends the command of a command entry only", () => {
    expect(commandOf(cmd("Copy"))).toBe(".uno:Copy");
    expect(commandOf({ type: "command", text: "rien", command: "" })).toBeNull();
    expect(commandOf({ type: "command", text: "rien" })).toBeNull();
    expect(commandOf({ ...sub("s", [cmd("a")]), command: ".uno:Sub" })).toBeNull();
    expect(unoRequestFor(".uno:Copy")).toEqual({ command: ".uno:Copy", args: null, notify: false });
  });
});

describe("placement", () => {
  const page = { width: 1280, height: 800 };

  it.each([
    ["where it fits", 100, 200, { width: 220, height: 300 }, { left: 100, top: 200, maxHeight: null }],
    ["100 px above the bottom, 300 high", 100, 700, { width: 220, height: 300 }, { left: 100, top: 496, maxHeight: null }],
    ["past the right edge", 1200, 10, { width: 220, height: 100 }, { left: 1056, top: 10, maxHeight: null }],
    ["pressed at the very corner", 1, 2, { width: 220, height: 100 }, { left: 4, top: 4, maxHeight: null }],
    ["taller than the window", 100, 300, { width: 220, height: 1000 }, { left: 100, top: 4, maxHeight: 792 }],
    ["exactly as tall as the window allows", 100, 300, { width: 220, height: 792 }, { left: 100, top: 4, maxHeight: null }],
    ["wider than the window", 500, 10, { width: 1400, height: 100 }, { left: 4, top: 10, maxHeight: null }],
  ])("of a menu %s", (_name, x, y, size, placed) => {
    expect(placeMenu(x, y, size, page)).toEqual(placed);
  });

  it("puts a sub-menu at its row's right edge, 5 higher, under the same rule", () => {
    const row = { left: 100, top: 200, width: 220, height: 26 };
    expect(placeSubmenu(row, { width: 220, height: 100 }, page)).toEqual({ left: 220, top: -5, maxHeight: null });
    // Near the bottom right it moves up and left, staying 4 px inside.
    const low = { left: 1000, top: 760, width: 220, height: 26 };
    expect(placeSubmenu(low, { width: 220, height: 200 }, page)).toEqual({ left: 56, top: -164, maxHeight: null });
    // Taller than the window: from 4 px below the top, with a maximum height.
    expect(placeSubmenu(row, { width: 220, height: 900 }, page)).toEqual({ left: 220, top: -196, maxHeight: 792 });
  });
});

describe("closing", () => {
  it.each([
    [{ kind: "pointerdown", insideMenu: false } as const, true],
    [{ kind: "pointerdown", insideMenu: true } as const, false],
    [{ kind: "keydown", key: "Escape" } as const, true],
    [{ kind: "keydown", key: "ArrowDown" } as const, false],
    [{ kind: "blur" } as const, true],
  ])("%j closes: %s", (trigger, closes) => {
    expect(closesMenu(trigger)).toBe(closes);
  });

  class Target {
    listeners: { type: string; fn: (e: Event) => void; capture: boolean }[] = [];
    addEventListener(type: string, fn: (e: Event) => void, capture = false) {
      this.listeners.push({ type, fn, capture });
    }
    removeEventListener(type: string, fn: (e: Event) => void, capture = false) {
      this.listeners = this.listeners.filter((l) => !(l.type === type && l.fn === fn && l.capture === capture));
    }
    fire(type: string, e: Partial<Event> & { key?: string }) {
      for (const l of [...this.listeners]) if (l.type === type) l.fn(e as Event);
    }
  }

  it("watches presses and keys in the capture phase and the window's focus, until stopped", () => {
    const doc = new Target();
    const win = new Target();
    const menuNode = {} as EventTarget;
    let closes = 0;
    const stop = watchMenuClose(doc, win, (t) => t === menuNode, () => closes++);
    expect(doc.listeners.map((l) => [l.type, l.capture])).toEqual([
      ["pointerdown", true],
      ["keydown", true],
    ]);

    doc.fire("pointerdown", { target: menuNode });
    doc.fire("keydown", { key: "a" });
    expect(closes).toBe(0);
    doc.fire("pointerdown", { target: {} as EventTarget });
    doc.fire("keydown", { key: "Escape" });
    win.fire("blur", {});
    expect(closes).toBe(3);

    stop();
    expect(doc.listeners).toEqual([]);
    expect(win.listeners).toEqual([]);
  });
});

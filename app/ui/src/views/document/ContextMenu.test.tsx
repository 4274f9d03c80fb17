// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseContextMenu, type MenuEntry } from "../../lib/document/contextMenu";
import { ContextMenu } from "./ContextMenu";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// A spelling menu as the office library sends it for a misspelt word, with a suggestion that
// looks like markup: labels are text.
const SPELLING = parseContextMenu(
  JSON.stringify({
    menu: [
      { type: "separator" },
      { type: "command", text: "monde", command: ".uno:SpellCheckApplySuggestion?ApplyRule:string=Spelling_monde", enabled: "true" },
      { type: "command", text: "<b>mande</b>", command: ".uno:SpellCheckApplySuggestion?ApplyRule:string=Spelling_mande" },
      { type: "separator" },
      { type: "separator" },
      { type: "command", text: "~Ignorer tout", command: ".uno:SpellingAndGrammarIgnoreAll" },
      { type: "command", text: "Ajouter au dictionnaire", command: ".uno:SpellCheckAddToDictionary", enabled: "false" },
      { type: "command", text: "Gras", command: ".uno:Bold", checked: "true" },
      {
        type: "menu",
        text: "Dé~finir la langue",
        enabled: "false",
        menu: [
          { type: "command", text: "Français (Canada)", command: ".uno:LanguageStatus?Language:string=Current_fr-CA", checked: "true", checktype: "radio" },
          { type: "command", text: "Aucune (pas de vérification)", command: "" },
        ],
      },
      { type: "menu", text: "Vide", menu: [{ type: "command", text: "x", command: ".uno:X", enabled: "false" }] },
      { type: "separator" },
    ],
  }),
)!;

// Sizes the layout would give: the menus `w` by `h`, rows 200 by 24 at their place in the list.
function layout(menu: { w: number; h: number }, sub = { w: 230, h: 60 }) {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const el = this;
    const at = (left: number, top: number, width: number, height: number) => new DOMRect(left, top, width, height);
    if (el.classList.contains("ctx-submenu")) return at(0, 0, sub.w, sub.h);
    if (el.classList.contains("ctx-menu")) return at(parseFloat(el.style.left) || 0, parseFloat(el.style.top) || 0, menu.w, menu.h);
    if (el.classList.contains("ctx-item")) {
      const parent = el.parentElement!;
      const index = [...parent.children].indexOf(el);
      return at((parseFloat(parent.style.left) || 0) + 4, (parseFloat(parent.style.top) || 0) + 4 + 24 * index, 200, 24);
    }
    return at(0, 0, 0, 0);
  });
}

function open(items: readonly MenuEntry[] = SPELLING, x = 100, y = 120) {
  const commands: string[] = [];
  let closes = 0;
  const props = { x, y, items, onCommand: (c: string) => commands.push(c), onClose: () => closes++ };
  const view = render(<ContextMenu {...props} />);
  const menu = () => view.container.querySelector(".ctx-menu:not(.ctx-submenu)") as HTMLElement;
  return { view, commands, closes: () => closes, menu, props };
}

beforeEach(() => {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1000 });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: 700 });
});

describe("the entries shown", () => {
  it("shows what the filter keeps, labels without mnemonics, marks, and sub-menus beside their row", () => {
    layout({ w: 240, h: 200 });
    const m = open();
    const top = m.menu();
    expect(top.getAttribute("role")).toBe("menu");
    const rows = [...top.children].map((el) => `${el.className}|${el.querySelector(":scope > .check")?.textContent ?? ""}|${el.querySelector(":scope > .label")?.textContent ?? ""}`);
    expect(rows).toEqual([
      "ctx-item||monde",
      "ctx-item||<b>mande</b>",
      "ctx-sep||",
      "ctx-item||Ignorer tout",
      "ctx-item|✓|Gras",
      "ctx-item sub disabled||Définir la langue",
    ]);
    expect(top.querySelector("b")).toBeNull();

    const sub = top.querySelector(".ctx-item.sub") as HTMLElement;
    expect(sub.getAttribute("role")).toBe("menuitem");
    expect(sub.getAttribute("aria-haspopup")).toBe("menu");
    expect(sub.querySelector(".arrow")?.textContent).toBe("›");
    const inner = sub.querySelector(".ctx-menu.ctx-submenu")!;
    expect([...inner.querySelectorAll(".ctx-item")].map((b) => [b.querySelector(".check")!.textContent, b.textContent])).toEqual([
      ["●", "●Français (Canada)"],
      ["", "Aucune (pas de vérification)"],
    ]);
  });

  it("opens an empty box for a menu the filter empties", () => {
    layout({ w: 220, h: 8 });
    const m = open(parseContextMenu('{"menu":[{"type":"separator"},{"type":"command","text":"a","command":".uno:A","enabled":"false"}]}')!);
    expect(m.menu().children).toHaveLength(0);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(m.closes()).toBe(1);
  });
});

describe("choosing", () => {
  it("hands over the command of a chosen entry, even in a greyed sub-menu", () => {
    layout({ w: 240, h: 200 });
    const m = open();
    fireEvent.click(m.view.getByText("monde"));
    fireEvent.click(m.view.getByText("Français (Canada)"));
    expect(m.commands).toEqual([".uno:SpellCheckApplySuggestion?ApplyRule:string=Spelling_monde", ".uno:LanguageStatus?Language:string=Current_fr-CA"]);
  });

  it("does nothing for an entry without a command, nor for a sub-menu row", () => {
    layout({ w: 240, h: 200 });
    const m = open();
    fireEvent.click(m.view.getByText("Aucune (pas de vérification)"));
    fireEvent.click(m.view.getByText("Définir la langue"));
    expect(m.commands).toEqual([]);
    expect(m.closes()).toBe(0);
  });
});

describe("placement", () => {
  it.each([
    ["where it was pressed when it fits", 100, 120, { w: 240, h: 200 }, { left: "100px", top: "120px", maxHeight: "" }],
    ["moved up 4 pixels above the bottom edge", 100, 600, { w: 240, h: 300 }, { left: "100px", top: "396px", maxHeight: "" }],
    ["moved left inside the right edge", 900, 120, { w: 240, h: 200 }, { left: "756px", top: "120px", maxHeight: "" }],
    ["taller than the window: at the top, scrolling", 100, 300, { w: 240, h: 900 }, { left: "100px", top: "4px", maxHeight: "692px" }],
    ["wider than the window: never past the left edge", 50, 120, { w: 1200, h: 200 }, { left: "4px", top: "120px", maxHeight: "" }],
  ])("places a menu %s", (_name, x, y, size, want) => {
    layout(size);
    const el = open(SPELLING, x, y).menu();
    expect({ left: el.style.left, top: el.style.top, maxHeight: el.style.maxHeight }).toEqual(want);
    expect(el.style.overflowY).toBe(want.maxHeight ? "auto" : "");
  });

  it("places it again when the position changes", () => {
    layout({ w: 240, h: 300 });
    const m = open(SPELLING, 100, 100);
    m.view.rerender(<ContextMenu {...m.props} x={100} y={650} />);
    expect(m.menu().style.top).toBe("396px");
  });

  it("places a sub-menu beside its row, inside the page", () => {
    // The row is the sixth (index 5) of a menu pressed near the bottom right corner.
    layout({ w: 240, h: 200 }, { w: 230, h: 400 });
    const m = open(SPELLING, 700, 400);
    const row = m.menu().querySelector(".ctx-item.sub") as HTMLElement;
    fireEvent.pointerEnter(row);
    const sub = row.querySelector(".ctx-submenu") as HTMLElement;
    // Row at left 704, top 524, 200 wide: beside it would end at 1134, past the edge (1000 − 4);
    // 5 higher would end at 919, past the bottom (700 − 4).
    expect({ position: sub.style.position, left: sub.style.left, top: sub.style.top }).toEqual({ position: "fixed", left: "766px", top: "296px" });
    expect(sub.style.display).toBe("");
  });
});

describe("closing", () => {
  it("closes on a press outside, on Escape and when the window loses the focus, not on a press inside", () => {
    layout({ w: 240, h: 200 });
    const outside = document.body.appendChild(document.createElement("div"));
    const m = open();
    fireEvent.pointerDown(m.view.getByText("monde"));
    expect(m.closes()).toBe(0);
    fireEvent.keyDown(document.body, { key: "a" });
    expect(m.closes()).toBe(0);
    fireEvent.pointerDown(outside);
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.blur(window);
    expect(m.closes()).toBe(3);
    m.view.unmount();
    fireEvent.pointerDown(outside);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(m.closes()).toBe(3);
    outside.remove();
  });

  it("lets the press outside and the key go on to their targets", () => {
    layout({ w: 240, h: 200 });
    const outside = document.body.appendChild(document.createElement("div"));
    const seen: string[] = [];
    outside.addEventListener("pointerdown", () => seen.push("press"));
    outside.addEventListener("keydown", () => seen.push("key"));
    open();
    fireEvent.pointerDown(outside);
    fireEvent.keyDown(outside, { key: "Escape" });
    expect(seen).toEqual(["press", "key"]);
    outside.remove();
  });
});

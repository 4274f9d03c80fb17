import { describe, expect, it } from "vitest";
import { mapKey, type KeyInput } from "./keys";

type Mods = Partial<Pick<KeyInput, "shiftKey" | "ctrlKey" | "altKey" | "metaKey">>;
const press = (key: string, code: string, mods: Mods = {}): KeyInput => ({
  key,
  code,
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});
const ctrl = { ctrlKey: true };
const SHIFT = 4096, MOD1 = 8192, MOD2 = 16384, MOD3 = 32768;

describe("mapKey", () => {
  // [what, event, mac, expected]
  it.each<[string, KeyInput, boolean, { char: number; code: number } | null]>([
    ["Enter", press("Enter", "Enter"), false, { char: 13, code: 1280 }],
    ["keypad Enter", press("Enter", "NumpadEnter"), false, { char: 13, code: 1280 }],
    ["keypad Enter by its physical name", press("Unidentified", "NumpadEnter"), false, { char: 13, code: 1280 }],
    ["shift+Enter", press("Enter", "Enter", { shiftKey: true }), false, { char: 13, code: 1280 + SHIFT }],
    ["Tab", press("Tab", "Tab"), false, { char: 9, code: 1282 }],
    ["shift+Tab", press("Tab", "Tab", { shiftKey: true }), false, { char: 9, code: 1282 + SHIFT }],
    ["Escape", press("Escape", "Escape"), false, { char: 27, code: 1281 }],
    ["Backspace", press("Backspace", "Backspace"), false, { char: 8, code: 1283 }],
    ["Delete", press("Delete", "Delete"), false, { char: 0, code: 1286 }],
    ["Insert", press("Insert", "Insert"), false, { char: 0, code: 1285 }],
    ["ArrowDown", press("ArrowDown", "ArrowDown"), false, { char: 0, code: 1024 }],
    ["ArrowUp", press("ArrowUp", "ArrowUp"), false, { char: 0, code: 1025 }],
    ["ArrowLeft", press("ArrowLeft", "ArrowLeft"), false, { char: 0, code: 1026 }],
    ["shift+ArrowRight", press("ArrowRight", "ArrowRight", { shiftKey: true }), false, { char: 0, code: 1027 + SHIFT }],
    ["ctrl+shift+End", press("End", "End", { ctrlKey: true, shiftKey: true }), false, { char: 0, code: 1029 + MOD1 + SHIFT }],
    ["PageDown", press("PageDown", "PageDown"), false, { char: 0, code: 1031 }],
    ["ctrl+B", press("b", "KeyB", ctrl), false, { char: 0, code: 513 + MOD1 }],
    ["cmd+B on macOS", press("b", "KeyB", { metaKey: true }), true, { char: 0, code: 513 + MOD1 }],
    ["ctrl+B on macOS", press("b", "KeyB", ctrl), true, { char: 0, code: 513 + MOD3 }],
    ["ctrl+shift+Z", press("Z", "KeyZ", { ctrlKey: true, shiftKey: true }), false, { char: 0, code: 537 + MOD1 + SHIFT }],
    ["alt+F", press("f", "KeyF", { altKey: true }), false, { char: 0, code: 517 + MOD2 }],
    ["ctrl+alt+F", press("f", "KeyF", { ctrlKey: true, altKey: true }), false, { char: 0, code: 517 + MOD1 + MOD2 }],
    ["ctrl+1", press("1", "Digit1", ctrl), false, { char: 0, code: 257 + MOD1 }],
    ["ctrl+space", press(" ", "Space", ctrl), false, { char: 32, code: 1284 + MOD1 }],
    ["F5", press("F5", "F5"), false, { char: 0, code: 772 }],
    ["F12", press("F12", "F12"), false, { char: 0, code: 779 }],
    ["shift+F3", press("F3", "F3", { shiftKey: true }), false, { char: 0, code: 770 + SHIFT }],
    ["F13", press("F13", "F13"), false, null],
    ["a", press("a", "KeyA"), false, null],
    ["shift+a", press("A", "KeyA", { shiftKey: true }), false, null],
    ["a digit", press("5", "Digit5"), false, null],
    ["space", press(" ", "Space"), false, null],
    ["meta+letter off macOS", press("b", "KeyB", { metaKey: true }), false, null],
    ["ctrl+comma", press(",", "Comma", ctrl), false, null],
    ["dead circumflex", press("Dead", "BracketLeft"), false, null],
    ["a key named like an object property", press("toString", "constructor", ctrl), false, null],

    // AZERTY: the layout's letter decides, so the shortcuts are those written on the keys.
    ["AZERTY ctrl+Z (QWERTY W position)", press("z", "KeyW", ctrl), false, { char: 0, code: 537 + MOD1 }],
    ["AZERTY ctrl+A (QWERTY Q position)", press("a", "KeyQ", ctrl), false, { char: 0, code: 512 + MOD1 }],
    ["AZERTY ctrl+Q (QWERTY A position)", press("q", "KeyA", ctrl), false, { char: 0, code: 528 + MOD1 }],
    ["AZERTY ctrl+W (QWERTY Z position)", press("w", "KeyZ", ctrl), false, { char: 0, code: 534 + MOD1 }],
    ["AZERTY ctrl+M (QWERTY ; position)", press("m", "Semicolon", ctrl), false, { char: 0, code: 524 + MOD1 }],
    ["AZERTY ctrl+shift+Z", press("Z", "KeyW", { ctrlKey: true, shiftKey: true }), false, { char: 0, code: 537 + MOD1 + SHIFT }],
    ["AZERTY cmd+Z on macOS", press("z", "KeyW", { metaKey: true }), true, { char: 0, code: 537 + MOD1 }],
    ["AZERTY alt+Z", press("z", "KeyW", { altKey: true }), false, { char: 0, code: 537 + MOD2 }],
    // Digits stay on their keys: AZERTY's 1 key gives "&" without shift.
    ["AZERTY ctrl+1", press("&", "Digit1", ctrl), false, { char: 0, code: 257 + MOD1 }],
    ["AZERTY ctrl+é (2 key)", press("é", "Digit2", ctrl), false, { char: 0, code: 258 + MOD1 }],
    ["AZERTY z typed", press("z", "KeyW"), false, null],
    ["AZERTY é typed", press("é", "Digit2"), false, null],
    // Layouts without Latin letters fall back to the physical key.
    ["Russian ctrl+Я (Z position)", press("я", "KeyZ", ctrl), false, { char: 0, code: 537 + MOD1 }],
    ["Greek ctrl+ζ", press("ζ", "KeyZ", ctrl), false, { char: 0, code: 537 + MOD1 }],
    ["macOS option+B gives ∫", press("∫", "KeyB", { altKey: true }), true, { char: 0, code: 513 + MOD2 }],
  ])("%s", (_what, event, mac, expected) => {
    expect(mapKey(event, mac)).toEqual(expected);
  });

  it("treats the macOS flag as false when not given", () => {
    expect(mapKey(press("b", "KeyB", ctrl))).toEqual({ char: 0, code: 513 + MOD1 });
  });
});

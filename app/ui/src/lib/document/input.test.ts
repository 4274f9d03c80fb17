import { describe, expect, it } from "vitest";
import {
  escapeHtml,
  fileUrl,
  isCompositionInput,
  isMacPlatform,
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
import type { KeyInput } from "./keys";

describe("click counting", () => {
  it("counts up to three presses close in time and place, then stays at three", () => {
    let c: ClickState = NO_CLICK;
    const counts: number[] = [];
    for (const [t, x, y] of [
      [1000, 10, 10],
      [1200, 12, 13],
      [1500, 9, 11],
      [1800, 10, 10],
    ])
      counts.push((c = nextClick(c, t, x, y)).n);
    expect(counts).toEqual([1, 2, 3, 3]);
  });

  it.each([
    ["4 px away in x", 1100, 14, 10, 1],
    ["4 px away in y", 1100, 10, 6, 1],
    ["400 ms later", 1400, 10, 10, 1],
    ["3 px and 399 ms away", 1399, 13, 7, 2],
  ])("starts again at one for a press %s", (_name, t, x, y, n) => {
    const first = nextClick(NO_CLICK, 1000, 10, 10);
    expect(nextClick(first, t, x, y).n).toBe(n);
  });
});

describe("pointer values", () => {
  it.each([
    ["left press", 0, 1, 1],
    ["middle press", 1, 4, 2],
    ["right press", 2, 2, 4],
    ["move with the right button held", -1, 2, 4],
    ["move with the middle button held", -1, 4, 1],
    ["move with left and right held", -1, 3, 1],
  ])("%s", (_name, button, buttons, value) => {
    expect(pointerButton(button, buttons)).toBe(value);
  });

  const mods = (m: Partial<KeyInput>) => ({ shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...m });
  it.each([
    [mods({ shiftKey: true }), false, 4096],
    [mods({ ctrlKey: true }), false, 8192],
    [mods({ altKey: true }), false, 16384],
    [mods({ metaKey: true }), false, 0],
    [mods({ metaKey: true }), true, 8192],
    // The control key on a Mac: never MOD3 for the pointer.
    [mods({ ctrlKey: true }), true, 0],
    [mods({ shiftKey: true, ctrlKey: true, altKey: true }), false, 4096 + 8192 + 16384],
  ])("modifiers %j on a Mac: %s", (m, mac, value) => {
    expect(pointerMods(m, mac)).toBe(value);
  });
});

describe("view shortcuts", () => {
  const key = (k: string, code: string, m: Partial<KeyInput> = {}): KeyInput => ({
    key: k,
    code,
    shiftKey: false,
    ctrlKey: true,
    altKey: false,
    metaKey: false,
    ...m,
  });
  it.each([
    [key("s", "KeyS"), false, "save"],
    [key("S", "KeyS", { shiftKey: true }), false, "saveAs"],
    [key("s", "KeyS", { altKey: true }), false, null],
    [key("s", "KeyS", { ctrlKey: false }), false, null],
    [key("p", "KeyP"), false, "print"],
    [key("c", "KeyC"), false, "clipboard"],
    [key("x", "KeyX"), false, "clipboard"],
    [key("v", "KeyV"), false, "clipboard"],
    [key("+", "Equal", { shiftKey: true }), false, "zoomIn"],
    [key("=", "Equal"), false, "zoomIn"],
    [key("-", "Minus"), false, "zoomOut"],
    [key("0", "Digit0"), false, "zoom100"],
    [key("b", "KeyB"), false, null],
    // AZERTY: "s" is where QWERTY has it, "q" where QWERTY has A, "0" needs shift ("à" without).
    [key("q", "KeyA"), false, null],
    [key("à", "Digit0"), false, "zoom100"],
    [key("-", "Digit6"), false, "zoomOut"],
    // A layout without Latin letters falls back to the physical key.
    [key("ы", "KeyS"), false, "save"],
    // On a Mac the command key is the primary modifier; control+C goes to the engine.
    [key("c", "KeyC", { ctrlKey: false, metaKey: true }), true, "clipboard"],
    [key("c", "KeyC"), true, null],
  ])("%j on a Mac: %s", (e, mac, shortcut) => {
    expect(viewShortcut(e, mac)).toBe(shortcut);
  });
});

describe("typed text and composition", () => {
  it.each([
    ["a", "a"],
    ["ligne 1\nligne 2\n", "ligne 1ligne 2"],
    ["a\r\nb", "ab"],
    ["a\rb", "a\rb"],
  ])("%j is sent as %j", (content, text) => {
    expect(typedText(content)).toBe(text);
  });

  it.each([
    [{ isComposing: true, inputType: "insertText" }, true],
    [{ inputType: "insertCompositionText" }, true],
    [{ inputType: "insertText" }, false],
    [{}, false],
  ])("%j belongs to a composition: %s", (e, yes) => {
    expect(isCompositionInput(e)).toBe(yes);
  });

  it.each([
    ["MacIntel", true],
    ["Linux x86_64", false],
    ["", false],
  ])("platform %s is a Mac: %s", (platform, mac) => {
    expect(isMacPlatform(platform)).toBe(mac);
  });
});

describe("clipboard", () => {
  it("handles a run of events of one type once, at its first event", () => {
    const f = new RepeatFilter();
    const seen = [
      ["copy", 1000],
      ["copy", 1100],
      ["copy", 1399],
      ["copy", 1700],
      ["paste", 1750],
      ["copy", 1800],
    ].map(([type, t]) => f.isRepeat(type as "copy" | "paste", t as number));
    expect(seen).toEqual([false, true, true, false, false, false]);
  });

  it("never takes the first event for a repeat", () => {
    expect(new RepeatFilter().isRepeat("copy", 0)).toBe(false);
  });

  it.each([
    ["Bonjour", "Bonjour\r\n", true],
    ["a\r\nb", "a\nb", true],
    ["a\rb", "a\nb", true],
    ["a\n\n", "a", true],
    ["a", "b", false],
    ["a\nb", "ab", false],
  ])("%j and %j compare as the same text: %s", (a, b, same) => {
    expect(sameText(a, b)).toBe(same);
  });

  it("escapes markup but leaves quotes alone", () => {
    expect(escapeHtml(`<b>"A & B"</b>`)).toBe(`&lt;b&gt;"A &amp; B"&lt;/b&gt;`);
  });
});

describe("file URL of an image", () => {
  it.each([
    ["/home/léa/mes images/a.png", "file:///home/l%C3%A9a/mes%20images/a.png"],
    ["/tmp/a#b?c.png", "file:///tmp/a%23b%3Fc.png"],
    ["C:\\Images\\été.png", "file:///C:/Images/%C3%A9t%C3%A9.png"],
    ["/srv/it's (1)!.png", "file:///srv/it's%20(1)!.png"],
    // A name that is not UTF-8 already comes as its URL.
    ["file:///m%E9dia/caf%E9.png", "file:///m%E9dia/caf%E9.png"],
  ])("%s", (path, url) => {
    expect(fileUrl(path)).toBe(url);
  });
});

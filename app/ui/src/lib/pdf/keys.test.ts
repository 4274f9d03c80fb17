// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { isTextField, pdfKeyPlan, presentationHint, presentationKeyPlan, type PdfKeyContext } from "./keys";

const ctx: PdfKeyContext = { mac: false, inTextField: false, editorMode: 0, scrollsSideways: false };
const press = (key: string, mods: Partial<{ ctrl: boolean; shift: boolean; alt: boolean; meta: boolean }> = {}) => ({
  key,
  ctrlKey: !!mods.ctrl,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
  metaKey: !!mods.meta,
});

describe("view keys with the primary modifier", () => {
  it.each([
    ["f", { ctrl: true }, { kind: "pdf", cmd: "find", prevent: true }],
    ["F", { ctrl: true, shift: true }, { kind: "pdf", cmd: "find", prevent: true }],
    ["+", { ctrl: true, shift: true }, { kind: "pdf", cmd: "zoomIn", prevent: true }],
    ["=", { ctrl: true }, { kind: "pdf", cmd: "zoomIn", prevent: true }],
    ["-", { ctrl: true }, { kind: "pdf", cmd: "zoomOut", prevent: true }],
    ["0", { ctrl: true }, { kind: "pdf", cmd: "actual", prevent: true }],
    ["g", { ctrl: true }, { kind: "pdf", cmd: "goto", prevent: true }],
    ["s", { ctrl: true }, { kind: "app", name: "save", prevent: true }],
    ["S", { ctrl: true, shift: true }, { kind: "app", name: "saveAs", prevent: true }],
    ["p", { ctrl: true }, { kind: "app", name: "print", prevent: true }],
  ])("ctrl %s does %j", (key, mods, want) => {
    expect(pdfKeyPlan(press(key, mods), ctx)).toEqual(want);
    expect(pdfKeyPlan(press(key, mods), { ...ctx, inTextField: true })).toEqual(want);
  });

  it("uses the command key on a Mac, not the control key", () => {
    const mac = { ...ctx, mac: true };
    expect(pdfKeyPlan(press("f", { meta: true }), mac)).toEqual({ kind: "pdf", cmd: "find", prevent: true });
    expect(pdfKeyPlan(press("f", { ctrl: true }), mac)).toBeNull();
    expect(pdfKeyPlan(press("f", { meta: true }), ctx)).toBeNull();
  });

  it.each([
    ["with alt", press("f", { ctrl: true, alt: true })],
    ["an unbound key", press("ArrowRight", { ctrl: true })],
    ["F5", press("F5", { ctrl: true })],
  ])("does nothing %s", (_what, e) => {
    expect(pdfKeyPlan(e, ctx)).toBeNull();
  });
});

describe("view keys without the modifier", () => {
  it.each([
    ["F5", {}, ctx, { kind: "pdf", cmd: "present", prevent: true }],
    ["F3", {}, ctx, { kind: "pdf", cmd: "findNext", prevent: true }],
    ["F3", { shift: true }, ctx, { kind: "pdf", cmd: "findPrev", prevent: true }],
    ["Escape", {}, { ...ctx, editorMode: 9 }, { kind: "pdf", cmd: "editNone", prevent: false }],
    ["Escape", {}, ctx, null],
    ["ArrowRight", {}, ctx, { kind: "pdf", cmd: "next", prevent: true }],
    ["ArrowLeft", {}, ctx, { kind: "pdf", cmd: "prev", prevent: true }],
    ["ArrowRight", {}, { ...ctx, scrollsSideways: true }, null],
    ["ArrowLeft", {}, { ...ctx, scrollsSideways: true }, null],
    ["ArrowDown", {}, ctx, null],
    ["a", {}, ctx, null],
  ])("%s %j does %j", (key, mods, context, want) => {
    expect(pdfKeyPlan(press(key, mods), context)).toEqual(want);
  });

  it.each(["F5", "F3", "Escape", "ArrowRight"])("leaves %s to a text field", (key) => {
    expect(pdfKeyPlan(press(key), { ...ctx, inTextField: true, editorMode: 3 })).toBeNull();
  });
});

describe("text fields", () => {
  const input = (type?: string) => {
    const el = document.createElement("input");
    if (type) el.type = type;
    return el;
  };
  // A span inside a container whose contenteditable attribute is `value`.
  const inEditable = (value: string) => {
    const box = document.createElement("div");
    box.setAttribute("contenteditable", value);
    return box.appendChild(document.createElement("span"));
  };

  it.each([
    ["a plain input", input(), true],
    ["a search field", input("search"), true],
    ["a password field", input("password"), true],
    ["a check box", input("checkbox"), false],
    ["a number field", input("number"), false],
    ["a text area", document.createElement("textarea"), true],
    ["editable content", inEditable("true"), true],
    ["content made editable by an empty attribute", inEditable(""), true],
    ["content made not editable", inEditable("false"), false],
    ["a page container", document.createElement("div"), false],
    ["a button", document.createElement("button"), false],
  ])("%s is a text field: %s", (_what, el, want) => {
    expect(isTextField(el)).toBe(want);
  });

  it("takes the window and nothing for no text field", () => {
    expect(isTextField(window)).toBe(false);
    expect(isTextField(null)).toBe(false);
  });
});

describe("presentation keys", () => {
  it.each([
    ["Escape", 4, { kind: "close" }],
    ["ArrowRight", 4, { kind: "page", page: 5 }],
    ["ArrowDown", 4, { kind: "page", page: 5 }],
    ["PageDown", 4, { kind: "page", page: 5 }],
    [" ", 4, { kind: "page", page: 5 }],
    ["Enter", 4, { kind: "page", page: 5 }],
    ["n", 4, { kind: "page", page: 5 }],
    ["ArrowRight", 10, { kind: "page", page: 10 }],
    ["ArrowLeft", 4, { kind: "page", page: 3 }],
    ["ArrowUp", 4, { kind: "page", page: 3 }],
    ["PageUp", 4, { kind: "page", page: 3 }],
    ["Backspace", 4, { kind: "page", page: 3 }],
    ["p", 4, { kind: "page", page: 3 }],
    ["ArrowLeft", 1, { kind: "page", page: 1 }],
    ["Home", 4, { kind: "page", page: 1 }],
    ["End", 4, { kind: "page", page: 10 }],
    ["a", 4, null],
    ["F5", 4, null],
  ])("%j on page %d of 10 does %j", (key, page, want) => {
    expect(presentationKeyPlan(key, page, 10)).toEqual(want);
  });

  it("ends on page 6 after two spaces from page 4", () => {
    let page = 4;
    for (const key of [" ", " "]) {
      const plan = presentationKeyPlan(key, page, 10);
      if (plan?.kind === "page") page = plan.page;
    }
    expect(presentationKeyPlan("Escape", page, 10)).toEqual({ kind: "close" });
    expect(page).toBe(6);
  });

  it("writes the hint", () => {
    expect(presentationHint(4, 10)).toBe("4 / 10 — Échap pour quitter");
  });
});

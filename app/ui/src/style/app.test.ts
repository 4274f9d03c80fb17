/// <reference types="node" />
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const sheet = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), "app.css"), "utf8");

interface Rule {
  selectors: string[];
  decls: Map<string, string>;
}

// Top-level rules of the sheet (at-rules such as @keyframes are left out), comments removed.
function rules(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const out: Rule[] = [];
  let i = 0;
  while (i < text.length) {
    const open = text.indexOf("{", i);
    if (open < 0) break;
    const head = text.slice(i, open).trim();
    let depth = 1;
    let j = open + 1;
    while (depth > 0 && j < text.length) {
      if (text[j] === "{") depth++;
      else if (text[j] === "}") depth--;
      j++;
    }
    const body = text.slice(open + 1, j - 1);
    if (!head.startsWith("@")) {
      const decls = new Map<string, string>();
      for (const decl of body.split(";")) {
        const colon = decl.indexOf(":");
        if (colon > 0) decls.set(decl.slice(0, colon).trim(), decl.slice(colon + 1).trim().replace(/\s+/g, " "));
      }
      out.push({ selectors: head.split(",").map((s) => s.trim().replace(/\s+/g, " ")), decls });
    }
    i = j;
  }
  return out;
}

const parsed = rules(sheet);

// The declarations of the rule whose selector list holds this selector exactly.
function decl(selector: string, property: string): string | undefined {
  for (const rule of parsed) if (rule.selectors.includes(selector) && rule.decls.has(property)) return rule.decls.get(property);
  return undefined;
}

// The class names the views set, grouped by the views that set them.
const VOCABULARY: Record<string, string[]> = {
  "page frame": ["app", "content", "spacer-flex", "muted"],
  "tab bar": [
    "tabbar", "tab", "active", "tab-home", "name", "dot", "kind-text", "kind-spreadsheet",
    "kind-presentation", "kind-drawing", "kind-pdf", "close", "tabbar-fill", "file-actions",
  ],
  "notices and overlays": [
    "busy", "spinner", "toasts", "toast", "error", "fatal-panel", "fatal-block", "fatal", "fatal-close", "drop-zone",
    "lost", "about", "app-title",
  ],
  "home screen": [
    "home", "logo", "app-title", "app-writer", "app-sheet", "app-present", "new-grid", "new-card",
    "open-icon", "label", "app", "recents", "name", "path", "empty", "link",
  ],
  "document view": [
    "docview", "banner", "workarea", "editor", "type-spreadsheet", "canvas-area", "doc-canvas", "scroller", "spacer",
    "stalled", "buttons", "primary",
  ],
  "keyboard input": ["ime"],
  "spreadsheet headers": [
    "formula-bar", "namebox", "fx", "formula", "corner", "col-headers", "row-headers", "sheet-tabs", "active",
  ],
  "status bar": ["statusbar", "zoombox", "zoomval", "uc-badge", "off"],
  thumbnails: ["slide-panel", "num", "thumb", "active"],
  "slide show": ["slideshow", "slideshow-end", "slideshow-num"],
  "toolbar and ribbon": [
    "toolbar", "group", "tb", "on", "b", "i", "u", "s", "color", "hl", "fill", "font-select", "size-select",
    "style-select", "spacing-select", "zoomval", "ribbon", "ribbon-tabs", "ribbon-body", "rgroup",
    "rgroup-items", "rgroup-label", "rb", "rb-label", "rb-noicon",
  ],
  "context menu": ["ctx-menu", "ctx-item", "disabled", "check", "label", "arrow", "sub", "ctx-submenu", "ctx-sep"],
  "engine dialogs": ["dialog-backdrop", "lo-dialog", "lo-title", "lo-win", "child", "lo-caret"],
  "described dialogs": [
    "jsd", "jsd-body", "jsd-box", "jsd-hbox", "jsd-grid", "jsd-frame", "jsd-frame-label", "jsd-label", "jsd-message",
    "jsd-buttons", "jsd-button", "primary", "jsd-check", "jsd-field", "multi", "number", "jsd-combo", "jsd-drop",
    "jsd-entries", "jsd-tree", "jsd-row", "head", "selected", "dragging", "disabled", "jsd-icons", "jsd-icon",
    "jsd-tabs", "jsd-tabstrip", "active", "jsd-expander", "jsd-expand", "jsd-image", "jsd-area", "jsd-sep", "jsd-toolbox",
  ],
  "print dialog": ["print-dialog", "print-body", "inline", "range", "bad", "print-row", "print-actions", "primary"],
  "proofreading dialogs": [
    "ulvocorrect-dialog", "version", "uc-state", "on", "row", "label", "note", "buttons", "primary",
    "dictionary", "tabs", "active", "result", "error",
  ],
  "PDF view": [
    "pdf-toolbar", "pdf-page-input", "pdf-page-count", "pdf-zoom", "pdf-findbar", "not-found", "pdf-sidebar",
    "pdf-sidebar-tabs", "pdf-thumbs", "thumb", "num", "pdf-outline", "row", "twisty", "title", "pdf-area",
    "pdf-container", "pdf-loading", "pdf-dialog", "pdf-props", "pdf-show", "show-hint",
  ],
};

// Classes that the sheet may name without styling them for their own sake: the PDF viewer's
// own classes, and classes only needed by the views.
const FOREIGN = ["pdfViewer", "page", "editToolbar"];
const UNSTYLED = ["pdf-toolbar", "pdf-show"];

function classesInSelectors(): Set<string> {
  const found = new Set<string>();
  for (const rule of parsed) for (const s of rule.selectors) for (const m of s.matchAll(/\.([A-Za-z_][\w-]*)/g)) found.add(m[1]);
  return found;
}

describe("style sheet", () => {
  const used = classesInSelectors();

  it.each(Object.entries(VOCABULARY))("styles the classes of the %s", (_area, classes) => {
    const missing = classes.filter((c) => !UNSTYLED.includes(c) && !used.has(c));
    expect(missing).toEqual([]);
  });

  it("names no class outside the vocabulary", () => {
    const known = new Set([...Object.values(VOCABULARY).flat(), ...FOREIGN]);
    expect([...used].filter((c) => !known.has(c))).toEqual([]);
  });

  it.each([
    ["--orange", "#f26f00"],
    ["--orange-dark", "#c85a00"],
    ["--graphite", "#23252a"],
    ["--bg", "#f7f7f5"],
    ["--panel", "#ffffff"],
    ["--line", "#dcdcd8"],
    ["--text", "#23252a"],
    ["--muted", "#6b6e73"],
    ["--doc-bg", "#e6e6e3"],
    ["--writer", "#2f6fde"],
    ["--sheet", "#1e9e5a"],
    ["--present", "#d9531e"],
  ])("declares %s as %s on the root", (property, value) => {
    expect(decl(":root", property)).toBe(value);
  });

  it("sets the root font and colours", () => {
    expect(decl(":root", "font-family")).toBe('Carlito, "Segoe UI", "Noto Sans", "DejaVu Sans", system-ui, sans-serif');
    expect(decl(":root", "font-size")).toBe("14px");
    expect(decl(":root", "color")).toBe("var(--text)");
    expect(decl(":root", "background")).toBe("var(--bg)");
    expect(decl("*", "box-sizing")).toBe("border-box");
    expect(decl("#root", "overflow")).toBe("hidden");
  });

  it("keeps one light theme with no variant rules", () => {
    expect(sheet).not.toMatch(/@media/);
    expect(sheet).not.toMatch(/prefers-color-scheme/);
    expect(decl("html:root", "color-scheme")).toBe("light");
  });

  it.each([
    [".lo-win.child", "2"],
    [".busy", "10"],
    [".toasts", "10"],
    [".dialog-backdrop", "50"],
    [".ctx-menu", "60"],
    [".drop-zone", "60"],
    [".fatal-panel", "100"],
    [".slideshow", "1000"],
  ])("stacks %s at %s", (selector, z) => {
    expect(decl(selector, "z-index")).toBe(z);
  });

  it("keeps the error blocks in one panel at the bottom, one under the other, never over the whole window", () => {
    expect(decl(".fatal-panel", "position")).toBe("fixed");
    expect(decl(".fatal-panel", "bottom")).toBe("0");
    expect(decl(".fatal-panel", "flex-direction")).toBe("column");
    expect(decl(".fatal-panel", "max-height")).toBe("40%");
    expect(decl(".fatal-panel", "overflow")).toBe("auto");
    // A block lies in the panel's flow: a second one comes below the first, not over it.
    expect(decl(".fatal", "position")).toBeUndefined();
    expect(decl(".fatal-block", "position")).toBe("relative");
    expect(decl(".fatal-close", "position")).toBe("absolute");
  });

  it("animates the spinner and the dialog caret", () => {
    expect(decl(".spinner", "animation")).toBe("spin 0.8s linear infinite");
    expect(decl(".lo-caret", "animation")).toBe("blink 1.06s step-end infinite");
    expect(sheet).toMatch(/@keyframes spin\s*\{\s*to\s*\{\s*transform: rotate\(360deg\);/);
    expect(sheet).toMatch(/@keyframes blink\s*\{\s*50%,\s*100%\s*\{\s*opacity: 0;/);
  });

  it.each([
    [".tab", "max-width", "240px"],
    [".tab .name", "text-overflow", "ellipsis"],
    [".toolbar", "flex-wrap", "nowrap"],
    [".toolbar", "overflow-x", "auto"],
    [".ulvocorrect-dialog .result", "white-space", "pre-wrap"],
    [".ulvocorrect-dialog .result", "max-height", "50vh"],
    [".print-dialog input.range.bad", "border-color", "#c0392b"],
    [".print-dialog input.range.bad", "background", "#fff3f1"],
    [".tab .dot", "background", "var(--kind-colour, var(--muted))"],
    [".kind-spreadsheet", "--kind-colour", "var(--sheet)"],
    [".kind-pdf", "--kind-colour", "#c8283c"],
  ])("%s has %s %s", (selector, property, value) => {
    expect(decl(selector, property)).toBe(value);
  });
});

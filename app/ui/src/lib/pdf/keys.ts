// Keys of the PDF view (pressed anywhere in the window while the view is the active tab)
// and of its presentation mode.

import { clampPage } from "./pages";

/** What the mapping reads of a key press; a DOM KeyboardEvent fits. */
export interface PdfKeyInput {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export interface PdfKeyContext {
  /** The command key is the primary modifier (macOS), else the control key. */
  mac: boolean;
  /** The key was typed in a text field. */
  inTextField: boolean;
  /** The editor mode in force; 0 is none. */
  editorMode: number;
  /** The page container scrolls sideways (wider than its visible width). */
  scrollsSideways: boolean;
}

export type PdfKeyPlan =
  | { readonly kind: "pdf"; readonly cmd: string; readonly prevent: boolean }
  | { readonly kind: "app"; readonly name: "save" | "saveAs" | "print"; readonly prevent: true };

const pdf = (cmd: string, prevent = true): PdfKeyPlan => ({ kind: "pdf", cmd, prevent });

const WITH_PRIMARY: Readonly<Record<string, string>> = {
  f: "find",
  "+": "zoomIn",
  "=": "zoomIn",
  "-": "zoomOut",
  "0": "actual",
  g: "goto",
};

/** What a key press does in the PDF view, or null when it does nothing. Keys with the primary
 *  modifier (alt not held) work also in text fields and go no further; the other keys only
 *  outside text fields. Every plan but Escape's prevents the key's default. */
export function pdfKeyPlan(e: PdfKeyInput, ctx: PdfKeyContext): PdfKeyPlan | null {
  const primary = ctx.mac ? e.metaKey : e.ctrlKey;
  if (primary && !e.altKey) {
    const key = e.key.toLowerCase();
    if (key === "s") return { kind: "app", name: e.shiftKey ? "saveAs" : "save", prevent: true };
    if (key === "p") return { kind: "app", name: "print", prevent: true };
    const cmd = Object.hasOwn(WITH_PRIMARY, key) ? WITH_PRIMARY[key] : undefined;
    return cmd ? pdf(cmd) : null;
  }
  if (ctx.inTextField) return null;
  switch (e.key) {
    case "F5":
      return pdf("present");
    case "F3":
      return pdf(e.shiftKey ? "findPrev" : "findNext");
    case "Escape":
      return ctx.editorMode !== 0 ? pdf("editNone", false) : null;
    case "ArrowRight":
      return ctx.scrollsSideways ? null : pdf("next");
    case "ArrowLeft":
      return ctx.scrollsSideways ? null : pdf("prev");
    default:
      return null;
  }
}

const TEXT_INPUT_TYPES: ReadonlySet<string> = new Set(["text", "search", "url", "tel", "email", "password"]);

/** True when a key's target is a single-line or multi-line text field or editable content. */
export function isTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toLowerCase();
  if (tag === "textarea") return true;
  if (tag === "input") return TEXT_INPUT_TYPES.has(((el as HTMLInputElement).type || "text").toLowerCase());
  return el.isContentEditable === true || el.closest?.("[contenteditable]:not([contenteditable='false'])") != null;
}

/** True while an element is wider than its visible width. */
export function scrollsSideways(el: { scrollWidth: number; clientWidth: number }): boolean {
  return el.scrollWidth > el.clientWidth;
}

export type PresentationPlan = { readonly kind: "close" } | { readonly kind: "page"; readonly page: number };

const NEXT_KEYS: ReadonlySet<string> = new Set(["ArrowRight", "ArrowDown", "PageDown", " ", "Enter", "n"]);
const PREVIOUS_KEYS: ReadonlySet<string> = new Set(["ArrowLeft", "ArrowUp", "PageUp", "Backspace", "p"]);

/** What a key does in the presentation mode showing `page` of `count`; null for the keys that
 *  do nothing (every key is stopped there all the same). */
export function presentationKeyPlan(key: string, page: number, count: number): PresentationPlan | null {
  if (key === "Escape") return { kind: "close" };
  if (NEXT_KEYS.has(key)) return { kind: "page", page: clampPage(page + 1, count) };
  if (PREVIOUS_KEYS.has(key)) return { kind: "page", page: clampPage(page - 1, count) };
  if (key === "Home") return { kind: "page", page: 1 };
  if (key === "End") return { kind: "page", page: clampPage(count, count) };
  return null;
}

/** The hint of the presentation mode: "4 / 10 — Échap pour quitter". */
export function presentationHint(page: number, count: number): string {
  return `${page} / ${count} — Échap pour quitter`;
}

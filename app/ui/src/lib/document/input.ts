// The rules of the document view's input: multi-click counting, the pointer's button and
// modifier values, the view's own shortcuts, typed text, the clipboard's repeat filter and
// text comparison, and the file URL of an inserted image.

import { KEY, type KeyInput } from "./keys";
import { isFileUrl } from "../shell/paths";

/** The page counts as running on a Mac when the web view's platform name says so. */
export function isMacPlatform(platform: string | null | undefined): boolean {
  return (platform ?? "").toLowerCase().includes("mac");
}

// ---- Pointer --------------------------------------------------------------------------------

/** The last press: time stamp (ms), window position (CSS pixels) and click count. */
export interface ClickState {
  readonly t: number;
  readonly x: number;
  readonly y: number;
  readonly n: number;
}

export const NO_CLICK: ClickState = Object.freeze({ t: 0, x: 0, y: 0, n: 0 });
/** A press counts with the previous one when it comes sooner and nearer than this. */
export const MULTI_CLICK_MS = 400;
export const MULTI_CLICK_PX = 4;

/** The counter after a press at (x, y) at time t: up to a triple click for presses close in
 *  time and place, else a single one. */
export function nextClick(last: ClickState, t: number, x: number, y: number): ClickState {
  const near = Math.abs(x - last.x) < MULTI_CLICK_PX && Math.abs(y - last.y) < MULTI_CLICK_PX;
  const quick = t - last.t < MULTI_CLICK_MS;
  return { t, x, y, n: near && quick ? Math.min(last.n + 1, 3) : 1 };
}

/** The engine's button value (1 left, 2 middle, 4 right) for a pointer event's `button`
 *  (0 left, 1 middle, 2 right) and `buttons` (1 left, 2 right, 4 middle). */
export function pointerButton(button: number, buttons: number): number {
  if (button === 2 || buttons === 2) return 4;
  if (button === 1) return 2;
  return 1;
}

export interface ModifierState {
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/** Modifier bits of a pointer event: shift, the primary modifier, alt; never MOD3. */
export function pointerMods(e: ModifierState, mac: boolean): number {
  let mods = 0;
  if (e.shiftKey) mods |= KEY.SHIFT;
  if (mac ? e.metaKey : e.ctrlKey) mods |= KEY.MOD1;
  if (e.altKey) mods |= KEY.MOD2;
  return mods;
}

// ---- Keys -----------------------------------------------------------------------------------

export type ViewShortcut = "save" | "saveAs" | "print" | "zoomIn" | "zoomOut" | "zoom100" | "clipboard";

const LATIN_LETTER = /^[a-zA-Z]$/;
const PHYSICAL_LETTER = /^Key([A-Z])$/;

// The key's name as the shortcuts read it: the layout's letter where it is a Latin letter (so
// Ctrl+S saves on AZERTY too), else the physical letter or digit (layouts without Latin
// letters, and the 0 that AZERTY only gives with shift).
function shortcutKey(e: KeyInput): string {
  if (LATIN_LETTER.test(e.key)) return e.key.toLowerCase();
  if (e.key === "+" || e.key === "=" || e.key === "-" || e.key === "0") return e.key;
  const letter = PHYSICAL_LETTER.exec(e.code);
  if (letter) return letter[1].toLowerCase();
  return e.code === "Digit0" ? "0" : e.key.toLowerCase();
}

/** The view's own shortcut for a key press with the primary modifier and without alt, or
 *  null. "clipboard" means Ctrl+C, X or V: the press is left to the web view, which then
 *  raises its copy, cut or paste event. */
export function viewShortcut(e: KeyInput, mac: boolean): ViewShortcut | null {
  if (!(mac ? e.metaKey : e.ctrlKey) || e.altKey) return null;
  switch (shortcutKey(e)) {
    case "s":
      return e.shiftKey ? "saveAs" : "save";
    case "c":
    case "x":
    case "v":
      return "clipboard";
    case "p":
      return "print";
    case "+":
    case "=":
      return "zoomIn";
    case "-":
      return "zoomOut";
    case "0":
      return "zoom100";
    default:
      return null;
  }
}

/** What the hidden input area collected, as the engine gets it: without line feeds (Enter
 *  goes to the engine as a key) and without the carriage return of a CR LF pair. */
export function typedText(content: string): string {
  return content.replace(/\r?\n/g, "");
}

/** Whether an input event belongs to an input-method composition. */
export function isCompositionInput(e: { isComposing?: boolean; inputType?: string }): boolean {
  return e.isComposing === true || (e.inputType ?? "").includes("Composition");
}

// ---- Clipboard ------------------------------------------------------------------------------

export const CLIPBOARD_NOTICE = "Impossible d'accéder au presse-papiers.";
/** Clipboard events of one type closer together than this are one gesture. */
export const CLIPBOARD_REPEAT_MS = 300;

export type ClipboardKind = "copy" | "cut" | "paste";

/** Drops the clipboard events that repeat the previous one: the same type less than 300 ms
 *  later. Every event, a repeat or not, becomes the previous one. */
export class RepeatFilter {
  private type = "";
  private t = -1e9;

  isRepeat(type: ClipboardKind, t: number): boolean {
    const repeat = type === this.type && t - this.t < CLIPBOARD_REPEAT_MS;
    this.type = type;
    this.t = t;
    return repeat;
  }
}

function newlines(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/\n+$/, "");
}

/** The two texts are the same but for CR LF or CR against LF, and line feeds at the end. */
export function sameText(a: string, b: string): boolean {
  return newlines(a) === newlines(b);
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

// ---- Image insertion ------------------------------------------------------------------------

export const IMAGE_FILTER = Object.freeze({
  name: "Images",
  extensions: Object.freeze(["png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "tif", "tiff"]),
});

const DRIVE = /^[A-Za-z]:\//;

/** The file URL of a path: "/home/léa/mes images/a.png" → "file:///home/l%C3%A9a/mes%20images/a.png".
 *  Backslashes count as slashes, and a drive letter keeps its colon. */
export function fileUrl(path: string): string {
  // A name that is not UTF-8 already comes as its file URL.
  if (isFileUrl(path)) return path;
  let p = path.replace(/\\/g, "/");
  const drive = DRIVE.test(p);
  if (drive) p = "/" + p;
  let url = "file://" + p.split("/").map(encodeURIComponent).join("/");
  if (drive) url = url.replace(/^(file:\/\/\/[A-Za-z])%3A/, "$1:");
  return url;
}

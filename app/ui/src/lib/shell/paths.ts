// Path rules of the file flows. A path is a text in which both "/" and "\" separate
// components. A file whose name is not UTF-8 (an old archive, another system's disk) comes
// from the back end as its file URL, "file:///…" with the name's bytes percent-encoded;
// such a path is passed back as it came, and only shown decoded, each invalid sequence as
// U+FFFD.

import type { DialogFilter } from "./filters";

const FILE_URL = /^file:\/\/(?:localhost)?(?=\/)/i;

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
}

// The bytes of a percent-encoded text, each other character as its UTF-8 bytes.
function percentBytes(text: string): Uint8Array {
  const out: number[] = [];
  const encoder = new TextEncoder();
  for (let i = 0; i < text.length; ) {
    if (text[i] === "%" && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
      out.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 3;
      continue;
    }
    const c = text.codePointAt(i) ?? 0;
    const char = String.fromCodePoint(c);
    out.push(...encoder.encode(char));
    i += char.length;
  }
  return Uint8Array.from(out);
}

// Whether the path came as a file URL (its name is not UTF-8).
export function isFileUrl(path: string): boolean {
  return FILE_URL.test(path);
}

// The path as a person reads it.
export function displayPath(path: string): string {
  const scheme = FILE_URL.exec(path);
  if (!scheme) return path;
  return new TextDecoder("utf-8").decode(percentBytes(path.slice(scheme[0].length)));
}

// The file name as a person reads it.
export function fileName(path: string): string {
  const shown = displayPath(path);
  return shown.slice(lastSeparator(shown) + 1);
}

// The folder part with its final separator ("" when the path has none), as it came.
export function folderOf(path: string): string {
  return path.slice(0, lastSeparator(path) + 1);
}

// The folder part as a person reads it.
export function displayFolder(path: string): string {
  return folderOf(displayPath(path));
}

// New untitled documents are made in the program's temporary folder: "UlvoOffice" in the
// system's temporary folder or in the user's runtime folder, or this user's own
// "UlvoOffice-{uid}" when the shared name is taken by someone else.
const UNTITLED = /[/\\]UlvoOffice(?:-\d+)?[/\\]Sans titre \d+\.\w+$/;

export function isUntitled(path: string): boolean {
  return UNTITLED.test(path);
}

export const UNTITLED_NAME = "Sans titre";

export function displayName(path: string): string {
  return isUntitled(path) ? UNTITLED_NAME : fileName(path);
}

export function baseName(path: string): string {
  if (isUntitled(path)) return UNTITLED_NAME;
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}

// The extension of the file name, lower-cased; none for a name whose only "." leads it.
export function fileExtension(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
}

// The bytes a file URL's path escapes, as the back end escapes them.
function urlEscaped(name: string): string {
  let out = "";
  for (const b of new TextEncoder().encode(name)) {
    const c = String.fromCharCode(b);
    out += b < 0x20 || b > 0x7e || ' "#%<>?`{}'.includes(c) ? "%" + b.toString(16).toUpperCase().padStart(2, "0") : c;
  }
  return out;
}

export function placeInFolder(path: string, name: string): string {
  return folderOf(path) + (isFileUrl(path) ? urlEscaped(name) : name);
}

function holds(filter: DialogFilter, ext: string): boolean {
  return ext !== "" && filter.extensions.some((e) => e.toLowerCase() === ext);
}

// Puts the filter of the path's own format first; the others keep their order.
export function reorderFilters(filters: readonly DialogFilter[], path: string): DialogFilter[] {
  const ext = fileExtension(path);
  const at = filters.findIndex((f) => holds(f, ext));
  if (at <= 0) return [...filters];
  return [filters[at], ...filters.slice(0, at), ...filters.slice(at + 1)];
}

export function firstExtension(filters: readonly DialogFilter[]): string {
  return filters[0]?.extensions[0] ?? "odt";
}

// The path as chosen when a filter holds its extension; else the first filter's format added.
export function completeExtension(path: string, filters: readonly DialogFilter[]): string {
  const ext = fileExtension(path);
  if (filters.some((f) => holds(f, ext))) return path;
  return `${path}.${firstExtension(filters)}`;
}

// One spelling per file for comparing paths being opened: repeated separators, "." and
// ".." segments are resolved as the file system would for a path without links.
export function normalisePath(path: string): string {
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
      else if (!absolute) parts.push(part);
      continue;
    }
    parts.push(part);
  }
  const joined = parts.join("/");
  return absolute ? "/" + joined : joined === "" ? "." : joined;
}

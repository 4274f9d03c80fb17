// Application kinds and document types as the page shows them: product names, the type each
// kind makes, the kinds table of the home screen (icons, card texts, the extensions that
// count as each type there) and the recent files a kind lists.
//
// These extension lists are the page's own; the back end routes files to kinds by rules of
// its own.

import { productNames, type AppKind } from "../commands/menuModel";

export { productNames, type AppKind };

export const appKinds: readonly AppKind[] = Object.freeze(["office", "writer", "sheet", "present", "draw", "pdf"]);

export function isAppKind(value: unknown): value is AppKind {
  return typeof value === "string" && (appKinds as readonly string[]).includes(value);
}

export type DocumentType = "text" | "spreadsheet" | "presentation" | "drawing" | "pdf";

// The document type a kind works on; the office kind has none.
export const kindTypes: Readonly<Record<AppKind, DocumentType | null>> = Object.freeze({
  office: null,
  writer: "text",
  sheet: "spreadsheet",
  present: "presentation",
  draw: "drawing",
  pdf: "pdf",
});

export interface KindEntry {
  readonly kind: DocumentType;
  readonly app: AppKind;
  readonly label: string;
  readonly blank: string | null;
  readonly icon: string;
  readonly mime: string;
  readonly exts: readonly string[];
}

function entry(e: KindEntry): KindEntry {
  return Object.freeze({ ...e, exts: Object.freeze([...e.exts]) });
}

export const kindsTable: readonly KindEntry[] = Object.freeze([
  entry({
    kind: "text",
    app: "writer",
    label: "Document texte",
    blank: "Document vierge",
    icon: "/icons/ulvowriter.svg",
    mime: "/icons/mime-document.svg",
    exts: ["docx", "docm", "doc", "odt", "rtf", "txt", "dotx", "dotm", "ott"],
  }),
  entry({
    kind: "spreadsheet",
    app: "sheet",
    label: "Classeur",
    blank: "Classeur vierge",
    icon: "/icons/ulvosheet.svg",
    mime: "/icons/mime-spreadsheet.svg",
    exts: ["xlsx", "xlsm", "xls", "xlsb", "ods", "csv", "xltx", "xltm", "ots"],
  }),
  entry({
    kind: "presentation",
    app: "present",
    label: "Présentation",
    blank: "Présentation vierge",
    icon: "/icons/ulvopresent.svg",
    mime: "/icons/mime-presentation.svg",
    exts: ["pptx", "pptm", "ppt", "odp", "ppsx", "potx", "otp"],
  }),
  entry({
    kind: "drawing",
    app: "draw",
    label: "Dessin",
    blank: "Dessin vierge",
    icon: "/icons/ulvodraw.svg",
    mime: "/icons/mime-drawing.svg",
    exts: ["odg", "otg", "fodg", "vsdx", "vsd", "vsdm", "vdx", "cdr", "pub", "svg"],
  }),
  entry({
    kind: "pdf",
    app: "pdf",
    label: "Document PDF",
    blank: null,
    icon: "/icons/ulvopdf.svg",
    mime: "/icons/mime-pdf.svg",
    exts: ["pdf"],
  }),
]);

export function kindIcon(kind: AppKind): string {
  return `/icons/ulvo${kind}.svg`;
}

export function tableEntry(type: DocumentType | null | undefined): KindEntry | undefined {
  return kindsTable.find((e) => e.kind === type);
}

// The kind that makes new documents of a type ("pdf" has none).
export function makerOf(type: string): AppKind | null {
  const e = tableEntry(type as DocumentType);
  return e && e.blank !== null ? e.app : null;
}

// The text after the last "." of the whole path, lower-cased (the home screen's rule).
function homeExtension(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
}

const DEFAULT_MIME = "/icons/mime-document.svg";

export function typeIcon(path: string): string {
  const ext = homeExtension(path);
  return kindsTable.find((e) => e.exts.includes(ext))?.mime ?? DEFAULT_MIME;
}

// The recent files that the home screen of a kind lists, newest first as given. Files of a
// type no entry lists belong to the writer kind.
export function recentsOfKind(kind: AppKind, recents: readonly string[]): string[] {
  const type = kindTypes[kind];
  if (type === null) return [...recents];
  const own = tableEntry(type);
  if (!own) return [];
  return recents.filter((path) => {
    const ext = homeExtension(path);
    if (own.exts.includes(ext)) return true;
    return kind === "writer" && !kindsTable.some((e) => e.exts.includes(ext));
  });
}

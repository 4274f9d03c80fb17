// Filter lists of the open and save dialogs. For saving, the chosen filter's extension names
// the format the engine writes, so the save-as lists hold exactly the formats it can write.

import type { AppKind, DocumentType } from "./kinds";

export interface DialogFilter {
  readonly name: string;
  // Without the dot; "*" is every file.
  readonly extensions: readonly string[];
}

function filter(name: string, ...extensions: string[]): DialogFilter {
  return Object.freeze({ name, extensions: Object.freeze(extensions) });
}

const typeFilters: Readonly<Record<DocumentType, DialogFilter>> = Object.freeze({
  text: filter("Textes", "docx", "docm", "doc", "odt", "rtf", "txt", "dotx", "dotm", "ott"),
  // No xltm here, although the home screen counts it as a spreadsheet.
  spreadsheet: filter("Classeurs", "xlsx", "xlsm", "xls", "xlsb", "ods", "csv", "xltx", "ots"),
  presentation: filter("Présentations", "pptx", "pptm", "ppt", "odp", "ppsx", "potx", "otp"),
  drawing: filter("Dessins", "odg", "otg", "fodg", "vsdx", "vsd", "vsdm", "vdx", "cdr", "pub", "svg"),
  pdf: filter("Documents PDF", "pdf"),
});

const TYPE_ORDER: readonly DocumentType[] = ["text", "spreadsheet", "presentation", "drawing", "pdf"];

export const supportedFilter = filter("Documents pris en charge", ...TYPE_ORDER.flatMap((t) => typeFilters[t].extensions));
export const pdfToEditFilter = filter("PDF (à modifier)", "pdf");
export const allFilesFilter = filter("Tous les fichiers", "*");
export const pdfOpenFilter = typeFilters.pdf;

export function openFilters(kind: AppKind): DialogFilter[] {
  const t = typeFilters;
  switch (kind) {
    case "pdf":
      return [t.pdf, allFilesFilter];
    case "draw":
      return [t.drawing, pdfToEditFilter, supportedFilter, t.text, t.spreadsheet, t.presentation, t.pdf, allFilesFilter];
    case "office":
      return [supportedFilter, ...TYPE_ORDER.map((type) => t[type]), allFilesFilter];
    case "writer":
    case "sheet":
    case "present": {
      const own = kind === "writer" ? "text" : kind === "sheet" ? "spreadsheet" : "presentation";
      return [t[own], supportedFilter, ...TYPE_ORDER.filter((type) => type !== own).map((type) => t[type]), allFilesFilter];
    }
  }
}

const saveAs: Readonly<Record<string, readonly DialogFilter[]>> = Object.freeze({
  text: [
    filter("Document Word", "docx"),
    filter("Document Word avec macros", "docm"),
    filter("Texte OpenDocument", "odt"),
    filter("Texte enrichi", "rtf"),
    filter("Word 97-2003", "doc"),
    filter("Texte brut", "txt"),
  ],
  spreadsheet: [
    filter("Classeur Excel", "xlsx"),
    filter("Classeur Excel avec macros", "xlsm"),
    filter("Classeur OpenDocument", "ods"),
    filter("CSV", "csv"),
    filter("Excel 97-2003", "xls"),
  ],
  presentation: [
    filter("Présentation PowerPoint", "pptx"),
    filter("Présentation PowerPoint avec macros", "pptm"),
    filter("Présentation OpenDocument", "odp"),
    filter("PowerPoint 97-2003", "ppt"),
  ],
  drawing: [filter("Dessin OpenDocument", "odg"), filter("Dessin OpenDocument (XML à plat)", "fodg")],
});

// The formats a document of this type can be saved as, the default first; none for others.
export function saveAsFilters(type: string): DialogFilter[] {
  return Object.hasOwn(saveAs, type) ? [...saveAs[type]] : [];
}

// A drawing from any other format is always saved under a new name.
export const DRAWING_IN_PLACE: ReadonlySet<string> = new Set(["odg", "fodg", "otg"]);

export const pdfExportFilters: readonly DialogFilter[] = Object.freeze([filter("PDF", "pdf")]);
export const imageExportFilters: readonly DialogFilter[] = Object.freeze([
  filter("Image PNG", "png"),
  filter("Image vectorielle SVG", "svg"),
]);

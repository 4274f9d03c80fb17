// The document properties dialog's rows, read from the loaded document.

import { displayPath } from "../shell/paths";
import { boxSize, byteSizeText, pageSizeText, pdfDateText, splitPath } from "./format";

export type PropertyRow = readonly [label: string, value: string];

/** What the rows are made of. `info` is the metadata's information record. */
export interface PropertiesSource {
  path: string;
  /** File size in bytes as the file was opened; 0 or missing leaves the row out. */
  size?: number | null;
  info: Readonly<Record<string, unknown>>;
  pages: number;
  /** Page 1's box in points [x1, y1, x2, y2]. */
  pageView: readonly number[];
}

function text(info: Readonly<Record<string, unknown>>, key: string): string {
  const value = info[key];
  return typeof value === "string" ? value : "";
}

/** The rows in dialog order, those with an empty value left out. */
export function propertyRows(src: PropertiesSource): PropertyRow[] {
  const { info } = src;
  const { folder, name } = splitPath(displayPath(src.path));
  const { width, height } = boxSize(src.pageView);
  const size = typeof src.size === "number" && src.size > 0 ? byteSizeText(src.size) : "";
  const form = info.IsAcroFormPresent === true ? "Oui" : info.IsXFAPresent === true ? "Oui (XFA)" : "Non";
  const rows: PropertyRow[] = [
    ["Fichier", name],
    ["Dossier", folder],
    ["Taille", size],
    ["Titre", text(info, "Title")],
    ["Auteur", text(info, "Author")],
    ["Sujet", text(info, "Subject")],
    ["Mots-clés", text(info, "Keywords")],
    ["Création", pdfDateText(info.CreationDate)],
    ["Modification", pdfDateText(info.ModDate)],
    ["Créé avec", text(info, "Creator")],
    ["Producteur PDF", text(info, "Producer")],
    ["Version PDF", text(info, "PDFFormatVersion")],
    ["Pages", String(src.pages)],
    ["Taille de page", pageSizeText(width, height)],
    ["Affichage rapide (Web)", info.IsLinearized === true ? "Oui" : "Non"],
    ["Formulaire", form],
  ];
  return rows.filter(([, value]) => value !== "");
}

/** The parts of a loaded document the properties read (a pdf.js document fits). */
export interface PropertiesDocument {
  readonly numPages: number;
  getMetadata(): Promise<{ info?: unknown } | null | undefined>;
  getPage(n: number): Promise<{ readonly view: readonly number[] }>;
}

/** The rows for a loaded document. A failing metadata request leaves its rows empty; a
 *  failure to read page 1 rejects. */
export async function readProperties(
  doc: PropertiesDocument,
  path: string,
  size: number | null | undefined,
): Promise<PropertyRow[]> {
  let info: Record<string, unknown> = {};
  try {
    const meta = await doc.getMetadata();
    if (meta?.info && typeof meta.info === "object") info = meta.info as Record<string, unknown>;
  } catch {
    // no metadata: only the file and page rows
  }
  const page = await doc.getPage(1);
  return propertyRows({ path, size, info, pages: doc.numPages, pageView: page.view });
}

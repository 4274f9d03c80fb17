// The texts of the document view's frame: the read-only banner and the status bar's position,
// language, word count and proofreading badge.

import { parseRectangles, type Rect } from "./payloads";

export type DocumentType = "text" | "spreadsheet" | "presentation" | "drawing" | "other";

/** Page rectangles of a text document's `pages` ("x, y, w, h; x, y, w, h; …"), in order;
 *  items that are not rectangles are dropped. */
export function pageRects(pages: string | null | undefined): Rect[] {
  const rects: Rect[] = [];
  for (const item of (pages ?? "").split(";")) {
    if (item.trim() === "") continue;
    const rect = parseRectangles(item)[0];
    if (rect) rects.push(rect);
  }
  return rects;
}

/** "Page {n} sur {total}" for the page one third down the visible area: the first page whose
 *  bottom edge lies below that line, or the last page when the line is below them all. Empty
 *  without pages. */
export function positionText(pages: string | null | undefined, visible: Rect): string {
  const rects = pageRects(pages);
  if (rects.length === 0) return "";
  const probe = visible.y + visible.h / 3;
  const at = rects.findIndex((r) => r.y + r.h > probe);
  const n = at < 0 ? rects.length : at + 1;
  return `Page ${n} sur ${rects.length}`;
}

/** The status bar's position: the page of a text document, the slide or page of a
 *  presentation or drawing, the sheet's name in a spreadsheet, nothing otherwise. */
export function statusPosition(type: DocumentType, position: string, current: number, partNames: readonly string[]): string {
  const count = partNames.length;
  switch (type) {
    case "text":
      return position;
    case "presentation":
      return `Diapositive ${current + 1} sur ${count}`;
    case "drawing":
      return `Page ${current + 1} sur ${count}`;
    case "spreadsheet":
      return partNames[current] ?? "";
    default:
      return "";
  }
}

/** The language of ".uno:LanguageStatus" ("Français (France);fr-FR" → "Français (France)"). */
export function languageText(status: string | undefined): string {
  if (status === undefined) return "";
  const semi = status.indexOf(";");
  return semi < 0 ? status : status.slice(0, semi);
}

export const BADGE_TITLE = "Options d'UlvoCorrect";

export function badgeText(active: boolean): string {
  return active ? "✓ UlvoCorrect" : "UlvoCorrect désactivé";
}

export interface LockOwnerName {
  readonly user?: string | null;
  readonly host?: string | null;
}

/** The read-only banner: "Lecture seule", who holds the lock when someone does, and what to do
 *  to keep one's changes. */
export function readOnlyBanner(lockedBy: LockOwnerName | null | undefined): string {
  let owner = "";
  if (lockedBy) {
    owner = ` — document ouvert par ${lockedBy.user || "un autre utilisateur"}`;
    if (lockedBy.host) owner += ` (${lockedBy.host})`;
  }
  return `Lecture seule${owner}. Utilisez « Enregistrer sous » pour garder vos modifications.`;
}

// Page navigation of the PDF view: the page field, page limits, rotation and page texts.

/** A page number within 1 … count. */
export function clampPage(page: number, count: number): number {
  return Math.min(Math.max(1, page), Math.max(1, count));
}

/** The page field's text read the lenient way: leading blanks and a sign allowed, reading
 *  stops at the first non-digit ("3b" is 3); null without a leading number. */
export function readPageField(text: string): number | null {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? null : n;
}

/** What Enter in the page field does: go to a page within the document, or put the current
 *  page back in the field. */
export function pageFieldEnter(text: string, count: number): { page: number } | { restore: true } {
  const n = readPageField(text);
  return n === null ? { restore: true } : { page: clampPage(n, count) };
}

/** All pages' rotation turned by step degrees, kept in 0 … 359. */
export function turnRotation(rotation: number, step: number): number {
  return (((rotation + step) % 360) + 360) % 360;
}

/** The count beside the page field: "sur 12", or "sur …" while it is unknown. */
export function pageCountText(count: number): string {
  return `sur ${count > 0 ? count : "…"}`;
}

/** The status bar's page text, empty while the page count is unknown. */
export function pageStatusText(current: number, count: number): string {
  return count > 0 ? `Page ${current} sur ${count}` : "";
}

export function canGoPrevious(current: number): boolean {
  return current > 1;
}

export function canGoNext(current: number, count: number): boolean {
  return current < count;
}

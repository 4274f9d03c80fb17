// Texts of the document properties: byte sizes, PDF dates, page sizes, and the file and
// folder parts of a path. French writing: a comma before decimals, no trailing zeros.

/** A number written without trailing zeros, with a decimal comma (1.5 → "1,5"). */
export function decimalText(value: number): string {
  return String(value).replace(".", ",");
}

const BYTE_UNITS = ["Ko", "Mo", "Go"] as const;

/** A size in bytes: "512 octets", "1,5 Ko", "1 Mo". The unit is chosen before rounding to one
 *  decimal, so 1048575 bytes read "1024 Ko"; "Go" is the largest unit. */
export function byteSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} octets`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${decimalText(Math.round(value * 10) / 10)} ${BYTE_UNITS[unit]}`;
}

// "D:" then year, then up to five pairs of digits (month, day, hour, minute, second).
const PDF_DATE = /^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(?:\d{2})?/;

/** A PDF date as "2024-01-31 14:30" (seconds and time zone dropped, missing month and day
 *  taken as 01, missing hour and minute as 00). A text that is no PDF date stays as it is;
 *  anything but a text gives "". */
export function pdfDateText(value: unknown): string {
  if (typeof value !== "string") return "";
  const m = PDF_DATE.exec(value);
  if (!m) return value;
  const [, year, month = "01", day = "01", hour = "00", minute = "00"] = m;
  return `${year}-${month}-${day} ${hour}:${minute}`;
}

export interface PageSizeName {
  readonly name: string;
  /** Short and long side in points. */
  readonly short: number;
  readonly long: number;
}

/** Paper sizes the properties name, in the order they are tried. */
export const PAGE_SIZE_NAMES: readonly PageSizeName[] = [
  { name: "Lettre US", short: 612, long: 792 },
  { name: "Légal US", short: 612, long: 1008 },
  { name: "A4", short: 595.28, long: 841.89 },
  { name: "A5", short: 419.53, long: 595.28 },
  { name: "A3", short: 841.89, long: 1190.55 },
  { name: "Tabloïd", short: 792, long: 1224 },
];

/** Sides may differ from a named size by less than this many points. */
export const PAGE_SIZE_TOLERANCE = 3;

/** The name of a page of w × h points, with ", paysage" when it is wider than high; null when
 *  no known size is within the tolerance. */
export function pageSizeName(w: number, h: number): string | null {
  const short = Math.min(w, h);
  const long = Math.max(w, h);
  const known = PAGE_SIZE_NAMES.find(
    (s) => Math.abs(s.short - short) < PAGE_SIZE_TOLERANCE && Math.abs(s.long - long) < PAGE_SIZE_TOLERANCE,
  );
  if (!known) return null;
  return w > h ? `${known.name}, paysage` : known.name;
}

const mm = (pt: number) => Math.round((pt * 25.4) / 72);
const inches = (pt: number) => decimalText(Math.round((pt / 72) * 100) / 100);

/** "210 × 297 mm (8,27 × 11,69 po) — A4" for a page of w × h points; the name part only when
 *  the size has one. */
export function pageSizeText(w: number, h: number): string {
  const text = `${mm(w)} × ${mm(h)} mm (${inches(w)} × ${inches(h)} po)`;
  const name = pageSizeName(w, h);
  return name ? `${text} — ${name}` : text;
}

/** Width and height of a page box [x1, y1, x2, y2]: a box need not start at 0,0. */
export function boxSize(view: readonly number[]): { width: number; height: number } {
  return { width: view[2] - view[0], height: view[3] - view[1] };
}

/** A path split after its last "/" or "\": the folder keeps its trailing separator. */
export function splitPath(path: string): { folder: string; name: string } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1;
  return { folder: path.slice(0, cut), name: path.slice(cut) };
}

/** The text of a failure: its message, or the failure itself written as text (the back end
 *  rejects with plain French texts). */
export function failureText(failure: unknown): string {
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : String(failure);
}

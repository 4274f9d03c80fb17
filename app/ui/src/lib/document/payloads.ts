// Readers of the engine's callback payloads (texts as the office library writes them). None
// of them throws: a payload that cannot be read gives an empty or neutral result.

/** x, y, w, h: twips for document payloads, dialog pixels for dialog payloads. */
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** What an invalidate_tiles callback marks out of date. `rect` null = the whole document,
 *  `part` null = every part. */
export interface TileInvalidation {
  rect: Rect | null;
  part: number | null;
}

/** One state_changed report: a UNO command (".uno:Bold") and its state text. */
export interface CommandState {
  command: string;
  value: string;
}

// A decimal number with optional sign, fraction and exponent; no hexadecimal, no units,
// no "Infinity".
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/** One comma-separated field as a number: blanks around it are ignored and the empty field
 *  reads as 0. Anything else that is not a finite decimal number gives NaN. */
export function readNumber(field: string): number {
  const text = field.trim();
  if (text === "") return 0;
  if (!DECIMAL.test(text)) return NaN;
  const value = Number(text);
  return Number.isFinite(value) ? value : NaN;
}

function rectOf(fields: number[]): Rect | null {
  if (fields.length < 4) return null;
  const [x, y, w, h] = fields;
  if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(w) || !Number.isFinite(h)) return null;
  return { x, y, w, h };
}

/** A rectangle list: items "x, y, w, h" separated by ";". Items that do not start with four
 *  numbers are skipped; fields after the fourth are ignored. "EMPTY" or blank = none. */
export function parseRectangles(text: string): Rect[] {
  const whole = text.trim();
  if (whole === "" || whole === "EMPTY") return [];
  const rects: Rect[] = [];
  for (const item of whole.split(";")) {
    const rect = rectOf(item.split(",").map(readNumber));
    if (rect) rects.push(rect);
  }
  return rects;
}

const WHOLE_DOCUMENT = 1e9;

/** invalidate_tiles: "x, y, w, h[, part[, …]]" or "EMPTY[, part]". A payload that cannot be
 *  read invalidates everything, so nothing stays out of date on screen. */
export function parseInvalidateTiles(text: string): TileInvalidation {
  const fields = text.split(",").map((f) => f.trim());
  if (fields[0] === "EMPTY") {
    const part = fields.length > 1 ? readNumber(fields[1]) : NaN;
    return { rect: null, part: Number.isFinite(part) ? part : null };
  }
  const numbers = fields.map(readNumber);
  const rect = rectOf(numbers);
  if (!rect) return { rect: null, part: null };
  const part = numbers.length > 4 && Number.isFinite(numbers[4]) ? numbers[4] : null;
  const whole = rect.w >= WHOLE_DOCUMENT || rect.h >= WHOLE_DOCUMENT;
  return { rect: whole ? null : rect, part };
}

/** True when the two rectangles share some area; touching edges or corners do not count. */
export function rectsOverlap(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

/** state_changed: ".uno:Name=value" or {"commandName": …, "state": …}. A state that is not
 *  a text becomes its compact JSON text; a missing or null state the JSON of "" ("\"\""). */
export function parseStateChanged(text: string): CommandState | null {
  const payload = text.trim();
  if (payload.startsWith("{")) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(payload);
    } catch {
      return null;
    }
    if (typeof parsed !== "object" || parsed === null) return null;
    const { commandName, state } = parsed as { commandName?: unknown; state?: unknown };
    if (typeof commandName !== "string") return null;
    if (typeof state === "string") return { command: commandName, value: state };
    return { command: commandName, value: JSON.stringify(state ?? "") };
  }
  const eq = payload.indexOf("=");
  if (eq <= 0) return null;
  return { command: payload.slice(0, eq), value: payload.slice(eq + 1) };
}

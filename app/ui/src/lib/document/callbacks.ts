// Reading the callback payloads only the document view consumes: the caret, the graphic
// selection, the pointer shape and engine errors. Like the other payload readers, none of
// them throws; a payload that cannot be read gives nothing.

import { parseRectangles, type Rect } from "./payloads";

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** invalidate_visible_cursor: "x, y, w, h", or a JSON object whose `rectangle` holds that
 *  text. The first rectangle, or null. */
export function caretRect(payload: string): Rect | null {
  let text = payload;
  if (payload.trimStart().startsWith("{")) {
    const parsed = parseJson(payload);
    const rectangle = isRecord(parsed) ? parsed.rectangle : undefined;
    text = typeof rectangle === "string" ? rectangle : "";
  }
  return parseRectangles(text)[0] ?? null;
}

/** graphic_selection: the object's x, y, w, h followed by further fields (handles, angle…),
 *  or "EMPTY". Only the first four fields count. */
export function graphicRect(payload: string): Rect | null {
  return parseRectangles(payload.split(",").slice(0, 4).join(","))[0] ?? null;
}

const CURSOR_WORD = /^[a-z-]+$/;

/** mouse_pointer: a CSS cursor word such as "ew-resize", or null to fall back to the style
 *  sheet's cursor. Anything but lower-case letters and hyphens is refused, so the payload can
 *  never carry a url() or a second declaration into the style. */
export function pointerStyle(payload: string): string | null {
  return CURSOR_WORD.test(payload) ? payload : null;
}

export const ENGINE_ERROR = "Erreur du moteur";

/** error: a JSON object with `message`, or a plain text shown as it is (a blank one would
 *  say nothing, so it reads as the general text). */
export function errorNotice(payload: string): string {
  if (payload.trim() === "") return ENGINE_ERROR;
  const parsed = parseJson(payload);
  if (!isRecord(parsed)) return payload;
  const message = parsed.message;
  return typeof message === "string" && message !== "" ? message : ENGINE_ERROR;
}

export const PASSWORD_NOTICE = "Ce document est protégé par un mot de passe.";

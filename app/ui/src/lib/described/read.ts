// Reading the office's described dialogs: the payload of a "jsdialog" callback turned into a
// message the renderer can apply, its widget tree normalised into plain values.
//
// What the office sends for a dialog: a first message without "action" that holds the whole
// dialog (its window id as a number, its title, the widget tree under "children", the button
// responses), then messages whose "action" is "update" (one widget's subtree replaced, under
// "control"), "action" (a small change under "data": control_id and action_type) or "close".
// Other "jsontype" values (sidebar, formula bar, pop-ups) are not dialogs and are left alone.
//
// Reading is bounded: a payload longer than MAX_MESSAGE_CHARS, or nested deeper than
// MAX_NESTING, is refused before it is parsed, and a tree of more than MAX_WIDGETS widgets
// once read. A refused first message still gives its window id and title when the text shows
// them, so that the dialog can be cancelled and named.

/** The longest payload read (characters); a gallery of 36 pictures weighs about 250 000. */
export const MAX_MESSAGE_CHARS = 8 * 1024 * 1024;
/** The deepest nesting of objects and arrays read; the find dialog reaches about 30. */
export const MAX_NESTING = 128;
/** The most widgets a tree may hold, rows of lists and pictures of galleries apart. */
export const MAX_WIDGETS = 5000;
/** The most rows of a list or pictures of a gallery kept. */
export const MAX_ROWS = 10000;

/** One row of a tree list, or one picture of an icon view. */
export interface Row {
  /** The office's row number, as it names the row in events. */
  readonly row: string;
  readonly text: string;
  /** The texts of its columns (the first is `text` when none are given). */
  readonly columns: readonly string[];
  readonly selected: boolean;
  /** A check box in the row: its state, or null without one. */
  readonly checked: boolean | null;
  /** A safe picture (data URL), or null. */
  readonly image: string | null;
  readonly children: readonly Row[];
}

/** A tab of a tab control: its text and the name of its page. */
export interface Tab {
  readonly text: string;
  readonly id: string;
}

/** One widget as read. Absent fields read their defaults; `children` holds only what is laid
 *  out in the dialog (the office's own inner parts of lists and fields included, the views
 *  leave those out). */
export interface Widget {
  /** The widget's name within the dialog; "" for the office's own inner parts. */
  readonly id: string;
  /** Its kind as the office writes it ("pushbutton", "grid", …), lower case. */
  readonly type: string;
  /** Its text as sent: labels keep their "~" mnemonics here. */
  readonly text: string;
  readonly enabled: boolean;
  readonly visible: boolean;
  readonly children: readonly Widget[];
  /** Cell of a grid: column, row and spans; null outside grids. */
  readonly cell: { readonly left: number; readonly top: number; readonly width: number; readonly height: number } | null;
  readonly vertical: boolean | null;
  /** Layout of a button box: "start", "end", "spread", "center", "edge" or "". */
  readonly layout: string;
  readonly checked: boolean | null;
  readonly isDefault: boolean;
  /** Entries of a combo or list box. */
  readonly entries: readonly string[];
  /** Selected positions of a combo or list box. */
  readonly selected: readonly number[];
  /** Rows of a tree list, pictures of an icon view. */
  readonly rows: readonly Row[];
  readonly headers: readonly string[];
  /** A safe picture (data URL) of buttons, images and drawing areas, or null. */
  readonly image: string | null;
  /** Radio group name. */
  readonly group: string;
  /** Number fields. */
  readonly value: number | null;
  readonly min: number | null;
  readonly max: number | null;
  /** Tab controls: the tabs and the index of the shown one. */
  readonly tabs: readonly Tab[];
  readonly selectedTab: number;
  /** Tool boxes: items with their id and text. */
  readonly items: readonly ToolItem[];
}

export interface ToolItem {
  readonly id: string;
  readonly text: string;
  readonly enabled: boolean;
  readonly image: string | null;
}

/** A whole dialog as its first message describes it. */
export interface Description {
  readonly window: number;
  /** The dialog's own kind: "dialog", "modelessdialog", "messagebox". */
  readonly type: string;
  readonly dialogId: string;
  readonly title: string;
  readonly children: readonly Widget[];
  /** Button name to the dialog response it gives. */
  readonly responses: ReadonlyMap<string, number>;
  /** The widget that takes the keyboard first, or "". */
  readonly initialFocus: string;
}

/** What one jsdialog payload says. */
export type DialogMessage =
  | { readonly kind: "full"; readonly description: Description }
  | { readonly kind: "update"; readonly window: number; readonly control: Widget }
  | { readonly kind: "action"; readonly window: number; readonly data: Readonly<Record<string, string>> }
  | { readonly kind: "close"; readonly window: number }
  /** Not a dialog's message (sidebar, formula bar…), or an action this page does not take. */
  | { readonly kind: "other" }
  /** A message that could not be read. A first message names its window and title when its
   *  text shows them; `first` tells that it was one. */
  | { readonly kind: "unreadable"; readonly reason: string; readonly window: number | null; readonly title: string; readonly first: boolean };

// ---- Bounds -------------------------------------------------------------------------------

/** The deepest nesting of objects and arrays in a JSON text, strings skipped; stops counting
 *  once past `limit`. The parser itself is never handed a text deeper than that. */
export function jsonNesting(text: string, limit = MAX_NESTING): number {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 92 /* \ */) i++;
      else if (c === 34 /* " */) inString = false;
      continue;
    }
    if (c === 34) inString = true;
    else if (c === 123 /* { */ || c === 91 /* [ */) {
      depth++;
      if (depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if (c === 125 /* } */ || c === 93 /* ] */) depth--;
  }
  return deepest;
}

// ---- Values -------------------------------------------------------------------------------

type Obj = Record<string, unknown>;

function isObj(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function str(v: unknown): string {
  return typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "";
}

/** The office writes booleans as JSON booleans or as the texts "true" and "false". */
function bool(v: unknown, fallback: boolean): boolean {
  if (typeof v === "boolean") return v;
  if (v === "true") return true;
  if (v === "false") return false;
  return fallback;
}

function boolOrNull(v: unknown): boolean | null {
  return v === undefined ? null : bool(v, false);
}

function num(v: unknown): number | null {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
}

function whole(v: unknown, fallback: number): number {
  const n = num(v);
  return n !== null && Number.isInteger(n) && n >= 0 ? n : fallback;
}

const SAFE_IMAGE = /^data:image\/(png|jpeg|gif|bmp|webp|svg\+xml);base64,[A-Za-z0-9+/=\s]*$/;

/** A picture the description carries, when it is a data URL of an image; null otherwise. */
export function safeImage(v: unknown): string | null {
  return typeof v === "string" && SAFE_IMAGE.test(v) ? v : null;
}

/** A window id: a whole number, sent as a number or as its digits. */
export function windowId(v: unknown): number | null {
  const n = typeof v === "number" ? v : typeof v === "string" && /^\d+$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) && n >= 0 ? n : null;
}

// ---- Widgets ------------------------------------------------------------------------------

class TooLarge extends Error {}

interface Budget {
  widgets: number;
  rows: number;
}

function readRows(v: unknown, budget: Budget, depth: number): Row[] {
  if (!Array.isArray(v) || depth > MAX_NESTING) return [];
  const out: Row[] = [];
  for (const e of v) {
    if (!isObj(e)) continue;
    if (++budget.rows > MAX_ROWS) throw new TooLarge("trop de lignes");
    const columns = Array.isArray(e.columns) ? e.columns.filter(isObj).map((c) => str(c.text)) : [];
    const text = str(e.text) || columns.find((c) => c !== "") || "";
    out.push({
      row: str(e.row) || String(out.length),
      text,
      columns: columns.length > 0 ? columns : [text],
      selected: bool(e.selected, false),
      checked: e.state === undefined ? null : bool(e.state, false),
      image: safeImage(e.image),
      children: readRows(e.children, budget, depth + 1),
    });
  }
  return out;
}

function readWidget(o: Obj, budget: Budget, depth: number): Widget {
  if (++budget.widgets > MAX_WIDGETS) throw new TooLarge("trop de widgets");
  const type = str(o.type).toLowerCase();
  const children: Widget[] = [];
  if (Array.isArray(o.children) && depth < MAX_NESTING) {
    for (const c of o.children) if (isObj(c)) children.push(readWidget(c, budget, depth + 1));
  }
  const hasCell = o.left !== undefined || o.top !== undefined;
  const selected = Array.isArray(o.selectedEntries)
    ? o.selectedEntries.map((s) => num(s)).filter((n): n is number => n !== null && Number.isInteger(n) && n >= 0)
    : [];
  const entries = Array.isArray(o.entries) ? o.entries : [];
  const rowKinds = type === "treelistbox" || type === "iconview" || type === "treeview";
  const tabs = Array.isArray(o.tabs) ? o.tabs.filter(isObj).map((t) => ({ text: str(t.text), id: str(t.id) || str(t.name) })) : [];
  return {
    id: str(o.id),
    type,
    text: str(o.text),
    enabled: bool(o.enabled, true),
    visible: bool(o.visible, true),
    children,
    cell: hasCell
      ? { left: whole(o.left, 0), top: whole(o.top, 0), width: Math.max(1, whole(o.width, 1)), height: Math.max(1, whole(o.height, 1)) }
      : null,
    vertical: o.vertical === undefined ? null : bool(o.vertical, false),
    layout: str(o.layoutstyle),
    checked: boolOrNull(o.checked),
    isDefault: bool(o.has_default, false),
    entries: rowKinds ? [] : entries.map(str),
    selected,
    rows: rowKinds ? readRows(entries, budget, depth + 1) : [],
    headers: Array.isArray(o.headers) ? o.headers.map((h) => (isObj(h) ? str(h.text) : str(h))) : [],
    image: safeImage(o.image),
    group: str(o.group),
    value: num(o.value),
    min: num(o.min),
    max: num(o.max),
    tabs,
    selectedTab: whole(o.selected, 0),
    items:
      type === "toolbox"
        ? (Array.isArray(o.children) ? o.children : [])
            .filter(isObj)
            .filter((c) => str(c.type) === "toolitem")
            .map((c) => ({ id: str(c.id) || str(c.command), text: str(c.text), enabled: bool(c.enabled, true), image: safeImage(c.image) }))
        : [],
  };
}

/** Reads one widget object (an update's "control"); null when it is none or too large. */
export function readControl(v: unknown): Widget | null {
  if (!isObj(v)) return null;
  try {
    return readWidget(v, { widgets: 0, rows: 0 }, 0);
  } catch (e) {
    if (e instanceof TooLarge) return null;
    throw e;
  }
}

function readResponses(v: unknown): Map<string, number> {
  const out = new Map<string, number>();
  if (!Array.isArray(v)) return out;
  for (const r of v) {
    if (!isObj(r)) continue;
    const code = num(r.response);
    if (typeof r.id === "string" && code !== null) out.set(r.id, code);
  }
  return out;
}

// ---- Messages -----------------------------------------------------------------------------

const NUMERIC_ID = /"id"\s*:\s*(\d+)\s*[,}]/g;
const TITLE = /"title"\s*:\s*"((?:[^"\\]|\\.)*)"/g;
const TEXT = /"text"\s*:\s*"((?:[^"\\]|\\.)*)"/;
const ACTION = /"action"\s*:\s*"(update|action|close)"/;

function jsonString(raw: string): string {
  try {
    return JSON.parse(`"${raw}"`) as string;
  } catch {
    return "";
  }
}

function lastMatch(re: RegExp, text: string): RegExpExecArray | null {
  let last: RegExpExecArray | null = null;
  re.lastIndex = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) last = m;
  return last;
}

/** What a text that cannot be read shows of its dialog. The office writes a first message's
 *  window id and title after its widgets, at its end, and the title once more as the text at
 *  its start; widgets are named by texts, so the only numeric "id" is the window's. Later
 *  messages name their action near their start. */
function salvage(payload: string): { window: number | null; title: string; first: boolean } {
  const head = payload.slice(0, 512);
  const tail = payload.slice(-4096);
  const id = lastMatch(NUMERIC_ID, tail) ?? lastMatch(NUMERIC_ID, head);
  const title = lastMatch(TITLE, tail);
  const text = TEXT.exec(head);
  return {
    window: id ? windowId(Number(id[1])) : null,
    title: title ? jsonString(title[1]) : text ? jsonString(text[1]) : "",
    first: !ACTION.test(head),
  };
}

function unreadable(reason: string, payload: string): DialogMessage {
  return { kind: "unreadable", reason, ...salvage(payload) };
}

/** Reads one jsdialog payload. Never throws. */
export function readMessage(payload: string): DialogMessage {
  if (payload.length > MAX_MESSAGE_CHARS) return unreadable(`message de ${payload.length} caractères`, payload);
  if (jsonNesting(payload) > MAX_NESTING) return unreadable("imbrication trop profonde", payload);
  let parsed: unknown;
  try {
    parsed = JSON.parse(payload);
  } catch {
    return unreadable("texte illisible", payload);
  }
  if (!isObj(parsed)) return unreadable("pas un objet", payload);
  const p = parsed;
  if (p.jsontype !== undefined && p.jsontype !== "dialog") return { kind: "other" };
  const window = windowId(p.id);
  const action = p.action;
  if (action === undefined) {
    if (p.jsontype !== "dialog") return { kind: "other" };
    if (window === null) return unreadable("numéro de fenêtre illisible", payload);
    let children: Widget[];
    try {
      const budget = { widgets: 0, rows: 0 };
      children = Array.isArray(p.children) ? p.children.filter(isObj).map((c) => readWidget(c, budget, 1)) : [];
    } catch (e) {
      if (e instanceof TooLarge) return { kind: "unreadable", reason: e.message, window, title: str(p.title) || str(p.text), first: true };
      throw e;
    }
    return {
      kind: "full",
      description: {
        window,
        type: str(p.type).toLowerCase(),
        dialogId: str(p.dialogid),
        title: str(p.title) || str(p.text),
        children,
        responses: readResponses(p.responses),
        initialFocus: str(p.init_focus_id),
      },
    };
  }
  if (window === null) return { kind: "other" };
  switch (action) {
    case "close":
      return { kind: "close", window };
    case "update": {
      const control = readControl(p.control);
      return control ? { kind: "update", window, control } : { kind: "unreadable", reason: "mise à jour illisible", window, title: "", first: false };
    }
    case "action": {
      if (!isObj(p.data)) return { kind: "other" };
      const data: Record<string, string> = {};
      for (const [k, v] of Object.entries(p.data)) data[k] = str(v);
      return { kind: "action", window, data };
    }
    default:
      return { kind: "other" };
  }
}

/** A label as shown: the "~" that marks a mnemonic removed ("~~" stands for one "~"). */
export function labelText(text: string): string {
  return text.replace(/~(~?)/g, "$1");
}

// The office library's own context menu, as its context_menu callback describes it: reading
// the payload, keeping the entries worth showing, the labels and marks, where the pop-up and
// its sub-menus go on the page, and when an open menu closes. The menu has no entries of its
// own; choosing one sends its UNO command back to the engine.

/** One entry as the office library sends it; every value is a text. `menu` is the list of a
 *  sub-menu's entries. Keys the library left out, or sent as something other than a text,
 *  are absent. */
export interface MenuEntry {
  type?: string;
  text?: string;
  command?: string;
  enabled?: string;
  checked?: string;
  checktype?: string;
  menu?: MenuEntry[];
}

/** Sub-menus nested deeper than this are treated as empty, so a hostile or broken payload
 *  cannot make the filter or the view recurse without end. Real menus nest two or three. */
export const MAX_MENU_DEPTH = 8;

/** Distance kept between a menu and the page's edges, in CSS pixels. */
export const EDGE_MARGIN = 4;

/** How much higher than its row a sub-menu starts (the style sheet's own offset). */
export const SUBMENU_RAISE = 5;

const TEXT_KEYS = ["type", "text", "command", "enabled", "checked", "checktype"] as const;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function readEntries(list: unknown[], depth: number): MenuEntry[] {
  const entries: MenuEntry[] = [];
  for (const item of list) {
    if (!isObject(item)) continue;
    const entry: MenuEntry = {};
    for (const key of TEXT_KEYS) {
      const value = item[key];
      if (typeof value === "string") entry[key] = value;
    }
    if (Array.isArray(item.menu)) entry.menu = depth < MAX_MENU_DEPTH ? readEntries(item.menu, depth + 1) : [];
    entries.push(entry);
  }
  return entries;
}

/** The entries of a context_menu payload, or null when there is no menu to show: a payload
 *  that is empty or not JSON, or whose `menu` is not a list with at least one entry. The
 *  list is returned as sent (not yet filtered): a menu whose entries the filter all drops
 *  still opens, as an empty box. */
export function parseContextMenu(payload: string): MenuEntry[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(payload);
  } catch {
    // Not JSON, or nested too deeply for the parser.
    return null;
  }
  if (!isObject(parsed) || !Array.isArray(parsed.menu)) return null;
  const entries = readEntries(parsed.menu, 1);
  return entries.length > 0 ? entries : null;
}

/** The entries worth showing, in order: disabled commands, sub-menus left with nothing and
 *  separators at the start, after another separator or at the end are dropped. Each kept
 *  sub-menu carries its own filtered list. */
export function filterMenu(entries: readonly MenuEntry[]): MenuEntry[] {
  const kept: MenuEntry[] = [];
  for (const entry of entries) {
    if (entry.type === "command" && entry.enabled === "false") continue;
    if (entry.type === "menu") {
      const sub = filterMenu(entry.menu ?? []);
      if (sub.length === 0) continue;
      kept.push({ ...entry, menu: sub });
      continue;
    }
    if (entry.type === "separator" && (kept.length === 0 || kept[kept.length - 1].type === "separator")) continue;
    kept.push(entry);
  }
  while (kept.length > 0 && kept[kept.length - 1].type === "separator") kept.pop();
  return kept;
}

/** The label shown: the text without its mnemonic marks. */
export function menuLabel(entry: MenuEntry): string {
  return (entry.text ?? "").replaceAll("~", "");
}

/** The mark column: a dot for a checked radio entry, a tick for another checked entry. */
export function menuMark(entry: MenuEntry): string {
  if (entry.checked !== "true") return "";
  return entry.checktype === "radio" ? "●" : "✓";
}

/** False for entries that are shown greyed out (a greyed sub-menu still opens). */
export function isEnabled(entry: MenuEntry): boolean {
  return entry.enabled !== "false";
}

/** The command a click on the entry sends, or null when the click does nothing (the menu
 *  then stays open). */
export function commandOf(entry: MenuEntry): string | null {
  if (entry.type === "separator" || entry.type === "menu") return null;
  return entry.command ? entry.command : null;
}

/** The arguments of the "uno" engine request that runs a chosen entry. */
export function unoRequestFor(command: string): { command: string; args: null; notify: false } {
  return { command, args: null, notify: false };
}

export interface Size {
  width: number;
  height: number;
}

/** Where a menu goes: `left` and `top` in CSS pixels, and the height past which its content
 *  scrolls (null when it fits). */
export interface Placement {
  left: number;
  top: number;
  maxHeight: number | null;
}

/** Places a menu of `menu` size wanted at (x, y) on a page of `page` size. It is moved left
 *  and up so that it ends at least 4 pixels inside the right and bottom edges, but never
 *  past 4 pixels from the left and top edges; a menu taller than the page allows gets a
 *  maximum height so that it scrolls instead. */
export function placeMenu(x: number, y: number, menu: Size, page: Size): Placement {
  const room = Math.max(0, page.height - 2 * EDGE_MARGIN);
  const maxHeight = menu.height > room ? room : null;
  const height = maxHeight ?? menu.height;
  const left = Math.max(EDGE_MARGIN, Math.min(x, page.width - menu.width - EDGE_MARGIN));
  const top = Math.max(EDGE_MARGIN, Math.min(y, page.height - height - EDGE_MARGIN));
  return { left, top, maxHeight };
}

/** A rectangle on the page, CSS pixels. */
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Places a sub-menu beside its row (`row` on the page): at the row's right edge and a little
 *  higher, moved by the same rule as a menu. The answer is relative to the row's top-left
 *  corner, as the sub-menu is positioned inside its row. */
export function placeSubmenu(row: Box, menu: Size, page: Size): Placement {
  const at = placeMenu(row.left + row.width, row.top - SUBMENU_RAISE, menu, page);
  return { left: at.left - row.left, top: at.top - row.top, maxHeight: at.maxHeight };
}

/** What happened on the page while a menu is shown. */
export type MenuCloseTrigger =
  | { kind: "pointerdown"; insideMenu: boolean }
  | { kind: "keydown"; key: string }
  | { kind: "blur" };

/** True when the event closes the menu: a press outside it, Escape, or the window losing the
 *  focus. None of them is stopped: the press and the key still go on to their target. */
export function closesMenu(trigger: MenuCloseTrigger): boolean {
  switch (trigger.kind) {
    case "pointerdown":
      return !trigger.insideMenu;
    case "keydown":
      return trigger.key === "Escape";
    case "blur":
      return true;
  }
}

interface ListenerTarget {
  addEventListener(type: string, listener: (event: Event) => void, capture?: boolean): void;
  removeEventListener(type: string, listener: (event: Event) => void, capture?: boolean): void;
}

/** Watches the page while a menu is shown and calls `onClose` when it must go: presses and
 *  keys are watched on `doc` in the capture phase (before the document sees them), the focus
 *  on `win`. `inside` tells whether a press landed in the menu. Answers the function that
 *  stops watching, to call when the menu goes. */
export function watchMenuClose(
  doc: ListenerTarget,
  win: ListenerTarget,
  inside: (target: EventTarget | null) => boolean,
  onClose: () => void,
): () => void {
  const press = (e: Event) => {
    if (closesMenu({ kind: "pointerdown", insideMenu: inside(e.target) })) onClose();
  };
  const key = (e: Event) => {
    if (closesMenu({ kind: "keydown", key: (e as KeyboardEvent).key })) onClose();
  };
  const blur = () => onClose();
  doc.addEventListener("pointerdown", press, true);
  doc.addEventListener("keydown", key, true);
  win.addEventListener("blur", blur);
  return () => {
    doc.removeEventListener("pointerdown", press, true);
    doc.removeEventListener("keydown", key, true);
    win.removeEventListener("blur", blur);
  };
}

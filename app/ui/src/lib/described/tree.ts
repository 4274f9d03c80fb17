// The widget tree of a described dialog as the page keeps it: the office's updates replace a
// widget's subtree, its actions change one widget, and the page's own edits (a typed text, a
// ticked box) show at once until the office's answer confirms them. Trees are never changed
// in place: a change makes new objects along the path to the widget, so a view redraws only
// what changed.

import type { Description, Row, Widget } from "./read";

/** Kinds the renderer draws. */
export const DRAWN_KINDS: ReadonlySet<string> = new Set([
  "container",
  "grid",
  "frame",
  "buttonbox",
  "borderwindow",
  "scrolledwindow",
  "scrollwindow",
  "fixedtext",
  "pushbutton",
  "okbutton",
  "cancelbutton",
  "helpbutton",
  "closebutton",
  "menubutton",
  "linkbutton",
  "checkbox",
  "radiobutton",
  "edit",
  "multilineedit",
  "combobox",
  "listbox",
  "spinfield",
  "formattedfield",
  "metricfield",
  "numericfield",
  "tabcontrol",
  "tabpage",
  "treelistbox",
  "treeview",
  "iconview",
  "expander",
  "image",
  "drawingarea",
  "separator",
  "toolbox",
  "window",
]);

/** The office's own inner parts of fields and lists, which are not drawn. */
export const INNER_KINDS: ReadonlySet<string> = new Set(["scrollbar", "scrollbarbox", "headerbar", "control"]);

/** The dialog kinds the renderer shows. */
export const DIALOG_KINDS: ReadonlySet<string> = new Set(["dialog", "modelessdialog", "messagebox"]);

/** Kinds whose children are the office's inner parts, never laid out. */
export const LEAF_KINDS: ReadonlySet<string> = new Set([
  "combobox",
  "listbox",
  "spinfield",
  "formattedfield",
  "metricfield",
  "numericfield",
  "treelistbox",
  "treeview",
  "iconview",
  "edit",
  "multilineedit",
  "pushbutton",
  "okbutton",
  "cancelbutton",
  "helpbutton",
  "closebutton",
  "menubutton",
  "toolbox",
  "drawingarea",
]);

export function isKnownKind(type: string): boolean {
  return DRAWN_KINDS.has(type) || INNER_KINDS.has(type);
}

/** Why a description cannot be drawn, or null when it can: its own kind, or the kind of a
 *  widget of its top two layers (the dialog's main box and what that holds), is not one the
 *  renderer knows. Unknown kinds deeper down are left out of the drawing. */
export function undrawable(d: Description): string | null {
  if (!DIALOG_KINDS.has(d.type)) return `type de boîte inconnu « ${d.type} »`;
  for (const top of d.children) {
    if (!isKnownKind(top.type)) return `élément inconnu « ${top.type} »`;
    if (LEAF_KINDS.has(top.type)) continue;
    for (const inner of top.children) if (!isKnownKind(inner.type)) return `élément inconnu « ${inner.type} »`;
  }
  return null;
}

/** The kinds of the tree that the renderer does not know, once each. */
export function unknownKinds(widgets: readonly Widget[]): string[] {
  const found = new Set<string>();
  const walk = (list: readonly Widget[]) => {
    for (const w of list) {
      if (!isKnownKind(w.type)) found.add(w.type);
      else if (!LEAF_KINDS.has(w.type)) walk(w.children);
    }
  };
  walk(widgets);
  return [...found];
}

/** The widget named `id` (ids of the office's inner parts are empty and never match). */
export function findWidget(widgets: readonly Widget[], id: string): Widget | null {
  if (id === "") return null;
  for (const w of widgets) {
    if (w.id === id) return w;
    const inner = findWidget(w.children, id);
    if (inner) return inner;
  }
  return null;
}

/** The tree with the widget named `id` replaced by `change(widget)`; the same tree when no
 *  widget has that name. */
export function mapWidget(widgets: readonly Widget[], id: string, change: (w: Widget) => Widget): readonly Widget[] {
  if (id === "") return widgets;
  let changed = false;
  const out = widgets.map((w) => {
    if (changed) return w;
    if (w.id === id) {
      changed = true;
      return change(w);
    }
    const children = mapWidget(w.children, id, change);
    if (children === w.children) return w;
    changed = true;
    return { ...w, children };
  });
  return changed ? out : widgets;
}

/** An update of the office: the widget's new subtree. The office leaves a widget's place in
 *  its grid out of updates, so the old one is kept when the new one has none. */
export function applyUpdate(widgets: readonly Widget[], control: Widget): readonly Widget[] {
  return mapWidget(widgets, control.id, (old) => (control.cell === null && old.cell !== null ? { ...control, cell: old.cell } : control));
}

/** What an "action" message asks of one widget. */
export type WidgetAction =
  | { readonly kind: "patch"; readonly id: string; readonly patch: Partial<Widget> }
  | { readonly kind: "focus"; readonly id: string }
  | { readonly kind: "select"; readonly id: string; readonly position: number }
  | { readonly kind: "none" };

/** Reads an action's data: show and hide, enable and disable, a new text, a selection and a
 *  request for the keyboard. Others change nothing. */
export function readAction(data: Readonly<Record<string, string>>): WidgetAction {
  const id = data.control_id ?? "";
  if (id === "") return { kind: "none" };
  switch (data.action_type) {
    case "show":
      return { kind: "patch", id, patch: { visible: true } };
    case "hide":
      return { kind: "patch", id, patch: { visible: false } };
    case "enable":
      return { kind: "patch", id, patch: { enabled: true } };
    case "disable":
      return { kind: "patch", id, patch: { enabled: false } };
    case "setText":
      return { kind: "patch", id, patch: { text: data.text ?? "" } };
    case "grab_focus":
      return { kind: "focus", id };
    case "select": {
      const position = Number(data.position);
      return Number.isInteger(position) && position >= 0 ? { kind: "select", id, position } : { kind: "none" };
    }
    default:
      return { kind: "none" };
  }
}

function selectRow(rows: readonly Row[], position: number): readonly Row[] {
  return rows.map((r, i) => (r.selected === (i === position) ? r : { ...r, selected: i === position }));
}

/** A widget with the entry or row at `position` selected, the others not. */
export function selectPosition(w: Widget, position: number): Widget {
  if (w.rows.length > 0) return { ...w, rows: selectRow(w.rows, position) };
  return { ...w, selected: [position], text: w.entries[position] ?? w.text };
}

/** The tree with one action applied, and the widget that asks for the keyboard (or null). */
export function applyAction(widgets: readonly Widget[], action: WidgetAction): { widgets: readonly Widget[]; focus: string | null } {
  switch (action.kind) {
    case "patch":
      return { widgets: mapWidget(widgets, action.id, (w) => ({ ...w, ...action.patch })), focus: null };
    case "select":
      return { widgets: mapWidget(widgets, action.id, (w) => selectPosition(w, action.position)), focus: null };
    case "focus":
      return { widgets, focus: findWidget(widgets, action.id) ? action.id : null };
    case "none":
      return { widgets, focus: null };
  }
}

/** The enabled, shown default button of the tree, or null. */
export function defaultButton(widgets: readonly Widget[]): Widget | null {
  for (const w of widgets) {
    if (!w.visible) continue;
    if (w.isDefault && w.enabled) return w;
    if (LEAF_KINDS.has(w.type)) continue;
    const inner = defaultButton(w.children);
    if (inner) return inner;
  }
  return null;
}

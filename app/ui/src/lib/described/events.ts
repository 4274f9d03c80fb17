// The events the page sends to the office's described dialogs: for a widget, its name, the
// control type the office looks it up by, the action and its value, all as texts. Each form
// here is one the office takes, checked against LibreOffice 7.4.

import type { DialogEvent } from "../bridge/generated/engine";
import type { Description, Widget } from "./read";

/** The dialog itself: the office's name for it in events. */
export const DIALOG_WIDGET = "__DIALOG__";

/** Closes the dialog as its cancel would. */
export const CLOSE_EVENT: DialogEvent = Object.freeze({ id: DIALOG_WIDGET, type: "dialog", cmd: "close" });

/** A dialog response (the code of one of its buttons). */
export function responseEvent(code: number): DialogEvent {
  return { id: DIALOG_WIDGET, type: "dialog", cmd: "response", data: String(code) };
}

/** A click on a button. A button that gives one of the dialog's responses is clicked as a
 *  response button, so that the office answers the dialog the way that button does. */
export function clickEvent(d: Description, w: Widget): DialogEvent {
  return { id: w.id, type: d.responses.has(w.id) ? "responsebutton" : "pushbutton", cmd: "click" };
}

export function checkEvent(w: Widget, on: boolean): DialogEvent {
  return { id: w.id, type: w.type === "radiobutton" ? "radiobutton" : "checkbox", cmd: "change", data: on ? "true" : "false" };
}

/** A new text of an edit field, or the typed text of a combo box. */
export function textEvent(w: Widget, text: string): DialogEvent {
  const type = w.type === "combobox" ? "combobox" : w.type === "multilineedit" ? "edit" : w.type;
  return { id: w.id, type, cmd: "change", data: text };
}

/** An entry chosen in a combo or list box; the office takes list boxes as combo boxes. */
export function pickEvent(w: Widget, position: number): DialogEvent {
  return { id: w.id, type: "combobox", cmd: "selected", data: `${position};${w.entries[position] ?? ""}` };
}

/** A number field's new value. */
export function valueEvent(w: Widget, value: string): DialogEvent {
  return { id: w.id, type: "spinfield", cmd: "change", data: value };
}

export function rowEvent(w: Widget, cmd: "select" | "activate" | "expand", row: string): DialogEvent {
  return { id: w.id, type: "treeview", cmd, data: row };
}

/** A row's check box ticked or cleared. */
export function rowCheckEvent(w: Widget, row: string, value: boolean): DialogEvent {
  return { id: w.id, type: "treeview", cmd: "change", data: encodeURIComponent(JSON.stringify({ row: Number(row), value })) };
}

/** A row dragged out of one list and dropped on another: the office takes the drag's start
 *  on the first list and its end on the second. */
export function dragEvents(from: Widget, row: string, to: Widget): [DialogEvent, DialogEvent] {
  return [
    { id: from.id, type: "treeview", cmd: "dragstart", data: row },
    { id: to.id, type: "treeview", cmd: "dragend", data: "" },
  ];
}

export function iconEvent(w: Widget, cmd: "select" | "activate", position: number): DialogEvent {
  return { id: w.id, type: "iconview", cmd, data: String(position) };
}

export function tabEvent(w: Widget, index: number): DialogEvent {
  return { id: w.id, type: "tabcontrol", cmd: "selecttab", data: String(index) };
}

export function expanderEvent(w: Widget): DialogEvent {
  return { id: w.id, type: "expander", cmd: "toggle" };
}

/** A click in a drawing area, at fractions (0 to 1) of its width and height. */
export function areaClickEvent(w: Widget, fx: number, fy: number): DialogEvent {
  const part = (f: number) => String(Math.min(1, Math.max(0, Number.isFinite(f) ? f : 0)));
  return { id: w.id, type: "drawingarea", cmd: "click", data: `${part(fx)};${part(fy)}` };
}

export function toolEvent(w: Widget, item: string): DialogEvent {
  return { id: w.id, type: "toolbox", cmd: "click", data: item };
}

export function menuButtonEvent(w: Widget): DialogEvent {
  return { id: w.id, type: "menubutton", cmd: "toggle" };
}

// The widgets of a described dialog, drawn from the tree its renderer keeps: containers and
// grids, labels, buttons, check and radio boxes, text fields, combo and list boxes, number
// fields, tab pages, tree and icon views, expanders, pictures and drawing areas. Every text is
// put as text; the pictures are the data URLs the description carries. Each drawn widget
// carries its name in `data-widget`, and user actions go to the dialog as events.

import { useEffect, useRef, useState, type CSSProperties, type FormEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import type { DialogEvent } from "../../../lib/bridge/generated/engine";
import {
  areaClickEvent,
  checkEvent,
  clickEvent,
  dragEvents,
  expanderEvent,
  iconEvent,
  menuButtonEvent,
  pickEvent,
  rowCheckEvent,
  rowEvent,
  tabEvent,
  textEvent,
  toolEvent,
  valueEvent,
} from "../../../lib/described/events";
import { labelText, type Row, type Widget } from "../../../lib/described/read";
import type { DescribedDialogs, ShownDialog } from "../../../lib/described/session";
import { DRAWN_KINDS, findWidget } from "../../../lib/described/tree";

/** The dialog's response of its help button: the office's help is not installed with the
 *  suite, so that button is not shown. */
const HELP_RESPONSE = 10;

export interface WidgetContext {
  readonly session: DescribedDialogs;
  readonly dialog: ShownDialog;
}

function send(ctx: WidgetContext, event: DialogEvent): void {
  void ctx.session.send(ctx.dialog.window, event);
}

function sendAll(ctx: WidgetContext, events: readonly DialogEvent[]): void {
  for (const e of events) send(ctx, e);
}

interface Props {
  ctx: WidgetContext;
  w: Widget;
}

/** The grid cell of a widget laid out in a grid. */
function cellStyle(w: Widget): CSSProperties | undefined {
  if (!w.cell) return undefined;
  return { gridColumn: `${w.cell.left + 1} / span ${w.cell.width}`, gridRow: `${w.cell.top + 1} / span ${w.cell.height}` };
}

export function WidgetList({ ctx, widgets }: { ctx: WidgetContext; widgets: readonly Widget[] }) {
  return (
    <>
      {widgets.map((w, i) => (
        <WidgetView key={`${w.id}#${i}`} ctx={ctx} w={w} />
      ))}
    </>
  );
}

export function WidgetView({ ctx, w }: Props): ReactNode {
  if (!w.visible || !DRAWN_KINDS.has(w.type)) return null;
  switch (w.type) {
    case "container":
    case "borderwindow":
    case "scrolledwindow":
    case "scrollwindow":
    case "window":
    case "tabpage":
      return <Box ctx={ctx} w={w} />;
    case "grid":
      return (
        <div className="jsd-grid" data-widget={w.id || undefined} style={cellStyle(w)}>
          <WidgetList ctx={ctx} widgets={w.children} />
        </div>
      );
    case "frame":
      return <Frame ctx={ctx} w={w} />;
    case "buttonbox":
      return <ButtonBox ctx={ctx} w={w} />;
    case "fixedtext":
      return (
        <span className="jsd-label" data-widget={w.id || undefined} style={cellStyle(w)}>
          {labelText(w.text)}
        </span>
      );
    case "pushbutton":
    case "okbutton":
    case "cancelbutton":
    case "helpbutton":
    case "closebutton":
    case "linkbutton":
    case "menubutton":
      return <Button ctx={ctx} w={w} />;
    case "checkbox":
    case "radiobutton":
      return <Check ctx={ctx} w={w} />;
    case "edit":
    case "multilineedit":
      return <TextField ctx={ctx} w={w} />;
    case "spinfield":
    case "formattedfield":
    case "metricfield":
    case "numericfield":
      return <TextField ctx={ctx} w={w} number />;
    case "combobox":
      return <Combo ctx={ctx} w={w} />;
    case "listbox":
      return <ListBox ctx={ctx} w={w} />;
    case "treelistbox":
    case "treeview":
      return <Tree ctx={ctx} w={w} />;
    case "iconview":
      return <Icons ctx={ctx} w={w} />;
    case "tabcontrol":
      return <Tabs ctx={ctx} w={w} />;
    case "expander":
      return <Expander ctx={ctx} w={w} />;
    case "image":
      return w.image ? <img className="jsd-image" data-widget={w.id || undefined} style={cellStyle(w)} src={w.image} alt="" /> : null;
    case "drawingarea":
      return <Area ctx={ctx} w={w} />;
    case "separator":
      return <hr className="jsd-sep" style={cellStyle(w)} />;
    case "toolbox":
      return <ToolBox ctx={ctx} w={w} />;
    default:
      return null;
  }
}

function Box({ ctx, w }: Props) {
  const row = w.vertical === false;
  return (
    <div className={row ? "jsd-box jsd-hbox" : "jsd-box"} data-widget={w.id || undefined} style={cellStyle(w)}>
      <WidgetList ctx={ctx} widgets={w.children} />
    </div>
  );
}

// A frame's first child, when it is a label, is the frame's title.
function Frame({ ctx, w }: Props) {
  const [first, ...rest] = w.children;
  const titled = first?.type === "fixedtext";
  return (
    <fieldset className="jsd-frame" data-widget={w.id || undefined} style={cellStyle(w)}>
      {titled && first.visible && first.text !== "" && <legend className="jsd-frame-label">{labelText(first.text)}</legend>}
      <WidgetList ctx={ctx} widgets={titled ? rest : w.children} />
    </fieldset>
  );
}

function ButtonBox({ ctx, w }: Props) {
  const shown = w.children.filter((c) => ctx.dialog.description.responses.get(c.id) !== HELP_RESPONSE);
  return (
    <div className="jsd-buttons" data-layout={w.layout || "end"} data-widget={w.id || undefined} style={cellStyle(w)}>
      <WidgetList ctx={ctx} widgets={shown} />
    </div>
  );
}

function Button({ ctx, w }: Props) {
  if (w.id === "") return null;
  const text = labelText(w.text);
  const event = w.type === "menubutton" ? menuButtonEvent(w) : clickEvent(ctx.dialog.description, w);
  return (
    <button
      type="button"
      className={w.isDefault ? "jsd-button primary" : "jsd-button"}
      data-widget={w.id}
      style={cellStyle(w)}
      disabled={!w.enabled}
      title={text === "" ? undefined : text}
      onClick={() => send(ctx, event)}
    >
      {w.image && <img src={w.image} alt="" />}
      {text}
    </button>
  );
}

function Check({ ctx, w }: Props) {
  const radio = w.type === "radiobutton";
  return (
    <label className="jsd-check" data-widget={w.id || undefined} style={cellStyle(w)}>
      <input
        type={radio ? "radio" : "checkbox"}
        name={radio ? `jsd-${ctx.dialog.window}-${w.group || w.id}` : undefined}
        checked={w.checked === true}
        disabled={!w.enabled || w.id === ""}
        onChange={(e) => {
          const on = radio ? true : e.currentTarget.checked;
          ctx.session.patch(ctx.dialog.window, w.id, { checked: on });
          send(ctx, checkEvent(w, on));
        }}
      />
      <span>{labelText(w.text)}</span>
    </label>
  );
}

// A text field the user types into: its text goes to the office with every change. The
// office's updates replace it, but not while the field holds a newer text of the user's.
function useTypedText(w: Widget, onText: (text: string) => void) {
  const field = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  const sent = useRef<string | null>(null);
  useEffect(() => {
    const el = field.current;
    if (!el) return;
    const typing = document.activeElement === el && sent.current !== null && sent.current !== w.text;
    if (!typing && el.value !== w.text) el.value = w.text;
  }, [w.text]);
  return {
    ref: field,
    defaultValue: w.text,
    onInput: (e: FormEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      const text = e.currentTarget.value;
      sent.current = text;
      onText(text);
    },
  };
}

function TextField({ ctx, w, number }: Props & { number?: boolean }) {
  const typed = useTypedText(w, (text) => {
    ctx.session.patch(ctx.dialog.window, w.id, { text });
    send(ctx, number ? valueEvent(w, text) : textEvent(w, text));
  });
  // A message box's text is a read-only multi-line field with no name.
  if (w.id === "") return w.text === "" ? null : <p className="jsd-message" style={cellStyle(w)}>{w.text}</p>;
  if (w.type === "multilineedit") {
    return <textarea className="jsd-field multi" data-widget={w.id} style={cellStyle(w)} disabled={!w.enabled} spellCheck={false} {...typed} />;
  }
  return (
    <input
      className={number ? "jsd-field number" : "jsd-field"}
      data-widget={w.id}
      style={cellStyle(w)}
      type="text"
      inputMode={number ? "decimal" : undefined}
      disabled={!w.enabled}
      spellCheck={false}
      autoComplete="off"
      {...typed}
    />
  );
}

// A text field with the list of its entries under a button.
function Combo({ ctx, w }: Props) {
  const [open, setOpen] = useState(false);
  const typed = useTypedText(w, (text) => {
    ctx.session.patch(ctx.dialog.window, w.id, { text });
    send(ctx, textEvent(w, text));
  });
  const pick = (i: number) => {
    setOpen(false);
    ctx.session.patch(ctx.dialog.window, w.id, { text: w.entries[i], selected: [i] });
    if (typed.ref.current) typed.ref.current.value = w.entries[i];
    send(ctx, pickEvent(w, i));
    typed.ref.current?.focus();
  };
  return (
    <div className="jsd-combo" style={cellStyle(w)}>
      <input className="jsd-field" data-widget={w.id} type="text" disabled={!w.enabled} spellCheck={false} autoComplete="off" {...typed} />
      <button type="button" className="jsd-drop" title="Liste" disabled={!w.enabled || w.entries.length === 0} onClick={() => setOpen(!open)}>
        ▾
      </button>
      {open && (
        <div className="jsd-entries" role="listbox">
          {w.entries.map((e, i) => (
            <button type="button" role="option" aria-selected={w.selected.includes(i)} key={i} onClick={() => pick(i)}>
              {e}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function ListBox({ ctx, w }: Props) {
  const selected = w.selected[0] ?? -1;
  return (
    <select
      className="jsd-field"
      data-widget={w.id || undefined}
      style={cellStyle(w)}
      disabled={!w.enabled || w.id === ""}
      value={selected >= 0 ? String(selected) : ""}
      onChange={(e) => {
        const i = Number(e.currentTarget.value);
        ctx.session.patch(ctx.dialog.window, w.id, { selected: [i], text: w.entries[i] ?? "" });
        send(ctx, pickEvent(w, i));
      }}
    >
      {selected < 0 && <option value="" />}
      {w.entries.map((e, i) => (
        <option key={i} value={String(i)}>
          {e}
        </option>
      ))}
    </select>
  );
}

// Rows of a tree list. A row pressed and released in place is selected; dragged onto another
// list it moves there, as the office takes it: the drag's start on this list, its end on the
// list it was dropped on.
const DRAG_DISTANCE = 5;

function Tree({ ctx, w }: Props) {
  const [dragging, setDragging] = useState<string | null>(null);
  const press = useRef<{ row: string; x: number; y: number; moved: boolean } | null>(null);
  const select = (row: Row) => {
    ctx.session.patch(ctx.dialog.window, w.id, { rows: w.rows.map((r) => (r.selected === (r === row) ? r : { ...r, selected: r === row })) });
    send(ctx, rowEvent(w, "select", row.row));
  };
  const down = (row: Row) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0 || !w.enabled) return;
    press.current = { row: row.row, x: e.clientX, y: e.clientY, moved: false };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // Without the capture a drop outside the row still ends at the release.
    }
  };
  const move = (e: ReactPointerEvent<HTMLElement>) => {
    const p = press.current;
    if (!p || p.moved || Math.hypot(e.clientX - p.x, e.clientY - p.y) < DRAG_DISTANCE) return;
    p.moved = true;
    setDragging(p.row);
  };
  const up = (row: Row) => (e: ReactPointerEvent<HTMLElement>) => {
    const p = press.current;
    press.current = null;
    setDragging(null);
    if (!p) return;
    if (!p.moved) return select(row);
    const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>(".jsd-tree");
    const target = under?.dataset.widget ? findWidget(ctx.dialog.widgets, under.dataset.widget) : null;
    if (target && target.enabled) sendAll(ctx, dragEvents(w, p.row, target));
  };
  const rows = (list: readonly Row[], depth: number): ReactNode[] =>
    list.flatMap((r) => [
      <div
        key={`${depth}:${r.row}`}
        className={["jsd-row", r.selected ? "selected" : "", dragging === r.row ? "dragging" : ""].filter(Boolean).join(" ")}
        role="option"
        aria-selected={r.selected}
        tabIndex={r.selected ? 0 : -1}
        data-row={r.row}
        style={depth > 0 ? { paddingLeft: 8 + depth * 16 } : undefined}
        onPointerDown={down(r)}
        onPointerMove={move}
        onPointerUp={up(r)}
        onDoubleClick={() => send(ctx, rowEvent(w, "activate", r.row))}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            e.stopPropagation();
            send(ctx, rowEvent(w, "activate", r.row));
          }
        }}
      >
        {r.checked !== null && (
          <input type="checkbox" checked={r.checked} disabled={!w.enabled} onPointerDown={(e) => e.stopPropagation()} onChange={(e) => send(ctx, rowCheckEvent(w, r.row, e.currentTarget.checked))} />
        )}
        {r.image && <img src={r.image} alt="" />}
        {r.columns.map((c, i) => (
          <span key={i}>{c}</span>
        ))}
      </div>,
      ...rows(r.children, depth + 1),
    ]);
  return (
    <div className={w.enabled ? "jsd-tree" : "jsd-tree disabled"} data-widget={w.id || undefined} style={cellStyle(w)} role="listbox" tabIndex={w.rows.some((r) => r.selected) ? -1 : 0}>
      {w.headers.length > 0 && (
        <div className="jsd-row head">
          {w.headers.map((h, i) => (
            <span key={i}>{h}</span>
          ))}
        </div>
      )}
      {rows(w.rows, 0)}
    </div>
  );
}

function Icons({ ctx, w }: Props) {
  return (
    <div className="jsd-icons" data-widget={w.id || undefined} style={cellStyle(w)} role="listbox">
      {w.rows.map((r, i) => (
        <button
          type="button"
          key={i}
          role="option"
          aria-selected={r.selected}
          className={r.selected ? "jsd-icon selected" : "jsd-icon"}
          disabled={!w.enabled}
          title={r.text || undefined}
          onClick={() => {
            ctx.session.patch(ctx.dialog.window, w.id, { rows: w.rows.map((x, j) => (x.selected === (j === i) ? x : { ...x, selected: j === i })) });
            send(ctx, iconEvent(w, "select", i));
          }}
          onDoubleClick={() => send(ctx, iconEvent(w, "activate", i))}
        >
          {r.image ? <img src={r.image} alt={r.text} /> : r.text}
        </button>
      ))}
    </div>
  );
}

// Tab pages: the strip of their titles (the control's tabs, or the pages' own texts) and the
// page shown.
function Tabs({ ctx, w }: Props) {
  const pages = w.children;
  const titles = w.tabs.length > 0 ? w.tabs.map((t) => t.text) : pages.map((p) => p.text);
  const shown = Math.min(w.selectedTab, Math.max(0, pages.length - 1));
  return (
    <div className="jsd-tabs" data-widget={w.id || undefined} style={cellStyle(w)}>
      <div className="jsd-tabstrip" role="tablist">
        {titles.map((t, i) => (
          <button
            type="button"
            role="tab"
            key={i}
            aria-selected={i === shown}
            className={i === shown ? "active" : undefined}
            disabled={!w.enabled}
            onClick={() => {
              ctx.session.patch(ctx.dialog.window, w.id, { selectedTab: i });
              send(ctx, tabEvent(w, i));
            }}
          >
            {labelText(t)}
          </button>
        ))}
      </div>
      {pages[shown] && <WidgetView ctx={ctx} w={{ ...pages[shown], visible: true }} />}
    </div>
  );
}

// An expander: its first child, a check box, is its title and tells whether it is open.
function Expander({ ctx, w }: Props) {
  const [head, ...content] = w.children;
  const open = head?.type === "checkbox" ? head.checked === true : true;
  const title = head?.type === "checkbox" ? head.text : w.text;
  return (
    <div className="jsd-expander" data-widget={w.id || undefined} style={cellStyle(w)}>
      <button type="button" className="jsd-expand" aria-expanded={open} disabled={!w.enabled} onClick={() => send(ctx, expanderEvent(w))}>
        {open ? "▾ " : "▸ "}
        {labelText(title)}
      </button>
      {open && <WidgetList ctx={ctx} widgets={head?.type === "checkbox" ? content : w.children} />}
    </div>
  );
}

function Area({ ctx, w }: Props) {
  if (!w.image) return null;
  return (
    <img
      className="jsd-area"
      data-widget={w.id || undefined}
      style={cellStyle(w)}
      src={w.image}
      alt=""
      onClick={(e) => {
        if (!w.enabled || w.id === "") return;
        const r = e.currentTarget.getBoundingClientRect();
        send(ctx, areaClickEvent(w, (e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height));
      }}
    />
  );
}

function ToolBox({ ctx, w }: Props) {
  return (
    <div className="jsd-toolbox" data-widget={w.id || undefined} style={cellStyle(w)}>
      {w.items.map((item, i) => (
        <button type="button" key={i} className="jsd-button" title={item.text || undefined} disabled={!w.enabled || !item.enabled} onClick={() => send(ctx, toolEvent(w, item.id))}>
          {item.image ? <img src={item.image} alt={item.text} /> : item.text}
        </button>
      ))}
    </div>
  );
}

// The described dialogs of one document: every "jsdialog" payload of the document read and
// applied, the dialogs the office has open kept in the order they came, and the user's
// actions turned into dialog events. A view shows the top dialog (the last one) and hands the
// user's actions to the methods below.
//
// Never frozen: the office waits for an answer to each dialog it describes, and keeps the
// document meanwhile. A first message that cannot be read, or a dialog whose kind (or the kind
// of a widget of its top layers) the renderer does not know, is cancelled at once through the
// office, and the user is told which dialog it was. Messages of windows the page does not
// show are ignored.
//
// The page's own changes (a typed text, a ticked box, a chosen entry) show at once; the
// office's updates that follow replace them with what it made of them.

import type { DialogEvent } from "../bridge/generated/engine";
import { CLOSE_EVENT } from "./events";
import { readMessage, type Description, type Widget } from "./read";
import { applyAction, applyUpdate, findWidget, mapWidget, readAction, undrawable, unknownKinds } from "./tree";

/** One dialog as shown. Replaced, never changed, on every change. */
export interface ShownDialog {
  readonly window: number;
  readonly description: Description;
  /** The widgets as they stand now. */
  readonly widgets: readonly Widget[];
  /** The widget that should have the keyboard, and a count that changes with each request. */
  readonly focus: string;
  readonly focusSeq: number;
}

export interface DescribedPorts {
  /** Sends one event to the dialog of `window` (a chained engine request). */
  send(window: number, event: DialogEvent): Promise<unknown>;
  /** A French notice for the user. */
  notice(text: string): void;
  /** A front-end log line. */
  log(line: string): void;
  /** Milliseconds, for timing the first picture. */
  now(): number;
  /** Called after every change of the dialogs shown. */
  onChange(): void;
}

/** The notice for a dialog the page cannot show. */
export function cancelledNotice(title: string): string {
  return title !== ""
    ? `La boîte de dialogue « ${title} » ne peut pas s'afficher ici ; elle a été fermée et le document reste utilisable.`
    : "Une boîte de dialogue du document ne peut pas s'afficher ici ; elle a été fermée et le document reste utilisable.";
}

export class DescribedDialogs {
  private list: ShownDialog[] = [];
  /** When each shown dialog's first message came, until its first picture is logged. */
  private readonly arrived = new Map<number, number>();
  private disposed = false;

  constructor(private readonly ports: DescribedPorts) {}

  /** The dialogs the page shows, oldest first; the last one is on top. */
  get dialogs(): readonly ShownDialog[] {
    return this.list;
  }

  get top(): ShownDialog | null {
    return this.list[this.list.length - 1] ?? null;
  }

  hasDialog(): boolean {
    return this.list.length > 0;
  }

  dispose(): void {
    this.disposed = true;
    this.list = [];
    this.arrived.clear();
  }

  /** One "jsdialog" payload of the document. */
  onMessage(payload: string): void {
    if (this.disposed) return;
    const message = readMessage(payload);
    switch (message.kind) {
      case "full":
        return this.open(message.description);
      case "update":
        return this.change(message.window, (d) => {
          const widgets = applyUpdate(d.widgets, message.control);
          return widgets === d.widgets ? d : { ...d, widgets };
        });
      case "action":
        return this.change(message.window, (d) => {
          const { widgets, focus } = applyAction(d.widgets, readAction(message.data));
          if (focus) return { ...d, widgets, focus, focusSeq: d.focusSeq + 1 };
          return widgets === d.widgets ? d : { ...d, widgets };
        });
      case "close":
        return this.remove(message.window);
      case "unreadable":
        this.ports.log(`boîte décrite ${message.window ?? "?"} illisible : ${message.reason}`);
        if (message.first) this.cancel(message.window, message.title, message.reason);
        return;
      case "other":
        return;
    }
  }

  private open(d: Description): void {
    const refused = undrawable(d);
    if (refused) return this.cancel(d.window, d.title, refused);
    for (const kind of unknownKinds(d.children)) this.ports.log(`boîte décrite « ${d.title} » : élément « ${kind} » laissé de côté`);
    const shown: ShownDialog = { window: d.window, description: d, widgets: d.children, focus: d.initialFocus, focusSeq: 1 };
    this.list = [...this.list.filter((x) => x.window !== d.window), shown];
    this.arrived.set(d.window, this.ports.now());
    this.ports.onChange();
  }

  /** Cancels a dialog the page cannot show: its close goes to the office (when its window is
   *  known) and the user is told. */
  private cancel(window: number | null, title: string, reason: string): void {
    this.ports.log(`boîte décrite ${window ?? "?"} « ${title} » annulée : ${reason}`);
    if (window !== null) {
      this.ports.send(window, CLOSE_EVENT).catch((e: unknown) => this.ports.log(`boîte décrite ${window} : fermeture impossible : ${String(e)}`));
    }
    this.ports.notice(cancelledNotice(title));
    this.remove(window);
  }

  private remove(window: number | null): void {
    if (window === null) return;
    const kept = this.list.filter((d) => d.window !== window);
    this.arrived.delete(window);
    if (kept.length === this.list.length) return;
    this.list = kept;
    this.ports.onChange();
  }

  private change(window: number, fn: (d: ShownDialog) => ShownDialog): void {
    const at = this.list.findIndex((d) => d.window === window);
    if (at < 0) return;
    const next = fn(this.list[at]);
    if (next === this.list[at]) return;
    this.list = this.list.map((d, i) => (i === at ? next : d));
    this.ports.onChange();
  }

  // ---- The user's actions -------------------------------------------------------------------

  /** The dialog of `window`, when it is shown. */
  dialog(window: number): ShownDialog | null {
    return this.list.find((d) => d.window === window) ?? null;
  }

  /** Sends an event to a shown dialog; a failure is logged (the office then still holds the
   *  dialog, and the user can try again or close it). */
  send(window: number, event: DialogEvent): Promise<void> {
    if (this.disposed || !this.dialog(window)) return Promise.resolve();
    return this.ports.send(window, event).then(
      () => undefined,
      (e: unknown) => this.ports.log(`boîte décrite ${window} : événement ${event.cmd} de « ${event.id} » refusé : ${String(e)}`),
    );
  }

  /** Shows the page's own change of a widget before the office answers. */
  patch(window: number, id: string, patch: Partial<Widget>): void {
    this.change(window, (d) => {
      const widgets = mapWidget(d.widgets, id, (w) => ({ ...w, ...patch }));
      return widgets === d.widgets ? d : { ...d, widgets };
    });
  }

  /** The user's cancel (Escape, the close button). */
  close(window: number): Promise<void> {
    return this.send(window, CLOSE_EVENT);
  }

  /** The widget named `id` of the dialog of `window`. */
  widget(window: number, id: string): Widget | null {
    const d = this.dialog(window);
    return d ? findWidget(d.widgets, id) : null;
  }

  /** The view has drawn the dialog of `window`: the first time, how long it took from the
   *  office's message is logged. */
  drawn(window: number): void {
    const since = this.arrived.get(window);
    if (since === undefined) return;
    this.arrived.delete(window);
    const d = this.dialog(window);
    const ms = Math.round(this.ports.now() - since);
    this.ports.log(`boîte décrite ${window} « ${d?.description.title ?? ""} » : premier rendu en ${ms} ms`);
  }
}

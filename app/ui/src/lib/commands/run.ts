// How an entry is carried out: by a document view, by a PDF view, or by the root view when
// the active tab has no view. The rules are pure; the views hand in the few operations they
// own (the UNO request on the document's chain, their own actions, the root view's actions).

import type { ActionName, Entry } from "./catalogue";

export type UnoArgType = "string" | "long" | "float" | "boolean";
export type UnoArgs = Readonly<Record<string, { readonly type: UnoArgType; readonly value: string | number }>>;

export interface UnoRequest {
  readonly cmd: "uno";
  readonly command: string;
  readonly args: UnoArgs | null;
  readonly notify: false;
}

// The engine request for one UNO command; the command text goes unchanged, query part and all.
export function unoRequest(command: string, args: UnoArgs | null = null): UnoRequest {
  return { cmd: "uno", command, args, notify: false };
}

// Shape-drawing commands leave the engine in a drawing mode; selecting the object afterwards
// lets the next click pick the new shape instead of drawing another.
const SHAPE_COMMAND = /^\.uno:(Basic|Star|Callout|FlowChart|Arrow|Symbol)Shapes\./;
export const SHAPE_FOLLOW_UP = ".uno:SelectObject";
export const SHAPE_FOLLOW_UP_MS = 150;

export function isShapeCommand(command: string): boolean {
  return SHAPE_COMMAND.test(command);
}

// Actions the document view carries out itself ("selectAll" becomes a UNO command).
export type ViewAction = "insertImage" | "zoomIn" | "zoomOut" | "zoom100" | "fitWidth" | "slideShow" | "slideShowHere";
const VIEW_ACTIONS: ReadonlySet<string> = new Set<ViewAction>([
  "insertImage",
  "zoomIn",
  "zoomOut",
  "zoom100",
  "fitWidth",
  "slideShow",
  "slideShowHere",
]);

export type DocumentRun =
  | { readonly kind: "uno"; readonly command: string; readonly args: UnoArgs | null; readonly followUp: string | null }
  | { readonly kind: "view"; readonly action: ViewAction }
  | { readonly kind: "app"; readonly action: ActionName }
  | { readonly kind: "none" };

// What a document view of the given type does with an entry.
export function planDocumentRun(entry: Entry, docType: string): DocumentRun {
  if (entry.uno !== undefined) {
    return {
      kind: "uno",
      command: entry.uno,
      args: null,
      followUp: isShapeCommand(entry.uno) ? SHAPE_FOLLOW_UP : null,
    };
  }
  const name = entry.app;
  if (!name) return { kind: "none" };
  if (name === "selectAll") return { kind: "uno", command: ".uno:SelectAll", args: null, followUp: null };
  if (VIEW_ACTIONS.has(name)) {
    if ((name === "slideShow" || name === "slideShowHere") && docType !== "presentation") return { kind: "none" };
    return { kind: "view", action: name as ViewAction };
  }
  return { kind: "app", action: name };
}

export interface DocumentRunPorts {
  // The engine request "uno" on the document's request chain, not waited for, then the focus
  // goes back to the document.
  command(command: string, args: UnoArgs | null): void;
  // The same request without the focus return.
  send(command: string, args: UnoArgs | null): void;
  view(action: ViewAction): void;
  // Hands the action to the root view with this document's id.
  app(action: ActionName): void;
  later?(fn: () => void, ms: number): void;
}

export function runInDocument(entry: Entry, docType: string, ports: DocumentRunPorts): void {
  const plan = planDocumentRun(entry, docType);
  switch (plan.kind) {
    case "uno": {
      ports.command(plan.command, plan.args);
      const followUp = plan.followUp;
      if (followUp !== null) {
        const later = ports.later ?? ((fn: () => void, ms: number) => void setTimeout(fn, ms));
        later(() => ports.send(followUp, null), SHAPE_FOLLOW_UP_MS);
      }
      return;
    }
    case "view":
      ports.view(plan.action);
      return;
    case "app":
      ports.app(plan.action);
      return;
    case "none":
      return;
  }
}

export interface PdfRunPorts {
  pdf(cmd: string): void;
  app(action: ActionName): void;
}

// A PDF view runs its own commands and hands other actions on; UNO commands mean nothing there.
export function runInPdf(entry: Entry, ports: PdfRunPorts): void {
  if (entry.app === undefined) return;
  if (entry.app === "pdf") {
    const cmd = entry.args?.cmd;
    if (typeof cmd === "string") ports.pdf(cmd);
    return;
  }
  ports.app(entry.app);
}

// The native menu while the active tab has no view (the home tab): actions go to the root view
// with document id 0, commands are dropped.
export function runWithoutView(entry: Entry, app: (action: ActionName) => void): void {
  if (entry.app !== undefined) app(entry.app);
}

// What still runs on a tab whose engine has ended: the application's own actions, and
// closing the tab. Everything else needs the engine.
const WITHOUT_ENGINE: ReadonlySet<string> = new Set<ActionName>([
  "newText",
  "newSheet",
  "newSlides",
  "newDrawing",
  "open",
  "close",
  "about",
  "ulvocorrectOptions",
  "ulvocorrectDictionary",
]);

export function runsWithoutEngine(entry: Entry): boolean {
  return entry.app !== undefined && WITHOUT_ENGINE.has(entry.app);
}

// The native menu on a tab whose engine has ended: those actions go to the root view with the
// tab's document id, everything else is dropped (its items are disabled).
export function runOnLostDocument(entry: Entry, app: (action: ActionName) => void): void {
  if (entry.app !== undefined && runsWithoutEngine(entry)) app(entry.app);
}

// Actions that need a document; the root view ignores them on the home tab.
export const DOCUMENT_ACTIONS: ReadonlySet<string> = new Set<ActionName>([
  "save",
  "saveAs",
  "exportPdf",
  "print",
  "close",
  "exportImage",
]);

export const REPEAT_MS = 400;

// The root view's guard against one gesture arriving twice (a menu accelerator and the page's
// own key handling): the same action for the same document within 400 ms of the last accepted
// one is dropped. Only accepted actions move the clock.
export class ActionGate {
  private last: { name: string; doc: number; at: number } | null = null;

  constructor(private readonly now: () => number = () => performance.now()) {}

  admit(name: string, doc: number): boolean {
    if (doc === 0 && DOCUMENT_ACTIONS.has(name)) return false;
    const at = this.now();
    const last = this.last;
    if (last && last.name === name && last.doc === doc && at - last.at < REPEAT_MS) return false;
    this.last = { name, doc, at };
    return true;
  }
}

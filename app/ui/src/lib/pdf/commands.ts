// The PDF view's commands (the `args.cmd` of catalogue entries run through the action
// "pdf") and what each one does, as data the view carries out.

import type { ActionName, Entry } from "../commands/catalogue";
import type { EditorTypeName } from "./tools";
import { toolForCommand } from "./tools";
import { ZOOM_FACTOR } from "./zoom";

/** Viewer scroll modes and spread modes the commands set. */
export const SCROLL_MODE = { vertical: 0, wrapped: 2, page: 3 } as const;
export const SPREAD_MODE = { none: 0, odd: 1, even: 2 } as const;

export type PdfAction =
  | { readonly kind: "openFind" }
  | { readonly kind: "findAgain"; readonly previous: boolean }
  | { readonly kind: "selectAll" }
  | { readonly kind: "copy" }
  | { readonly kind: "zoomStep"; readonly factor: number }
  | { readonly kind: "zoom"; readonly value: "page-actual" | "page-fit" | "page-width" }
  | { readonly kind: "rotate"; readonly step: -90 | 90 }
  | { readonly kind: "sidebar" }
  | { readonly kind: "present" }
  | { readonly kind: "scrollMode"; readonly mode: number }
  | { readonly kind: "spreadMode"; readonly mode: number }
  | { readonly kind: "page"; readonly to: "first" | "previous" | "next" | "last" }
  | { readonly kind: "goto" }
  | { readonly kind: "editor"; readonly type: EditorTypeName }
  | { readonly kind: "properties" }
  | { readonly kind: "openInDraw" };

const FIXED: Readonly<Record<string, PdfAction>> = {
  find: { kind: "openFind" },
  selectAll: { kind: "selectAll" },
  copy: { kind: "copy" },
  zoomIn: { kind: "zoomStep", factor: ZOOM_FACTOR },
  zoomOut: { kind: "zoomStep", factor: 1 / ZOOM_FACTOR },
  actual: { kind: "zoom", value: "page-actual" },
  fitPage: { kind: "zoom", value: "page-fit" },
  fitWidth: { kind: "zoom", value: "page-width" },
  rotateLeft: { kind: "rotate", step: -90 },
  rotateRight: { kind: "rotate", step: 90 },
  sidebar: { kind: "sidebar" },
  present: { kind: "present" },
  scrollVertical: { kind: "scrollMode", mode: SCROLL_MODE.vertical },
  scrollPage: { kind: "scrollMode", mode: SCROLL_MODE.page },
  scrollWrapped: { kind: "scrollMode", mode: SCROLL_MODE.wrapped },
  spreadNone: { kind: "spreadMode", mode: SPREAD_MODE.none },
  spreadOdd: { kind: "spreadMode", mode: SPREAD_MODE.odd },
  spreadEven: { kind: "spreadMode", mode: SPREAD_MODE.even },
  first: { kind: "page", to: "first" },
  prev: { kind: "page", to: "previous" },
  next: { kind: "page", to: "next" },
  last: { kind: "page", to: "last" },
  goto: { kind: "goto" },
  properties: { kind: "properties" },
  openInDraw: { kind: "openInDraw" },
};

/** What a PDF command does; `findNext` and `findPrev` open the find bar while the query is
 *  empty. Null for a name that is no PDF command. */
export function pdfAction(cmd: string, findQuery: string): PdfAction | null {
  if (cmd === "findNext" || cmd === "findPrev") {
    return findQuery === "" ? { kind: "openFind" } : { kind: "findAgain", previous: cmd === "findPrev" };
  }
  const tool = toolForCommand(cmd);
  if (tool) return { kind: "editor", type: tool.type };
  return Object.hasOwn(FIXED, cmd) ? FIXED[cmd] : null;
}

export type PdfRun =
  | { readonly kind: "pdf"; readonly cmd: string }
  | { readonly kind: "app"; readonly name: ActionName }
  | { readonly kind: "none" };

/** How the PDF view carries out a catalogue or menu entry: the action "pdf" with a command is
 *  the view's own; any other action goes to the root view; UNO commands do nothing. */
export function planPdfRun(entry: Entry): PdfRun {
  if (!entry.app) return { kind: "none" };
  const cmd = entry.args?.cmd;
  if (entry.app === "pdf" && typeof cmd === "string") return { kind: "pdf", cmd };
  return { kind: "app", name: entry.app };
}

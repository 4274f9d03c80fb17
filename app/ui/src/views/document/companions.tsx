// The parts of the document view that live in views of their own: the ribbon, the slide show,
// the thumbnail panel, the spreadsheet's formula bar, headers and sheet tabs, the engine
// dialog host and the context menu. The document view names them only here; until one is
// built, the plain stand-in below takes its place (it shows nothing, or ends at once), so
// each arrives by replacing its stand-in with an import.

import { forwardRef, useImperativeHandle } from "react";
import type { Entry } from "../../lib/commands/catalogue";
import type { UnoArgs } from "../../lib/commands/run";
import type { CommandStates } from "../../lib/commands/states";
import type { MenuEntry } from "../../lib/document/contextMenu";
import type { DocumentType } from "../../lib/document/status";

/** What the view gives every part that sends UNO commands: `command` posts one and gives the
 *  keyboard back to the document. */
export type ViewCommand = (uno: string, args?: UnoArgs | null) => void;

export interface RibbonProps {
  type: DocumentType;
  doc: number;
  states: CommandStates;
  command: ViewCommand;
  run(entry: Entry): void;
}

export function Ribbon(_props: RibbonProps) {
  return null;
}

export { SlideShow, type SlideShowProps } from "./SlideShow";

export { ThumbnailPanel, type ThumbnailPanelProps } from "./ThumbnailPanel";

export { FormulaBar, type FormulaBarProps } from "./FormulaBar";

export { SheetHeaders, type SheetHeadersProps } from "./SheetHeaders";

export { SheetTabs, type SheetTabsProps } from "./SheetTabs";

/** What the view asks of its engine dialog host. */
export interface DialogHostHandle {
  /** True while the host knows a dialog window; the keyboard then stays with it. */
  hasDialog(): boolean;
  /** One `window` callback payload of the document. */
  onWindowEvent(payload: string): void;
}

export interface EngineDialogsProps {
  doc: number;
  /** Called, on a later turn, once the last dialog has gone. */
  onClosed(): void;
}

export const EngineDialogs = forwardRef<DialogHostHandle, EngineDialogsProps>(function EngineDialogs(_props, ref) {
  useImperativeHandle(ref, () => ({ hasDialog: () => false, onWindowEvent: () => undefined }), []);
  return null;
});

export interface ContextMenuProps {
  /** Page position of the press that opened it, CSS pixels. */
  x: number;
  y: number;
  items: readonly MenuEntry[];
  onCommand(command: string): void;
  onClose(): void;
}

export function ContextMenu(_props: ContextMenuProps) {
  return null;
}

// The parts of the document view that live in views of their own: the ribbon, the slide show,
// the thumbnail panel, the spreadsheet's formula bar, headers and sheet tabs, the engine
// dialog host and the context menu. The document view names them only here; until one is
// built, the plain stand-in below takes its place (it shows nothing, or ends at once), so
// each arrives by replacing its stand-in with an import.

import { useEffect } from "react";
import type { Entry } from "../../lib/commands/catalogue";
import type { UnoArgs } from "../../lib/commands/run";
import type { CommandStates } from "../../lib/commands/states";
import type { SheetHeaders as Headers } from "../../lib/document/sheet";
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

export interface SlideShowProps {
  doc: number;
  count: number;
  start: number;
  /** The slide size in twips (the document's size when it was opened). */
  width: number;
  height: number;
  onClose(): void;
}

export function SlideShow({ onClose }: SlideShowProps) {
  useEffect(() => onClose(), [onClose]);
  return null;
}

export interface ThumbnailPanelProps {
  doc: number;
  names: readonly string[];
  hashes: readonly string[];
  current: number;
  /** Every change repaints every picture. */
  version: number;
  width: number;
  height: number;
  onSelect(index: number): void;
}

export function ThumbnailPanel(_props: ThumbnailPanelProps) {
  return null;
}

export interface FormulaBarProps {
  nameBox: string;
  formula: string;
  command: ViewCommand;
  /** A key press for the engine, then its release (the Return after a formula). */
  sendKey(char: number, code: number): void;
  focusReturn(): void;
}

export function FormulaBar(_props: FormulaBarProps) {
  return null;
}

export interface SheetHeadersProps {
  headers: Headers;
  /** Scroll offsets and the document's left edge, read when the strips are shown: the view
   *  shows the strips again on every scroll. */
  scrollLeft: number;
  scrollTop: number;
  originX: number;
}

/** The corner and the two header strips of the spreadsheet editor. */
export function SheetHeaders(_props: SheetHeadersProps) {
  return (
    <>
      <div className="corner" />
      <div className="col-headers" />
      <div className="row-headers" />
    </>
  );
}

export interface SheetTabsProps {
  names: readonly string[];
  current: number;
  onSelect(index: number): void;
}

export function SheetTabs(_props: SheetTabsProps) {
  return null;
}

export { EngineDialogs, type DialogHostHandle, type EngineDialogsProps } from "./EngineDialogs";
export { ContextMenu, type ContextMenuProps } from "./ContextMenu";

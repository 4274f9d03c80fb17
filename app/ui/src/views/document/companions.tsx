// The parts of the document view that live in views of their own: the ribbon, the slide show,
// the thumbnail panel, the spreadsheet's formula bar, headers and sheet tabs, the engine
// dialog host, the described dialogs and the context menu. The document view names them only
// here.

import type { UnoArgs } from "../../lib/commands/run";

/** What the view gives every part that sends UNO commands: `command` posts one and gives the
 *  keyboard back to the document. */
export type ViewCommand = (uno: string, args?: UnoArgs | null) => void;

export { Ribbon, type RibbonProps } from "../commands/Ribbon";

export { SlideShow, type SlideShowProps } from "./SlideShow";

export { ThumbnailPanel, type ThumbnailPanelProps } from "./ThumbnailPanel";

export { FormulaBar, type FormulaBarProps } from "./FormulaBar";

export { SheetHeaders, type SheetHeadersProps } from "./SheetHeaders";

export { SheetTabs, type SheetTabsProps } from "./SheetTabs";

export { EngineDialogs, type DialogHostHandle, type EngineDialogsProps } from "./EngineDialogs";
export { DescribedDialogs, type DescribedDialogsHandle, type DescribedDialogsProps } from "./DescribedDialogs";
export { ContextMenu, type ContextMenuProps } from "./ContextMenu";

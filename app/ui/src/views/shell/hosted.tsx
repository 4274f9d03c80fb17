// What the root view hands the views it hosts, and the views themselves, so that this file
// is the one place that names them: the document view from the document folder, the PDF
// view from the pdf folder, the print and proofreading dialogs from the dialogs folder.

import type { ActionName, Entry } from "../../lib/commands/catalogue";
import type { CommandStates } from "../../lib/commands/states";
import type { DocumentInfo } from "../../lib/bridge";
import type { ChooseTarget, NoticeKind } from "../../lib/shell/flows";
export { DocumentView } from "../document/DocumentView";

export interface ViewRegistration {
  // Carries out a catalogue entry in this document.
  run(entry: Entry): void;
  // False while the view takes no menu command (a slide show runs); absent means always.
  acceptsMenu?(): boolean;
}

export interface PdfViewRegistration extends ViewRegistration {
  // Writes the PDF, as a new file or not, choosing the file with `choose` when it must;
  // answers the path written, or nothing.
  save(asNew: boolean, choose: ChooseTarget): Promise<string | null | undefined>;
  // The path of the file to print (a copy when there are unsaved changes).
  printable(): Promise<string>;
}

type Message = (text: string, kind?: NoticeKind) => void;

export interface DocumentViewProps {
  info: DocumentInfo;
  active: boolean;
  onModified(flag: boolean): void;
  onEngineLost(): void;
  // Ends the document's engine at the user's word (its engine does not answer); the view
  // then goes as for a lost engine.
  onStop(): void;
  onMessage: Message;
  register(registration: ViewRegistration): void;
  onAppAction(name: ActionName): void;
  onStates(states: CommandStates): void;
}

export interface PdfViewProps {
  info: DocumentInfo;
  path: string;
  active: boolean;
  onModified(flag: boolean): void;
  onMessage: Message;
  register(registration: PdfViewRegistration): void;
  onAppAction(name: ActionName): void;
}

export { PdfView } from "../pdf/PdfView";

export { PrintDialog, type PrintDialogProps } from "../dialogs/PrintDialog";
export { ProofreadingOptions, type ProofreadingOptionsProps } from "../dialogs/ProofreadingOptions";
export { Dictionary, type DictionaryProps } from "../dialogs/Dictionary";

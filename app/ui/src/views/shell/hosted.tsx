// What the root view hands the views it hosts, and the views themselves. The document view,
// the PDF view and the print and proofreading dialogs live in their own folders; until one
// is there, a plain stand-in below takes its place, so this file is the one place that
// names them.

import { useEffect } from "react";
import type { ActionName, Entry } from "../../lib/commands/catalogue";
import { runInPdf } from "../../lib/commands/run";
import type { CommandStates } from "../../lib/commands/states";
import type { DocumentInfo } from "../../lib/bridge";
import type { NoticeKind } from "../../lib/shell/flows";
import { displayName } from "../../lib/shell/paths";
export { DocumentView } from "../document/DocumentView";

export interface ViewRegistration {
  // Carries out a catalogue entry in this document.
  run(entry: Entry): void;
  // False while the view takes no menu command (a slide show runs); absent means always.
  acceptsMenu?(): boolean;
}

export interface PdfViewRegistration extends ViewRegistration {
  // Writes the PDF, as a new file or not; answers the path written, or nothing.
  save(asNew: boolean): Promise<string | null | undefined>;
  // The path of the file to print (a copy when there are unsaved changes).
  printable(): Promise<string>;
}

type Message = (text: string, kind?: NoticeKind) => void;

export interface DocumentViewProps {
  info: DocumentInfo;
  active: boolean;
  onModified(flag: boolean): void;
  onEngineLost(): void;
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

export interface PrintDialogProps {
  doc: number;
  // For a PDF document: asks its view for the file to print.
  file?: () => Promise<string>;
  title: string;
  onClose(): void;
  onMessage: Message;
}

export interface ProofreadingOptionsProps {
  onClose(): void;
  onMessage: Message;
}

export interface DictionaryProps {
  initialWord: string;
  onClose(): void;
}

const hidden = (active: boolean) => (active ? undefined : { display: "none" });

function StandIn({ info, active }: { info: DocumentInfo; active: boolean }) {
  return (
    <div className="docview" style={hidden(active)}>
      <div className="banner">« {displayName(info.path)} » est ouvert. Son affichage arrive avec la prochaine version.</div>
    </div>
  );
}

export function PdfView(props: PdfViewProps) {
  const { register, onAppAction, info } = props;
  useEffect(() => {
    register({
      run: (entry) => runInPdf(entry, { pdf: () => undefined, app: onAppAction }),
      save: async () => null,
      printable: async () => info.path,
    });
  }, [info.doc]);
  return <StandIn info={info} active={props.active} />;
}

// Stands in for a dialog that is not built yet: says so and closes.
function NotYet({ what, onClose }: { what: string; onClose(): void }) {
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div className="about" role="dialog" aria-label={what} onClick={(e) => e.stopPropagation()}>
        <p>{what} arrive avec la prochaine version.</p>
        <button type="button" onClick={onClose}>
          Fermer
        </button>
      </div>
    </div>
  );
}

export function PrintDialog(props: PrintDialogProps) {
  return <NotYet what="L'impression" onClose={props.onClose} />;
}

export function ProofreadingOptions(props: ProofreadingOptionsProps) {
  return <NotYet what="Le réglage de la correction" onClose={props.onClose} />;
}

export function Dictionary(props: DictionaryProps) {
  return <NotYet what="Le dictionnaire" onClose={props.onClose} />;
}

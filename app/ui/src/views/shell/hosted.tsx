// What the root view hands the views it hosts, and the views themselves. The document view
// lives in its own folder; until it is there, a plain stand-in below takes its place, so
// this file is the one place that names them. The PDF view comes from the pdf folder, the
// print and proofreading dialogs from the dialogs folder.

import { useEffect } from "react";
import type { ActionName, Entry } from "../../lib/commands/catalogue";
import { runInDocument } from "../../lib/commands/run";
import type { CommandStates } from "../../lib/commands/states";
import type { DocumentInfo } from "../../lib/bridge";
import { parseStateChanged } from "../../lib/document/payloads";
import type { NoticeKind } from "../../lib/shell/flows";
import { displayName } from "../../lib/shell/paths";
import { errorText } from "../../lib/shell/texts";
import { useBridge } from "../bridgeContext";

export interface ViewRegistration {
  // Carries out a catalogue entry in this document.
  run(entry: Entry): void;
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

const hidden = (active: boolean) => (active ? undefined : { display: "none" });

function StandIn({ info, active }: { info: DocumentInfo; active: boolean }) {
  return (
    <div className="docview" style={hidden(active)}>
      <div className="banner">« {displayName(info.path)} » est ouvert. Son affichage arrive avec la prochaine version.</div>
    </div>
  );
}

// Stands in for the document view: runs menu entries on the document, follows its unsaved
// state and the end of its engine.
export function DocumentView(props: DocumentViewProps) {
  const bridge = useBridge();
  const { info, onModified, onEngineLost, onMessage, register, onAppAction } = props;
  const doc = info.doc;
  useEffect(() => {
    const failed = (e: unknown) => onMessage(errorText(e), "error");
    register({
      run: (entry) =>
        runInDocument(entry, info.type, {
          command: (c, args) => void bridge.uno(doc, c, args).catch(failed),
          send: (c, args) => void bridge.uno(doc, c, args).catch(failed),
          view: () => undefined,
          app: onAppAction,
        }),
    });
    return bridge.onEngine(doc, (event) => {
      if (event.event === "engine_exited") onEngineLost();
      if (event.event !== "callback" || event.name !== "state_changed") return;
      const state = parseStateChanged(event.payload);
      if (state?.command === ".uno:ModifiedStatus") onModified(state.value === "true");
    });
    // Registered once for the document's life.
  }, [bridge, doc]);
  return <StandIn info={info} active={props.active} />;
}

export { PdfView } from "../pdf/PdfView";

export { PrintDialog, type PrintDialogProps } from "../dialogs/PrintDialog";
export { ProofreadingOptions, type ProofreadingOptionsProps } from "../dialogs/ProofreadingOptions";
export { Dictionary, type DictionaryProps } from "../dialogs/Dictionary";

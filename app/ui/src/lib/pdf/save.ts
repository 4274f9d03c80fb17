// Saving a PDF tab and the file its printing reads. The bytes always come from pdf.js; the
// back end checks them and replaces the target file safely (`pdf_write`). A tab runs one
// save or print copy at a time: a second one waits for the first to end, so two writes of
// the same tab never overlap and each sees the flag the one before left.

import type { ChooseTarget } from "../shell/flows";
import { failureText, splitPath } from "./format";
import type { ModifiedTracker } from "./modified";

export const SAVE_TEXTS = {
  nothingToSave: "Aucune modification à enregistrer.",
  saved: "Document enregistré.",
  copySaved: "Copie enregistrée.",
  failed: "L'enregistrement a échoué : ",
  openingInDraw: "Ouverture dans UlvoDraw…",
} as const;

/** The save dialog's one filter: a chosen name gets ".pdf" unless it ends so already, in any
 *  letter case. */
export const PDF_FILTER = Object.freeze({ name: "Document PDF", extensions: Object.freeze(["pdf"]) });

/** Where `pdf_write` puts the bytes: over the file at `path`, or in a fresh copy named
 *  `temp` in a new print folder. The bridge percent-encodes either into its header. */
export type WriteTarget = { readonly path: string } | { readonly temp: string };

/** Runs tasks one after the other: each starts once the one before has ended, whether it
 *  succeeded or failed. */
export class OneAtATime {
  private tail: Promise<unknown> = Promise.resolve();
  private running = 0;

  /** True while a task runs or waits. */
  get busy(): boolean {
    return this.running > 0;
  }

  run<T>(task: () => Promise<T>): Promise<T> {
    this.running++;
    const result = this.tail.then(task);
    this.tail = result.then(
      () => this.running--,
      () => this.running--,
    );
    return result;
  }
}

/** What saving needs of its tab and of the shell. */
export interface PdfSaveHost {
  /** The tab's current path and whether its file may not be written. */
  path(): string;
  readOnly(): boolean;
  /** `pdf_write` with the bytes as the raw body; answers the path written. */
  write(bytes: Uint8Array, target: WriteTarget): Promise<string>;
  /** A notice: an information without `kind`, a failure with "error". */
  notify(text: string, kind?: "error"): void;
}

/** The save and print-copy operations of one PDF tab. */
export class PdfSaver {
  private readonly queue = new OneAtATime();

  constructor(
    private readonly host: PdfSaveHost,
    private readonly tracker: ModifiedTracker,
  ) {}

  /** True while a save or print copy runs or waits. */
  get busy(): boolean {
    return this.queue.busy;
  }

  /** Saves in place, or under a new name with `saveAs` or when the file may not be written:
   *  the name is asked through `choose` (the file flows' save dialog, given the PDF filter and
   *  the file name alone). Answers the path written, or undefined when nothing was
   *  (cancelled, nothing to save, failure); tells the user either way. */
  save(saveAs: boolean, choose: ChooseTarget): Promise<string | undefined> {
    return this.queue.run(() => this.saveNow(saveAs, choose));
  }

  /** The path of a file holding the document as shown: its own file while unmodified, else a
   *  fresh copy in a print folder. The flag and the file on disk stay as they are. Failures
   *  reach the caller. */
  printable(): Promise<string> {
    return this.queue.run(async () => {
      if (!this.tracker.settle()) return this.host.path();
      const { bytes } = await this.tracker.bytes();
      return this.host.write(bytes, { temp: splitPath(this.host.path()).name });
    });
  }

  private async saveNow(saveAs: boolean, choose: ChooseTarget): Promise<string | undefined> {
    const { host, tracker } = this;
    let target = host.path();
    const askName = saveAs || host.readOnly();
    if (askName) {
      const chosen = await choose([PDF_FILTER], splitPath(target).name);
      if (chosen === null || chosen === "") return undefined;
      target = chosen;
    } else if (!tracker.settle()) {
      host.notify(SAVE_TEXTS.nothingToSave);
      return undefined;
    }
    try {
      const { bytes, fingerprint } = await tracker.bytes();
      await host.write(bytes, { path: target });
      tracker.saved(fingerprint);
      host.notify(saveAs ? SAVE_TEXTS.copySaved : SAVE_TEXTS.saved);
      return target;
    } catch (e) {
      host.notify(SAVE_TEXTS.failed + failureText(e), "error");
      return undefined;
    }
  }
}

/** Opens the tab's file, as saved on disk, in the drawing application. */
export async function openInDraw(
  path: string,
  launch: (args: { kind: "draw"; files: string[]; newDoc: false }) => Promise<unknown>,
  notify: (text: string, kind?: "error") => void,
): Promise<void> {
  try {
    await launch({ kind: "draw", files: [path], newDoc: false });
    notify(SAVE_TEXTS.openingInDraw);
  } catch (e) {
    notify(failureText(e), "error");
  }
}

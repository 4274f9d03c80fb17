// The modified flag of a PDF tab, driven by the document's annotation storage, and the
// document's new bytes.
//
// pdf.js's saveDocument resets the storage's modified state once it has produced the bytes,
// whether or not they are ever written. The tracker keeps its own flag apart from that reset,
// so a failed write, or a copy made for printing, leaves the tab modified; and it counts the
// changes recorded after the bytes were taken, so a save clears the flag only when the file
// written holds every change.

/** The parts of pdf.js's annotation storage the tracker uses. */
export interface ModifiedStorage {
  onSetModified: (() => void) | null;
  onResetModified: (() => void) | null;
  resetModified(): void;
}

/** The parts of a pdf.js document the tracker uses. */
export interface SavableDocument {
  readonly annotationStorage: ModifiedStorage;
  saveDocument(): Promise<Uint8Array>;
}

export const NOT_LOADED = "document non chargé";

/** The bytes of the document as shown, and the change count they hold. */
export interface DocumentBytes {
  readonly bytes: Uint8Array;
  readonly revision: number;
}

export class ModifiedTracker {
  private doc: SavableDocument | null = null;
  private flag = false;
  private changes = 0;
  private quiet = 0;

  /** `onModified` hears every change of the flag. `blur` takes the focus away from the
   *  element being edited, so that a form field hands its value over before a save. */
  constructor(
    private readonly onModified: (modified: boolean) => void,
    private readonly blur: () => void = () => {},
  ) {}

  get modified(): boolean {
    return this.flag;
  }

  /** Follows a newly loaded document's storage; the flag starts false. */
  attach(doc: SavableDocument): void {
    this.detach();
    this.doc = doc;
    this.flag = false;
    const storage = doc.annotationStorage;
    storage.onSetModified = () => {
      this.changes++;
      this.set(true);
    };
    // pdf.js resets the state by itself when the last recorded change is removed.
    storage.onResetModified = () => {
      if (this.quiet === 0) this.set(false);
    };
  }

  /** Stops following the document (the tab closes or loads anew). */
  detach(): void {
    if (!this.doc) return;
    const storage = this.doc.annotationStorage;
    storage.onSetModified = null;
    storage.onResetModified = null;
    this.doc = null;
  }

  /** The document's complete bytes with every recorded change; the flag is not touched. */
  async bytes(): Promise<DocumentBytes> {
    const doc = this.doc;
    if (!doc) throw new Error(NOT_LOADED);
    this.blur();
    this.quiet++;
    try {
      // With the state reset first, a change made while pdf.js writes reports itself.
      doc.annotationStorage.resetModified();
      const revision = this.changes;
      const bytes = await doc.saveDocument();
      return { bytes, revision };
    } finally {
      this.quiet--;
    }
  }

  /** The bytes taken at `revision` are written: the flag clears unless changes were made
   *  since. */
  saved(revision: number): void {
    if (revision !== this.changes || !this.doc) return;
    this.doc.annotationStorage.resetModified();
    this.set(false);
  }

  private set(modified: boolean): void {
    if (this.flag === modified) return;
    this.flag = modified;
    this.onModified(modified);
  }
}

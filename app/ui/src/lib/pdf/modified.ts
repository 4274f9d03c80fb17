// The modified flag of a PDF tab, and the document's new bytes.
//
// pdf.js records form values in the document's annotation storage, and puts each annotation
// editor there once, as the editor object itself. Changing an editor afterwards (its text, its
// place, its size) touches the storage not at all, removing one raises no notice, and removing
// the last one even resets the storage's state, as though the file on disk held nothing else.
// So the flag is not taken from those notices: the tracker compares what a save would write
// now (a fingerprint of the storage's entries, each as it serializes for saving) with what the
// file at the tab's path holds (that fingerprint as it stood at loading, or when the bytes last
// written were taken). The storage's notices and the user's presses and keys in the page only
// ask it to look again.
//
// pdf.js's saveDocument resets the storage's state once it has produced the bytes, whether or
// not they are ever written; the flag is the tracker's own, so a failed write, or a copy made
// for printing, leaves the tab modified.

/** The parts of pdf.js's annotation storage the tracker uses: its notices, their reset, and
 *  its entries (form values as plain records, editors as objects that serialize themselves). */
export interface ModifiedStorage extends Iterable<[string, unknown]> {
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

/** The bytes of the document as shown, and the fingerprint of what they hold. */
export interface DocumentBytes {
  readonly bytes: Uint8Array;
  readonly fingerprint: string;
}

interface Serializing {
  serialize(isForCopying?: boolean): unknown;
}

function serializes(value: unknown): value is Serializing {
  return typeof value === "object" && value !== null && typeof (value as Serializing).serialize === "function";
}

// A stored value may point to its page object (pdf.js drops it when saving): not content.
const leaveOutPages = (key: string, value: unknown) => (key === "page" && typeof value === "object" ? undefined : value);

let unreadable = 0;

/** What a save would write from the storage: each entry as it serializes for saving (an editor
 *  through its own `serialize`, which gives nothing for an empty editor or an unchanged one of
 *  the file's own annotations; a form value as it stands), written as one text. */
export function storageFingerprint(storage: Iterable<[string, unknown]>): string {
  const entries: Array<[string, unknown]> = [];
  for (const [key, value] of storage) {
    const data = serializes(value) ? value.serialize(false) : value;
    if (data !== null && data !== undefined) entries.push([key, data]);
  }
  try {
    return JSON.stringify(entries, leaveOutPages);
  } catch {
    // Content that cannot be written out as text is taken as changed each time.
    return `\u0000${++unreadable}`;
  }
}

export class ModifiedTracker {
  private doc: SavableDocument | null = null;
  private flag = false;
  // The fingerprint of what the file at the tab's path holds.
  private onDisk = "";
  // A note is being typed or a drawing made, not yet handed to the document.
  private typing = false;
  private quiet = 0;
  private looking: ReturnType<typeof setTimeout> | null = null;

  /** `onModified` hears every change of the flag. `handOver` ends the editing under way (a
   *  note, a drawing, a form field), so that the document holds it. */
  constructor(
    private readonly onModified: (modified: boolean) => void,
    private readonly handOver: () => void = () => {},
  ) {}

  get modified(): boolean {
    return this.flag;
  }

  /** Follows a newly loaded document's storage; the flag starts false. */
  attach(doc: SavableDocument): void {
    this.detach();
    this.doc = doc;
    this.flag = false;
    this.typing = false;
    const storage = doc.annotationStorage;
    this.onDisk = storageFingerprint(storage);
    storage.onSetModified = () => this.changed();
    storage.onResetModified = () => {
      if (this.quiet === 0) this.changed();
    };
  }

  /** Stops following the document (the tab closes or loads anew). */
  detach(): void {
    if (this.looking !== null) clearTimeout(this.looking);
    this.looking = null;
    if (!this.doc) return;
    const storage = this.doc.annotationStorage;
    storage.onSetModified = null;
    storage.onResetModified = null;
    this.doc = null;
  }

  /** Something may have changed: the tracker looks again once the page's handlers of the
   *  current event have run. */
  changed(): void {
    if (this.looking !== null || !this.doc) return;
    this.looking = setTimeout(() => {
      this.looking = null;
      this.look();
    }, 0);
  }

  /** A note is being typed or a drawing made (true): a change the document does not hold
   *  yet; or that editing may have ended (false). */
  editing(active: boolean): void {
    this.typing = active;
    if (active) {
      if (this.doc) this.set(true);
    } else {
      this.changed();
    }
  }

  /** Hands the editing under way over to the document and answers, from a look taken now,
   *  whether the document differs from its file. */
  settle(): boolean {
    this.handOver();
    this.look();
    return this.flag;
  }

  /** The document's complete bytes with every recorded change; the flag is not touched. */
  async bytes(): Promise<DocumentBytes> {
    const doc = this.doc;
    if (!doc) throw new Error(NOT_LOADED);
    this.handOver();
    this.quiet++;
    try {
      // Taken with the bytes: saveDocument reads the storage when it is called.
      const fingerprint = storageFingerprint(doc.annotationStorage);
      const bytes = await doc.saveDocument();
      return { bytes, fingerprint };
    } finally {
      this.quiet--;
    }
  }

  /** The bytes taken with `fingerprint` now stand in the tab's file: the flag clears unless
   *  the document changed since they were taken. */
  saved(fingerprint: string): void {
    if (!this.doc) return;
    this.onDisk = fingerprint;
    this.look();
    // The file lacks a change made while it was written: told again, so that the host does
    // not take this save for the last word.
    if (this.flag) this.onModified(true);
  }

  private look(): void {
    const doc = this.doc;
    if (!doc) return;
    const storage = doc.annotationStorage;
    const differs = storageFingerprint(storage) !== this.onDisk;
    // pdf.js's own state is kept clear, so that its next recorded change is told again.
    this.quiet++;
    try {
      storage.resetModified();
    } finally {
      this.quiet--;
    }
    this.set(differs || this.typing);
  }

  private set(modified: boolean): void {
    if (this.flag === modified) return;
    this.flag = modified;
    this.onModified(modified);
  }
}

// Presses, releases and keys after which annotations or form values may have changed (moved,
// resized, deleted, undone, coloured, typed into a field).
const LOOK_AFTER = ["pointerup", "click", "keyup", "change", "drop", "paste", "cut"] as const;

const isElement = (target: EventTarget | null): target is Element => typeof Element !== "undefined" && target instanceof Element;

// Typing in a note being edited.
function inNote(target: EventTarget | null): boolean {
  return isElement(target) && target.closest('.annotationEditorLayer [contenteditable="true"]') !== null;
}

function inEditorLayer(target: EventTarget | null): boolean {
  return isElement(target) && target.closest(".annotationEditorLayer") !== null;
}

// A press on a page's editor layer itself while the drawing tool is chosen: pdf.js gathers
// the strokes that follow into one drawing, made an annotation only when the drawing ends.
function startsDrawing(target: EventTarget | null): boolean {
  return isElement(target) && target.classList.contains("annotationEditorLayer") && target.classList.contains("inkEditing");
}

/** Asks the tracker to look again after each of the user's actions under `target` (the
 *  window while the tab is shown), heard before the page's own handlers. Text typed into a
 *  note, and a drawing under way, count as changes until the focus leaves them (pdf.js then
 *  hands them to the document). Answers how to stop. */
export function followEdits(target: EventTarget, tracker: Pick<ModifiedTracker, "changed" | "editing">): () => void {
  const look = () => tracker.changed();
  const input = (e: Event) => (inNote(e.target) ? tracker.editing(true) : tracker.changed());
  const down = (e: Event) => {
    if (startsDrawing(e.target)) tracker.editing(true);
  };
  // The focus leaving a note (which stops being editable just before) or a drawing layer.
  const out = (e: Event) => (inEditorLayer(e.target) ? tracker.editing(false) : tracker.changed());
  const listeners: Array<[string, (e: Event) => void]> = [...LOOK_AFTER.map((name): [string, () => void] => [name, look]), ["input", input], ["pointerdown", down], ["focusout", out]];
  for (const [name, fn] of listeners) target.addEventListener(name, fn, true);
  return () => {
    for (const [name, fn] of listeners) target.removeEventListener(name, fn, true);
  };
}

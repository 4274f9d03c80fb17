// Test stand-ins for pdf.js objects, behaving as pdf.js 6.4.299 does where the library relies
// on it: the annotation storage's entries and notices, its editors, and saveDocument.

import type { ModifiedStorage, SavableDocument } from "./modified";

/** An annotation editor as the storage holds it. pdf.js stores the editor object itself, once,
 *  and asks it for its data when it saves: changing the editor afterwards (its text, its place,
 *  its size) leaves the storage untouched and raises no notice. An empty editor writes
 *  nothing. */
export class StubEditor {
  constructor(
    readonly id: string,
    public text: string,
    public rect: [number, number, number, number] = [10, 10, 110, 30],
  ) {}

  serialize(_isForCopying = false): { text: string; rect: number[] } | null {
    return this.text === "" ? null : { text: this.text, rect: [...this.rect] };
  }
}

/** The annotation storage as pdf.js's: `setValue` records a new key, or a changed field of a
 *  stored value, and notices the first change after a reset; `remove` deletes a key without a
 *  notice, except that removing the last one resets the state (a notice when it was set). */
export class StubStorage implements ModifiedStorage {
  onSetModified: (() => void) | null = null;
  onResetModified: (() => void) | null = null;
  private modified = false;
  private readonly values = new Map<string, object>();

  setValue(key: string, value: object): void {
    const stored = this.values.get(key) as Record<string, unknown> | undefined;
    let changed = false;
    if (stored !== undefined) {
      for (const [field, v] of Object.entries(value)) {
        if (stored[field] !== v) {
          changed = true;
          stored[field] = v;
        }
      }
    } else {
      changed = true;
      this.values.set(key, value);
    }
    if (changed && !this.modified) {
      this.modified = true;
      this.onSetModified?.();
    }
  }

  remove(key: string): void {
    if (!this.values.delete(key)) return;
    if (this.values.size === 0) this.resetModified();
  }

  resetModified(): void {
    if (!this.modified) return;
    this.modified = false;
    this.onResetModified?.();
  }

  has(key: string): boolean {
    return this.values.has(key);
  }

  get size(): number {
    return this.values.size;
  }

  [Symbol.iterator](): IterableIterator<[string, unknown]> {
    return this.values.entries();
  }

  /** An editor put in the storage, as pdf.js's editor manager does: once, when not empty. */
  addEditor(editor: StubEditor): void {
    if (editor.serialize() !== null && !this.has(editor.id)) this.setValue(editor.id, editor);
  }

  /** A form field's value, as the annotation layer records each input. */
  setField(id: string, value: string): void {
    this.setValue(id, { value });
  }

  /** What saveDocument writes: each entry as it serializes for saving. */
  written(): string {
    const out: unknown[] = [];
    for (const [key, value] of this.values) {
      const data = value instanceof StubEditor ? value.serialize() : value;
      if (data !== null) out.push([key, data]);
    }
    return JSON.stringify(out);
  }
}

/** A document whose saveDocument takes the storage's content when called, resolves when
 *  `finishSave` is called (or at once with `autoFinish`) and resets the storage's state
 *  afterwards, failed or not, as pdf.js 6.4 does. */
export class StubDocument implements SavableDocument {
  readonly annotationStorage = new StubStorage();
  saves = 0;
  autoFinish = true;
  failWith: unknown = null;
  private pending: Array<() => void> = [];

  saveDocument(): Promise<Uint8Array> {
    this.saves++;
    const content = `%PDF-1.7 ${this.annotationStorage.written()}`;
    const result = new Promise<Uint8Array>((resolve, reject) => {
      const finish = () => (this.failWith ? reject(this.failWith) : resolve(new TextEncoder().encode(content)));
      if (this.autoFinish) queueMicrotask(finish);
      else this.pending.push(finish);
    });
    return result.finally(() => this.annotationStorage.resetModified());
  }

  finishSave(): void {
    this.pending.shift()?.();
  }
}

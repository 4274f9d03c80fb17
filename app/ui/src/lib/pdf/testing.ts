// Test stand-ins for pdf.js objects, kept to the behaviour the library relies on.

import type { ModifiedStorage, SavableDocument } from "./modified";

/** An annotation storage that reports its modified state as pdf.js's does: a notice on the
 *  first change after a reset, and on a reset while modified. */
export class StubStorage implements ModifiedStorage {
  onSetModified: (() => void) | null = null;
  onResetModified: (() => void) | null = null;
  private modified = false;

  change(): void {
    if (this.modified) return;
    this.modified = true;
    this.onSetModified?.();
  }

  resetModified(): void {
    if (!this.modified) return;
    this.modified = false;
    this.onResetModified?.();
  }
}

/** A document whose saveDocument resolves when `finishSave` is called (or at once with
 *  `autoFinish`) and resets the storage's modified state afterwards, failed or not, as
 *  pdf.js 6.4 does. */
export class StubDocument implements SavableDocument {
  readonly annotationStorage = new StubStorage();
  saves = 0;
  autoFinish = true;
  failWith: unknown = null;
  private pending: Array<() => void> = [];

  saveDocument(): Promise<Uint8Array> {
    this.saves++;
    const n = this.saves;
    const result = new Promise<Uint8Array>((resolve, reject) => {
      const finish = () => (this.failWith ? reject(this.failWith) : resolve(new TextEncoder().encode(`%PDF-1.7 save ${n}`)));
      if (this.autoFinish) queueMicrotask(finish);
      else this.pending.push(finish);
    });
    return result.finally(() => this.annotationStorage.resetModified());
  }

  finishSave(): void {
    this.pending.shift()?.();
  }
}

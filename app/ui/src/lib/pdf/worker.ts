// The page's pdf.js worker, shared by the open PDF documents. Every document is parsed in the
// same worker, so a second file does not load the worker's script again; once the last
// document using it has been destroyed the worker ends, and what it held goes with it at once
// (the files' bytes and the pictures it decoded, which an idle worker would keep until a
// garbage collection that does not come while it sits idle). The next document starts a new
// worker.

/** A pdf.js worker as used here. */
export interface EndableWorker {
  destroy(): void;
}

/** The worker lent to one document, and how to give it back (only the first call counts). */
export interface WorkerLease<W> {
  readonly worker: W;
  giveBack(): void;
}

export class SharedWorker<W extends EndableWorker> {
  private worker: W | null;
  private users = 0;

  /** `first`, when given, is a worker already started (its script loads meanwhile). */
  constructor(
    private readonly start: () => W,
    first: W | null = null,
  ) {
    this.worker = first;
  }

  /** Documents holding the worker. */
  get holders(): number {
    return this.users;
  }

  /** Whether a worker is running. */
  get running(): boolean {
    return this.worker !== null;
  }

  lend(): WorkerLease<W> {
    const worker = (this.worker ??= this.start());
    this.users += 1;
    let given = false;
    return {
      worker,
      giveBack: () => {
        if (given) return;
        given = true;
        this.users -= 1;
        if (this.users > 0 || this.worker !== worker) return;
        this.worker = null;
        worker.destroy();
      },
    };
  }
}

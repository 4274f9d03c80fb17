// Promises that tests settle by hand, to stand for back-end answers that are still on
// their way.

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Waits until the answers already settled have been handled (one timer turn). */
export const settle = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

// Async iteration of ReadableStream (for await … of stream), which pdf.js's text extraction
// uses for search and copy. WebKitGTK 2.50 lacks it; this installs the standard behaviour
// where it is missing, before pdf.js loads.

/** An async iterator over a stream's chunks, as the standard `values()` makes it: it holds the
 *  stream's lock until the end, an error or `return()`, which cancels the stream unless
 *  `preventCancel`. Calls wait for the one before. */
export function streamIterator<T>(stream: ReadableStream<T>, preventCancel = false): AsyncIterableIterator<T> {
  const reader = stream.getReader();
  let finished = false;
  let last: Promise<unknown> = Promise.resolve();

  const finish = () => {
    finished = true;
    reader.releaseLock();
  };
  const after = <R>(step: () => Promise<R>): Promise<R> => {
    const result = last.then(step, step);
    last = result.catch(() => {});
    return result;
  };

  const iterator: AsyncIterableIterator<T> = {
    next: () =>
      after(async (): Promise<IteratorResult<T>> => {
        if (finished) return { done: true, value: undefined };
        let chunk: ReadableStreamReadResult<T>;
        try {
          chunk = await reader.read();
        } catch (e) {
          finish();
          throw e;
        }
        if (chunk.done) {
          finish();
          return { done: true, value: undefined };
        }
        return { done: false, value: chunk.value };
      }),
    return: (value?: unknown) =>
      after(async (): Promise<IteratorResult<T>> => {
        if (!finished) {
          const cancelled = preventCancel ? undefined : reader.cancel(value);
          finish();
          await cancelled;
        }
        return { done: true, value: value as T };
      }),
    [Symbol.asyncIterator]() {
      return iterator;
    },
  };
  return iterator;
}

/** Gives the prototype `values()` and `[Symbol.asyncIterator]()` when it lacks them. Answers
 *  whether it did. */
export function installStreamIteration(proto: object | undefined = globalThis.ReadableStream?.prototype): boolean {
  if (!proto || Symbol.asyncIterator in proto) return false;
  function values(this: ReadableStream<unknown>, options?: { preventCancel?: boolean }) {
    return streamIterator(this, options?.preventCancel === true);
  }
  const method = { value: values, writable: true, configurable: true, enumerable: false };
  if (!("values" in proto)) Object.defineProperty(proto, "values", method);
  Object.defineProperty(proto, Symbol.asyncIterator, method);
  return true;
}

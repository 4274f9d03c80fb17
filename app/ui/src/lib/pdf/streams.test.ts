import { describe, expect, it } from "vitest";
import { installStreamIteration, streamIterator } from "./streams";

function chunks(values: string[], opts: { failAfter?: number } = {}) {
  let cancelled: unknown = "not cancelled";
  let i = 0;
  const stream = new ReadableStream<string>({
    pull(controller) {
      if (opts.failAfter !== undefined && i === opts.failAfter) controller.error(new Error("flux rompu"));
      else if (i < values.length) controller.enqueue(values[i++]);
      else controller.close();
    },
    cancel(reason) {
      cancelled = reason;
    },
  });
  return { stream, cancelled: () => cancelled };
}

// A prototype as WebKitGTK 2.50 has it: streams without async iteration.
class BareStream<T> {
  constructor(private readonly inner: ReadableStream<T>) {}
  getReader() {
    return this.inner.getReader();
  }
  get locked() {
    return this.inner.locked;
  }
}

describe("stream iteration", () => {
  it("gives every chunk, then releases the stream", async () => {
    const { stream } = chunks(["a", "b", "c"]);
    const seen: string[] = [];
    for await (const chunk of { [Symbol.asyncIterator]: () => streamIterator(stream) }) seen.push(chunk);
    expect(seen).toEqual(["a", "b", "c"]);
    expect(stream.locked).toBe(false);
  });

  it("cancels the stream when the loop breaks, unless told not to", async () => {
    const one = chunks(["a", "b"]);
    for await (const _ of { [Symbol.asyncIterator]: () => streamIterator(one.stream) }) break;
    expect(one.cancelled()).toBeUndefined();
    expect(one.stream.locked).toBe(false);

    const two = chunks(["a", "b"]);
    for await (const _ of { [Symbol.asyncIterator]: () => streamIterator(two.stream, true) }) break;
    expect(two.cancelled()).toBe("not cancelled");
    expect(two.stream.locked).toBe(false);
  });

  it("passes a stream error on and releases the stream", async () => {
    const { stream } = chunks(["a", "b"], { failAfter: 1 });
    const seen: string[] = [];
    const loop = async () => {
      for await (const chunk of { [Symbol.asyncIterator]: () => streamIterator(stream) }) seen.push(chunk);
    };
    await expect(loop()).rejects.toThrow("flux rompu");
    expect(seen).toEqual(["a"]);
    expect(stream.locked).toBe(false);
  });

  it("answers calls in order, also when they do not wait for each other", async () => {
    const it = streamIterator(chunks(["a", "b"]).stream);
    const results = await Promise.all([it.next(), it.next(), it.next(), it.next()]);
    expect(results).toEqual([
      { done: false, value: "a" },
      { done: false, value: "b" },
      { done: true, value: undefined },
      { done: true, value: undefined },
    ]);
  });

  it("installs itself only where streams lack it", async () => {
    expect(installStreamIteration(ReadableStream.prototype)).toBe(false);
    expect(installStreamIteration(undefined)).toBe(false);

    const proto = BareStream.prototype as object;
    expect(installStreamIteration(proto)).toBe(true);
    expect(installStreamIteration(proto)).toBe(false);
    const bare = new BareStream(chunks(["x", "y"]).stream) as unknown as AsyncIterable<string>;
    const seen: string[] = [];
    for await (const chunk of bare) seen.push(chunk);
    expect(seen).toEqual(["x", "y"]);
    expect(Object.keys(proto)).toEqual([]);
    expect(typeof (proto as { values?: unknown }).values).toBe("function");
  });
});

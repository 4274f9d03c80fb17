import { describe, expect, it } from "vitest";
import { SharedWorker } from "./worker";

function workers() {
  const made: { n: number; destroyed: boolean; destroy(): void }[] = [];
  const start = () => {
    const w = { n: made.length + 1, destroyed: false, destroy: () => void (w.destroyed = true) };
    made.push(w);
    return w;
  };
  return { made, start };
}

describe("SharedWorker", () => {
  it("lends one worker to every open document and ends it when the last gives it back", () => {
    const { made, start } = workers();
    const shared = new SharedWorker(start);
    const a = shared.lend();
    const b = shared.lend();
    expect(a.worker).toBe(b.worker);
    expect(made).toHaveLength(1);
    a.giveBack();
    a.giveBack();
    expect([made[0].destroyed, shared.holders, shared.running]).toEqual([false, 1, true]);
    b.giveBack();
    expect([made[0].destroyed, shared.holders, shared.running]).toEqual([true, 0, false]);
  });

  it("starts a new worker for the next document once the last one ended", () => {
    const { made, start } = workers();
    const shared = new SharedWorker(start);
    shared.lend().giveBack();
    const next = shared.lend();
    expect(made.map((w) => w.n)).toEqual([1, 2]);
    expect(next.worker).toBe(made[1]);
    expect(made[1].destroyed).toBe(false);
  });

  it("lends the worker started ahead first, and keeps it while nobody has used it", () => {
    const { made, start } = workers();
    const ahead = start();
    const shared = new SharedWorker(start, ahead);
    expect(shared.running).toBe(true);
    const lease = shared.lend();
    expect(lease.worker).toBe(ahead);
    expect(made).toHaveLength(1);
    lease.giveBack();
    expect(ahead.destroyed).toBe(true);
  });
});

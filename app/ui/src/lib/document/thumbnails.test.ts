import { describe, expect, it } from "vitest";
import { ThumbnailScheduler, limitPaintSize, thumbnailRequest, thumbnailSize, type ThumbnailPicture } from "./thumbnails";
import type { PaintRequest } from "./tileRenderer";

describe("thumbnail sizes", () => {
  it.each([
    ["a 16:9 slide", 28000, 15750, 320, 180],
    ["a 4:3 slide", 28000, 21000, 320, 240],
    ["an A4 page", 11906, 16838, 320, 453],
    ["a half pixel goes up", 640, 1, 320, 1],
    ["no height", 28000, 0, 320, 1],
    ["a width below 1 counts as 1", 0, 2, 320, 640],
    ["a size that is no number", NaN, NaN, 320, 1],
    ["exactly at the engine's limit", 1000, 12800, 320, 4096],
    ["a part too tall for the engine is painted narrower", 1000, 20000, 204, 4096],
  ])("%s: %d × %d twips → %d × %d", (_name, w, h, pw, ph) => {
    expect(thumbnailSize(w, h)).toEqual({ px_w: pw, px_h: ph });
  });

  it("keeps a size within the limit as it is", () => {
    const size = { px_w: 4096, px_h: 10 };
    expect(limitPaintSize(size)).toBe(size);
    expect(limitPaintSize({ px_w: 8192, px_h: 4608 })).toEqual({ px_w: 4096, px_h: 2304 });
  });

  it("asks for the whole part in whole twips", () => {
    expect(thumbnailRequest(3, 28000, 15750)).toEqual({ px_w: 320, px_h: 180, x: 0, y: 0, w: 28000, h: 15750, part: 3 });
    expect(thumbnailRequest(0, 28000.4, 15750.6)).toMatchObject({ w: 28000, h: 15751 });
  });
});

// ---- The scheduler ----------------------------------------------------------------------

const W = 28000;
const H = 15750;
const pixelsFor = (req: PaintRequest) => new Uint8Array(req.px_w * req.px_h * 4).fill(req.part ?? 0);

interface Paint {
  req: PaintRequest;
  resolve(bytes: ArrayBufferView): void;
  reject(error: unknown): void;
}

/** A doc_paint that the test answers, paint by paint; it notes the most paints ever waiting. */
function setup(count: number, options: { version?: number; hashes?: string[] } = {}) {
  const waiting: Paint[] = [];
  const asked: number[] = [];
  const pictures: ThumbnailPicture[] = [];
  const errors: [number, unknown][] = [];
  let most = 0;
  const scheduler = new ThumbnailScheduler({
    paint: (req) =>
      new Promise((resolve, reject) => {
        asked.push(req.part!);
        waiting.push({ req, resolve, reject });
        most = Math.max(most, waiting.length);
      }),
    onPicture: (p) => pictures.push(p),
    onError: (part, e) => errors.push([part, e]),
  });
  scheduler.setSize(W, H);
  scheduler.setVersion(options.version ?? 0);
  scheduler.setParts(count, options.hashes);
  const flush = () => new Promise<void>((r) => setTimeout(r, 0));
  const take = (part?: number) => {
    const i = part === undefined ? 0 : waiting.findIndex((p) => p.req.part === part);
    if (i < 0) throw new Error(`no paint of ${part} waiting`);
    return waiting.splice(i, 1)[0];
  };
  return {
    scheduler,
    waiting,
    asked,
    pictures,
    errors,
    most: () => most,
    painted: () => pictures.map((p) => p.part),
    /** Answers the paint of `part` (the oldest when none is named). */
    async answer(part?: number) {
      const p = take(part);
      p.resolve(pixelsFor(p.req));
      await flush();
    },
    async fail(part?: number, bytes?: ArrayBufferView) {
      const p = take(part);
      if (bytes) p.resolve(bytes);
      else p.reject(new Error("délai dépassé ou moteur arrêté"));
      await flush();
    },
    async drain() {
      await flush();
      while (waiting.length) await this.answer();
    },
    async show(from: number, to: number, visible = true) {
      for (let i = from; i <= to; i++) scheduler.setVisible(i, visible);
      await flush();
    },
    flush,
  };
}

describe("thumbnail paints", () => {
  it("in a 200-slide deck paints only the pictures in view, two at a time, the current one first", async () => {
    const t = setup(200);
    t.scheduler.setCurrent(4);
    expect(t.asked).toEqual([]);
    await t.show(0, 5);
    expect(t.waiting.map((p) => p.req.part)).toEqual([4, 0]);
    await t.drain();
    expect(t.asked).toEqual([4, 0, 1, 2, 3, 5]);
    expect(t.most()).toBe(2);
    expect(t.pictures[0]).toMatchObject({ part: 4, px_w: 320, px_h: 180 });
    expect(t.pictures[0].pixels).toHaveLength(320 * 180 * 4);

    // Scrolling brings others into view; the ones that left it are not painted again.
    await t.show(0, 5, false);
    await t.show(120, 122);
    await t.drain();
    expect(t.asked.slice(6)).toEqual([120, 121, 122]);
  });

  it("never has more than two paints in flight, even with every picture in view", async () => {
    const t = setup(200);
    await t.show(0, 199);
    while (t.waiting.length) {
      expect(t.waiting.length).toBeLessThanOrEqual(2);
      // Answer the newer one first now and then, as the engine may.
      await t.answer(t.waiting[t.waiting.length - 1].req.part);
    }
    expect(t.most()).toBe(2);
    expect(new Set(t.asked).size).toBe(200);
    expect(t.asked).toHaveLength(200);
  });

  it("a newer version replaces what was queued: each picture is painted once for it", async () => {
    const t = setup(4, { version: 1 });
    await t.show(0, 3);
    expect(t.asked).toEqual([0, 1]);
    t.scheduler.setVersion(2);
    await t.drain();
    // 2 and 3 were waiting for version 1 and are painted for version 2 only; 0 and 1 again.
    expect(t.asked).toEqual([0, 1, 0, 1, 2, 3]);
    // The version-1 answers of 0 and 1 showed meanwhile: a picture keeps its image until its
    // repaint arrives.
    expect(t.painted()).toEqual([0, 1, 0, 1, 2, 3]);
  });

  it("drops the answer of a paint that a newer paint of the same picture has overtaken", async () => {
    const t = setup(2);
    await t.show(0, 1);
    t.scheduler.setVersion(1);
    await t.answer(1);
    // The freed place goes to picture 0's repaint while its first paint is still out.
    expect(t.waiting.map((p) => p.req.part)).toEqual([0, 0]);
    await t.answer(0);
    expect(t.painted()).toEqual([1]);
    await t.drain();
    expect(t.painted()).toEqual([1, 0, 1]);
  });

  it("drops an answer for a picture whose index now shows another slide, and paints that slide", async () => {
    const t = setup(3, { hashes: ["a", "b", "c"] });
    await t.show(0, 2);
    // Slides b and c swapped while b's picture was painting.
    t.scheduler.setParts(3, ["a", "c", "b"]);
    await t.answer(0);
    await t.answer(1);
    expect(t.painted()).toEqual([0]);
    await t.drain();
    expect(t.asked).toEqual([0, 1, 1, 2]);
    expect(t.painted()).toEqual([0, 1, 2]);
  });

  it("a new part size repaints every picture in view", async () => {
    const t = setup(2);
    await t.show(0, 1);
    await t.drain();
    t.scheduler.setSize(28000, 21000);
    await t.drain();
    expect(t.pictures.slice(2).map((p) => [p.part, p.px_h])).toEqual([[0, 240], [1, 240]]);
  });

  it("drops answers for removed pictures and paints new ones once they are in view", async () => {
    const t = setup(6);
    await t.show(4, 5);
    t.scheduler.setParts(3);
    await t.drain();
    expect(t.painted()).toEqual([]);
    t.scheduler.setParts(4);
    t.scheduler.setVisible(3, true);
    t.scheduler.setVisible(9, true);
    await t.drain();
    expect(t.painted()).toEqual([3]);
  });

  it("reports a failed or short paint, keeps the picture as it was and goes on with the others", async () => {
    const t = setup(3);
    await t.show(0, 2);
    await t.fail(0);
    await t.fail(1, new Uint8Array(16));
    await t.drain();
    expect(t.errors.map(([part, e]) => [part, (e as Error).message])).toEqual([
      [0, "délai dépassé ou moteur arrêté"],
      [1, "wrong picture size"],
    ]);
    expect(t.painted()).toEqual([2]);
    // Scrolling away and back does not ask again; the next version does.
    await t.show(0, 1, false);
    await t.show(0, 1);
    expect(t.waiting).toEqual([]);
    t.scheduler.setVersion(1);
    await t.drain();
    expect(t.painted()).toEqual([2, 0, 1, 2]);
  });

  it("after dispose starts nothing and shows no answer", async () => {
    const t = setup(4);
    await t.show(0, 0);
    t.scheduler.dispose();
    await t.show(1, 3);
    await t.drain();
    expect(t.asked).toEqual([0]);
    expect(t.painted()).toEqual([]);
  });
});

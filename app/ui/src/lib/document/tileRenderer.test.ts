import { beforeEach, describe, expect, it } from "vitest";
import { CACHE_SCREENS, TileRenderer, type PaintRequest, type TileRecord, type TileRendererOptions } from "./tileRenderer";
import type { TileImage } from "./tileImage";
import { FakeCanvas, FakeScroller, SteppedHost, type FakeImage } from "../testing/renderHost";

// ---- Paints answered by the test -------------------------------------------------------

interface PendingPaint {
  req: PaintRequest;
  resolve(bytes: Uint8Array): void;
  reject(error: unknown): void;
}

const TILE_BYTES = 256 * 256 * 4;
const tileOf = (r: PaintRequest) => `${r.part ?? "-"}/${r.x / r.w},${r.y / r.h}`;
const flush = () => new Promise<void>((r) => setTimeout(r, 0));

let host: SteppedHost;
let canvas: FakeCanvas;
let spacer: { style: { width: string; height: string } };
let scroller: FakeScroller;
let paints: PendingPaint[];
let images: FakeImage[];
let decodeGate: Promise<void> | null;

function make(width: number, height: number, opts: Partial<TileRendererOptions> = {}) {
  spacer = { style: { width: "", height: "" } };
  scroller = new FakeScroller(width, height, spacer);
  const r = new TileRenderer({
    doc: 7,
    canvas,
    scroller,
    spacer,
    framed: false,
    host,
    paint: (req) =>
      new Promise<Uint8Array>((resolve, reject) => {
        paints.push({ req, resolve, reject });
      }),
    decode: async (pixels, w, h) => {
      expect([pixels.length, w, h]).toEqual([TILE_BYTES, 256, 256]);
      if (decodeGate) await decodeGate;
      const img: FakeImage = { name: `img${images.length}:${pixels[0]}`, closed: false, close: () => (img.closed = true) };
      images.push(img);
      return img as unknown as TileImage;
    },
    ...opts,
  });
  return r;
}

const ctx = () => canvas.ctx!;
const requested = () => paints.map((p) => tileOf(p.req));
/** Answers the outstanding paint of a tile ("-/1,2") with pixels whose first byte is `mark`. */
async function answer(tile: string, mark = 1) {
  const i = paints.findIndex((p) => tileOf(p.req) === tile);
  expect(i, `no outstanding paint of ${tile}`).toBeGreaterThanOrEqual(0);
  const [p] = paints.splice(i, 1);
  const bytes = new Uint8Array(TILE_BYTES);
  bytes[0] = mark;
  p.resolve(bytes);
  await flush();
}
async function fail(tile: string, how: "reject" | "short" = "reject") {
  const i = paints.findIndex((p) => tileOf(p.req) === tile);
  expect(i).toBeGreaterThanOrEqual(0);
  const [p] = paints.splice(i, 1);
  if (how === "reject") p.reject("document fermé");
  else p.resolve(new Uint8Array(100));
  await flush();
}
async function answerAll() {
  while (paints.length) await answer(tileOf(paints[0].req));
}
/** Draws and answers until nothing more is asked for. */
async function settle() {
  for (let i = 0; i < 100 && (host.step() || paints.length); i++) await answerAll();
}

beforeEach(() => {
  host = new SteppedHost();
  canvas = new FakeCanvas();
  paints = [];
  images = [];
  decodeGate = null;
});

// At zoom 1 and ratio 1 a tile is 3840 twips = 256 CSS pixels.

describe("tile requests", () => {
  it("sends nothing for a document without width, and still sizes the canvas", () => {
    const r = make(600, 400);
    r.setDocSize(0, 20000);
    expect(host.step()).toBe(1);
    expect(paints).toEqual([]);
    expect(ctx().ops).toEqual([]);
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([600, 400, "600px", "400px"]);
  });

  it("draws nothing without a 2D context", () => {
    canvas.ctx = null;
    const r = make(600, 400);
    r.setDocSize(20000, 20000);
    host.step();
    expect(paints).toEqual([]);
  });

  it("asks for a tile in whole twips at the tile's device-pixel size", () => {
    const r = make(600, 600);
    r.setDocSize(20000, 20000);
    host.step();
    expect(paints.map((p) => p.req)).toContainEqual({ px_w: 256, px_h: 256, x: 3840, y: 7680, w: 3840, h: 3840 });
    expect(r.tileTwips).toBe(3840);
  });

  it("halves the twip side of a tile at ratio 2", () => {
    host.ratio = 2;
    const r = make(600, 600);
    r.setDocSize(20000, 20000);
    host.step();
    expect(r.tileTwips).toBe(1920);
    expect(paints[0].req).toMatchObject({ px_w: 256, px_h: 256, w: 1920, h: 1920 });
    expect([canvas.width, canvas.height]).toEqual([1200, 1200]);
  });

  it.each([
    [1.1, 1, 3491],
    [0.25, 1, 15360],
    [4, 3, 320],
    [1, 1.5, 2560],
  ])("gives whole-twip tiles at zoom %d and ratio %d", (zoom, ratio, side) => {
    host.ratio = ratio;
    const r = make(600, 600);
    r.setDocSize(50000, 50000);
    r.setZoom(zoom);
    host.step();
    expect(r.tileTwips).toBe(side);
    for (const { req } of paints) {
      for (const v of [req.x, req.y, req.w, req.h, req.px_w, req.px_h]) expect(Number.isInteger(v)).toBe(true);
    }
  });

  it("names the part only for part tiles, and never a negative one", () => {
    const text = make(600, 600);
    text.part = 2;
    text.setDocSize(20000, 20000);
    host.step();
    expect(paints.every((p) => !("part" in p.req))).toBe(true);
    text.dispose();

    paints = [];
    const slides = make(600, 600, { partTiles: true });
    slides.part = 2;
    slides.setDocSize(20000, 20000);
    host.step();
    expect(paints.length).toBe(4);
    expect(paints.every((p) => p.req.part === 2)).toBe(true);
    slides.dispose();

    paints = [];
    const odd = make(600, 600, { partTiles: true });
    odd.part = -1;
    odd.setDocSize(20000, 20000);
    host.step();
    expect(paints.every((p) => !("part" in p.req))).toBe(true);
  });

  it("keeps four paints in flight, nearest the middle first, one column and row ahead", async () => {
    // 3 × 4 tiles, all in view: the middle of the covered range is (1.5, 2).
    const r = make(1000, 1200);
    r.setDocSize(3 * 3840, 4 * 3840);
    host.step();
    expect(requested()).toEqual(["-/1,2", "-/2,2", "-/1,1", "-/2,1"]);
    await answer("-/2,2");
    host.step();
    expect(requested()).toEqual(["-/1,2", "-/1,1", "-/2,1", "-/1,3"]);
    const order = ["-/1,2", "-/2,2", "-/1,1", "-/2,1", "-/1,3"];
    for (;;) {
      await answer(paints[0] ? tileOf(paints[0].req) : "");
      host.step();
      for (const t of requested()) if (!order.includes(t)) order.push(t);
      if (!paints.length) break;
      expect(paints.length).toBeLessThanOrEqual(4);
    }
    expect(order).toEqual(["-/1,2", "-/2,2", "-/1,1", "-/2,1", "-/1,3", "-/2,3", "-/0,2", "-/0,1", "-/0,3", "-/1,0", "-/2,0", "-/0,0"]);
    expect(r.inflight).toBe(0);
  });

  it("asks for the next tile while the last one is still decoding", async () => {
    const r = make(1000, 1200);
    r.setDocSize(3 * 3840, 4 * 3840);
    host.step();
    decodeGate = new Promise(() => undefined);
    await answer("-/2,2");
    expect(requested()).toEqual(["-/1,2", "-/1,1", "-/2,1", "-/1,3"]);
    // Still decoding: the tile is not asked for twice.
    host.step();
    expect(requested()).toEqual(["-/1,2", "-/1,1", "-/2,1", "-/1,3"]);
    expect(r.tiles.get("0:1:2:2")?.loading).toBe(true);
  });

  it("asks for the next wanted tile as soon as a paint answers, without waiting for a frame", async () => {
    const r = make(1000, 1200);
    r.setDocSize(3 * 3840, 4 * 3840);
    host.step();
    await answer("-/2,2");
    // No frame has run: the answer itself started the fifth paint, in the draw's order.
    expect(requested()).toEqual(["-/1,2", "-/1,1", "-/2,1", "-/1,3"]);
    expect(r.inflight).toBe(4);
    // A tile that failed meanwhile waits out its delay instead of being asked for again.
    await fail("-/1,2");
    expect(requested()).toEqual(["-/1,1", "-/2,1", "-/1,3", "-/2,3"]);
  });

  it("drops the wanted list of another zoom or part instead of asking for it", async () => {
    const r = make(1000, 1200, { partTiles: true });
    r.setDocSize(3 * 3840, 4 * 3840);
    host.step();
    r.setPart(1);
    await answer("0/2,2");
    expect(requested()).toEqual(["0/1,2", "0/1,1", "0/2,1"]);
    host.step();
    expect(requested()).toEqual(["0/1,2", "0/1,1", "0/2,1", "1/1,2"]);
    r.setZoom(2);
    await answer("0/1,2");
    expect(requested()).toEqual(["0/1,1", "0/2,1", "1/1,2"]);
  });

  it("fetches one column and one row beyond the view, never beyond the document", async () => {
    // 600 × 400 CSS pixels show columns 0–2 and rows 0–1; column 3 and row 2 come ahead.
    const r = make(600, 400);
    r.setDocSize(10 * 3840, 10 * 3840);
    await settle();
    expect(r.tiles.size).toBe(4 * 3);
    expect([...r.tiles.values()].map((t) => `${t.col},${t.row}`).sort()).toContain("3,2");
    paints = [];
    const small = make(600, 400);
    small.setDocSize(3840 + 1, 3840);
    await settle();
    expect(small.tiles.size).toBe(2);
  });

  it("draws tiles one to one at rounded device pixels, from the document origin", async () => {
    const r = make(600, 400, { framed: true });
    r.setDocSize(2 * 3840, 3840); // 512 CSS pixels wide: centred at (600 − 512) / 2 = 44
    await settle();
    host.step();
    // The canvas covers the document's columns only.
    expect([canvas.style.left, canvas.style.width, canvas.width]).toEqual(["44px", "512px", 512]);
    expect(ctx().ops.slice(0, 2)).toEqual([
      ["setTransform", 1, 0, 0, 1, 0, 0],
      ["clearRect", 0, 0, 512, 400],
    ]);
    expect(ctx().imageSmoothingEnabled).toBe(false);
    const draws = ctx().ops.filter((o) => o[0] === "drawImage").map((o) => o.slice(2));
    expect(draws.slice(-2)).toEqual([
      [0, 16, 256, 256],
      [256, 16, 256, 256],
    ]);
    expect(spacer.style).toEqual({ width: "544px", height: "288px" });
  });

  it.each([
    // view width, document twips, framed, scroll left → canvas left and width (CSS pixels)
    [600, 2 * 3840 - 100, true, 0, 47, 513], // centred at 47.3; the last column whole, past the edge
    [600, 10 * 3840, true, 0, 16, 584], // wider than the view: from the margin to the edge
    [600, 10 * 3840, true, 1000, 0, 600], // scrolled: the whole width
    [600, 10 * 3840, true, 2000, 0, 584], // scrolled to the end (1992): the right margin bare
    [600, 3840, false, 0, 0, 256], // a spreadsheet starts at the left edge
    [600, 0, false, 0, 0, 600], // no document: the whole width
  ])("places a canvas of %d pixels over the document's tiles (%d twips, framed %s, scrolled %d)", (width, docW, framed, left, x, w) => {
    const r = make(width, 400, { framed });
    r.setDocSize(docW, 3840);
    scroller.scrollLeft = left;
    host.step();
    expect(r.canvasSpan()).toEqual({ left: x, width: w });
    expect([canvas.style.left, canvas.style.width]).toEqual([`${x}px`, `${w}px`]);
  });

  it("coalesces draws and viewport calls to one per frame", () => {
    const r = make(600, 400);
    r.setDocSize(20000, 20000);
    let viewport = 0;
    r.onViewportChange = () => viewport++;
    r.schedule();
    r.invalidate(null, null);
    scroller.scroll();
    scroller.scroll();
    expect(host.frames.size).toBe(1);
    expect(scroller.passive).toBe(true);
    host.step();
    expect(viewport).toBe(1);
    expect(paints.length).toBe(4);
    host.step();
    expect(viewport).toBe(1);
  });
});

describe("look-ahead by scroll speed", () => {
  // A view of 800 × 950 CSS pixels on a document 3 tiles wide and 400 tiles high, scrolled
  // by `step` pixels each frame; the engine paints, in the order asked, `perFrame` tiles a
  // frame (one frame = 16.7 ms of the stepped clock).
  const FRAME = 1000 / 60;
  const VIEW_W = 800;
  const VIEW_H = 950;

  /** Tiles in view: rows reaching into the canvas, times the three columns. */
  const inView = (top: number) => 3 * (Math.ceil((top + VIEW_H) / 256) - Math.floor(top / 256));
  /** Tiles drawn inside the canvas by the last frame's draw. */
  function drawnInView(): number {
    const ops = ctx().take();
    const start = ops.map((o) => o[0]).lastIndexOf("clearRect");
    return ops.slice(start).filter((o) => o[0] === "drawImage" && (o[3] as number) + 256 > 0 && (o[3] as number) < VIEW_H).length;
  }
  async function engineFrame(perFrame: number) {
    for (let i = 0; i < perFrame && paints.length; i++) await answer(tileOf(paints[0].req));
  }
  /** Scrolls `frames` frames; answers each frame's share of visible tiles drawn. */
  async function scroll(r: TileRenderer, step: number, frames: number, perFrame: number): Promise<number[]> {
    const shares: number[] = [];
    for (let f = 0; f < frames; f++) {
      scroller.scrollTop += step;
      scroller.scroll();
      host.time += FRAME;
      host.step();
      shares.push(drawnInView() / inView(scroller.scrollTop));
      await engineFrame(perFrame);
      await flush();
    }
    void r;
    return shares;
  }
  /** The view at `top`, its first tiles painted and drawn. */
  async function start(top = 0) {
    const r = make(VIEW_W, VIEW_H);
    r.setDocSize(3 * 3840, 400 * 3840);
    scroller.scrollTop = top;
    host.step();
    await engineFrame(100);
    await flush();
    return r;
  }

  it.each([
    // px a frame, tiles the engine paints a frame
    [64, 12],
    [256, 12],
    [512, 12],
    [512, 40],
    [-512, 12],
    [1024, 40],
  ])("draws every visible tile in each frame of a steady scroll of %d px a frame (%d paints a frame)", async (step, perFrame) => {
    const r = await start(step < 0 ? 300 * 256 : 0);
    // Ten frames to get going, then 60 frames in which every visible tile is drawn.
    await scroll(r, step, 10, perFrame);
    const shares = await scroll(r, step, 60, perFrame);
    expect(shares.filter((s) => s < 1)).toEqual([]);
    expect(r.inflight).toBeLessThanOrEqual(4);
  });

  it("asks for the tiles in view before those ahead, nearest the middle first, four at a time", async () => {
    const r = await start();
    // Scrolled by 512 pixels a frame for a few frames, then far down at once: rows 100 to
    // 103 are in view, and the scroll's speed reaches beyond the bound of the look-ahead.
    await scroll(r, 512, 3, 100);
    expect(paints).toEqual([]);
    scroller.scrollTop = 100 * 256;
    scroller.scroll();
    host.time += FRAME;
    host.step();
    const order = requested();
    while (paints.length) {
      expect(paints.length).toBeLessThanOrEqual(4);
      await answer(tileOf(paints[0].req));
      for (const t of requested()) if (!order.includes(t)) order.push(t);
    }
    const rowOf = (t: string) => Number(t.split(",")[1]);
    // The twelve tiles in view first, the two nearest the middle (row 102) leading; then the
    // rows ahead one after the other, up to two views of 950 pixels (8 rows) beyond the view;
    // nothing behind the scroll.
    expect(order.slice(0, 2)).toEqual(["-/1,102", "-/2,102"]);
    expect(order.slice(0, 12).map(rowOf).sort()).toEqual([100, 100, 100, 101, 101, 101, 102, 102, 102, 103, 103, 103]);
    const ahead = order.slice(12).map(rowOf);
    expect(ahead).toEqual([...ahead].sort((a, b) => a - b));
    expect([ahead[0], ahead[ahead.length - 1], ahead.length]).toEqual([104, 111, 8 * 3]);
    expect(order.filter((t) => rowOf(t) < 100)).toEqual([]);
  });

  it("draws the view after a fling stops at the pace of its own tiles", async () => {
    const r = await start();
    // 4096 pixels a frame is more than any engine keeps up with.
    await scroll(r, 4096, 10, 12);
    const at = scroller.scrollTop;
    // The stop: the next frames draw the view without moving it.
    let painted = 0;
    let frames = 0;
    for (; frames < 20; frames++) {
      scroller.scroll();
      host.time += FRAME;
      host.step();
      if (drawnInView() === inView(at)) break;
      for (let i = 0; i < 12 && paints.length; i++, painted++) await answer(tileOf(paints[0].req));
      await flush();
    }
    // The visible tiles, and at most the four paints already out when it stopped.
    expect(painted).toBeLessThanOrEqual(inView(at) + 4);
    expect(frames).toBeLessThanOrEqual(Math.ceil((inView(at) + 4) / 12) + 1);
    // Once still, the look-ahead fades: no paint beyond the covered range two seconds later.
    host.time += 2000;
    r.schedule();
    host.step();
    await engineFrame(100);
    await flush();
    const lastRow = Math.ceil((at + VIEW_H) / 256);
    expect(Object.keys(r.scrollSpeed).map((k) => r.scrollSpeed[k as "x" | "y"])).toEqual([0, 0]);
    expect([...r.tiles.values()].filter((t) => t.row > lastRow + 2 * Math.ceil((2 * VIEW_H) / 256) + 1)).toEqual([]);
  });

  it("takes a zoom's own scroll for no scroll", async () => {
    const r = await start(100 * 256);
    r.setZoom(2);
    host.time += FRAME;
    host.step();
    host.time += FRAME;
    host.step();
    expect(r.scrollSpeed).toEqual({ x: 0, y: 0 });
  });
});

describe("first screen", () => {
  it("draws at once, and settles once the view's tiles are drawn", async () => {
    const r = make(600, 400);
    r.setDocSize(10 * 3840, 10 * 3840);
    let settled = false;
    void r.firstScreen.then(() => (settled = true));
    r.drawNow();
    expect(host.frames.size).toBe(0);
    // Columns 0–2 and rows 0–1 are in view: six tiles, each drawn as it comes, without
    // waiting for a frame.
    expect(requested()).toEqual(["-/1,1", "-/2,1", "-/1,0", "-/2,0"]);
    const drawn = () => ctx().take().filter((o) => o[0] === "drawImage").length;
    ctx().take();
    for (const t of ["-/1,1", "-/2,1", "-/1,0", "-/2,0", "-/0,1"]) await answer(t);
    await flush();
    expect([settled, host.frames.size, drawn()]).toEqual([false, 0, 1 + 2 + 3 + 4 + 5]);
    await answer("-/0,0");
    await flush();
    expect([settled, host.frames.size, drawn()]).toEqual([true, 0, 6]);
    // Then the tiles that come wait for the next frame.
    await answer(tileOf(paints[0].req));
    await flush();
    expect([host.frames.size, drawn()]).toEqual([1, 0]);
  });

  it.each([
    ["a paint of the view fails", async (r: TileRenderer) => {
      r.drawNow();
      await fail("-/1,0");
      host.step();
    }],
    ["the renderer is disposed", async (r: TileRenderer) => r.dispose()],
    ["3 s pass", async () => host.advance(3000)],
  ])("settles when %s", async (_what, act) => {
    const r = make(600, 400);
    r.setDocSize(10 * 3840, 10 * 3840);
    let settled = false;
    void r.firstScreen.then(() => (settled = true));
    await flush();
    expect(settled).toBe(false);
    await act(r);
    await flush();
    expect(settled).toBe(true);
  });
});

describe("invalidation", () => {
  async function twoParts() {
    const r = make(600, 400, { partTiles: true });
    r.setDocSize(2 * 3840, 3840);
    await settle();
    r.setPart(2);
    await settle();
    return r;
  }
  const staleTiles = (r: TileRenderer) =>
    [...r.tiles.values()].filter((t) => t.stale).map((t) => `${t.part}/${t.col},${t.row}`).sort();

  it.each([
    ["every part", null, null, ["0/0,0", "0/1,0", "2/0,0", "2/1,0"]],
    ["part 2 only", null, 2, ["2/0,0", "2/1,0"]],
    ["a negative part as every part", null, -1, ["0/0,0", "0/1,0", "2/0,0", "2/1,0"]],
    ["a rectangle in the second column", { x: 4000, y: 10, w: 10, h: 10 }, null, ["0/1,0", "2/1,0"]],
    ["a rectangle of part 0 across both", { x: 3800, y: 0, w: 100, h: 100 }, 0, ["0/0,0", "0/1,0"]],
    ["a rectangle touching the first column's edge", { x: 3840, y: 0, w: 100, h: 100 }, 0, ["0/1,0"]],
    ["a rectangle below the tiles", { x: 0, y: 3840, w: 100, h: 100 }, null, []],
  ])("marks %s stale", async (_what, rect, part, expected) => {
    const r = await twoParts();
    r.invalidate(rect, part);
    expect(staleTiles(r)).toEqual(expected);
  });

  it("keeps drawing the old images until the repaints arrive", async () => {
    const r = make(600, 400);
    r.setDocSize(2 * 3840, 3840);
    await settle();
    r.invalidate(null, null);
    ctx().take();
    host.step();
    // Tile 1,0 is nearer the middle of the covered range, so it was painted first.
    expect(ctx().images()).toEqual(["img1:1", "img0:1"]);
    expect(requested().sort()).toEqual(["-/0,0", "-/1,0"]);
    await answer("-/0,0", 9);
    ctx().take();
    host.step();
    expect(ctx().images()).toEqual(["img2:9", "img0:1"]);
    expect(images[1].closed).toBe(true);
    expect(images[0].closed).toBe(false);
  });

  it("asks again for a tile invalidated while its paint was outstanding", async () => {
    const r = make(600, 400);
    r.setDocSize(3840, 3840);
    host.step();
    expect(requested()).toEqual(["-/0,0"]);
    r.invalidate({ x: 0, y: 0, w: 10, h: 10 }, 0);
    await answer("-/0,0");
    host.step();
    expect(requested()).toEqual(["-/0,0"]);
  });
});

describe("failed paints", () => {
  it.each(["reject", "short"] as const)("keep the old image and retry after a growing delay (%s)", async (how) => {
    const r = make(600, 400);
    r.setDocSize(3840, 3840);
    await settle();
    r.invalidate(null, null);
    host.step();
    await fail("-/0,0", how);
    ctx().take();
    host.step();
    expect(ctx().images()).toEqual(["img0:1"]);
    expect(paints).toEqual([]);
    host.advance(99);
    expect(host.step()).toBe(0);
    host.advance(1);
    host.step();
    expect(requested()).toEqual(["-/0,0"]);
    await fail("-/0,0", how);
    host.step();
    host.advance(199);
    host.step();
    expect(paints).toEqual([]);
    host.advance(1);
    host.step();
    expect(requested()).toEqual(["-/0,0"]);
    // A paint that works resets the delay.
    await answer("-/0,0", 5);
    host.step();
    r.invalidate(null, null);
    host.step();
    await fail("-/0,0", how);
    host.step();
    host.advance(100);
    host.step();
    expect(requested()).toEqual(["-/0,0"]);
  });

  it("fails when the decoder fails, and retries", async () => {
    const r = make(600, 400, { decode: () => Promise.reject(new Error("decode")) });
    r.setDocSize(3840, 3840);
    host.step();
    await answer("-/0,0");
    expect(r.tiles.get("0:1:0:0")).toMatchObject({ stale: true, loading: false, image: null, failures: 1 });
    host.step();
    host.advance(100);
    host.step();
    expect(requested()).toEqual(["-/0,0"]);
  });

  it("never ask for a failing tile more than a few times a second", async () => {
    const r = make(600, 400);
    r.setDocSize(3840, 3840);
    const times: number[] = [];
    for (let t = 0; t < 20000; t += 16) {
      host.step();
      while (paints.length) {
        times.push(host.time);
        await fail(tileOf(paints[0].req));
      }
      host.advance(16);
    }
    expect(r.inflight).toBe(0);
    for (const t of times) expect(times.filter((u) => u >= t && u < t + 1000).length).toBeLessThanOrEqual(4);
    // Once the delay has reached its ceiling: one request every five seconds.
    expect(times.filter((t) => t >= 10000).length).toBeLessThanOrEqual(3);
    expect(times.length).toBeGreaterThan(5);
  });
});

describe("zoom and ratio", () => {
  it.each([
    [10, 4],
    [0.1, 0.25],
    [1.5, 1.5],
  ])("setZoom(%d) sets %d", (z, expected) => {
    const r = make(600, 400);
    r.setZoom(z);
    expect(r.zoom).toBe(expected);
  });

  it("empties the cache also for the same zoom, and asks for every visible tile again", async () => {
    const r = make(600, 400);
    r.setDocSize(2 * 3840, 3840);
    await settle();
    r.setZoom(1);
    expect(r.tiles.size).toBe(2);
    host.step();
    expect(images.map((i) => i.closed)).toEqual([true, true]);
    expect(requested().sort()).toEqual(["-/0,0", "-/1,0"]);
  });

  it("keeps the document point in the middle of the view", async () => {
    const r = make(600, 400, { framed: true });
    r.setDocSize(12474, 51650);
    scroller.scrollTop = 1000;
    const before = r.clientToDoc(300, 200);
    r.setZoom(2);
    const after = r.clientToDoc(300, 200);
    expect(Math.abs(after.x - before.x)).toBeLessThanOrEqual(8);
    expect(Math.abs(after.y - before.y)).toBeLessThanOrEqual(8);
    expect(spacer.style.width).toBe(`${Math.ceil((12474 * 2) / 15 + 32)}px`);
  });

  it("resets the cache and tells the view once per frame while the slider drags", async () => {
    const r = make(600, 400);
    r.setDocSize(10 * 3840, 10 * 3840);
    await settle();
    let viewport = 0;
    r.onViewportChange = () => viewport++;
    const closedBefore = images.filter((i) => i.closed).length;
    r.setZoom(1.1);
    scroller.scroll();
    r.setZoom(1.2);
    r.setZoom(1.3);
    scroller.scroll();
    host.resize.forEach((l) => l());
    expect(viewport).toBe(0);
    expect(host.step()).toBe(1);
    expect(viewport).toBe(1);
    expect(images.filter((i) => i.closed).length - closedBefore).toBe(12);
    expect(r.tiles.size).toBe(paints.length);
    expect(paints.every((p) => p.req.w === Math.round(256 / (1.3 / 15)))).toBe(true);
  });

  it("discards answers to paints of dropped tiles and closes their images", async () => {
    const r = make(600, 400);
    r.setDocSize(1920, 1920); // one tile at zoom 1 and at zoom 2
    host.step();
    let open!: () => void;
    decodeGate = new Promise((resolve) => (open = resolve));
    await answer("-/0,0"); // decoding now: the paint itself is over
    expect(r.inflight).toBe(0);
    r.setZoom(2);
    host.step();
    expect(r.inflight).toBe(1);
    open();
    await flush();
    expect(images[0].closed).toBe(true);
    expect(r.inflight).toBe(1);
    decodeGate = null;
    // An answer that arrives after the drop is not decoded at all.
    r.setZoom(1);
    host.step();
    const decoded = images.length;
    await answer(tileOf(paints.find((p) => p.req.w === Math.round(256 / (2 / 15)))!.req));
    expect(images.length).toBe(decoded);
  });

  it("empties the cache and paints at the new ratio when the ratio changes", async () => {
    const r = make(600, 400);
    r.setDocSize(2 * 3840, 3840);
    await settle();
    let viewport = 0;
    r.onViewportChange = () => viewport++;
    host.changeRatio(2);
    expect(host.frames.size).toBe(1);
    host.step();
    expect(images.every((i) => i.closed)).toBe(true);
    // Two columns of 256 CSS pixels, at ratio 2.
    expect([canvas.width, canvas.height]).toEqual([1024, 800]);
    expect(paints.every((p) => p.req.w === 1920)).toBe(true);
    expect(viewport).toBe(1);
    // A change noticed only at a draw (no watcher) does the same.
    await settle();
    host.ratio = 1;
    r.schedule();
    host.step();
    expect(paints.every((p) => p.req.w === 3840)).toBe(true);
    expect(r.tiles.size).toBe(paints.length);
  });
});

describe("cache", () => {
  // 600 × 400 CSS pixels at zoom 1 and ratio 1 cover 4 columns and 3 rows a draw: a screen of
  // 12 tiles, so the cache keeps 48 tiles' pixels.
  const rec = (part: number, used: number, loading = false, image = true): TileRecord => {
    const img = image ? { name: `p${part}u${used}`, closed: false, close() { this.closed = true; } } : null;
    return { part, zoom: 1, col: 0, row: 0, image: img as unknown as TileImage, stale: false, loading, used, failures: 0, retryAt: 0 };
  };

  it("keeps four screens of tile pixels, evicting the tiles covered longest ago, never loading ones", async () => {
    const r = make(600, 400);
    r.setDocSize(20 * 3840, 20 * 3840);
    // 60 tiles of other parts; the three least used are loading.
    for (let i = 0; i < 60; i++) r.tiles.set(`x${i}`, rec(100 + i, i < 3 ? 0 : i, i < 3));
    r.tiles.set("y", rec(99, 3)); // as old as x3, cached later
    const images = [...r.tiles.values()].map((t) => t.image as unknown as FakeImage);
    host.step(); // asks for four tiles of part 0: loading, no pixels yet
    expect(r.cacheBound).toBe(CACHE_SCREENS * 12 * TILE_BYTES);
    expect(r.cachedBytes).toBe(48 * TILE_BYTES);
    const gone = [...Array(60).keys()].filter((i) => !r.tiles.has(`x${i}`));
    // x3 and y are equally old; x3 was cached first and goes first.
    expect(gone).toEqual([3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]);
    expect(r.tiles.has("y")).toBe(false);
    expect(images.filter((i) => i.closed)).toHaveLength(13);
    expect(r.tiles.get("x15")!.image).toMatchObject({ closed: false });
    expect([0, 1, 2].every((i) => r.tiles.has(`x${i}`))).toBe(true);
    expect([...r.tiles.values()].filter((t) => t.part === 0 && t.loading)).toHaveLength(4);
  });

  it.each([
    ["a one-tile document: the least bound", 600, 400, 1, 1, 16],
    ["600 × 400 at ratio 2: 6 × 5 tiles a screen", 600, 400, 2, 20, 4 * 6 * 5],
    ["600 × 1000: 4 × 5 tiles a screen", 600, 1000, 1, 20, 4 * 4 * 5],
    ["a document narrower than the view: 2 × 3 tiles a screen", 600, 400, 1, 2, 4 * 2 * 3],
  ])("bounds the cache by the pixels of the screen, %s", async (_what, w, h, ratio, side, tiles) => {
    host.ratio = ratio;
    const r = make(w, h);
    r.setDocSize(side * 3840, 20 * 3840);
    host.step();
    expect(r.cacheBound).toBe(tiles * TILE_BYTES);
    // Scrolled through far more than that, the cache holds no more.
    for (let top = 0; top < 15 * 256; top += 128) {
      scroller.scrollTop = top;
      await settle();
      expect(r.cachedBytes).toBeLessThanOrEqual(r.cacheBound);
    }
    expect(images.filter((i) => !i.closed).length * TILE_BYTES).toBe(r.cachedBytes);
  });

  it("keeps the bound of the shown view while its tab is hidden", async () => {
    const r = make(600, 400);
    r.setDocSize(20 * 3840, 20 * 3840);
    await settle();
    const kept = r.tiles.size;
    scroller.clientWidth = 0;
    scroller.clientHeight = 0;
    r.schedule();
    host.step();
    expect(r.cacheBound).toBe(48 * TILE_BYTES);
    expect(r.tiles.size).toBe(kept);
  });

  it("drops records without pixels outside the view, keeps those in it", async () => {
    const r = make(600, 400);
    r.setDocSize(20 * 3840, 20 * 3840);
    r.tiles.set("failed-away", rec(5, 0, false, false));
    r.tiles.set("painting-away", rec(6, 0, true, false));
    host.step();
    expect(r.tiles.has("failed-away")).toBe(false);
    expect(r.tiles.has("painting-away")).toBe(true);
    await fail("-/1,1");
    r.schedule();
    host.step();
    expect(r.tiles.get("0:1:1:1")).toMatchObject({ image: null, stale: true });
  });

  it("keeps other parts' tiles and shows them at once when switching back", async () => {
    const r = make(600, 400, { partTiles: true });
    r.setDocSize(3840, 3840);
    await settle();
    r.setPart(1);
    await settle();
    r.setPart(1);
    expect(host.frames.size).toBe(0);
    r.setPart(0);
    ctx().take();
    host.step();
    expect(paints).toEqual([]);
    expect(ctx().images()).toEqual(["img0:1"]);
  });
});

describe("overlays", () => {
  it("draws selection, cell cursor, graphic selection with handles and caret in device pixels", async () => {
    host.ratio = 2;
    const r = make(600, 400);
    r.setDocSize(3840, 3840);
    r.overlays.selection = [{ x: 150, y: 300, w: 1500, h: 300 }];
    r.overlays.cellCursor = { x: 0, y: 0, w: 1500, h: 255 };
    r.overlays.graphic = { x: 1500, y: 1500, w: 1500, h: 150 }; // 200 × 20 device pixels
    r.overlays.cursor = { x: 1000, y: 1000, w: 0, h: 280 };
    host.step();
    const ops = ctx().ops.filter((o) => o[0] !== "drawImage" && o[0] !== "setTransform" && o[0] !== "clearRect");
    const s = 14;
    const handle = (x: number, y: number) => [
      ["fillRect", "#fff", Math.round(x - s / 2), Math.round(y - s / 2), s, s],
      ["strokeRect", "#F26F00", 2, Math.round(x - s / 2) + 0.5, Math.round(y - s / 2) + 0.5, s - 1, s - 1],
    ];
    expect(ops).toEqual([
      ["fillRect", "rgba(242, 111, 0, 0.22)", 20, 40, 200, 40],
      ["strokeRect", "#F26F00", 4, 0, 0, 200, 34],
      ["setLineDash", [8, 6]],
      ["strokeRect", "#F26F00", 2, 200, 200, 200, 20],
      ["setLineDash", []],
      // 20 device pixels is lower than 3 × 14: no left and right middle handles.
      ...handle(200, 200), ...handle(300, 200), ...handle(400, 200),
      ...handle(200, 220), ...handle(300, 220), ...handle(400, 220),
      ["fillRect", "#000", 133, 133, 3, (280 * 2) / 15],
    ]);
  });

  it("blinks the caret every 530 ms, only while it is set and visible", () => {
    const r = make(600, 400);
    r.setDocSize(3840, 3840);
    r.overlays.cursor = { x: 150, y: 150, w: 0, h: 300 };
    const caret = () => ctx().take().filter((o) => o[0] === "fillRect" && o[1] === "#000").length;
    host.step();
    expect(caret()).toBe(1);
    host.advance(530);
    host.step();
    expect(caret()).toBe(0);
    host.advance(530);
    host.step();
    expect(caret()).toBe(1);
    r.overlays.cursorVisible = false;
    host.advance(530);
    expect(host.frames.size).toBe(0);
    r.overlays.cursorVisible = true;
    r.overlays.cursor = null;
    host.advance(530);
    expect(host.frames.size).toBe(0);
  });
});

describe("coordinates and scrolling", () => {
  it("centres a framed document narrower than the view and converts points", () => {
    const r = make(1000, 600, { framed: true });
    r.setDocSize(12000, 30000); // 800 CSS pixels wide
    expect(r.origin).toEqual({ x: 100, y: 16 });
    scroller.scrollTop = 100;
    expect(r.clientToDoc(100, 16)).toEqual({ x: 0, y: 1500 });
    expect(r.visibleDocRect()).toEqual({ x: 0, y: 1260, w: 15000, h: 9000 });
    const wide = make(600, 400, { framed: true });
    wide.setDocSize(12000, 30000);
    expect(wide.origin).toEqual({ x: 16, y: 16 });
    const sheet = make(600, 400);
    sheet.setDocSize(12000, 30000);
    expect(sheet.origin).toEqual({ x: 0, y: 0 });
  });

  it("brings a point near the bottom edge to 80 pixels above it", () => {
    const r = make(600, 400);
    r.setDocSize(30000, 60000);
    r.scrollToDoc(150, 390 * 15);
    expect(scroller.scrollTop).toBe(390 - 400 + 80);
    expect(scroller.scrollLeft).toBe(0);
    r.scrollToDoc(150, 100 * 15);
    expect(scroller.scrollTop).toBe(100 - 40); // 40 inside the top edge
    r.scrollToDoc(600 * 15, 100 * 15);
    expect(scroller.scrollLeft).toBe(600 - 600 + 40);
  });

  it("reveals a caret taller than the view with its top edge in view", () => {
    const r = make(600, 400);
    r.setDocSize(30000, 60000);
    r.overlays.cursor = { x: 150, y: 15000, w: 0, h: 9000 }; // 1000 to 1600 CSS pixels
    r.revealCursor();
    expect(scroller.scrollTop).toBe(1000 - 40);
    r.overlays.cursor = null;
    r.overlays.cellCursor = { x: 0, y: 45000, w: 1000, h: 255 };
    r.revealCursor();
    // Its bottom edge comes 80 pixels above the view's, and its top is then in view too.
    expect(scroller.scrollTop).toBe(3017 - 400 + 80);
  });
});

describe("dispose", () => {
  it("stops drawing, frees the cache and closes late answers' images", async () => {
    const r = make(600, 400);
    r.setDocSize(2 * 3840, 3840);
    await settle();
    r.invalidate(null, null);
    host.step();
    let viewport = 0;
    r.onViewportChange = () => viewport++;
    let open!: () => void;
    decodeGate = new Promise((resolve) => (open = resolve));
    await answer("-/0,0");
    r.schedule();
    r.dispose();
    expect(host.frames.size).toBe(0);
    expect(images.map((i) => i.closed)).toEqual([true, true]);
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
    expect(host.timers.size).toBe(0);
    expect(scroller.listeners.size + host.resize.size + host.ratioWatchers.size).toBe(0);
    open();
    await flush();
    expect(images[2].closed).toBe(true);
    decodeGate = null;
    await answer("-/1,0");
    expect(images.length).toBe(3);
    r.invalidate(null, null);
    r.schedule();
    r.setZoom(2);
    expect(host.frames.size).toBe(0);
    expect(viewport).toBe(0);
    expect(r.inflight).toBe(0);
  });
});

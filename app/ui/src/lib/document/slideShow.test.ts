import { describe, expect, it } from "vitest";
import type { KeyInput } from "./keys";
import {
  FullScreenGuard,
  SHOW_END_TEXT,
  ShowLauncher,
  SlidePainter,
  showCounter,
  showKeyMove,
  showMove,
  showStart,
  showStartKey,
  slideFit,
  slideRequest,
  type ShowMove,
  type ShowState,
  type SlideImage,
} from "./slideShow";
import type { PaintRequest } from "./tileRenderer";

const W16 = 28000;
const H16 = 15750;
const flush = () => new Promise<void>((r) => setTimeout(r, 0));

describe("slide size", () => {
  it.each([
    ["1920 × 1080 at ratio 1", 1920, 1080, W16, H16, 1, [1920, 1080, 1920, 1080]],
    ["1920 × 1080 at ratio 1.25", 1920, 1080, W16, H16, 1.25, [1920, 1080, 2400, 1350]],
    ["a square window, centred by the view", 1000, 1000, W16, H16, 1, [1000, 562, 1000, 562]],
    ["a 1366-pixel window", 1366, 1000, W16, H16, 1, [1366, 768, 1366, 768]],
    ["a 1366 × 768 screen is filled", 1366, 768, W16, H16, 1, [1366, 768, 1366, 768]],
    // 28000 × (900 / 28000) is 899.99… in floating point.
    ["a width the quotient misses", 900, 1000, W16, H16, 1, [900, 506, 900, 506]],
    ["a wide window, the height limits", 1920, 1000, W16, H16, 1, [1777, 1000, 1777, 1000]],
    ["a 4:3 slide in a wide window", 1920, 1080, 28000, 21000, 1, [1440, 1080, 1440, 1080]],
    ["a fractional window", 1366.4, 1000, W16, H16, 1, [1366, 768, 1366, 768]],
    ["image sizes halves upwards", 1000, 1000, W16, H16, 1.25, [1000, 562, 1250, 703]],
    ["no ratio counts as 1", 1920, 1080, W16, H16, undefined, [1920, 1080, 1920, 1080]],
    ["beyond the engine's limit the image is smaller", 3840, 2160, W16, H16, 2, [3840, 2160, 4096, 2304]],
    ["an empty window", 0, 0, W16, H16, 1, [1, 1, 1, 1]],
    ["a slide without size", 800, 600, 0, 0, 1, [600, 600, 600, 600]],
  ])("%s", (_name, winW, winH, w, h, ratio, [cssW, cssH, pw, ph]) => {
    expect(slideFit(winW, winH, w, h, ratio)).toEqual({ cssW, cssH, px_w: pw, px_h: ph });
  });

  it("asks for the whole slide as the office exports it", () => {
    const fit = slideFit(1920, 1080, W16, H16, 1);
    expect(slideRequest(2, W16, H16, fit)).toEqual({ px_w: 1920, px_h: 1080, x: 0, y: 0, w: W16, h: H16, part: 2, show: true });
  });
});

// ---- Navigation -------------------------------------------------------------------------

function walk(count: number, start: number, moves: ShowMove[]): (string | "close")[] {
  let s: ShowState = showStart(start, count);
  const seen: string[] = [];
  for (const m of moves) {
    const next = showMove(s, m, count);
    if (next === "close") {
      seen.push("close");
      break;
    }
    s = next;
    seen.push(s.ended ? "end" : showCounter(s, count));
  }
  return seen;
}

describe("moving through a show", () => {
  it.each<[string, number, number, ShowMove[], string[]]>([
    ["to the end and back", 3, 0, ["next", "next", "next", "previous", "next", "next"], ["2 / 3", "3 / 3", "end", "3 / 3", "end", "close"]],
    ["not below the first slide", 3, 0, ["previous", "previous"], ["1 / 3", "1 / 3"]],
    ["Home from the end screen", 3, 2, ["next", "first"], ["end", "1 / 3"]],
    ["End from the end screen", 3, 2, ["next", "last"], ["end", "3 / 3"]],
    ["End then Home", 12, 4, ["last", "first"], ["12 / 12", "1 / 12"]],
    ["Escape at any point", 3, 1, ["close"], ["close"]],
    ["one slide", 1, 0, ["next", "next"], ["end", "close"]],
  ])("%s", (_name, count, start, moves, want) => {
    expect(walk(count, start, moves)).toEqual(want);
  });

  it.each([
    [0, 3, 0],
    [4, 12, 4],
    [7, 3, 2],
    [-1, 3, 0],
    [1.5, 3, 0],
  ])("a show started at %d of %d slides shows %d first", (start, count, current) => {
    expect(showStart(start, count)).toEqual({ current, ended: false });
  });

  it("shows the counter from 1, and none on the end screen", () => {
    expect(showCounter({ current: 1, ended: false }, 12)).toBe("2 / 12");
    expect(showCounter({ current: 11, ended: true }, 12)).toBe("");
    expect(SHOW_END_TEXT).toBe("Fin du diaporama — cliquez ou appuyez sur Échap pour quitter.");
  });

  it.each([
    ["Escape", "close"],
    ["ArrowRight", "next"],
    ["ArrowDown", "next"],
    ["PageDown", "next"],
    [" ", "next"],
    ["Enter", "next"],
    ["n", "next"],
    ["ArrowLeft", "previous"],
    ["ArrowUp", "previous"],
    ["PageUp", "previous"],
    ["Backspace", "previous"],
    ["p", "previous"],
    ["Home", "first"],
    ["End", "last"],
    ["F5", null],
    ["a", null],
    ["constructor", null],
  ])("key %j moves %j", (key, move) => {
    expect(showKeyMove(key)).toBe(move);
  });
});

const key = (k: Partial<KeyInput>): KeyInput => ({ key: "F5", code: "F5", shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...k });

describe("starting a show from the document", () => {
  it.each<[string, Partial<KeyInput>, boolean, "first" | "current" | null]>([
    ["F5", {}, false, "first"],
    ["Shift+F5", { shiftKey: true }, false, "current"],
    ["Ctrl+F5", { ctrlKey: true }, false, null],
    ["Alt+F5", { altKey: true }, false, null],
    ["Alt+Shift+F5", { altKey: true, shiftKey: true }, false, null],
    ["Cmd+F5 on a Mac", { metaKey: true }, true, null],
    ["Ctrl+F5 on a Mac", { ctrlKey: true }, true, "first"],
    ["F6", { key: "F6", code: "F6" }, false, null],
  ])("%s", (_name, k, mac, want) => {
    expect(showStartKey(key(k), mac)).toBe(want);
  });
});

describe("spell checking and menus around a show", () => {
  function launcher(spell: string | undefined) {
    const sent: string[] = [];
    const starts: (number | null)[] = [];
    const l = new ShowLauncher({ spellState: () => spell, send: (c) => sent.push(c), onChange: (s) => starts.push(s) });
    return { l, sent, starts };
  }

  it("switches automatic spell checking off for the show and on again after", () => {
    const { l, sent, starts } = launcher("true");
    expect(l.begin(4)).toBe(true);
    expect(sent).toEqual([".uno:SpellOnline"]);
    expect([l.running, l.start]).toEqual([true, 4]);
    expect(l.end()).toBe(true);
    expect(sent).toEqual([".uno:SpellOnline", ".uno:SpellOnline"]);
    expect(starts).toEqual([4, null]);
    expect(l.running).toBe(false);
  });

  it.each([["false"], [undefined], ["disabled"]])("sends no toggle when spell checking is %j", (state) => {
    const { l, sent } = launcher(state);
    l.begin(0);
    l.end();
    expect(sent).toEqual([]);
  });

  it("starts no second show and carries out no menu command while one runs", () => {
    const { l, sent, starts } = launcher("true");
    expect(l.acceptsMenu()).toBe(true);
    l.begin(0);
    // F5 or Shift+F5 during the show are the show's keys and move nothing; a menu
    // accelerator for the show (or for closing) is refused.
    expect(showKeyMove("F5")).toBeNull();
    expect(l.begin(2)).toBe(false);
    expect(l.acceptsMenu()).toBe(false);
    expect([sent.length, starts, l.start]).toEqual([1, [0], 0]);
    l.end();
    expect(l.acceptsMenu()).toBe(true);
  });

  it("a second end does nothing, so spell checking is not switched off again", () => {
    const { l, sent, starts } = launcher("true");
    l.begin(0);
    l.end();
    expect(l.end()).toBe(false);
    expect(sent).toHaveLength(2);
    expect(starts).toEqual([0, null]);
  });
});

// ---- Full screen ------------------------------------------------------------------------

describe("full screen for the show", () => {
  function windowOps(answer: () => Promise<boolean>, set: (on: boolean) => Promise<unknown> = () => Promise.resolve()) {
    const calls: boolean[] = [];
    return {
      calls,
      win: {
        isFullscreen: answer,
        setFullscreen: (on: boolean) => {
          calls.push(on);
          return set(on);
        },
      },
    };
  }

  it("switches full screen on, and off at the end", async () => {
    const { calls, win } = windowOps(() => Promise.resolve(false));
    const g = new FullScreenGuard(win);
    await g.enter();
    g.leave();
    g.leave();
    expect(calls).toEqual([true, false]);
  });

  it("leaves a window that was full screen already as it was", async () => {
    const { calls, win } = windowOps(() => Promise.resolve(true));
    const g = new FullScreenGuard(win);
    await g.enter();
    g.leave();
    expect(calls).toEqual([]);
  });

  it("does not switch full screen on when the show ended before the window answered", async () => {
    let answer!: (v: boolean) => void;
    const { calls, win } = windowOps(() => new Promise((r) => (answer = r)));
    const g = new FullScreenGuard(win);
    const entering = g.enter();
    g.leave();
    answer(false);
    await entering;
    expect(calls).toEqual([]);
  });

  it("ignores the failures of the window's operations", async () => {
    const failing = windowOps(() => Promise.reject(new Error("no window")));
    const g1 = new FullScreenGuard(failing.win);
    await g1.enter();
    g1.leave();
    expect(failing.calls).toEqual([]);

    const refused = windowOps(() => Promise.resolve(false), () => Promise.reject(new Error("refusé")));
    const g2 = new FullScreenGuard(refused.win);
    await g2.enter();
    g2.leave();
    await flush();
    expect(refused.calls).toEqual([true, false]);
  });
});

// ---- Slide paints -----------------------------------------------------------------------

describe("slide paints", () => {
  function painter() {
    const waiting: { req: PaintRequest; resolve(b: ArrayBufferView): void; reject(e: unknown): void }[] = [];
    const drawn: SlideImage[] = [];
    const failed: number[] = [];
    const p = new SlidePainter({
      paint: (req) => new Promise((resolve, reject) => waiting.push({ req, resolve, reject })),
      width: W16,
      height: H16,
      onImage: (i) => drawn.push(i),
      onFailure: (slide) => failed.push(slide),
    });
    const answer = async (i = 0, bytes?: ArrayBufferView) => {
      const w = waiting.splice(i, 1)[0];
      w.resolve(bytes ?? new Uint8Array(w.req.px_w * w.req.px_h * 4));
      await flush();
    };
    const fail = async (i = 0) => {
      waiting.splice(i, 1)[0].reject(new Error("délai dépassé ou moteur arrêté"));
      await flush();
    };
    return { p, waiting, drawn, failed, answer, fail, shown: () => drawn.map((d) => [d.slide, d.fit.cssW]) };
  }

  it("paints the slide shown to fill the window", async () => {
    const t = painter();
    t.p.paint(0, 1920, 1080, 1.25);
    expect(t.waiting[0].req).toEqual({ px_w: 2400, px_h: 1350, x: 0, y: 0, w: W16, h: H16, part: 0, show: true });
    await t.answer();
    expect(t.drawn[0]).toMatchObject({ slide: 0, fit: { cssW: 1920, cssH: 1080, px_w: 2400, px_h: 1350 } });
    expect(t.drawn[0].pixels).toHaveLength(2400 * 1350 * 4);
  });

  it("drops the answer for a slide left meanwhile", async () => {
    const t = painter();
    t.p.paint(0, 1920, 1080);
    t.p.paint(1, 1920, 1080);
    await t.answer(1);
    await t.answer(0);
    expect(t.shown()).toEqual([[1, 1920]]);
  });

  it("after a resize, draws each answer of the slide unless a newer one was drawn", async () => {
    const t = painter();
    t.p.paint(2, 1920, 1080);
    t.p.paint(2, 1000, 1000);
    t.p.paint(2, 1366, 1000);
    await t.answer(0);
    await t.answer(1);
    expect(t.shown()).toEqual([[2, 1920], [2, 1366]]);
    await t.answer(0);
    expect(t.shown()).toEqual([[2, 1920], [2, 1366]]);
  });

  it("reports a failed slide and moves on to paint the next", async () => {
    const t = painter();
    t.p.paint(0, 1920, 1080);
    await t.fail();
    expect(t.failed).toEqual([0]);
    t.p.paint(1, 1920, 1080);
    await t.answer();
    expect(t.shown()).toEqual([[1, 1920]]);
  });

  it("takes an answer of the wrong size as a failure", async () => {
    const t = painter();
    t.p.paint(0, 1920, 1080);
    await t.answer(0, new Uint8Array(64));
    expect([t.failed, t.drawn]).toEqual([[0], []]);
  });

  it("reports no failure for a slide no longer shown, and draws nothing after the end", async () => {
    const t = painter();
    t.p.paint(0, 1920, 1080);
    t.p.paint(1, 1920, 1080);
    await t.fail(0);
    t.p.stop();
    await t.answer(0);
    expect([t.failed, t.drawn]).toEqual([[], []]);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BridgeContext } from "../bridgeContext";
import { PageShellContext } from "../shell/pageShell";
import { fakeBackEnd, fakePageShell } from "../shell/testing/fakes";
import { SlideShow, type SlideShowProps } from "./SlideShow";
import { unhandledFailures } from "../../lib/testing/unhandled";
import { fakeCanvas, heldPaints, type Drawing } from "./testing/fakes";

let drawings: Drawing[];

function windowSize(width: number, height: number, ratio = 1) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  Object.defineProperty(window, "innerHeight", { value: height, configurable: true });
  Object.defineProperty(window, "devicePixelRatio", { value: ratio, configurable: true });
}

beforeEach(() => {
  drawings = fakeCanvas();
  windowSize(1366, 768);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  windowSize(1024, 768);
});

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

// A 16:9 slide.
const W = 28000;
const H = 15750;

function show(props: Partial<SlideShowProps> = {}, fullscreen = false) {
  const paints = heldPaints();
  const back = fakeBackEnd({ doc_paint: paints.handler });
  const page = fakePageShell();
  page.window.fullscreen = fullscreen;
  let closes = 0;
  const r = render(
    <BridgeContext.Provider value={back.bridge}>
      <PageShellContext.Provider value={page.shell}>
        <SlideShow doc={4} count={3} start={0} width={W} height={H} onClose={() => void closes++} {...props} />
      </PageShellContext.Provider>
    </BridgeContext.Provider>,
  );
  const layer = () => r.container.querySelector<HTMLElement>(".slideshow")!;
  return {
    paints,
    page,
    r,
    layer,
    closes: () => closes,
    counter: () => r.container.querySelector(".slideshow-num")!.textContent,
    end: () => r.container.querySelector(".slideshow-end")?.textContent ?? null,
    canvas: () => r.container.querySelector<HTMLCanvasElement>(".slideshow canvas"),
    // The parts asked for, in order.
    parts: () => paints.all.map((q) => q.part),
    key: (key: string, init: KeyboardEventInit = {}) => {
      const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
      act(() => void document.body.dispatchEvent(e));
      return e;
    },
  };
}

describe("slide show", () => {
  it("fills a 1366 × 768 window with a 16:9 slide, not one pixel short, and draws it there", async () => {
    const s = show({ start: 1 });
    await settle();
    expect(s.paints.all).toEqual([{ px_w: 1366, px_h: 768, x: 0, y: 0, w: W, h: H, part: 1, show: true }]);
    s.paints.waiting[0].answer(60);
    await settle();
    const c = s.canvas()!;
    expect([c.width, c.height, c.style.width, c.style.height]).toEqual([1366, 768, "1366px", "768px"]);
    expect(drawings.filter((d) => d.op === "put" && d.canvas === c).map((d) => [d.width, d.height, d.first])).toEqual([[1366, 768, [60, 60, 60, 60]]]);
    expect(s.counter()).toBe("2 / 3");
    // The slide drawn at the screen's size is given back once the show ends.
    s.r.unmount();
    expect([c.width, c.height]).toEqual([0, 0]);
  });

  it("paints at the screen's pixel ratio and again when the window is resized", async () => {
    windowSize(1920, 1080, 1.25);
    const s = show();
    await settle();
    expect(s.paints.all.map((q) => [q.px_w, q.px_h])).toEqual([[2400, 1350]]);
    windowSize(1000, 1000, 1);
    act(() => void window.dispatchEvent(new Event("resize")));
    await settle();
    expect(s.paints.all.map((q) => [q.px_w, q.px_h, q.part])).toEqual([[2400, 1350, 0], [1000, 562, 0]]);
    // The newer answer is drawn; the older one, arriving after it, is dropped.
    s.paints.waiting[1].answer();
    await settle();
    s.paints.waiting[0].answer();
    await settle();
    expect(drawings.filter((d) => d.op === "put").map((d) => [d.width, d.height])).toEqual([[1000, 562]]);
    expect(s.canvas()!.style.width).toBe("1000px");
  });

  it("moves through three slides to the end screen and ends there", async () => {
    const s = show();
    await settle();
    expect(s.counter()).toBe("1 / 3");
    s.key("ArrowRight");
    s.key(" ");
    expect([s.counter(), s.end()]).toEqual(["3 / 3", null]);
    const slide = s.canvas()!;
    slide.width = 1366;
    s.key("Enter");
    expect([s.counter(), s.end(), s.canvas()]).toEqual(["", "Fin du diaporama — cliquez ou appuyez sur Échap pour quitter.", null]);
    await settle();
    // The end screen shows no slide: the slide's canvas gave its pixels back.
    expect(slide.width).toBe(0);
    s.key("Backspace");
    expect([s.counter(), s.end()]).toEqual(["3 / 3", null]);
    s.key("PageDown");
    s.key("Home");
    expect(s.counter()).toBe("1 / 3");
    s.key("n");
    s.key("End");
    s.key("ArrowLeft");
    s.key("p");
    s.key("ArrowUp");
    expect(s.counter()).toBe("1 / 3");
    await settle();
    // Slide 3 is painted again when it comes back from the end screen.
    expect(s.parts()).toEqual([0, 1, 2, 2, 0, 1, 2, 1, 0]);
    s.key("End");
    s.key("ArrowDown");
    expect(s.closes()).toBe(0);
    s.key("ArrowDown");
    expect(s.closes()).toBe(1);
  });

  it("goes on with a click, back with the context button, and ends on Escape", async () => {
    const s = show();
    fireEvent.click(s.layer());
    fireEvent.click(s.layer());
    expect(s.counter()).toBe("3 / 3");
    const menu = fireEvent.contextMenu(s.layer());
    expect(menu).toBe(false);
    expect(s.counter()).toBe("2 / 3");
    s.key("Escape");
    expect(s.closes()).toBe(1);
  });

  it("takes every key press before the page sees it, F5 and the document's shortcuts included", async () => {
    const s = show();
    const seen: string[] = [];
    const listener = (e: KeyboardEvent) => void seen.push(e.key);
    document.addEventListener("keydown", listener, true);
    document.body.addEventListener("keydown", listener);
    try {
      for (const [key, init] of [["F5", {}], ["F5", { shiftKey: true }], ["w", { ctrlKey: true }], ["s", { ctrlKey: true }], ["x", {}]] as const) {
        const e = s.key(key, init);
        expect(e.defaultPrevented).toBe(true);
      }
    } finally {
      document.removeEventListener("keydown", listener, true);
      document.body.removeEventListener("keydown", listener);
    }
    expect(seen).toEqual([]);
    expect([s.counter(), s.closes()]).toEqual(["1 / 3", 0]);
    // Once the show has gone the page has its keys back.
    s.r.unmount();
    const e = new KeyboardEvent("keydown", { key: "F5", bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(false);
  });

  it("switches the window to full screen and back, and leaves a full-screen window as it was", async () => {
    const s = show();
    await settle();
    expect(document.activeElement).toBe(s.layer());
    expect(s.page.window.switches).toEqual([true]);
    s.r.unmount();
    expect(s.page.window.switches).toEqual([true, false]);

    const already = show({}, true);
    await settle();
    already.r.unmount();
    expect(already.page.window.switches).toEqual([]);
  });

  it("a slide whose paint fails shows black, reaches the error report, and the show goes on to the next", async () => {
    const failures = unhandledFailures();
    try {
      const s = show();
      await settle();
      s.paints.waiting[0].answer();
      await settle();
      s.key("ArrowRight");
      await settle();
      s.paints.waiting[0].fail("rendu de la diapositive impossible");
      await settle();
      await new Promise((r) => setTimeout(r, 0));
      const c = s.canvas()!;
      expect(drawings.map((d) => d.op)).toEqual(["put", "clear"]);
      expect(s.counter()).toBe("2 / 3");
      expect(failures.reasons).toEqual(["rendu de la diapositive impossible"]);
      s.key("ArrowRight");
      await settle();
      s.paints.waiting[0].answer(33);
      await settle();
      expect(s.counter()).toBe("3 / 3");
      expect(s.parts()).toEqual([0, 1, 2]);
      expect(drawings.at(-1)!.canvas === c && drawings.at(-1)!.first).toEqual([33, 33, 33, 33]);
    } finally {
      failures.restore();
    }
  });

  it("drops the answer for a slide left meanwhile", async () => {
    const s = show();
    await settle();
    s.key("ArrowRight");
    await settle();
    s.paints.waiting[0].answer(10);
    await settle();
    expect(drawings).toEqual([]);
    s.paints.waiting[0].answer(20);
    await settle();
    expect(drawings.map((d) => d.first)).toEqual([[20, 20, 20, 20]]);
  });
});

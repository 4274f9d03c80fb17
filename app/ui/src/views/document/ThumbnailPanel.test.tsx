// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BridgeContext } from "../bridgeContext";
import { collectUnhandled } from "../../lib/testing/unhandled";
import { fakeBackEnd } from "../shell/testing/fakes";
import { fakeCanvas, fakeIntersections, heldPaints, type Drawing } from "./testing/fakes";
import { ThumbnailPanel, type ThumbnailPanelProps } from "./ThumbnailPanel";

let drawings: Drawing[];
let view: ReturnType<typeof fakeIntersections>;

beforeEach(() => {
  drawings = fakeCanvas();
  view = fakeIntersections();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

const names = (n: number) => Array.from({ length: n }, (_, i) => `Diapo ${i + 1}`);

function panel(props: Partial<ThumbnailPanelProps> = {}) {
  const paints = heldPaints();
  const back = fakeBackEnd({ doc_paint: paints.handler });
  const selected: number[] = [];
  const all: ThumbnailPanelProps = {
    doc: 7,
    names: names(3),
    hashes: [],
    current: 0,
    version: 0,
    width: 28000,
    height: 15750,
    onSelect: (i) => selected.push(i),
    ...props,
  };
  const ui = (p: ThumbnailPanelProps) => (
    <BridgeContext.Provider value={back.bridge}>
      <ThumbnailPanel {...p} />
    </BridgeContext.Provider>
  );
  const r = render(ui(all));
  const buttons = () => [...r.container.querySelectorAll<HTMLButtonElement>(".slide-panel button")];
  return {
    paints,
    back,
    selected,
    buttons,
    canvases: () => buttons().map((b) => b.querySelector<HTMLCanvasElement>("canvas.thumb")!),
    rerender: (change: Partial<ThumbnailPanelProps>) => r.rerender(ui((Object.assign(all, change), all))),
    unmount: r.unmount,
  };
}

describe("thumbnail panel", () => {
  it("shows one button per part with its number and tooltip, the current one marked, and picks the part clicked", () => {
    const p = panel({ current: 1 });
    expect(p.buttons().map((b) => [b.title, b.querySelector(".num")!.textContent, b.className])).toEqual([
      ["Diapo 1", "1", ""],
      ["Diapo 2", "2", "active"],
      ["Diapo 3", "3", ""],
    ]);
    // A 16:9 slide makes 320 × 180 pictures.
    expect(p.canvases().map((c) => [c.width, c.height])).toEqual([[320, 180], [320, 180], [320, 180]]);
    fireEvent.click(p.buttons()[2]);
    fireEvent.click(p.buttons()[1]);
    expect(p.selected).toEqual([2, 1]);
  });

  it("paints the whole part into its picture once it is in view", async () => {
    const p = panel({ width: 28000, height: 21000 });
    await settle();
    expect(p.paints.all).toEqual([]);
    act(() => view.show([p.buttons()[0]], true));
    await settle();
    expect(p.paints.all).toEqual([{ px_w: 320, px_h: 240, x: 0, y: 0, w: 28000, h: 21000, part: 0 }]);
    expect(p.back.sent("doc_paint")[0]).toMatchObject({ doc: 7 });
    p.paints.waiting[0].answer(90);
    await settle();
    const put = drawings.filter((d) => d.op === "put");
    expect(put).toHaveLength(1);
    expect(put[0].canvas === p.canvases()[0]).toBe(true);
    expect([put[0].width, put[0].height, put[0].first]).toEqual([320, 240, [90, 90, 90, 90]]);
    expect([p.canvases()[0].width, p.canvases()[0].height]).toEqual([320, 240]);
  });

  it("in a 200-slide deck paints the pictures in view, two at a time, the current one first", async () => {
    const p = panel({ names: names(200), current: 3 });
    act(() => view.show(p.buttons().slice(0, 6), true));
    await settle();
    expect(p.paints.waiting.map((c) => c.req.part)).toEqual([3, 0]);
    while (p.paints.waiting.length) {
      p.paints.waiting[0].answer();
      await settle();
    }
    expect(p.paints.all.map((r) => r.part)).toEqual([3, 0, 1, 2, 4, 5]);
    expect(p.paints.most).toBe(2);
    // Scrolled further: the pictures that came into view, and those only.
    act(() => {
      view.show(p.buttons().slice(0, 6), false);
      view.show(p.buttons().slice(100, 103), true);
    });
    await settle();
    while (p.paints.waiting.length) {
      p.paints.waiting[0].answer();
      await settle();
    }
    expect(p.paints.all.map((r) => r.part).slice(6)).toEqual([100, 101, 102]);
    expect(p.paints.most).toBe(2);
  });

  it("a new version repaints the pictures in view; a picture gone drops its answer", async () => {
    const p = panel();
    act(() => view.show(p.buttons(), true));
    await settle();
    while (p.paints.waiting.length) {
      p.paints.waiting[0].answer();
      await settle();
    }
    expect(p.paints.all).toHaveLength(3);
    p.rerender({ version: 1 });
    await settle();
    expect(p.paints.waiting.map((c) => c.req.part)).toEqual([0, 1]);
    // The third slide is deleted meanwhile: two pictures are left, and nothing is put on a
    // canvas that no longer exists, which gave its pixels back.
    const shown = p.canvases();
    p.rerender({ names: names(2) });
    await settle();
    expect(shown.map((c) => c.width * c.height)).toEqual([320 * 180, 320 * 180, 0]);
    const before = drawings.length;
    while (p.paints.waiting.length) {
      p.paints.waiting[0].answer();
      await settle();
    }
    expect(p.paints.all.map((r) => r.part)).toEqual([0, 1, 2, 0, 1]);
    expect(drawings.slice(before).map((d) => p.canvases().indexOf(d.canvas))).toEqual([0, 1]);
    // The panel gone, every picture has.
    p.unmount();
    expect(shown.map((c) => c.width * c.height)).toEqual([0, 0, 0]);
  });

  it("a picture added by an info refresh paints once it is in view", async () => {
    const p = panel({ names: names(1) });
    act(() => view.show(p.buttons(), true));
    await settle();
    p.paints.waiting[0].answer();
    p.rerender({ names: names(2) });
    await settle();
    act(() => view.show([p.buttons()[1]], true));
    await settle();
    expect(p.paints.all.map((r) => r.part)).toEqual([0, 1]);
  });

  it("a failed paint leaves its picture blank, reaches the page's error report, and the others go on", async () => {
    const p = panel();
    const failures = await collectUnhandled(async () => {
      act(() => view.show(p.buttons(), true));
      await settle();
      p.paints.waiting[0].fail("rendu impossible");
      await settle();
      while (p.paints.waiting.length) {
        p.paints.waiting[0].answer();
        await settle();
      }
    });
    expect(failures).toEqual(["rendu impossible"]);
    expect(drawings.filter((d) => d.op === "put").map((d) => p.canvases().indexOf(d.canvas))).toEqual([1, 2]);
  });
});

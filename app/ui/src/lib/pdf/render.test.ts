import { describe, expect, it } from "vitest";
import { drawPresentationPage, drawThumbnail, presentationRotation, type RenderablePage, type Viewport } from "./render";

// A page of w × h points with its own rotation; renders resolve, fail or wait for cancel.
function stubPage(w: number, h: number, rotate = 0, outcome: "ok" | "fail" = "ok") {
  const renders: Viewport[] = [];
  let cancelled = 0;
  const page: RenderablePage = {
    rotate,
    getViewport({ scale, rotation = rotate }) {
      const turned = rotation % 180 !== 0;
      return { width: (turned ? h : w) * scale, height: (turned ? w : h) * scale };
    },
    render({ viewport }) {
      renders.push(viewport);
      return {
        promise: outcome === "ok" ? Promise.resolve() : Promise.reject(new Error("rendu")),
        cancel: () => cancelled++,
      };
    },
  };
  return { page, renders, cancelled: () => cancelled };
}

function stubCanvas() {
  return { width: 120, height: 155, style: { width: "", height: "" }, getContext: () => ({}) } as unknown as HTMLCanvasElement;
}

describe("thumbnails", () => {
  it.each([
    ["A4 at ratio 1", 595.28, 841.89, 1, 120, 170, "120px"],
    ["A4 at ratio 2", 595.28, 841.89, 2, 240, 339, "120px"],
    ["landscape Letter at ratio 1.5", 792, 612, 1.5, 180, 139, "120px"],
    ["A4 without a ratio", 595.28, 841.89, undefined, 120, 170, "120px"],
  ])("draws %s", async (_what, w, h, ratio, cw, ch, css) => {
    const { page, renders } = stubPage(w, h);
    const canvas = stubCanvas();
    await drawThumbnail(page, canvas, ratio).promise;
    expect([canvas.width, canvas.height, canvas.style.width]).toEqual([cw, ch, css]);
    expect(renders).toHaveLength(1);
  });

  it("keeps the page's own rotation", async () => {
    const { page } = stubPage(595.28, 841.89, 90);
    const canvas = stubCanvas();
    await drawThumbnail(page, canvas, 1).promise;
    expect([canvas.width, canvas.height]).toEqual([120, 85]);
  });

  it("ignores a failed render and can be cancelled", async () => {
    const { page, cancelled } = stubPage(100, 100, 0, "fail");
    const job = drawThumbnail(page, stubCanvas(), 1);
    job.cancel();
    await expect(job.promise).resolves.toBeUndefined();
    expect(cancelled()).toBe(1);
  });
});

describe("presentation pages", () => {
  it("fills the window without cropping, at the device pixel ratio", async () => {
    const { page } = stubPage(595.28, 841.89);
    const canvas = stubCanvas();
    await drawPresentationPage(page, canvas, 0, 1920, 1080, 2).promise;
    // 1080 / 841.89 × 2
    expect([canvas.width, canvas.height]).toEqual([1527, 2160]);
    expect([canvas.style.width, canvas.style.height]).toEqual(["764px", "1080px"]);
  });

  it("adds the view's rotation to the page's own", async () => {
    expect(presentationRotation(90, 270)).toBe(0);
    expect(presentationRotation(90, 90)).toBe(180);
    const { page } = stubPage(595.28, 841.89, 0);
    const canvas = stubCanvas();
    await drawPresentationPage(page, canvas, 90, 1920, 1080, 1).promise;
    expect([canvas.width, canvas.height]).toEqual([1527, 1080]);
  });
});

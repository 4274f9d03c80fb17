import { describe, expect, it } from "vitest";
import {
  ZOOM_FACTOR,
  ZOOM_OPTIONS,
  percentText,
  setZoom,
  stepScale,
  wheelFactor,
  zoomOptionsFor,
  zoomStep,
  zoomValueOf,
} from "./zoom";

function stubViewer(scale = 1) {
  const sets: Array<["scale", number] | ["value", string]> = [];
  return {
    sets,
    get currentScale() {
      return scale;
    },
    set currentScale(v: number) {
      scale = v;
      sets.push(["scale", v]);
    },
    get currentScaleValue() {
      return String(scale);
    },
    set currentScaleValue(v: string) {
      sets.push(["value", v]);
    },
  };
}

describe("zoom steps", () => {
  it("zooms in three times from 100 % to 120 %, 144 % and 173 %", () => {
    const viewer = stubViewer(1);
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      zoomStep(viewer, ZOOM_FACTOR);
      seen.push(percentText(viewer.currentScale));
    }
    expect(seen).toEqual(["120 %", "144 %", "173 %"]);
    expect(viewer.currentScale).toBe(1.73);
    expect(zoomOptionsFor(zoomValueOf(1.73), 1.73)[0]).toEqual({ value: "1.73", label: "173 %" });
  });

  it("zooms out by the inverse step, in hundredths", () => {
    const seen: number[] = [];
    for (let s = 1, i = 0; i < 4; i++) seen.push((s = stepScale(s, 1 / ZOOM_FACTOR)));
    expect(seen).toEqual([0.83, 0.69, 0.57, 0.48]);
  });

  it.each([
    ["in at the top", 10, ZOOM_FACTOR, 10],
    ["in just below the top", 9, ZOOM_FACTOR, 10],
    ["out at the bottom", 0.1, 1 / ZOOM_FACTOR, 0.1],
    ["out just above the bottom", 0.11, 1 / ZOOM_FACTOR, 0.1],
    ["the wheel in", 1, wheelFactor(-1), 1.1],
    ["the wheel out", 1, wheelFactor(3), 0.91],
    ["the wheel without a vertical delta", 1, wheelFactor(0), 0.91],
  ])("stops %s", (_what, scale, factor, want) => {
    expect(stepScale(scale, factor)).toBe(want);
  });

  it.each([
    [25, 10],
    [0.01, 0.1],
    [2.5, 2.5],
  ])("sets the number %d as the scale %d", (value, scale) => {
    const viewer = stubViewer();
    setZoom(viewer, value);
    expect(viewer.sets).toEqual([["scale", scale]]);
  });

  it("hands zoom list values to the viewer unchanged and ignores numbers that are not finite", () => {
    const viewer = stubViewer();
    setZoom(viewer, "page-fit");
    setZoom(viewer, Number.NaN);
    setZoom(viewer, Number.POSITIVE_INFINITY);
    expect(viewer.sets).toEqual([["value", "page-fit"]]);
  });
});

describe("zoom list", () => {
  it("keeps the twelve options for a value it holds, presets included", () => {
    expect(ZOOM_OPTIONS).toHaveLength(12);
    for (const value of ["auto", "page-fit", "1", "0.75", "4"]) expect(zoomOptionsFor(value, 1.3)).toBe(ZOOM_OPTIONS);
  });

  it("heads the list with a value it does not hold", () => {
    const options = zoomOptionsFor("1.2", 1.2);
    expect(options).toHaveLength(13);
    expect(options[0]).toEqual({ value: "1.2", label: "120 %" });
    expect(options.slice(1)).toEqual(ZOOM_OPTIONS);
  });

  it.each([
    [1.2, undefined, "1.2"],
    [1.2, "", "1.2"],
    [0.8714, "page-fit", "page-fit"],
    [1, "auto", "auto"],
    [1, undefined, "1"],
  ])("shows scale %d with preset %s as %s", (scale, preset, value) => {
    expect(zoomValueOf(scale, preset)).toBe(value);
  });

  it("writes percentages whole, with an ordinary space", () => {
    expect(percentText(1.728)).toBe("173 %");
    expect(percentText(0.1)).toBe("10 %");
    expect(percentText(10)).toBe("1000 %");
  });
});

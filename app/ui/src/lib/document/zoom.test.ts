import { describe, expect, it } from "vitest";
import { clampZoom, fitWidthZoom, initialFitZoom, zoomIn, zoomOut, zoomPercent, zoomTarget } from "./zoom";

describe("zoom steps", () => {
  it("goes in and out by 1.1 in hundredths", () => {
    const ins: number[] = [];
    for (let z = 1, i = 0; i < 8; i++) ins.push((z = zoomIn(z)));
    expect(ins).toEqual([1.1, 1.21, 1.33, 1.46, 1.61, 1.77, 1.95, 2.15]);
    const outs: number[] = [];
    for (let z = 1, i = 0; i < 6; i++) outs.push((z = zoomOut(z)));
    expect(outs).toEqual([0.91, 0.83, 0.75, 0.68, 0.62, 0.56]);
  });

  it.each([
    [zoomIn(4), 4],
    [zoomOut(0.25), 0.25],
    [zoomTarget(10), 4],
    [zoomTarget(0.1), 0.25],
    [zoomTarget(-3), 0.25],
    [zoomTarget(1.125), 1.13],
    [zoomTarget(0.375), 0.38],
    [zoomTarget(1.2449), 1.24],
    [clampZoom(NaN), 1],
    [clampZoom(Infinity), 4],
  ])("%d is %d", (got, want) => {
    expect(got).toBe(want);
  });

  it.each([
    [4, 400],
    [0.25, 25],
    [1.1, 110],
    [1.21, 121],
    [0.91, 91],
  ])("%d shows as %d %%", (z, percent) => {
    expect(zoomPercent(z)).toBe(percent);
  });
});

describe("fits", () => {
  it("fits a slide into its view, at most 200 %", () => {
    expect(initialFitZoom(1248, 700, 28000, 15750)).toBe(0.62);
    expect(initialFitZoom(1248, 700, 4000, 2000)).toBe(2);
  });

  it.each([
    ["no width", 1248, 700, 0, 100],
    ["no height", 1248, 700, 100, 0],
    ["a view narrower than the allowance", 40, 700, 28000, 15750],
  ])("gives no initial fit for %s", (_what, cw, ch, w, h) => {
    expect(initialFitZoom(cw, ch, w, h)).toBeNull();
  });

  it("fits the width with the renderer's limits only", () => {
    expect(fitWidthZoom(1248, 12474)).toBe(1.44); // 1200 / 831.6
    expect(fitWidthZoom(20000, 12474)).toBe(4);
    expect(fitWidthZoom(30, 12474)).toBe(0.25);
    expect(fitWidthZoom(1248, 0)).toBeNull();
  });
});

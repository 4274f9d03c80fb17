import { describe, expect, it } from "vitest";
import { canGoNext, canGoPrevious, pageCountText, pageFieldEnter, pageStatusText, turnRotation } from "./pages";

describe("page field", () => {
  it.each([
    ["5", 12, { page: 5 }],
    ["0", 12, { page: 1 }],
    ["-3", 12, { page: 1 }],
    ["999", 12, { page: 12 }],
    ["3b", 12, { page: 3 }],
    ["  7", 12, { page: 7 }],
    ["+4", 12, { page: 4 }],
    ["2.9", 12, { page: 2 }],
    ["abc", 12, { restore: true }],
    ["", 12, { restore: true }],
    ["b3", 12, { restore: true }],
  ])("Enter on %j in a file of %d pages gives %j", (text, count, want) => {
    expect(pageFieldEnter(text, count)).toEqual(want);
  });
});

describe("page texts and buttons", () => {
  it.each([
    [0, "sur …"],
    [1, "sur 1"],
    [12, "sur 12"],
  ])("counts %d pages as %s", (count, text) => {
    expect(pageCountText(count)).toBe(text);
  });

  it("shows the page in the status bar once the count is known", () => {
    expect(pageStatusText(1, 0)).toBe("");
    expect(pageStatusText(3, 12)).toBe("Page 3 sur 12");
  });

  it.each([
    [1, 1, false, false],
    [1, 12, false, true],
    [6, 12, true, true],
    [12, 12, true, false],
    [1, 0, false, false],
  ])("on page %d of %d: previous %s, next %s", (current, count, prev, next) => {
    expect(canGoPrevious(current)).toBe(prev);
    expect(canGoNext(current, count)).toBe(next);
  });
});

describe("rotation", () => {
  it.each([
    [0, 90, 90],
    [270, 90, 0],
    [0, -90, 270],
    [90, -90, 0],
    [180, 90, 270],
  ])("%d turned by %d is %d", (rotation, step, want) => {
    expect(turnRotation(rotation, step)).toBe(want);
  });
});

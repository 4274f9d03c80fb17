import { describe, expect, it } from "vitest";
import { parseInvalidateTiles, parseRectangles, parseStateChanged, readNumber, rectsOverlap } from "./payloads";
// Payloads written by LibreOffice 7.4 through ulvo-engine (a text document, a spreadsheet
// and a presentation, with a few keys, clicks and UNO commands), one JSON line each.
import recorded from "./fixtures/lo74-payloads.jsonl?raw";

const payloads = recorded
  .trim()
  .split("\n")
  .map((line) => JSON.parse(line) as { name: string; payload: string });
const fixture = (name: string, start: string) => {
  const found = payloads.find((p) => p.name === name && p.payload.startsWith(start));
  if (!found) throw new Error(`no fixture ${name} ${start}`);
  return found.payload;
};

const R = (x: number, y: number, w: number, h: number) => ({ x, y, w, h });

describe("readNumber", () => {
  it.each([
    ["12", 12],
    [" -3.5 ", -3.5],
    ["+7", 7],
    ["1e3", 1000],
    [".5", 0.5],
    ["5.", 5],
    ["", 0],
    ["  ", 0],
    ["0x10", NaN],
    ["12px", NaN],
    ["1,5", NaN],
    ["Infinity", NaN],
    ["1e999", NaN],
    ["NaN", NaN],
    ["--1", NaN],
    ["1 2", NaN],
  ])("%j reads as %d", (text, value) => {
    expect(readNumber(text)).toBe(value);
  });
});

describe("parseRectangles", () => {
  it.each([
    ["", []],
    ["EMPTY", []],
    ["  EMPTY \n", []],
    ["EMPTY; 1, 2, 3, 4", [R(1, 2, 3, 4)]],
    ["1, 2, 3", []],
    ["1, 2, , 4", [R(1, 2, 0, 4)]],
    ["1, 2, 3, 4, 5", [R(1, 2, 3, 4)]],
    ["1,2,3,4;5,6,7,8", [R(1, 2, 3, 4), R(5, 6, 7, 8)]],
    ["1, 2, 3, 4; 0x5, 6, 7, 8; 9, 10, 11, 12", [R(1, 2, 3, 4), R(9, 10, 11, 12)]],
    ["12px, 0, 10, 10", []],
    ["1.5, -2, 3e2, 4", [R(1.5, -2, 300, 4)]],
    ["1, 2, 3, 4;", [R(1, 2, 3, 4)]],
    ["{\"rectangle\": \"1, 2, 3, 4\"}", []],
  ])("%j", (text, rects) => {
    expect(parseRectangles(text)).toEqual(rects);
  });

  it("reads recorded selections, cursors and page lists", () => {
    expect(parseRectangles(fixture("text_selection", ""))).toEqual([]);
    expect(parseRectangles(fixture("text_selection", "EMPTY"))).toEqual([]);
    expect(parseRectangles(fixture("text_selection", "1418"))).toEqual([
      R(1418, 1418, 9638, 279),
      R(1417, 18540, 9639, 559),
      R(1417, 35662, 849, 279),
    ]);
    expect(parseRectangles(fixture("invalidate_visible_cursor", ""))).toEqual([R(3717, 1418, 0, 280)]);
    // The cell cursor carries the column and row after the rectangle.
    expect(parseRectangles(fixture("cell_cursor", ""))).toEqual([R(1268, 255, 1267, 254)]);
    expect(parseRectangles(fixture("graphic_selection", "EMPTY"))).toEqual([]);
    expect(parseRectangles(fixture("pages", ""))).toHaveLength(3);
  });

  it("reads the first four fields of a recorded object selection", () => {
    const payload = fixture("graphic_selection", "1134");
    expect(parseRectangles(payload.split(",").slice(0, 4).join(","))).toEqual([R(1134, 1134, 5669, 1701)]);
  });
});

describe("parseInvalidateTiles", () => {
  const all = { rect: null, part: null };
  it.each([
    ["EMPTY", all],
    ["", all],
    ["EMPTY, 2", { rect: null, part: 2 }],
    ["EMPTY,", { rect: null, part: 0 }],
    ["EMPTY, x", all],
    ["0, 0, 1000000000, 1000000000, 3", { rect: null, part: 3 }],
    ["0, 0, 10, 1e9", all],
    ["0, 0, 999999999, 10", { rect: R(0, 0, 999999999, 10), part: null }],
    ["10, 20, 30, 40", { rect: R(10, 20, 30, 40), part: null }],
    ["10, 20, 30, 40, 1, 0", { rect: R(10, 20, 30, 40), part: 1 }],
    ["10, 20, 30, 40, foo", { rect: R(10, 20, 30, 40), part: null }],
    ["10, 20, 30", all],
    ["10, 20, 30px, 40", all],
    ["0x10, 20, 30, 40", all],
    ["{\"x\": 1}", all],
    ["garbage", all],
  ])("%j", (text, expected) => {
    expect(parseInvalidateTiles(text)).toEqual(expected);
  });

  it("reads recorded invalidations", () => {
    expect(parseInvalidateTiles(fixture("invalidate_tiles", "EMPTY, 0"))).toEqual({ rect: null, part: 0 });
    expect(parseInvalidateTiles(fixture("invalidate_tiles", "EMPTY, 1"))).toEqual({ rect: null, part: 1 });
    expect(parseInvalidateTiles(fixture("invalidate_tiles", "284"))).toEqual({ rect: R(284, 1418, 11905, 279), part: 0 });
    // A spreadsheet row across all columns.
    expect(parseInvalidateTiles(fixture("invalidate_tiles", "1155"))).toEqual({ rect: R(1155, 0, 32211075, 240), part: 0 });
  });
});

describe("rectsOverlap", () => {
  it.each([
    [R(0, 0, 10, 10), R(10, 0, 5, 5), false],
    [R(0, 0, 10, 10), R(0, 10, 5, 5), false],
    [R(0, 0, 10, 10), R(10, 10, 5, 5), false],
    [R(0, 0, 10, 10), R(9, 9, 5, 5), true],
    [R(0, 0, 10, 10), R(2, 2, 2, 2), true],
    [R(5, 5, 1, 1), R(0, 0, 10, 10), true],
    [R(0, 0, 10, 10), R(-5, 3, 5, 1), false],
    [R(0, 0, 0, 10), R(0, 0, 10, 10), false],
  ])("%j and %j: %s", (a, b, expected) => {
    expect(rectsOverlap(a, b)).toBe(expected);
    expect(rectsOverlap(b, a)).toBe(expected);
  });
});

describe("parseStateChanged", () => {
  it.each([
    [".uno:Bold=true", { command: ".uno:Bold", value: "true" }],
    [".uno:Bold=", { command: ".uno:Bold", value: "" }],
    ["  .uno:Bold=false \n", { command: ".uno:Bold", value: "false" }],
    ["=true", null],
    [".uno:Bold", null],
    ["", null],
    [".uno:X=a=b", { command: ".uno:X", value: "a=b" }],
    ['{"commandName": ".uno:Size", "state": 3}', { command: ".uno:Size", value: "3" }],
    ['{"commandName": ".uno:Bold", "state": true}', { command: ".uno:Bold", value: "true" }],
    ['{"commandName": ".uno:Bold", "state": "false"}', { command: ".uno:Bold", value: "false" }],
    ['{"commandName": ".uno:Bold", "state": null}', { command: ".uno:Bold", value: '""' }],
    ['{"commandName": ".uno:Bold"}', { command: ".uno:Bold", value: '""' }],
    ['{"commandName": ".uno:P", "state": {"a": [1, "b"]}}', { command: ".uno:P", value: '{"a":[1,"b"]}' }],
    ['{"state": "1"}', null],
    ['{"commandName": 12, "state": "1"}', null],
    ['{"commandName": ".uno:Bold", ', null],
    ["{not json}", null],
  ])("%j", (text, expected) => {
    expect(parseStateChanged(text)).toEqual(expected);
  });

  it("reads recorded states", () => {
    expect(parseStateChanged(fixture("state_changed", ".uno:LanguageStatus"))).toEqual({
      command: ".uno:LanguageStatus",
      value: "Français (Canada);fr-CA",
    });
    expect(parseStateChanged(fixture("state_changed", ".uno:StateWordCount"))).toEqual({
      command: ".uno:StateWordCount",
      value: "5 mots, 30 caractères",
    });
    expect(parseStateChanged(fixture("state_changed", ".uno:TrackedChangeIndex"))).toEqual({
      command: ".uno:TrackedChangeIndex",
      value: "",
    });
    // Begins with the command, so the braces are the value, not JSON.
    expect(parseStateChanged(fixture("state_changed", ".uno:InsertPageHeader"))).toEqual({
      command: ".uno:InsertPageHeader",
      value: "{}",
    });
    const zoom = payloads.find((p) => p.payload.includes('".uno:Zoom"'))!.payload;
    expect(parseStateChanged(zoom)).toEqual({ command: ".uno:Zoom", value: "100" });
    const spacing = payloads.find((p) => p.payload.includes('".uno:ULSpacing"'))!.payload;
    expect(parseStateChanged(spacing)).toEqual({
      command: ".uno:ULSpacing",
      value: '{"upper":"0,0","lower":"0,0","unit":"inch"}',
    });
    const nameless = payloads.find((p) => p.name === "state_changed" && !p.payload.includes("commandName") && p.payload.startsWith("{"))!;
    expect(parseStateChanged(nameless.payload)).toBeNull();
  });
});

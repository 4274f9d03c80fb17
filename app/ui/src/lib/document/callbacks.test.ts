import { describe, expect, it } from "vitest";
import { caretRect, ENGINE_ERROR, errorNotice, graphicRect, pointerStyle } from "./callbacks";

describe("caret payload", () => {
  it.each([
    ["1418, 1418, 0, 279", { x: 1418, y: 1418, w: 0, h: 279 }],
    ['{"viewId":"0","rectangle":"1418, 1703, 0, 279","mispellingWord":""}', { x: 1418, y: 1703, w: 0, h: 279 }],
    ['{"viewId":"0"}', null],
    ['{"rectangle": 12}', null],
    ["{not json", null],
    ["EMPTY", null],
    ["", null],
    ["0x10, 1, 2, 3", null],
  ])("%s", (payload, rect) => {
    expect(caretRect(payload)).toEqual(rect);
  });
});

describe("graphic selection payload", () => {
  it.each([
    // An object with its handles and angle after the rectangle.
    ["1000, 2000, 3000, 4000, 0, 0, -1, 1", { x: 1000, y: 2000, w: 3000, h: 4000 }],
    ["1000, 2000, 3000, 4000", { x: 1000, y: 2000, w: 3000, h: 4000 }],
    ["1000, 2000, 3000", null],
    ["EMPTY", null],
    ["1000, 2000, 3000, 4000; 1, 2, 3, 4", { x: 1000, y: 2000, w: 3000, h: 4000 }],
  ])("%s", (payload, rect) => {
    expect(graphicRect(payload)).toEqual(rect);
  });
});

describe("pointer shape", () => {
  it.each([
    ["ew-resize", "ew-resize"],
    ["text", "text"],
    ["Text", null],
    ["col2-resize", null],
    ["url(x)", null],
    ["pointer; color: red", null],
    ["", null],
  ])("%s", (payload, style) => {
    expect(pointerStyle(payload)).toBe(style);
  });
});

describe("engine error notice", () => {
  it.each([
    ['{"classification":"error","message":"Échec de l\'enregistrement"}', "Échec de l'enregistrement"],
    ['{"message":""}', ENGINE_ERROR],
    ['{"code":3}', ENGINE_ERROR],
    ['{"message": 7}', ENGINE_ERROR],
    ["disque plein", "disque plein"],
    ["[1, 2]", "[1, 2]"],
    ["  ", ENGINE_ERROR],
  ])("%s", (payload, text) => {
    expect(errorNotice(payload)).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { findEvent, findStatusText } from "./find";

const settings = { query: "bilan", caseSensitive: false, entireWord: true };

describe("find events", () => {
  it("sends the view's settings with the fixed fields", () => {
    expect(findEvent(settings, "again")).toEqual({
      source: null,
      type: "again",
      query: "bilan",
      caseSensitive: false,
      entireWord: true,
      highlightAll: true,
      findPrevious: false,
      matchDiacritics: false,
    });
  });

  it.each([
    ["a new query", "" as const, { query: "comptes" }, { query: "comptes", caseSensitive: false, entireWord: true, findPrevious: false }],
    ["backwards", "again" as const, { findPrevious: true }, { query: "bilan", caseSensitive: false, entireWord: true, findPrevious: true }],
    ["case", "casesensitivitychange" as const, { caseSensitive: true }, { query: "bilan", caseSensitive: true, entireWord: true, findPrevious: false }],
    ["whole words off", "entirewordchange" as const, { entireWord: false }, { query: "bilan", caseSensitive: false, entireWord: false, findPrevious: false }],
    ["an emptied query", "" as const, { query: "" }, { query: "", caseSensitive: false, entireWord: true, findPrevious: false }],
  ])("takes the change for %s", (_what, type, change, want) => {
    expect(findEvent(settings, type, change)).toMatchObject({ type, ...want });
  });
});

describe("find status", () => {
  it.each([
    ["", true, 0, 0, ""],
    ["", false, 1, 7, ""],
    ["zèbre", true, 0, 0, "Introuvable"],
    ["bilan", false, 1, 7, "1 sur 7"],
    ["bilan", false, 0, 0, ""],
    ["bilan", false, 1, 1, "1 sur 1"],
  ])("query %j, not found %s, %d of %d: %j", (query, notFound, current, total, text) => {
    expect(findStatusText(query, notFound, { current, total })).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { hasChildren, outlinePlan, readOutline, twisty } from "./outline";

describe("outline", () => {
  it.each([
    ["a destination", { title: "1", dest: "chap1", url: "https://exemple.fr" }, { kind: "dest", dest: "chap1" }],
    ["an explicit destination", { title: "1", dest: [{ num: 4, gen: 0 }, { name: "XYZ" }] }, { kind: "dest", dest: [{ num: 4, gen: 0 }, { name: "XYZ" }] }],
    ["a web address", { title: "1", dest: null, url: "https://exemple.fr" }, { kind: "url", url: "https://exemple.fr" }],
    ["a file address", { title: "1", dest: null, url: "file:///etc/passwd" }, null],
    ["a script address", { title: "1", url: "javascript:alert(1)" }, null],
    ["nothing", { title: "1", dest: null, url: null }, null],
  ])("a title with %s does %j", (_what, item, want) => {
    expect(outlinePlan(item)).toEqual(want);
  });

  it("reads children and toggles", () => {
    expect(hasChildren({ title: "a", items: [{ title: "b" }] })).toBe(true);
    expect(hasChildren({ title: "a", items: [] })).toBe(false);
    expect(hasChildren({ title: "a" })).toBe(false);
    expect(twisty(false)).toEqual({ sign: "▸", label: "Déplier" });
    expect(twisty(true)).toEqual({ sign: "▾", label: "Replier" });
  });

  it.each([
    ["an outline", async () => [{ title: "Intro", items: [] }], [{ title: "Intro", items: [] }]],
    ["none", async () => null, []],
    ["a failure", async () => Promise.reject(new Error("x")), []],
  ])("reads %s", async (_what, getOutline, want) => {
    expect(await readOutline({ getOutline })).toEqual(want);
  });
});

import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// Names, messages and paths from outside are shown as text: no part of the page builds markup
// from a string.
const MARKUP_APIS = new RegExp(["dangerously" + "SetInnerHTML", "inner" + "HTML", "outer" + "HTML", "insertAdjacent" + "HTML", "document\\.write"].join("|"));

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((e) => {
    const path = join(folder, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(e.name) ? [path] : [];
  });
}

describe("the page's sources", () => {
  it("never turn a string into markup", () => {
    const root = join(__dirname, "..", "..");
    const offending = sources(root).filter((path) => MARKUP_APIS.test(readFileSync(path, "utf8")));
    expect(offending).toEqual([]);
  });
});

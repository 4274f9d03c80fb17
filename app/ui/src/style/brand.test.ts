// @vitest-environment jsdom
/// <reference types="node" />
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const publicDir = resolve(dirname(fileURLToPath(import.meta.url)), "../../public");

// The pictures the page and the program refer to by these paths, with their sizes.
const PICTURES: Array<[string, number, number]> = [
  ...["office", "writer", "sheet", "present", "draw", "pdf"].map(
    (kind): [string, number, number] => [`icons/ulvo${kind}.svg`, 256, 256],
  ),
  ...["document", "spreadsheet", "presentation", "drawing", "pdf"].map(
    (type): [string, number, number] => [`icons/mime-${type}.svg`, 256, 256],
  ),
  ["logo-light.svg", 563, 146],
  ["logo-dark.svg", 563, 146],
  ["logo-mark.svg", 256, 256],
];

describe("brand pictures", () => {
  it.each(PICTURES)("%s is a self-contained %i x %i SVG picture", (file, width, height) => {
    const text = readFileSync(resolve(publicDir, file), "utf8");
    const doc = new DOMParser().parseFromString(text, "image/svg+xml");
    expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
    const svg = doc.documentElement;
    expect(svg.tagName).toBe("svg");
    expect(svg.getAttribute("width")).toBe(String(width));
    expect(svg.getAttribute("height")).toBe(String(height));
    expect(svg.getAttribute("viewBox")).toBe(`0 0 ${width} ${height}`);
    // Drawn with shapes only: no script, no text that needs a font, nothing fetched.
    expect(doc.querySelectorAll("script, text, image, foreignObject, use")).toHaveLength(0);
    expect(text).not.toMatch(/(?:href|url\()\s*=?\s*["']?(?!#)[a-z]+:/i);
  });
});

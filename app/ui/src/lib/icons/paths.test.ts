/// <reference types="node" />
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { iconNames, isIconName } from "../commands/iconNames";
import { ICON_PATHS, iconPath } from "./paths";

// Reads SVG path data the way the standard's grammar does and answers every absolute point
// the path reaches (end points and control points), or throws at the first fault.
function pathPoints(d: string): Array<[number, number]> {
  const arity: Record<string, number> = { m: 2, l: 2, h: 1, v: 1, c: 6, s: 4, q: 4, t: 2, a: 7, z: 0 };
  const tokens = d.match(/[a-zA-Z]|[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[\s,]+|./g) ?? [];
  const items = tokens.filter((t) => !/^[\s,]+$/.test(t));
  const points: Array<[number, number]> = [];
  let x = 0;
  let y = 0;
  let startX = 0;
  let startY = 0;
  let i = 0;
  if (!/^[Mm]$/.test(items[0] ?? "")) throw new Error("the path must begin with a move");
  while (i < items.length) {
    const cmd = items[i++];
    const lower = cmd.toLowerCase();
    if (!(lower in arity)) throw new Error(`unknown command ${cmd}`);
    const rel = cmd === lower;
    if (lower === "z") {
      x = startX;
      y = startY;
      continue;
    }
    let first = true;
    do {
      const args: number[] = [];
      for (let k = 0; k < arity[lower]; k++) {
        const t = items[i++];
        if (t === undefined || !/^[+-]?(\d|\.\d)/.test(t)) throw new Error(`${cmd} lacks a number`);
        if (lower === "a" && (k === 3 || k === 4) && t !== "0" && t !== "1") throw new Error("bad arc flag");
        args.push(Number(t));
      }
      const ox = rel ? x : 0;
      const oy = rel ? y : 0;
      if (lower === "h" || lower === "v" || lower === "a") {
        if (lower === "h") x = ox + args[0];
        else if (lower === "v") y = oy + args[0];
        else [x, y] = [ox + args[5], oy + args[6]];
        points.push([x, y]);
      } else {
        for (let k = 0; k < args.length; k += 2) points.push([ox + args[k], oy + args[k + 1]]);
        [x, y] = [ox + args[args.length - 2], oy + args[args.length - 1]];
      }
      if (lower === "m" && first) {
        startX = x;
        startY = y;
      }
      first = false;
    } while (i < items.length && !/^[a-zA-Z]$/.test(items[i]));
  }
  return points;
}

describe("icon set", () => {
  it("holds exactly the 105 listed names, each once", () => {
    expect(iconNames).toHaveLength(105);
    expect(new Set(iconNames).size).toBe(105);
    expect(Object.keys(ICON_PATHS).sort()).toEqual([...iconNames].sort());
  });

  it.each(iconNames.map((name) => [name]))("%s is valid path data inside the grid", (name) => {
    const d = ICON_PATHS[name];
    expect(d.trim()).not.toBe("");
    const points = pathPoints(d);
    expect(points.length).toBeGreaterThan(0);
    // Half the stroke width (0.8) beyond a point must still fall inside the 20 x 20 box.
    for (const [px, py] of points) {
      expect(px, `x in ${name}`).toBeGreaterThanOrEqual(0.8);
      expect(px, `x in ${name}`).toBeLessThanOrEqual(19.2);
      expect(py, `y in ${name}`).toBeGreaterThanOrEqual(0.8);
      expect(py, `y in ${name}`).toBeLessThanOrEqual(19.2);
    }
  });

  it("the path reader refuses broken data", () => {
    for (const bad of ["L1 1", "M1 1 L2", "M1 1 X3 3", "M1 1 A2 2 0 2 0 3 3", "M1 1 h"]) {
      expect(() => pathPoints(bad), bad).toThrow();
    }
    expect(pathPoints("M1 1h2v3l-1 1zm1 1")).toEqual([
      [1, 1],
      [3, 1],
      [3, 4],
      [2, 5],
      [2, 2],
    ]);
  });

  it.each([
    ["save", true],
    ["present", true],
    ["", false],
    ["Save", false],
    ["bold", false],
    ["toString", false],
    ["constructor", false],
    ["__proto__", false],
  ])("the set holds %j: %s", (name, held) => {
    expect(isIconName(name)).toBe(held);
    expect(iconPath(name) !== "").toBe(held);
  });

  // A sheet of every icon, large and at its toolbar size, for a person to look at.
  it("draws the sprite sheet into test-output/icons.svg", () => {
    const columns = 8;
    const cell = 120;
    const cells = iconNames.map((name, n) => {
      const x = (n % columns) * cell;
      const y = Math.floor(n / columns) * cell;
      const d = ICON_PATHS[name];
      return (
        `<g transform="translate(${x} ${y})">` +
        `<rect x="10" y="6" width="60" height="60" fill="#f3f3f0"/>` +
        `<g transform="translate(10 6) scale(3)"><path d="${d}"/></g>` +
        `<g transform="translate(82 26)"><path d="${d}"/></g>` +
        `<text x="10" y="88">${n + 1}. ${name}</text></g>`
      );
    });
    const rows = Math.ceil(iconNames.length / columns);
    const svg =
      `<svg xmlns="http://www.w3.org/2000/svg" width="${columns * cell}" height="${rows * cell}">` +
      `<rect width="100%" height="100%" fill="#fff"/>` +
      `<g fill="none" stroke="#23252a" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">` +
      cells.map((c) => c.replace(/<text /, '<text fill="#6b6e73" stroke="none" font-size="11" font-family="sans-serif" ')).join("") +
      `</g></svg>\n`;
    const folder = resolve(dirname(fileURLToPath(import.meta.url)), "../../../test-output");
    mkdirSync(folder, { recursive: true });
    writeFileSync(resolve(folder, "icons.svg"), svg);
    expect(svg.match(/<path /g)).toHaveLength(2 * 105);
  });
});

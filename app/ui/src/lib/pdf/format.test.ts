import { describe, expect, it } from "vitest";
import { boxSize, byteSizeText, failureText, pageSizeName, pageSizeText, pdfDateText, splitPath } from "./format";

describe("byte sizes", () => {
  it.each([
    [0, "0 octets"],
    [512, "512 octets"],
    [1023, "1023 octets"],
    [1024, "1 Ko"],
    [1536, "1,5 Ko"],
    [1100, "1,1 Ko"],
    [10 * 1024 - 1, "10 Ko"],
    [1048575, "1024 Ko"],
    [1048576, "1 Mo"],
    [1.25 * 1024 ** 2, "1,3 Mo"],
    [1024 ** 3, "1 Go"],
    [5 * 1024 ** 4, "5120 Go"],
  ])("%d bytes read %s", (n, text) => {
    expect(byteSizeText(n)).toBe(text);
  });
});

describe("PDF dates", () => {
  it.each([
    ["D:20240131143005+01'00'", "2024-01-31 14:30"],
    ["D:2024", "2024-01-01 00:00"],
    ["D:2023", "2023-01-01 00:00"],
    ["20240131", "2024-01-31 00:00"],
    ["D:202402", "2024-02-01 00:00"],
    ["D:2024013114", "2024-01-31 14:00"],
    ["D:20240131143", "2024-01-31 14:00"],
    ["D:20240131143005Z", "2024-01-31 14:30"],
    ["hier", "hier"],
    ["D:24", "D:24"],
    ["", ""],
  ])("%s reads %s", (value, text) => {
    expect(pdfDateText(value)).toBe(text);
  });

  it.each([[undefined], [null], [20240131], [{}]])("%s is no text and reads empty", (value) => {
    expect(pdfDateText(value)).toBe("");
  });
});

describe("page sizes", () => {
  it.each([
    [595.28, 841.89, "210 × 297 mm (8,27 × 11,69 po) — A4"],
    [841.89, 595.28, "297 × 210 mm (11,69 × 8,27 po) — A4, paysage"],
    [612, 792, "216 × 279 mm (8,5 × 11 po) — Lettre US"],
    [792, 612, "279 × 216 mm (11 × 8,5 po) — Lettre US, paysage"],
    [612, 1008, "216 × 356 mm (8,5 × 14 po) — Légal US"],
    [419.53, 595.28, "148 × 210 mm (5,83 × 8,27 po) — A5"],
    [841.89, 1190.55, "297 × 420 mm (11,69 × 16,54 po) — A3"],
    [792, 1224, "279 × 432 mm (11 × 17 po) — Tabloïd"],
    [500, 500, "176 × 176 mm (6,94 × 6,94 po)"],
  ])("%d × %d pt reads %s", (w, h, text) => {
    expect(pageSizeText(w, h)).toBe(text);
  });

  it.each([
    ["A4 rounded to whole points", 595, 842, "A4"],
    ["2.9 pt off on both sides", 598.18, 844.79, "A4"],
    ["3 pt off on the short side", 598.28, 841.89, null],
    ["3 pt off on the long side", 595.28, 838.89, null],
    ["a square page", 612, 612, null],
  ])("%s: %s", (_what, w, h, name) => {
    expect(pageSizeName(w, h)).toBe(name);
  });

  it("measures a box that does not start at 0,0 by its differences", () => {
    expect(boxSize([0, 0, 595.28, 841.89])).toEqual({ width: 595.28, height: 841.89 });
    const { width, height } = boxSize([36, 72, 648, 864]);
    expect(pageSizeText(width, height)).toBe("216 × 279 mm (8,5 × 11 po) — Lettre US");
  });
});

describe("paths and failures", () => {
  it.each([
    ["/home/ana/Rapports/bilan.pdf", "/home/ana/Rapports/", "bilan.pdf"],
    ["C:\\Docs\\plan.pdf", "C:\\Docs\\", "plan.pdf"],
    ["/a\\b/c.pdf", "/a\\b/", "c.pdf"],
    ["seul.pdf", "", "seul.pdf"],
    ["/dossier/", "/dossier/", ""],
  ])("%s splits into %s and %s", (path, folder, name) => {
    expect(splitPath(path)).toEqual({ folder, name });
  });

  it.each([
    [new Error("Invalid PDF structure."), "Invalid PDF structure."],
    ["/tmp/x.pdf : Permission non accordée", "/tmp/x.pdf : Permission non accordée"],
    [{ message: "objet" }, "objet"],
    [{ message: 3 }, "[object Object]"],
    [null, "null"],
  ])("%s reads %s", (failure, text) => {
    expect(failureText(failure)).toBe(text);
  });
});

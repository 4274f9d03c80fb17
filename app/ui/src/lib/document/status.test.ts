import { describe, expect, it } from "vitest";
import { badgeText, languageText, pageRects, positionText, readOnlyBanner, statusPosition } from "./status";

// Three A4 pages stacked with 500 twips between them.
const PAGES = "284, 284, 11906, 16838; 284, 17622, 11906, 16838; 284, 34960, 11906, 16838";
const view = (y: number, h = 9000) => ({ x: 0, y, w: 12000, h });

describe("page position", () => {
  it.each([
    ["the first page at the top", PAGES, view(0), "Page 1 sur 3"],
    // The probe is one third down the view: 12000 + 3000 is above page 1's bottom (17122).
    ["a probe still above page 1's bottom edge", PAGES, view(12000), "Page 1 sur 3"],
    ["a probe inside the second page", PAGES, view(20000), "Page 2 sur 3"],
    ["a probe in the gap between pages 1 and 2", PAGES, view(14300), "Page 2 sur 3"],
    ["below the last page's bottom", PAGES, view(60000), "Page 3 sur 3"],
    ["no pages", "", view(0), ""],
    ["items that are not rectangles", "; EMPTY; 0, 0, 100, 100;;", view(0), "Page 1 sur 1"],
  ])("%s", (_name, pages, visible, text) => {
    expect(positionText(pages, visible)).toBe(text);
  });

  it("drops blank and unreadable items", () => {
    expect(pageRects(" ; 1, 2, 3, 4; 12px, 0, 1, 1; 5, 6, 7, 8 ")).toEqual([
      { x: 1, y: 2, w: 3, h: 4 },
      { x: 5, y: 6, w: 7, h: 8 },
    ]);
    expect(pageRects(undefined)).toEqual([]);
  });
});

describe("status bar position", () => {
  const names = ["Feuille1", "Ventes", "Bilan"];
  it.each([
    ["text", "Page 2 sur 3", 0, names, "Page 2 sur 3"],
    ["text", "", 0, names, ""],
    ["presentation", "", 1, names, "Diapositive 2 sur 3"],
    ["drawing", "", 0, names, "Page 1 sur 3"],
    ["spreadsheet", "", 1, names, "Ventes"],
    ["spreadsheet", "", 7, names, ""],
    ["other", "Page 1 sur 1", 0, names, ""],
  ] as const)("%s", (type, position, current, partNames, text) => {
    expect(statusPosition(type, position, current, partNames)).toBe(text);
  });
});

describe("texts", () => {
  it("takes the language up to its first semicolon", () => {
    expect(languageText("Français (France);fr-FR")).toBe("Français (France)");
    expect(languageText("Français")).toBe("Français");
    expect(languageText(undefined)).toBe("");
  });

  it("names the proofreader's state on its badge", () => {
    expect(badgeText(true)).toBe("✓ UlvoCorrect");
    expect(badgeText(false)).toBe("UlvoCorrect désactivé");
  });

  it.each([
    [null, "Lecture seule. Utilisez « Enregistrer sous » pour garder vos modifications."],
    [
      { user: "marie", host: "poste2" },
      "Lecture seule — document ouvert par marie (poste2). Utilisez « Enregistrer sous » pour garder vos modifications.",
    ],
    [{ user: "", host: "" }, "Lecture seule — document ouvert par un autre utilisateur. Utilisez « Enregistrer sous » pour garder vos modifications."],
    [{ user: "paul", host: "" }, "Lecture seule — document ouvert par paul. Utilisez « Enregistrer sous » pour garder vos modifications."],
  ])("read-only banner for %j", (owner, text) => {
    expect(readOnlyBanner(owner)).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { recentsOfKind, typeIcon, type AppKind } from "./kinds";
import { dictionaryWord, ownerText, passwordError, passwordLabel, versionText, windowTitle } from "./texts";

describe("the password error test", () => {
  it.each<[unknown, ReturnType<typeof passwordError>]>([
    ["mot de passe requis", "requis"],
    ["mot de passe requis\n", "requis"],
    ["  mot de passe incorrect ", "incorrect"],
    ["mot de passe requis pour ce fichier", null],
    ["Mot de passe requis", null],
    ["document fermé", null],
    [new Error("mot de passe requis"), null],
    [undefined, null],
  ])("%j → %s", (error, out) => {
    expect(passwordError(error)).toBe(out);
  });

  it("words the second attempt differently", () => {
    expect(passwordLabel(false)).toBe("Ce document est protégé par un mot de passe :");
    expect(passwordLabel(true)).toBe("Mot de passe incorrect. Essayez de nouveau :");
  });
});

describe("the owner of a lock", () => {
  it.each<[Parameters<typeof ownerText>[0], string]>([
    [{ user: "comptable", host: "", date: "12.03.2025 09:14" }, "comptable (12.03.2025 09:14)"],
    [{ user: "comptable", host: "poste-3", date: "" }, "comptable sur poste-3"],
    [{ user: "", host: "", date: "" }, "un autre utilisateur"],
    [{ user: "", host: "poste-3", date: "hier" }, "un autre utilisateur sur poste-3 (hier)"],
    [{ user: null, host: null, date: null }, "un autre utilisateur"],
  ])("%j", (owner, text) => {
    expect(ownerText(owner)).toBe(text);
  });
});

describe("texts of the window and the about box", () => {
  it.each<[string, string]>([
    ["0.2.0-beta.2", "0.2.0 bêta 2"],
    ["0.2.0-beta2", "0.2.0 bêta 2"],
    ["1.0.0", "1.0.0"],
    ["1.0.0-rc.1", "1.0.0-rc.1"],
    ["1.0.0-beta.2.1", "1.0.0-beta.2.1"],
    ["", ""],
  ])("version %j reads %j", (version, text) => {
    expect(versionText(version)).toBe(text);
  });

  it("titles the window after the active document", () => {
    expect(windowTitle("writer", { name: "rapport.docx", modified: true })).toBe("• rapport.docx — UlvoWriter");
    expect(windowTitle("sheet", { name: "Sans titre", modified: false })).toBe("Sans titre — UlvoSheet");
    expect(windowTitle("pdf", null)).toBe("UlvoPDF");
  });

  it.each<[string, string]>([
    ["« Bonjour ! »", "Bonjour"],
    ["  (vite),  ", "vite"],
    ['"mot"', "mot"],
    ["pomme de terre cuite", "pomme de terre cuite"],
    ["un deux trois quatre cinq", ""],
    ["un\tdeux\n trois   quatre", "un\tdeux\n trois   quatre"],
    ["", ""],
    ["   ", ""],
  ])("the dictionary word of %j is %j", (selection, word) => {
    expect(dictionaryWord(selection)).toBe(word);
  });
});

describe("recent files of a kind", () => {
  const recents = ["/a/b.docx", "/a/c.xlsx", "/a/d.xyz", "/a/e.pdf", "/a/Rapport.DOCX", "/a/f"];
  it.each<[AppKind, string[]]>([
    ["writer", ["/a/b.docx", "/a/d.xyz", "/a/Rapport.DOCX", "/a/f"]],
    ["sheet", ["/a/c.xlsx"]],
    ["present", []],
    ["draw", []],
    ["pdf", ["/a/e.pdf"]],
    ["office", recents],
  ])("%s", (kind, listed) => {
    expect(recentsOfKind(kind, recents)).toEqual(listed);
  });

  it.each<[string, string]>([
    ["/a/Rapport.DOCX", "/icons/mime-document.svg"],
    ["/a/c.xltm", "/icons/mime-spreadsheet.svg"],
    ["/a/plan.vsdx", "/icons/mime-drawing.svg"],
    ["/a/e.PDF", "/icons/mime-pdf.svg"],
    ["/a/d.xyz", "/icons/mime-document.svg"],
    ["/a.pptx/notes", "/icons/mime-document.svg"],
  ])("%s shows %s", (path, icon) => {
    expect(typeIcon(path)).toBe(icon);
  });
});

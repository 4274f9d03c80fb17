import { describe, expect, it } from "vitest";
import { openFilters, saveAsFilters, type DialogFilter } from "./filters";
import {
  baseName,
  completeExtension,
  displayFolder,
  displayName,
  displayPath,
  fileExtension,
  fileName,
  isUntitled,
  normalisePath,
  placeInFolder,
  reorderFilters,
} from "./paths";

describe("the untitled test", () => {
  it.each<[string, boolean]>([
    ["/tmp/UlvoOffice/Sans titre 1718000000000.docx", true],
    // The user's own folder when the shared one is taken, and the runtime folder.
    ["/tmp/UlvoOffice-1000/Sans titre 17.xlsx", true],
    ["/run/user/1000/UlvoOffice/Sans titre 3.odg", true],
    ["C:\\Temp\\UlvoOffice\\Sans titre 12.pptx", true],
    ["/tmp/UlvoOffice/Sans titre 12.my_ext2", true],
    // Not the form new_document makes.
    ["/tmp/UlvoOffice/Sans titre.docx", false],
    ["/tmp/UlvoOffice/Sans titre 12", false],
    ["/tmp/UlvoOffice/Sans titre 12.", false],
    ["/tmp/UlvoOffice/sans titre 12.docx", false],
    ["/tmp/UlvoOffice-abc/Sans titre 12.docx", false],
    ["/tmp/UlvoOffice-/Sans titre 12.docx", false],
    ["/tmp/MonUlvoOffice/Sans titre 12.docx", false],
    ["/tmp/UlvoOffice/x/Sans titre 12.docx", false],
    ["UlvoOffice/Sans titre 12.docx", false],
    ["/home/a/Sans titre 12.docx", false],
    ["/tmp/UlvoOffice/Sans titre 12.docx.bak~", false],
  ])("%s → %s", (path, untitled) => {
    expect(isUntitled(path)).toBe(untitled);
  });
});

describe("names of a path", () => {
  it.each<[string, string, string, string, string]>([
    // path, file name, display name, base name, extension
    ["/docs/rapport.final.DOCX", "rapport.final.DOCX", "rapport.final.DOCX", "rapport.final", "docx"],
    ["C:\\docs\\plan.vsdx", "plan.vsdx", "plan.vsdx", "plan", "vsdx"],
    ["/docs/a\\b/c.odt", "c.odt", "c.odt", "c", "odt"],
    ["/docs/.profile", ".profile", ".profile", "", ""],
    ["/docs/README", "README", "README", "README", ""],
    ["/docs.d/README", "README", "README", "README", ""],
    ["lettre", "lettre", "lettre", "lettre", ""],
    ["/tmp/UlvoOffice/Sans titre 9.docx", "Sans titre 9.docx", "Sans titre", "Sans titre", "docx"],
    // Names that are not UTF-8 come as file URLs and read with U+FFFD for each bad sequence.
    ["file:///tmp/caf%E9%20%FF.odt", "caf\uFFFD \uFFFD.odt", "caf\uFFFD \uFFFD.odt", "caf\uFFFD \uFFFD", "odt"],
    ["file:///m%E9dia/%C3%A9t%C3%A9%25.DOCX", "été%.DOCX", "été%.DOCX", "été%", "docx"],
    ["file://localhost/a/%C3.ods", "\uFFFD.ods", "\uFFFD.ods", "\uFFFD", "ods"],
    // A valid path that merely holds escapes is its own text.
    ["/tmp/caf%E9.odt", "caf%E9.odt", "caf%E9.odt", "caf%E9", "odt"],
  ])("%s", (path, file, display, base, ext) => {
    expect([fileName(path), displayName(path), baseName(path), fileExtension(path)]).toEqual([file, display, base, ext]);
  });

  it("places a name in the folder of a path, or alone", () => {
    expect(placeInFolder("/docs/rapport.odt", "rapport.docx")).toBe("/docs/rapport.docx");
    expect(placeInFolder("C:\\docs\\rapport.odt", "x.pdf")).toBe("C:\\docs\\x.pdf");
    expect(placeInFolder("rapport.odt", "x.pdf")).toBe("x.pdf");
    // Beside a file named in bytes, the new name is escaped as the back end escapes it.
    expect(placeInFolder("file:///m%E9dia/caf%E9.odt", "caf\uFFFD 100% #1.pdf")).toBe(
      "file:///m%E9dia/caf%EF%BF%BD%20100%25%20%231.pdf",
    );
  });

  it.each<[string, string, string]>([
    ["/home/léa/Lettre.odt", "/home/léa/Lettre.odt", "/home/léa/"],
    ["file:///m%E9dia/caf%E9%20%FF.odt", "/m\uFFFDdia/caf\uFFFD \uFFFD.odt", "/m\uFFFDdia/"],
    ["FILE:///a%2Fb", "/a/b", "/a/"],
    // Only this computer's file URLs stand for paths.
    ["file://serveur/a.odt", "file://serveur/a.odt", "file://serveur/"],
  ])("shows %s as %s", (path, shown, folder) => {
    expect([displayPath(path), displayFolder(path)]).toEqual([shown, folder]);
  });
});

const names = (filters: readonly DialogFilter[]) => filters.map((f) => f.name);

describe("filter reordering and extension completion", () => {
  const text = saveAsFilters("text");

  it.each<[string, string]>([
    ["/docs/rapport.odt", "Texte OpenDocument"],
    ["/docs/rapport.RTF", "Texte enrichi"],
    ["/docs/rapport.docx", "Document Word"],
    ["/docs/rapport.xyz", "Document Word"],
    ["/docs/rapport", "Document Word"],
  ])("%s puts %s first, the others in their order", (path, first) => {
    const out = reorderFilters(text, path);
    expect(out[0].name).toBe(first);
    expect(names(out.slice(1))).toEqual(names(text).filter((n) => n !== first));
  });

  it.each<[string, readonly DialogFilter[], string]>([
    ["/tmp/lettre", text, "/tmp/lettre.docx"],
    ["/tmp/lettre.ODT", text, "/tmp/lettre.ODT"],
    ["/tmp/lettre.rtf", reorderFilters(text, "/a/b.odt"), "/tmp/lettre.rtf"],
    ["/tmp/lettre.pdf", text, "/tmp/lettre.pdf.docx"],
    ["/tmp/v1.2", reorderFilters(text, "/a/b.odt"), "/tmp/v1.2.odt"],
    ["/tmp/.docx", text, "/tmp/.docx.docx"],
    ["/tmp/lettre", [], "/tmp/lettre.odt"],
  ])("%s becomes %s", (path, filters, out) => {
    expect(completeExtension(path, filters)).toBe(out);
  });
});

describe("normalised paths of opens in flight", () => {
  it.each<[string, string]>([
    ["/docs//a.docx", "/docs/a.docx"],
    ["/docs/./a.docx", "/docs/a.docx"],
    ["/docs/x/../a.docx", "/docs/a.docx"],
    ["//docs///x/./../a.docx", "/docs/a.docx"],
    ["/../a.docx", "/a.docx"],
    ["docs/../../a.docx", "../a.docx"],
    ["./a.docx", "a.docx"],
    ["/docs/a.docx/", "/docs/a.docx"],
  ])("%s is %s", (path, out) => {
    expect(normalisePath(path)).toBe(out);
  });
});

describe("open filters of each kind", () => {
  it.each<[Parameters<typeof openFilters>[0], string[]]>([
    ["pdf", ["Documents PDF", "Tous les fichiers"]],
    ["writer", ["Textes", "Documents pris en charge", "Classeurs", "Présentations", "Dessins", "Documents PDF", "Tous les fichiers"]],
    ["sheet", ["Classeurs", "Documents pris en charge", "Textes", "Présentations", "Dessins", "Documents PDF", "Tous les fichiers"]],
    ["present", ["Présentations", "Documents pris en charge", "Textes", "Classeurs", "Dessins", "Documents PDF", "Tous les fichiers"]],
    [
      "draw",
      ["Dessins", "PDF (à modifier)", "Documents pris en charge", "Textes", "Classeurs", "Présentations", "Documents PDF", "Tous les fichiers"],
    ],
    ["office", ["Documents pris en charge", "Textes", "Classeurs", "Présentations", "Dessins", "Documents PDF", "Tous les fichiers"]],
  ])("%s", (kind, expected) => {
    expect(names(openFilters(kind))).toEqual(expected);
  });

  it("shows a spreadsheet template with xltm only under every file", () => {
    const filters = openFilters("sheet");
    const showing = filters.filter((f) => f.extensions.includes("xltm") || f.extensions.includes("*"));
    expect(names(showing)).toEqual(["Tous les fichiers"]);
    const supported = filters.find((f) => f.name === "Documents pris en charge")!;
    expect(supported.extensions.slice(0, 3)).toEqual(["docx", "docm", "doc"]);
    expect(supported.extensions.at(-1)).toBe("pdf");
  });

  it("saves in exactly the formats the engine can write", () => {
    const all = ["text", "spreadsheet", "presentation", "drawing"].flatMap((t) => saveAsFilters(t).flatMap((f) => f.extensions));
    expect(all.sort()).toEqual(
      ["docx", "docm", "odt", "rtf", "doc", "txt", "xlsx", "xlsm", "ods", "csv", "xls", "pptx", "pptm", "odp", "ppt", "odg", "fodg"].sort(),
    );
    expect(saveAsFilters("other")).toEqual([]);
    expect(saveAsFilters("toString")).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import { readProperties, type PropertiesDocument } from "./properties";

function stubDocument(opts: {
  info?: unknown;
  metadataFails?: boolean;
  view?: number[];
  pageFails?: boolean;
  pages?: number;
}): PropertiesDocument & { pagesAsked: number[] } {
  const pagesAsked: number[] = [];
  return {
    pagesAsked,
    numPages: opts.pages ?? 3,
    getMetadata: async () => {
      if (opts.metadataFails) throw new Error("metadata");
      return { info: opts.info, metadata: null };
    },
    getPage: async (n: number) => {
      pagesAsked.push(n);
      if (opts.pageFails) throw new Error("page illisible");
      return { view: opts.view ?? [0, 0, 595.28, 841.89] };
    },
  };
}

const A4 = "210 × 297 mm (8,27 × 11,69 po) — A4";

describe("document properties", () => {
  it("lists every field of a document with full metadata, in order", async () => {
    const doc = stubDocument({
      info: {
        Title: "Bilan 2024",
        Author: "Ana Dupont",
        Subject: "Comptes",
        Keywords: "bilan, comptes",
        CreationDate: "D:20240131143005+01'00'",
        ModDate: "D:20240201",
        Creator: "Writer",
        Producer: "Exporteur PDF",
        PDFFormatVersion: "1.7",
        IsLinearized: true,
        IsAcroFormPresent: false,
        IsXFAPresent: true,
      },
      pages: 12,
    });
    expect(await readProperties(doc, "/home/ana/Rapports/bilan.pdf", 1536)).toEqual([
      ["Fichier", "bilan.pdf"],
      ["Dossier", "/home/ana/Rapports/"],
      ["Taille", "1,5 Ko"],
      ["Titre", "Bilan 2024"],
      ["Auteur", "Ana Dupont"],
      ["Sujet", "Comptes"],
      ["Mots-clés", "bilan, comptes"],
      ["Création", "2024-01-31 14:30"],
      ["Modification", "2024-02-01 00:00"],
      ["Créé avec", "Writer"],
      ["Producteur PDF", "Exporteur PDF"],
      ["Version PDF", "1.7"],
      ["Pages", "12"],
      ["Taille de page", A4],
      ["Affichage rapide (Web)", "Oui"],
      ["Formulaire", "Oui (XFA)"],
    ]);
    expect(doc.pagesAsked).toEqual([1]);
  });

  it.each([
    ["no metadata record", { info: undefined }],
    ["an empty record", { info: {} }],
    ["a failing metadata request", { metadataFails: true }],
    ["fields that are not texts", { info: { Title: 7, Author: null, CreationDate: 20240101, IsLinearized: "true" } }],
  ])("keeps only the file and page rows for %s", async (_what, opts) => {
    const rows = await readProperties(stubDocument(opts), "/tmp/a.pdf", 2048);
    expect(rows.map(([label]) => label)).toEqual([
      "Fichier",
      "Dossier",
      "Taille",
      "Pages",
      "Taille de page",
      "Affichage rapide (Web)",
      "Formulaire",
    ]);
    expect(Object.fromEntries(rows)["Affichage rapide (Web)"]).toBe("Non");
    expect(Object.fromEntries(rows)["Formulaire"]).toBe("Non");
  });

  it.each([
    ["an AcroForm", { IsAcroFormPresent: true, IsXFAPresent: true }, "Oui"],
    ["an XFA form", { IsAcroFormPresent: false, IsXFAPresent: true }, "Oui (XFA)"],
    ["no form", { IsAcroFormPresent: false, IsXFAPresent: false }, "Non"],
  ])("reads the form kind of %s", async (_what, info, form) => {
    const rows = Object.fromEntries(await readProperties(stubDocument({ info }), "/tmp/a.pdf", 1));
    expect(rows["Formulaire"]).toBe(form);
  });

  it.each([
    ["0", 0],
    ["missing", undefined],
    ["null", null],
  ])("leaves out the size when it is %s", async (_what, size) => {
    const rows = Object.fromEntries(await readProperties(stubDocument({}), "/tmp/a.pdf", size));
    expect(rows["Taille"]).toBeUndefined();
  });

  it("drops the folder of a bare file name", async () => {
    const rows = Object.fromEntries(await readProperties(stubDocument({}), "a.pdf", 10));
    expect(rows["Fichier"]).toBe("a.pdf");
    expect(rows["Dossier"]).toBeUndefined();
  });

  it("sizes a crop box that does not start at 0,0", async () => {
    const rows = Object.fromEntries(await readProperties(stubDocument({ view: [20, 30, 632, 822] }), "/a.pdf", 10));
    expect(rows["Taille de page"]).toBe("216 × 279 mm (8,5 × 11 po) — Lettre US");
  });

  it("fails when page 1 cannot be read", async () => {
    await expect(readProperties(stubDocument({ pageFails: true }), "/a.pdf", 10)).rejects.toThrow("page illisible");
  });
});

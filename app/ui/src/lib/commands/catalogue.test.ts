import { describe, expect, it } from "vitest";
import { actionNames, caption, catalogue, catalogueKeys, type Entry } from "./catalogue";
import { iconNames, isIconName } from "./iconNames";
import {
  fileEntries,
  isSubmenu,
  menuModel,
  newSubmenu,
  pdfCommands,
  pdfFileEntries,
  type AppKind,
  type MenuItemNode,
} from "./menuModel";
import { referencedIcons } from "./referencedIcons";
import { ribbonTabs } from "./ribbon";
import { isChecked, isDisabled } from "./states";
import { toolbarLayout } from "./toolbar";

const entries = Object.entries(catalogue) as [string, Entry][];
const catalogueEntries = new Set<Entry>(Object.values(catalogue));
const TYPES = ["text", "spreadsheet", "presentation", "drawing", "other"];
const KINDS: AppKind[] = ["office", "writer", "sheet", "present", "draw", "pdf"];

function menuEntries(items: readonly MenuItemNode[], out: Entry[] = []): Entry[] {
  for (const node of items) {
    if (node === "-") continue;
    if (isSubmenu(node)) menuEntries(node.items, out);
    else out.push(node);
  }
  return out;
}

describe("catalogue integrity", () => {
  it("holds 260 keys: 248 commands, 12 actions, 106 icons, 21 checks, 2 accelerators, no arguments", () => {
    expect(catalogueKeys).toHaveLength(260);
    expect(new Set(catalogueKeys).size).toBe(260);
    expect(entries.filter(([, e]) => e.uno !== undefined)).toHaveLength(248);
    expect(entries.filter(([, e]) => e.app !== undefined)).toHaveLength(12);
    expect(entries.filter(([, e]) => e.icon !== undefined)).toHaveLength(106);
    expect(entries.filter(([, e]) => e.check !== undefined)).toHaveLength(21);
    expect(entries.filter(([, e]) => e.accel !== undefined).map(([k, e]) => [k, e.accel])).toEqual([
      ["slideShow", "F5"],
      ["slideShowHere", "Shift+F5"],
    ]);
    expect(entries.filter(([, e]) => e.args !== undefined)).toEqual([]);
  });

  it("gives every entry exactly one of a UNO command and a known action, and freezes it", () => {
    for (const [key, e] of entries) {
      expect((e.uno === undefined) !== (e.app === undefined), key).toBe(true);
      if (e.uno !== undefined) expect(e.uno.startsWith(".uno:"), key).toBe(true);
      if (e.app !== undefined) expect(actionNames, key).toContain(e.app);
      expect(Object.isFrozen(e), key).toBe(true);
    }
    expect(Object.isFrozen(catalogue)).toBe(true);
  });

  it("keys every check by the entry's own command", () => {
    const checked = entries.filter(([, e]) => e.check !== undefined);
    for (const [key, e] of checked) expect(e.check, key).toBe(e.uno);
    expect(checked.map(([k]) => k)).toEqual([
      "bold", "italic", "underline", "strike", "superscript", "subscript", "autoSpell", "trackChanges",
      "formattingMarks", "merge", "wrap", "autoFilter", "freeze", "showChanges", "textBoundaries", "fieldShadings",
      "calcTrack", "shadow", "grid", "snapGrid", "helplines",
    ]);
  });

  it.each([
    ["undo", "Annuler", { uno: ".uno:Undo", icon: "undo" }],
    ["selectAll", "Tout sélectionner", { app: "selectAll" }],
    ["table", "Tableau…", { uno: ".uno:InsertTable", icon: "table" }],
    ["langDocEnUs", "Anglais (États-Unis)", { uno: ".uno:LanguageStatus?Language:string=Default_Anglais (États-Unis d'Amérique)" }],
    ["langParEn", "Anglais (Canada)", { uno: ".uno:LanguageStatus?Language:string=Paragraph_Anglais (Canada)" }],
    ["layoutBlank", "Vide", { uno: ".uno:AssignLayout?WhatLayout:long=20" }],
    ["layoutTitleOnly", "Titre seul", { uno: ".uno:AssignLayout?WhatLayout:long=19" }],
    ["tableRowsAbove", "Insérer des lignes au-dessus", { uno: ".uno:InsertRowsBefore" }],
    ["rowsAbove", "Lignes au-dessus", { uno: ".uno:InsertRowsBefore", icon: "rowAdd" }],
    ["mergeCells", "Fusionner les cellules", { uno: ".uno:MergeCells" }],
    ["merge", "Fusionner les cellules", { uno: ".uno:ToggleMergeCells", icon: "merge", check: ".uno:ToggleMergeCells" }],
    ["ucDictionary", "Dictionnaire…", { app: "ulvocorrectDictionary", icon: "thesaurus" }],
    ["shapeFlow", "Processus (organigramme)", { uno: ".uno:FlowChartShapes.flowchart-process", icon: "rect" }],
    ["slideShow", "Lancer le diaporama", { app: "slideShow", icon: "play", accel: "F5" }],
    ["exportImage", "Exporter en image (PNG, SVG)…", { app: "exportImage", icon: "image" }],
  ] as const)("entry %s", (key, label, rest) => {
    expect(catalogue[key]).toEqual({ label, ...rest });
  });

  it("keeps two keys of one command or one label as two records", () => {
    expect(catalogue.tableRowsAbove).not.toBe(catalogue.rowsAbove);
    expect(catalogue.mergeCells.label).toBe(catalogue.merge.label);
    expect(catalogue.mergeCells.uno).not.toBe(catalogue.merge.uno);
  });
});

describe("icon names", () => {
  it("lists the 105 names of the set once each", () => {
    expect(iconNames).toHaveLength(105);
    expect(new Set(iconNames).size).toBe(105);
    expect(iconNames[0]).toBe("save");
    expect(iconNames[104]).toBe("present");
  });

  it("finds every icon that entries, PDF commands and the toolbar name in the set", () => {
    const named = [
      ...entries.map(([, e]) => e.icon),
      ...Object.values(pdfCommands).map((e) => e.icon),
      ...TYPES.flatMap((t) => toolbarLayout(t).flat().map((c) => (c.kind === "button" ? c.icon : undefined))),
    ].filter((n) => n !== undefined);
    for (const name of named) expect(iconNames, name).toContain(name);
    expect(new Set(referencedIcons)).toEqual(new Set(named));
  });

  it.each([
    ["save", true],
    ["present", true],
    ["", false],
    ["Save", false],
    ["bold", false],
    [undefined, false],
  ])("isIconName(%j) is %s", (name, known) => {
    expect(isIconName(name)).toBe(known);
  });
});

describe("menus and ribbons refer to catalogue entries", () => {
  it("resolves every model item to an entry of the catalogue or one of the menus' own", () => {
    const own = new Set<Entry>([
      ...Object.values(fileEntries),
      ...Object.values(pdfFileEntries),
      ...Object.values(pdfCommands),
      ...KINDS.flatMap((k) => menuEntries(newSubmenu(k).items)),
    ]);
    for (const kind of KINDS) {
      for (const type of [...TYPES, "pdf", null]) {
        for (const menu of menuModel(type, kind)) {
          for (const entry of menuEntries(menu.items)) {
            expect(catalogueEntries.has(entry) || own.has(entry), `${kind}:${type} ${menu.label} ${entry?.label}`).toBe(true);
          }
        }
      }
    }
  });

  it('builds every document menu beyond "Fichier" from catalogue entries only', () => {
    for (const type of ["text", "spreadsheet", "presentation", "drawing"]) {
      const [, ...menus] = menuModel(type, "office");
      for (const menu of menus) {
        for (const entry of menuEntries(menu.items)) expect(catalogueEntries.has(entry), `${type} ${menu.label} ${entry.label}`).toBe(true);
      }
    }
  });

  it("builds every ribbon group from catalogue entries, with the home tab first", () => {
    for (const type of TYPES) {
      const tabs = ribbonTabs(type);
      expect(tabs[0]).toMatchObject({ label: "Accueil", home: true, groups: [] });
      for (const tab of tabs.slice(1)) {
        expect(tab.home).toBe(false);
        for (const group of tab.groups) {
          expect(group.actions.length).toBeGreaterThan(0);
          for (const entry of group.actions) expect(catalogueEntries.has(entry), `${type} ${group.label}`).toBe(true);
        }
      }
    }
  });
});

describe("entry states", () => {
  const bold = catalogue.bold;
  it.each([
    [undefined, false],
    ["true", true],
    ["false", false],
    ["disabled", false],
    ["TRUE", false],
    ["1", false],
  ])("a check state of %j checks: %s", (state, checked) => {
    const states: Record<string, string> = state === undefined ? {} : { ".uno:Bold": state };
    expect(isChecked(bold, states)).toBe(checked);
    expect(isChecked(bold, new Map(Object.entries(states)))).toBe(checked);
  });

  it("never checks an entry without a check key, whatever its command's state", () => {
    expect(isChecked(catalogue.mergeCells, { ".uno:MergeCells": "true" })).toBe(false);
  });

  it('disables a command only by "disabled" under its whole text, and never an action', () => {
    const layout = catalogue.layoutTitleOnly;
    expect(isDisabled(layout, { ".uno:AssignLayout?WhatLayout:long=19": "disabled" })).toBe(true);
    expect(isDisabled(layout, { ".uno:AssignLayout": "disabled" })).toBe(false);
    expect(isDisabled(catalogue.undo, { ".uno:Undo": "false" })).toBe(false);
    for (const [key, e] of entries) {
      if (e.app === undefined) continue;
      const all = Object.fromEntries([e.app, `.uno:${e.app}`, e.check ?? ""].map((k) => [k, "disabled"]));
      expect(isDisabled(e, all), key).toBe(false);
    }
  });

  it("keeps the theme dialog, which LibreOffice 7.4 lacks, disabled whatever the map holds", () => {
    expect(catalogue.theme.uno).toBe(".uno:ThemeDialog");
    for (const states of [{} as Record<string, string>, { ".uno:ThemeDialog": "enabled" }, { ".uno:ThemeDialog": "true" }]) expect(isDisabled(catalogue.theme, states)).toBe(true);
    expect(isDisabled(catalogue.pageStyle, {})).toBe(false);
  });

  it("does not read inherited keys of a plain-object map", () => {
    expect(isChecked({ label: "x", uno: "toString", check: "toString" }, {})).toBe(false);
  });
});

describe("captions", () => {
  it.each([
    ["Tableau…", "Tableau"],
    ["Gras", "Gras"],
    ["Exporter en image (PNG, SVG)…", "Exporter en image (PNG, SVG)"],
    ["Deux……", "Deux…"],
    ["…", ""],
    ["Trois...", "Trois..."],
  ])("%j reads %j on the ribbon", (label, shown) => {
    expect(caption(label)).toBe(shown);
  });
});

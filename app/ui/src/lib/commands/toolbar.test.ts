import { describe, expect, it } from "vitest";
import { caption, catalogue } from "./catalogue";
import { ribbonTabs, shownTab } from "./ribbon";
import { isChecked, isDisabled } from "./states";
import { OFFICE_PARAGRAPH_STYLES, orderStyles, styleArgs, styleLabel, styleSelect } from "./styles";
import {
  FONT_SIZES,
  colourArgs,
  colourValue,
  commandValuesRequest,
  fontHeightArgs,
  fontList,
  fontNameArgs,
  fontSelect,
  isButtonActive,
  isButtonDisabled,
  paragraphStyleNames,
  sizeSelect,
  toolbarLayout,
  type ColourControl,
  type ToolbarButton,
  type ToolbarControl,
} from "./toolbar";

// A control in one word: its tooltip, or for lists their kind.
const describeControl = (c: ToolbarControl) => (c.kind === "button" || c.kind === "colour" ? c.tooltip : `<${c.kind}>`);
const layout = (type: string) => toolbarLayout(type).map((block) => block.map(describeControl));
const control = (type: string, tooltip: string) => toolbarLayout(type).flat().find((c) => describeControl(c) === tooltip)!;

describe("toolbar layout", () => {
  it("gives a text document every block but the drawing and spreadsheet tools", () => {
    expect(layout("text")).toEqual([
      ["Enregistrer (Ctrl+S)", "Imprimer (Ctrl+P)", "Exporter en PDF", "Annuler (Ctrl+Z)", "Rétablir (Ctrl+Y)"],
      ["<style>"],
      ["<font>", "<size>", "Gras (Ctrl+B)", "Italique (Ctrl+I)", "Souligné (Ctrl+U)", "Barré", "Couleur du texte", "Surlignage"],
      ["Aligner à gauche", "Centrer", "Aligner à droite", "Justifier", "Liste à puces", "Liste numérotée",
        "Diminuer le retrait", "Augmenter le retrait", "<spacing>"],
      ["Exposant", "Indice", "Effacer la mise en forme", "Caractère…", "Paragraphe…", "Rechercher et remplacer (Ctrl+H)"],
    ]);
  });

  it("gives a spreadsheet its cell tools and no highlight, lists or spacing", () => {
    const blocks = layout("spreadsheet");
    expect(blocks).toHaveLength(5);
    expect(blocks[1]).not.toContain("Surlignage");
    expect(blocks[2]).toEqual(["Aligner à gauche", "Centrer", "Aligner à droite"]);
    expect(blocks[3]).toContain("Format des cellules…");
    expect(blocks[3]).not.toContain("Paragraphe…");
    expect(blocks[4]).toEqual([
      "Somme automatique", "Format monétaire", "Format pourcentage", "Ajouter une décimale", "Retirer une décimale",
      "Renvoyer à la ligne", "Fusionner les cellules", "Tri croissant", "Filtre automatique",
      "Insérer une ligne au-dessus", "Insérer une colonne à gauche", "Figer les volets",
    ]);
  });

  it.each(["presentation", "other"])("gives a %s the blocks 1, 3, 4 and 5", (type) => {
    const blocks = layout(type);
    expect(blocks.map((b) => b[0])).toEqual(["Enregistrer (Ctrl+S)", "<font>", "Aligner à gauche", "Exposant"]);
    expect(blocks[2]).toEqual(["Aligner à gauche", "Centrer", "Aligner à droite", "Justifier", "Liste à puces", "Liste numérotée", "<spacing>"]);
  });

  it("adds the drawing tools for drawings, running catalogue entries", () => {
    const tools = toolbarLayout("drawing").at(-1)!;
    expect(tools.map(describeControl)).toEqual([
      "Sélection", "Rectangle", "Ellipse", "Ligne", "Ligne fléchée", "Connecteur", "Courbe", "Zone de texte", "Image…",
      "Couleur de remplissage", "Couleur de ligne", "Grouper", "Dissocier",
    ]);
    expect((tools[1] as ToolbarButton).run).toBe(catalogue.shapeRect);
    expect((tools[8] as ToolbarButton).run).toBe(catalogue.image);
  });

  it.each<[string, string, string]>([
    ["spreadsheet", "Aligner à gauche", ".uno:AlignLeft"],
    ["spreadsheet", "Centrer", ".uno:AlignHorizontalCenter"],
    ["spreadsheet", "Aligner à droite", ".uno:AlignRight"],
    ["text", "Aligner à gauche", ".uno:LeftPara"],
    ["presentation", "Centrer", ".uno:CenterPara"],
    ["drawing", "Aligner à droite", ".uno:RightPara"],
  ])("in a %s, %s sends %s", (type, tooltip, uno) => {
    expect((control(type, tooltip) as ToolbarButton).send).toBe(uno);
  });

  it.each<[string, Record<string, string>, boolean]>([
    ["spreadsheet", { ".uno:CenterPara": "true" }, true],
    ["spreadsheet", { ".uno:AlignHorizontalCenter": "true" }, true],
    ["text", { ".uno:AlignHorizontalCenter": "true" }, true],
    ["spreadsheet", { ".uno:CenterPara": "false", ".uno:AlignHorizontalCenter": "disabled" }, false],
    ["text", {}, false],
  ])("in a %s the centre button with %j is pressed: %s", (type, states, active) => {
    expect(isButtonActive(control(type, "Centrer") as ToolbarButton, states)).toBe(active);
  });

  // The office's own words: ".uno:Undo=disabled" before any change, ".uno:FontDialog=disabled"
  // in a spreadsheet outside cell editing, "enabled" once the command can run.
  it.each<[string, string, string, string | undefined, boolean]>([
    ["text", "Annuler (Ctrl+Z)", ".uno:Undo", "disabled", true],
    ["text", "Rétablir (Ctrl+Y)", ".uno:Redo", "disabled", true],
    ["text", "Annuler (Ctrl+Z)", ".uno:Undo", "enabled", false],
    ["text", "Annuler (Ctrl+Z)", ".uno:Undo", "false", false],
    ["text", "Rétablir (Ctrl+Y)", ".uno:Redo", undefined, false],
    ["spreadsheet", "Caractère…", ".uno:FontDialog", "disabled", true],
    ["spreadsheet", "Caractère…", ".uno:FontDialog", "enabled", false],
    ["spreadsheet", "Fusionner les cellules", ".uno:ToggleMergeCells", "disabled", true],
    ["text", "Paragraphe…", ".uno:ParagraphDialog", "disabled", true],
    ["text", "Gras (Ctrl+B)", ".uno:Bold", "true", false],
    // Actions are never disabled, whatever the map holds under their names.
    ["text", "Enregistrer (Ctrl+S)", "save", "disabled", false],
    ["drawing", "Image…", "insertImage", "disabled", false],
  ])("in a %s, %s with %s %j is disabled: %s", (type, tooltip, uno, state, disabled) => {
    const states: Record<string, string> = state === undefined ? {} : { [uno]: state };
    expect(isButtonDisabled(control(type, tooltip) as ToolbarButton, states)).toBe(disabled);
  });

  it("never shows the indent buttons pressed, and names the file buttons' entries", () => {
    const indent = control("text", "Augmenter le retrait") as ToolbarButton;
    expect(isButtonActive(indent, { ".uno:IncrementIndent": "true" })).toBe(false);
    expect((control("text", "Enregistrer (Ctrl+S)") as ToolbarButton).run).toEqual({ label: "Enregistrer", app: "save" });
    expect((control("text", "Exporter en PDF") as ToolbarButton).run).toEqual({ label: "Exporter en PDF", app: "exportPdf" });
  });
});

describe("toolbar values", () => {
  const blankAndSizes = ["", ...FONT_SIZES];
  it.each<[string | undefined, string, string[]]>([
    ["12", "12", FONT_SIZES.slice()],
    ["10.5", "10.5", FONT_SIZES.slice()],
    ["10,5", "10.5", FONT_SIZES.slice()],
    ["12.0", "12", FONT_SIZES.slice()],
    ["13", "13", ["13", ...FONT_SIZES]],
    ["11.5", "11.5", ["11.5", ...FONT_SIZES]],
    // No single size: the office reports "0" over several sizes; nothing reported yet.
    ["0", "", blankAndSizes],
    ["", "", blankAndSizes],
    [undefined, "", blankAndSizes],
    ["-3", "", blankAndSizes],
    ["disabled", "", blankAndSizes],
  ])("the font height %j selects %j", (state, value, options) => {
    const model = sizeSelect(state);
    expect(model.value).toBe(value);
    expect(model.options.map((o) => o.value)).toEqual(options);
  });

  it("writes the sizes with a French decimal comma", () => {
    expect(sizeSelect("12").options.map((o) => o.text)).toEqual(FONT_SIZES.map((s) => s.replace(".", ",")));
    expect(sizeSelect("12").options.find((o) => o.value === "10.5")!.text).toBe("10,5");
    expect(sizeSelect("13.5").options[0]).toEqual({ value: "13.5", text: "13,5" });
    expect(sizeSelect("0").options[0]).toEqual({ value: "", text: "" });
  });

  it.each<[string, number | null]>([
    ["10.5", 10.5],
    ["10,5", 10.5],
    ["12", 12],
    ["72", 72],
    [" 9 ", 9],
    ["", null],
    ["abc", null],
    ["10,5,5", null],
    ["0", null],
    ["-3", null],
  ])("choosing the size %j sends a float of %j", (text, value) => {
    expect(fontHeightArgs(text)).toEqual(value === null ? null : { "FontHeight.Height": { type: "float", value } });
  });

  it.each<[string, number | null]>([
    ["#0000ff", 255],
    ["#ffffff", 16777215],
    ["#c0392b", 0xc0392b],
    ["#FFFF00", 0xffff00],
    ["#000000", 0],
    ["#fff", null],
    ["#12345678", null],
    ["rouge", null],
    ["", null],
  ])("the colour %j reads %j", (hex, value) => {
    expect(colourValue(hex)).toBe(value);
  });

  it("sends a colour under each colour control's own argument as a long", () => {
    const text = control("text", "Couleur du texte") as ColourControl;
    const fill = control("drawing", "Couleur de remplissage") as ColourControl;
    const line = control("drawing", "Couleur de ligne") as ColourControl;
    const highlight = control("text", "Surlignage") as ColourControl;
    expect([text.command, fill.command, line.command, highlight.command]).toEqual([
      ".uno:Color", ".uno:FillColor", ".uno:XLineColor", ".uno:CharBackColor",
    ]);
    expect(colourArgs(text, "#0000ff")).toEqual({ Color: { type: "long", value: 255 } });
    expect(colourArgs(fill, "#ffffff")).toEqual({ FillColor: { type: "long", value: 16777215 } });
    expect(colourArgs(highlight, "nope")).toBeNull();
    expect([text.initial, highlight.initial, fill.initial, line.initial]).toEqual(["#c0392b", "#ffff00", "#729fcf", "#3465a4"]);
  });

  it("shows the current font first when the list lacks it", () => {
    expect(fontSelect("Carlito", ["Arial", "Liberation Serif"]).options.map((o) => o.value)).toEqual(["Carlito", "Arial", "Liberation Serif"]);
    expect(fontSelect("Arial", ["Arial"]).options.map((o) => o.value)).toEqual(["Arial"]);
    // No single font (the office reports "" over several): blank before the list.
    expect(fontSelect("", ["Arial"])).toEqual({ value: "", options: [{ value: "", text: "" }, { value: "Arial", text: "Arial" }] });
    expect(fontSelect(undefined, [])).toEqual({ value: "", options: [{ value: "", text: "" }] });
    expect(fontNameArgs("DejaVu Sans")).toEqual({ "CharFontName.FamilyName": { type: "string", value: "DejaVu Sans" } });
    expect(commandValuesRequest(".uno:CharFontName")).toEqual({ cmd: "command_values", command: ".uno:CharFontName" });
  });

  it("sorts the engine's fonts as a French reader expects", () => {
    const answer = { id: 3, ok: true, values: { commandName: ".uno:CharFontName", commandValues: { Zapf: [], "Éléa": [], arial: [], DejaVu: [], Eden: [] } } };
    expect(fontList(answer)).toEqual(["arial", "DejaVu", "Eden", "Éléa", "Zapf"]);
  });

  it.each<[string, unknown]>([
    ["values as text", { values: "pas du JSON" }],
    ["values empty text", { values: "" }],
    ["no commandValues", { values: { commandName: ".uno:CharFontName" } }],
    ["commandValues as a list", { values: { commandValues: ["Arial"] } }],
    ["commandValues null", { values: { commandValues: null } }],
    ["no values", { ok: true }],
    ["not an object", "Arial"],
    ["null", null],
  ])("reads an answer with %s as no fonts and no styles", (_name, answer) => {
    expect(fontList(answer)).toEqual([]);
    expect(paragraphStyleNames(answer)).toEqual([]);
  });

  it("reads the paragraph styles and skips entries that are not texts", () => {
    const answer = { values: { commandValues: { ParagraphStyles: ["Standard", 3, null, "Heading 1"], CharacterStyles: ["Emphasis"] } } };
    expect(paragraphStyleNames(answer)).toEqual(["Standard", "Heading 1"]);
    expect(paragraphStyleNames({ values: { commandValues: { ParagraphStyles: "Standard" } } })).toEqual([]);
  });
});

describe("paragraph styles", () => {
  it("puts the preferred styles first in their order, then the rest by code units", () => {
    const ordered = orderStyles(["Heading 1", "Signature", "List", "Standard"]);
    expect(ordered).toEqual(["Standard", "Heading 1", "List", "Signature"]);
    expect(ordered.map(styleLabel)).toEqual(["Style par défaut", "Titre 1", "Liste", "Signature"]);
    expect(orderStyles(["b", "B", "a", "Caption", "Title"])).toEqual(["Title", "Caption", "B", "a", "b"]);
  });

  it("places and names the engine's lower-case \"Text body\" as the body text style", () => {
    expect(orderStyles(["Heading 1", "Text body", "Standard"])).toEqual(["Standard", "Text body", "Heading 1"]);
    expect(styleLabel("Text body")).toBe("Corps de texte");
    expect(styleLabel("Mon style")).toBe("Mon style");
  });

  const list = ["Standard", "Text body", "Title", "Heading 1", "Heading 2", "Quotations", "Table Contents"];
  it.each<[string | undefined, string, string | null]>([
    // State reported, value selected, extra option shown first (null = none).
    ["Style de paragraphe par défaut", "Standard", null],
    ["Default Paragraph Style", "Standard", null],
    ["Style par défaut", "Standard", null],
    ["Corps de texte", "Text body", null],
    ["Titre principal", "Title", null],
    ["Titre 1", "Heading 1", null],
    ["Citations", "Quotations", null],
    ["Contenu de tableau", "Table Contents", null],
    ["Heading 2", "Heading 2", null],
    ["Titre 5", "Titre 5", "Titre 5"],
    ["Mon style", "Mon style", "Mon style"],
    // No single style over paragraphs of several, or none reported yet: blank.
    ["", "", ""],
    [undefined, "", ""],
  ])("the applied style %j shows as %j", (state, value, extra) => {
    const model = styleSelect(state, list);
    expect(model.value).toBe(value);
    const listed = list.map((n) => ({ value: n, text: styleLabel(n) }));
    expect(model.options).toEqual(extra === null ? listed : [{ value: extra, text: styleLabel(extra) }, ...listed]);
  });

  // The office's own names, but for the two the list shortens.
  it.each<[string, string]>([
    ["Sender", "Expéditeur"],
    ["Header", "En-tête"],
    ["Footer", "Pied de page"],
    ["Table Contents", "Contenu de tableau"],
    ["Heading 5", "Titre 5"],
    ["Heading 10", "Titre 10"],
    ["Horizontal Line", "Ligne horizontale"],
    ["Text body", "Corps de texte"],
    ["Standard", "Style par défaut"],
    ["Quotations", "Citation"],
    ["Signature", "Signature"],
    ["Mon style", "Mon style"],
  ])("names the style %j %j", (name, label) => {
    expect(styleLabel(name)).toBe(label);
  });

  it("names every built-in style of the office in French and finds it again from its display name", () => {
    const names = OFFICE_PARAGRAPH_STYLES.map(([name]) => name);
    expect(new Set(names).size).toBe(names.length);
    for (const [name, display] of OFFICE_PARAGRAPH_STYLES) {
      expect(styleSelect(display, names), display).toEqual({ value: name, options: names.map((n) => ({ value: n, text: styleLabel(n) })) });
    }
  });

  // Names read from LibreOffice 7.4 with a French interface, applied style by style.
  const builtIn = ["Standard", "Heading 7", "Heading 10", "Numbering 2 Cont.", "List 3 Start", "List 3", "Contents 10", "Index Heading", "Index 2", "User Index 6", "Footer right", "Text", "Marginalia"];
  it.each<[string, string]>([
    ["Titre 7", "Heading 7"],
    ["Titre 10", "Heading 10"],
    ["Numérotation 2 suite", "Numbering 2 Cont."],
    ["Liste 3 début", "List 3 Start"],
    ["Liste 3", "List 3"],
    ["Table des matières niveau 10", "Contents 10"],
    ["Index lexical : titre", "Index Heading"],
    ["Index lexical 2", "Index 2"],
    ["Index personnalisé 6", "User Index 6"],
    ["Pied de page droit", "Footer right"],
    ["Texte", "Text"],
    ["Note en marge", "Marginalia"],
  ])("finds the built-in style the engine reports as %j in the list, once", (state, value) => {
    const model = styleSelect(state, builtIn);
    expect(model.value).toBe(value);
    expect(model.options.map((o) => o.value)).toEqual(builtIn);
  });

  it("prefers a style of the list that bears the reported name itself", () => {
    expect(styleSelect("Légende", ["Caption", "Légende"]).value).toBe("Légende");
    expect(styleSelect("Légende", ["Caption"]).value).toBe("Caption");
  });

  it("shows a reported style alone while the list has not arrived", () => {
    expect(styleSelect("Titre 1", [])).toEqual({ value: "Titre 1", options: [{ value: "Titre 1", text: "Titre 1" }] });
  });

  it("applies a style by name in the paragraph family", () => {
    expect(styleArgs("Heading 1")).toEqual({
      Style: { type: "string", value: "Heading 1" },
      FamilyName: { type: "string", value: "ParagraphStyles" },
    });
  });
});

describe("ribbon", () => {
  it.each<[string, string[]]>([
    ["text", ["Accueil", "Insertion", "Mise en page", "Révision", "Affichage"]],
    ["spreadsheet", ["Accueil", "Insertion", "Mise en forme", "Données", "Révision", "Affichage"]],
    ["drawing", ["Accueil", "Insertion", "Disposition", "Format", "Page", "Affichage"]],
    ["presentation", ["Accueil", "Insertion", "Diapositive", "Format", "Diaporama", "Affichage"]],
    ["other", ["Accueil", "Insertion", "Diapositive", "Format", "Diaporama", "Affichage"]],
  ])("gives a %s the tabs %j with distinct group labels", (type, labels) => {
    const tabs = ribbonTabs(type);
    expect(tabs.map((t) => t.label)).toEqual(labels);
    for (const tab of tabs) {
      const groupLabels = tab.groups.map((g) => g.label);
      expect(new Set(groupLabels).size).toBe(groupLabels.length);
      for (const g of tab.groups) expect(new Set(g.actions.map((a) => a.label)).size, `${tab.label} ${g.label}`).toBe(g.actions.length);
    }
  });

  it("reads the table button's caption without its ellipsis, and presses toggles on \"true\" only", () => {
    const objects = ribbonTabs("text")[1].groups.find((g) => g.label === "Objets")!;
    expect(objects.actions.map((a) => caption(a.label))).toEqual(["Tableau", "Image", "Diagramme", "Zone de texte", "Formule mathématique"]);
    const track = ribbonTabs("text")[3].groups.find((g) => g.label === "Suivi")!.actions[0];
    expect(track).toBe(catalogue.trackChanges);
    expect(isChecked(track, { ".uno:TrackChanges": "true" })).toBe(true);
    expect(isChecked(track, { ".uno:TrackChanges": "disabled" })).toBe(false);
    const print = ribbonTabs("text")[2].groups.find((g) => g.label === "Imprimer")!.actions[0];
    expect(print.check).toBeUndefined();
    expect(isDisabled(print, { print: "disabled", ".uno:print": "disabled" })).toBe(false);
  });

  it.each([
    [0, 5, 0],
    [3, 5, 3],
    [5, 5, 4],
    [9, 3, 2],
  ])("keeps the selected tab %i among %i tabs as %i", (selected, count, shown) => {
    expect(shownTab(selected, count)).toBe(shown);
  });
});

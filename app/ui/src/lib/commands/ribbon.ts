// The ribbon's tabs for each document type. The first tab, "Accueil", shows the formatting
// toolbar; the others hold groups of catalogue entries shown as large buttons.

import { catalogue, type CatalogueKey, type Entry } from "./catalogue";

export interface RibbonGroup {
  readonly label: string;
  readonly actions: readonly Entry[];
}

export interface RibbonTab {
  readonly label: string;
  // The tab shows the formatting toolbar; its group list is empty.
  readonly home: boolean;
  readonly groups: readonly RibbonGroup[];
}

type GroupKeys = readonly [label: string, keys: readonly CatalogueKey[]];
type TabKeys = readonly [label: string, groups: readonly GroupKeys[]];

const homeTab: RibbonTab = Object.freeze({ label: "Accueil", home: true, groups: Object.freeze([]) });

function tabs(rows: readonly TabKeys[]): readonly RibbonTab[] {
  return Object.freeze([
    homeTab,
    ...rows.map(([label, groups]) =>
      Object.freeze({
        label,
        home: false,
        groups: Object.freeze(
          groups.map(([glabel, keys]) => Object.freeze({ label: glabel, actions: Object.freeze(keys.map((k) => catalogue[k])) })),
        ),
      }),
    ),
  ]);
}

const textTabs = tabs([
  ["Insertion", [
    ["Pages", ["pageBreak", "section"]],
    ["Objets", ["table", "image", "chart", "textFrame", "formula"]],
    ["Symboles", ["specialChar", "qrCode"]],
    ["Liens", ["hyperlink", "bookmark", "comment"]],
    ["Notes et champs", ["footnote", "pageNumber", "field", "toc"]],
  ]],
  ["Mise en page", [
    ["Page", ["pageStyle", "columns", "pageBreak"]],
    ["Paragraphe", ["paragraphDialog", "bullets", "indentLess", "indentMore"]],
    ["Caractère", ["fontDialog", "cloneFormat", "clearFormat"]],
    ["Imprimer", ["print"]],
  ]],
  ["Révision", [
    ["UlvoCorrect", ["ucCheck", "ucDictionary", "ucOptions"]],
    ["Vérification", ["thesaurus", "wordCount"]],
    ["Suivi", ["trackChanges", "manageChanges", "comment"]],
  ]],
  ["Affichage", [
    ["Zoom", ["zoomOut", "zoomIn", "fitWidth"]],
    ["Afficher", ["formattingMarks"]],
  ]],
]);

const spreadsheetTabs = tabs([
  ["Insertion", [
    ["Cellules", ["rowsAbove", "colsBefore", "sheetInsert"]],
    ["Calcul", ["autoSum", "functionWizard"]],
    ["Objets", ["chart", "pivot", "image", "hyperlink", "comment"]],
  ]],
  ["Mise en forme", [
    ["Cellules", ["cellFormat", "condFormat", "merge", "wrap"]],
    ["Nombre", ["currency", "percent"]],
    ["Page", ["calcPage", "printAreaDefine", "print"]],
  ]],
  ["Données", [
    ["Trier et filtrer", ["sort", "autoFilter"]],
    ["Analyse", ["subtotals", "pivot", "goalSeek"]],
    ["Outils", ["validity", "freeze"]],
  ]],
  ["Révision", [
    ["Vérification", ["calcSpell", "comment"]],
    ["Suivi", ["calcTrack", "calcManageChanges"]],
    ["Protection", ["sheetProtect"]],
  ]],
  ["Affichage", [
    ["Zoom", ["zoomOut", "zoomIn"]],
    ["Fenêtre", ["freeze"]],
  ]],
]);

const drawingTabs = tabs([
  ["Insertion", [
    ["Pages", ["newPage", "dupPage"]],
    ["Objets", ["image", "textBox", "table", "chart"]],
    ["Formes", ["shapeRect", "shapeRoundRect", "shapeEllipse", "shapeTriangle", "shapeStar", "shapeCallout",
      "shapeDecision", "shapeArrow"]],
    ["Lignes", ["shapeLine", "lineArrow", "connector", "curve", "polygon", "freeline", "measure"]],
  ]],
  ["Disposition", [
    ["Plan", ["toFront", "toBack"]],
    ["Aligner", ["alignLeft", "alignHCenter", "alignRight", "alignTop", "alignVCenter", "alignBottom"]],
    ["Transformer", ["flipH", "flipV", "rotate", "transform"]],
    ["Grouper", ["groupShapes", "ungroupShapes"]],
  ]],
  ["Format", [
    ["Objet", ["area", "line", "transform"]],
    ["Texte", ["fontDialog", "paragraphDialog"]],
  ]],
  ["Page", [
    ["Page", ["newPage", "dupPage", "delPage", "pageProps", "layer"]],
    ["Exporter", ["exportImage", "print"]],
  ]],
  ["Affichage", [
    ["Zoom", ["zoomOut", "zoomIn", "fitWidth"]],
    ["Grille", ["grid"]],
  ]],
]);

const presentationTabs = tabs([
  ["Insertion", [
    ["Diapositives", ["newSlide", "dupSlide"]],
    ["Objets", ["textBox", "image", "table", "chart"]],
    ["Formes", ["shapeRect", "shapeEllipse", "shapeArrow", "shapeLine"]],
    ["Autres", ["hyperlink", "headerFooter", "comment"]],
  ]],
  ["Diapositive", [
    ["Diapositive", ["newSlide", "dupSlide", "delSlide"]],
    ["Mise en page", ["slideProps", "masters"]],
  ]],
  ["Format", [
    ["Texte", ["fontDialog", "paragraphDialog", "outlineBullets"]],
    ["Objet", ["transform"]],
  ]],
  ["Diaporama", [
    ["Présenter", ["slideShow", "slideShowHere"]],
  ]],
  ["Affichage", [
    ["Zoom", ["zoomOut", "zoomIn", "fitWidth"]],
  ]],
]);

// Tabs for a document type; presentations' tabs serve every type without its own.
export function ribbonTabs(type: string): readonly RibbonTab[] {
  switch (type) {
    case "text":
      return textTabs;
    case "spreadsheet":
      return spreadsheetTabs;
    case "drawing":
      return drawingTabs;
    default:
      return presentationTabs;
  }
}

// The tab shown for a kept selection: the selection, or the last tab when there are fewer.
export function shownTab(selected: number, tabCount: number): number {
  return Math.max(0, Math.min(selected, tabCount - 1));
}

// The native menu bar as data: one list of top menus per document type, the home tab's short
// bar and the PDF bar. Items are catalogue entries, the separator "-" or submenus. The
// "Fichier" menus, the "Nouveau" submenu, the about item and the PDF commands are entries of
// the catalogue's form made here, where they are used.

import { action, catalogue, pdfCommand, type CatalogueKey, type Entry } from "./catalogue";

export type AppKind = "office" | "writer" | "sheet" | "present" | "draw" | "pdf";

export const productNames: Readonly<Record<AppKind, string>> = Object.freeze({
  office: "UlvoOffice",
  writer: "UlvoWriter",
  sheet: "UlvoSheet",
  present: "UlvoPresent",
  draw: "UlvoDraw",
  pdf: "UlvoPDF",
});

export const SEPARATOR = "-";

export interface MenuSubmenu {
  readonly submenu: string;
  readonly items: readonly MenuItemNode[];
}

export type MenuItemNode = Entry | typeof SEPARATOR | MenuSubmenu;

export interface TopMenu {
  readonly label: string;
  readonly items: readonly MenuItemNode[];
}

export function isSubmenu(node: MenuItemNode): node is MenuSubmenu {
  return typeof node === "object" && "submenu" in node;
}

// Model lists name catalogue entries by key; the resolved model holds the entries themselves.
type ItemRef = CatalogueKey | typeof SEPARATOR | Entry | MenuSubmenu;

function list(refs: readonly ItemRef[]): readonly MenuItemNode[] {
  return Object.freeze(
    refs.map((s): MenuItemNode => (s === SEPARATOR ? s : typeof s === "string" ? catalogue[s] : s)),
  );
}

function sub(title: string, ...refs: ItemRef[]): MenuSubmenu {
  return Object.freeze({ submenu: title, items: list(refs) });
}

function top(label: string, ...refs: ItemRef[]): TopMenu {
  return Object.freeze({ label, items: list(refs) });
}

const _ = SEPARATOR;

// ---- Entries made for the menus ------------------------------------------------------------

export const aboutEntry = action("À propos", "about");

export const fileEntries = Object.freeze({
  open: action("Ouvrir…", "open", { accel: "CmdOrCtrl+O" }),
  save: action("Enregistrer", "save", { accel: "CmdOrCtrl+S" }),
  saveAs: action("Enregistrer sous…", "saveAs", { accel: "CmdOrCtrl+Shift+S" }),
  exportPdf: action("Exporter en PDF…", "exportPdf"),
  print: action("Imprimer…", "print", { accel: "CmdOrCtrl+P" }),
  close: action("Fermer le document", "close", { accel: "CmdOrCtrl+W" }),
});

const NEW_KINDS = [
  { label: "Document texte", app: "newText", kind: "writer" },
  { label: "Classeur", app: "newSheet", kind: "sheet" },
  { label: "Présentation", app: "newSlides", kind: "present" },
  { label: "Dessin", app: "newDrawing", kind: "draw" },
] as const;

const NEW_ACCEL = "CmdOrCtrl+N";
const newPlain = NEW_KINDS.map((n) => action(n.label, n.app));
const newWithAccel = NEW_KINDS.map((n) => action(n.label, n.app, { accel: NEW_ACCEL }));

function buildNewSubmenu(kind: AppKind): MenuSubmenu {
  const own = NEW_KINDS.findIndex((n) => n.kind === kind);
  if (own < 0) return sub("Nouveau", newWithAccel[0], ...newPlain.slice(1));
  return sub("Nouveau", newWithAccel[own], _, ...newPlain.filter((_e, i) => i !== own));
}

const newSubmenus = Object.freeze(
  Object.fromEntries((Object.keys(productNames) as AppKind[]).map((k) => [k, buildNewSubmenu(k)])),
) as Readonly<Record<AppKind, MenuSubmenu>>;

// The "Nouveau" submenu for a kind: its own new document first with the shortcut.
export function newSubmenu(kind: AppKind): MenuSubmenu {
  return newSubmenus[kind];
}

function documentFileMenu(kind: AppKind, drawing: boolean): TopMenu {
  const f = fileEntries;
  return top(
    "Fichier",
    newSubmenu(kind),
    f.open,
    _,
    f.save,
    f.saveAs,
    f.exportPdf,
    ...(drawing ? (["exportImage"] as const) : []),
    f.print,
    _,
    "docProps",
    _,
    f.close,
  );
}

function homeFileMenu(kind: AppKind): TopMenu {
  if (kind === "pdf") return top("Fichier", fileEntries.open);
  return top("Fichier", newSubmenu(kind), fileEntries.open);
}

// ---- Menus of the document types -----------------------------------------------------------

const language = sub(
  "Langue",
  sub("Pour tout le document", "langDocCa", "langDocFr", "langDocEnCa", "langDocEnUs"),
  sub("Pour le paragraphe", "langParCa", "langParFr", "langParEn"),
);

const textMenus: readonly TopMenu[] = [
  top("Édition", "undo", "redo", _, "pasteSpecial", "selectAll", _, "find", "gotoPage", _,
    sub("Suivi des modifications", "trackChanges", "showChanges", _, "nextChange", "acceptAll", "rejectAll", _,
      "manageChanges"),
    "deleteComments"),
  top("Affichage", "zoomIn", "zoomOut", "zoom100", "fitWidth", _, "formattingMarks", "textBoundaries",
    "fieldShadings"),
  top("Insertion", "pageBreak", "otherBreak", "titlePage", _, "table", "image", "chart", "textFrame", "formula",
    "fontwork", "qrCode", _, "specialChar", "hyperlink", "bookmark", "crossRef", "comment", _, "footnote", "endnote",
    sub("Champ", "pageNumber", "dateField", "field"), _,
    sub("Table des matières et index", "toc", "indexEntry"), "section", "envelope"),
  top("Format", "fontDialog", "paragraphDialog", "bullets", "columns", "pageStyle", _,
    sub("Texte", "bold", "italic", "underline", "strike", _, "superscript", "subscript", _, "upper", "lower", _,
      "grow", "shrink"),
    sub("Interligne", "spacing1", "spacing15", "spacing2"), "indentMore", "indentLess", _,
    "cloneFormat", "clearFormat", _, sub("Styles", "editStyle", "newStyle"), "theme"),
  top("Tableau", "table", "textToTable", _, "tableRowsAbove", "tableRowsBelow", "tableColsBefore",
    "tableColsAfter", _, "deleteRows", "deleteCols", "deleteTable", _, "mergeCells", "splitCells", _, "sortText",
    "tableProps"),
  top("Outils", sub("UlvoCorrect", "ucCheck", "ucDictionary", _, "ucOptions"), _, "spelling", "autoSpell",
    "thesaurus", language, "hyphenate", "wordCount", _, "autoText", "lineNumbering", "footnoteSettings",
    "chapterNumbering", _, "updateAll"),
];

const spreadsheetMenus: readonly TopMenu[] = [
  top("Édition", "undo", "redo", _, "pasteSpecial", "selectAll", _, "find", _, "fillDown", "fillSeries", _,
    "deleteContents", "deleteCells", _, sub("Suivi des modifications", "calcTrack", "calcManageChanges")),
  top("Affichage", "zoomIn", "zoomOut", "zoom100", _, "freeze"),
  top("Insertion", "insertCells", "rowsAbove", "rowsBelow", "colsBefore", "colsAfter", _, "functionWizard",
    "autoSum", "currentDate", "currentTime", _, "chart", "sparkline", "pivot", "image", "qrCode", _, "specialChar",
    "hyperlink", "comment"),
  top("Format", "cellFormat", _,
    sub("Nombre", "numDecimal", "currency", "percent", "dateFormat", "numTime", "numScientific", _, "incDecimals",
      "decDecimals"),
    sub("Formatage conditionnel", "condFormat", "colorScale", "dataBar", "iconSet", _, "manageCond"),
    "merge", "wrap", "autoFormatCells", _,
    sub("Lignes", "rowHeight", "optimalHeight", "hideRows", "showRows"),
    sub("Colonnes", "colWidth", "optimalWidth", "hideCols", "showCols"), _,
    "fontDialog", "clearFormat", "calcPage",
    sub("Zones d'impression", "printAreaDefine", "printAreaDelete", "printAreaEdit")),
  top("Feuille", "sheetInsert", "sheetDelete", "sheetRename", "sheetMove", _, "sheetHide", "sheetShow",
    "sheetColor", _, "deleteRows", "deleteCols"),
  top("Données", "sort", "sortAsc", "sortDesc", _, "autoFilter", "stdFilter", "specialFilter", "removeFilter", _,
    "subtotals", "pivot", "consolidate", "textToColumns", _, sub("Plan", "group", "ungroup"), "validity", "dbRange",
    "dataForm", "names", _, sub("Statistiques", "randomNumbers", "descStats"), _, "recalc", "recalcHard"),
  top("Outils", sub("UlvoCorrect", "ucDictionary", "ucOptions"), _, "calcSpell", language, _, "goalSeek", _,
    sub("Audit", "showPrecedents", "showDependents", "clearArrows"), _, "sheetProtect", "bookProtect"),
];

const drawingMenus: readonly TopMenu[] = [
  top("Édition", "undo", "redo", _, "pasteSpecial", "selectAll", _, "find", _, "dupPage", "delPage"),
  top("Affichage", "zoomIn", "zoomOut", "zoom100", "fitWidth", _, "grid", "snapGrid", "helplines"),
  top("Insertion", "newPage", "dupPage", _, "image", "textBox", "table", "chart", "qrCode", "fontwork", _,
    sub("Formes", "shapeRect", "shapeRoundRect", "shapeEllipse", "shapeTriangle", "shapeStar", "shapeCallout", _,
      "shapeFlow", "shapeDecision", "shapeArrow"),
    sub("Lignes", "shapeLine", "lineArrow", "connector", "curve", "polygon", "freeline", "measure"), _,
    "specialChar", "hyperlink", "comment", sub("Champ", "slideNumber", "slideDate"), _, "layer"),
  top("Format", "fontDialog", "paragraphDialog", "outlineBullets", "textAttrs", _, "area", "line", "shadow",
    "transform", _, sub("Convertir", "convertCurve", "convertPolygon"), _, "bold", "italic", "underline", "strike",
    _, "clearFormat"),
  top("Disposition", sub("Disposition", "toFront", "forward", "backward", "toBack"),
    sub("Aligner", "alignLeft", "alignHCenter", "alignRight", _, "alignTop", "alignVCenter", "alignBottom"),
    "distribute", _, "flipH", "flipV", "rotate", _, "groupShapes", "ungroupShapes", "enterGroup", "leaveGroup", _,
    sub("Formes", "combine", "merge2", "subtract", "intersect")),
  top("Page", "newPage", "dupPage", "delPage", "renamePage", _, "pageProps", "layer"),
  top("Outils", sub("UlvoCorrect", "ucDictionary", "ucOptions"), _, "calcSpell", language),
];

const presentationMenus: readonly TopMenu[] = [
  top("Édition", "undo", "redo", _, "pasteSpecial", "selectAll", _, "find"),
  top("Affichage", "zoomIn", "zoomOut", "zoom100", "fitWidth"),
  top("Insertion", "newSlide", "dupSlide", _, "textBox", "image", "table", "chart", "qrCode", "fontwork", _,
    sub("Formes", "shapeRect", "shapeEllipse", "shapeArrow", "shapeLine"), _, "specialChar", "hyperlink",
    "comment", sub("Champ", "slideNumber", "slideDate"), "headerFooter"),
  top("Format", "fontDialog", "paragraphDialog", "outlineBullets", "textAttrs", _, "area", "line", "transform", _,
    sub("Disposition", "toFront", "toBack"), _, "bold", "italic", "underline", "strike", _, "clearFormat"),
  top("Diapositive", "newSlide", "dupSlide", "delSlide", "renameSlide", _, "hideSlide", "showSlide", _,
    sub("Mise en page", "layoutTitle", "layoutContent", "layoutTwo", "layoutTitleOnly", "layoutBlank"),
    "slideProps", "masters"),
  top("Diaporama", "slideShow", "slideShowHere"),
  top("Outils", sub("UlvoCorrect", "ucDictionary", "ucOptions"), _, "calcSpell", language),
];

const typeMenus: Readonly<Record<string, readonly TopMenu[]>> = Object.freeze({
  text: textMenus,
  spreadsheet: spreadsheetMenus,
  drawing: drawingMenus,
  presentation: presentationMenus,
});

// ---- The PDF bar ---------------------------------------------------------------------------

export const pdfCommands = Object.freeze({
  properties: pdfCommand("Propriétés du document…", "properties"),
  find: pdfCommand("Rechercher…", "find", { accel: "CmdOrCtrl+F" }),
  findNext: pdfCommand("Occurrence suivante", "findNext", { accel: "F3" }),
  findPrev: pdfCommand("Occurrence précédente", "findPrev", { accel: "Shift+F3" }),
  selectAll: pdfCommand("Tout sélectionner", "selectAll"),
  copy: pdfCommand("Copier", "copy"),
  zoomIn: pdfCommand("Zoom avant", "zoomIn", { accel: "CmdOrCtrl+=" }),
  zoomOut: pdfCommand("Zoom arrière", "zoomOut", { accel: "CmdOrCtrl+-" }),
  actual: pdfCommand("Taille réelle", "actual", { accel: "CmdOrCtrl+0" }),
  fitPage: pdfCommand("Page entière", "fitPage"),
  fitWidth: pdfCommand("Pleine largeur", "fitWidth"),
  rotateLeft: pdfCommand("Rotation à gauche", "rotateLeft", { accel: "CmdOrCtrl+Shift+L" }),
  rotateRight: pdfCommand("Rotation à droite", "rotateRight", { accel: "CmdOrCtrl+Shift+R" }),
  sidebar: pdfCommand("Panneau latéral", "sidebar", { accel: "F4" }),
  present: pdfCommand("Mode présentation", "present", { accel: "F5" }),
  scrollVertical: pdfCommand("Défilement continu", "scrollVertical"),
  scrollPage: pdfCommand("Une page à la fois", "scrollPage"),
  scrollWrapped: pdfCommand("Pages en mosaïque", "scrollWrapped"),
  spreadNone: pdfCommand("Pages seules", "spreadNone"),
  spreadOdd: pdfCommand("Pages côte à côte (impaires à gauche)", "spreadOdd"),
  spreadEven: pdfCommand("Pages côte à côte (paires à gauche)", "spreadEven"),
  first: pdfCommand("Première page", "first", { accel: "CmdOrCtrl+Home" }),
  prev: pdfCommand("Page précédente", "prev"),
  next: pdfCommand("Page suivante", "next"),
  last: pdfCommand("Dernière page", "last", { accel: "CmdOrCtrl+End" }),
  goto: pdfCommand("Aller à la page…", "goto", { accel: "CmdOrCtrl+G" }),
  editNone: pdfCommand("Aucun outil (lecture)", "editNone", { icon: "pointer" }),
  editHighlight: pdfCommand("Surligner", "editHighlight", { icon: "highlight" }),
  editText: pdfCommand("Texte", "editText", { icon: "textbox" }),
  editInk: pdfCommand("Dessin à main levée", "editInk", { icon: "freehand" }),
  editStamp: pdfCommand("Image…", "editStamp", { icon: "image" }),
  openInDraw: pdfCommand("Modifier dans UlvoDraw", "openInDraw"),
});

export const pdfFileEntries = Object.freeze({
  save: action("Enregistrer", "save", { accel: "CmdOrCtrl+S" }),
  saveAs: action("Enregistrer une copie…", "saveAs", { accel: "CmdOrCtrl+Shift+S" }),
  print: action("Imprimer…", "print", { accel: "CmdOrCtrl+P" }),
  close: action("Fermer le document", "close", { accel: "CmdOrCtrl+W" }),
});

const p = pdfCommands;
const pdfMenus: readonly TopMenu[] = [
  top("Fichier", fileEntries.open, _, pdfFileEntries.save, pdfFileEntries.saveAs, _, pdfFileEntries.print, _,
    p.properties, p.openInDraw, _, pdfFileEntries.close),
  top("Édition", p.copy, p.selectAll, _, p.find, p.findNext, p.findPrev),
  top("Affichage", p.zoomIn, p.zoomOut, p.actual, p.fitPage, p.fitWidth, _, p.rotateLeft, p.rotateRight, _,
    sub("Défilement", p.scrollVertical, p.scrollPage, p.scrollWrapped),
    sub("Pages côte à côte", p.spreadNone, p.spreadOdd, p.spreadEven), _, p.sidebar, p.present),
  top("Aller", p.first, p.prev, p.next, p.last, _, p.goto),
  top("Annoter", p.editNone, _, p.editHighlight, p.editText, p.editInk, p.editStamp),
];

// ---- The model -----------------------------------------------------------------------------

// The top menus for a document type ("text", "spreadsheet", ... , "pdf"), or for the home
// tab when there is no type. Unknown types get the document "Fichier" menu alone.
export function menuModel(type: string | null | undefined, kind: AppKind = "office"): readonly TopMenu[] {
  if (type === "pdf") return pdfMenus;
  if (type === null || type === undefined) return [homeFileMenu(kind)];
  const menus = Object.hasOwn(typeMenus, type) ? typeMenus[type] : [];
  return [documentFileMenu(kind, type === "drawing"), ...menus];
}

// The formatting toolbar ("Accueil") as data: its blocks of controls for a document type, how
// each control reads the command state map, and the decoding of the values its lists and
// colour inputs hand back into UNO arguments.

import { action, catalogue, type Entry } from "./catalogue";
import type { IconName } from "./iconNames";
import type { UnoArgs } from "./run";
import { isCommandDisabled, isOn, type CommandStates } from "./states";

export interface ToolbarButton {
  readonly kind: "button";
  readonly tooltip: string;
  readonly icon?: IconName;
  // Short text shown when the button has no icon.
  readonly text?: string;
  // Extra class beside "tb".
  readonly className?: string;
  // Pressed while any of these commands is "true".
  readonly activeWith?: readonly string[];
  // Either sends a command without arguments or runs an entry; disabled while the office
  // disables that command (an action never is).
  readonly send?: string;
  readonly run?: Entry;
}

export interface ToolbarSelect {
  readonly kind: "style" | "font" | "size";
  readonly className: string;
  readonly tooltip: string;
  // The command whose state is the list's value.
  readonly state: string;
}

export interface SpacingSelect {
  readonly kind: "spacing";
  readonly className: "spacing-select";
  readonly tooltip: string;
  // The empty option always shown as the value.
  readonly placeholder: string;
  readonly options: readonly { readonly text: string; readonly send: string }[];
}

export interface ColourControl {
  readonly kind: "colour";
  // Classes of the label holding the hidden colour input.
  readonly className: string;
  readonly tooltip: string;
  readonly text: string;
  // The input's starting value; it never shows the document's colour.
  readonly initial: string;
  readonly command: string;
  // Name of the single "long" argument sent with the chosen colour.
  readonly arg: string;
}

export type ToolbarControl = ToolbarButton | ToolbarSelect | SpacingSelect | ColourControl;

// One block of class "group".
export type ToolbarBlock = readonly ToolbarControl[];

// Entries of the file buttons; they carry no shortcut (the tooltips name it).
export const toolbarEntries = Object.freeze({
  save: action("Enregistrer", "save"),
  print: action("Imprimer", "print"),
  exportPdf: action("Exporter en PDF", "exportPdf"),
});

function button(tooltip: string, look: { icon?: IconName; text?: string; className?: string }, does: Partial<ToolbarButton>): ToolbarButton {
  return Object.freeze({ kind: "button", tooltip, ...look, ...does });
}

// A button that sends a command and is pressed with it.
function toggle(tooltip: string, look: { icon?: IconName; text?: string; className?: string }, uno: string): ToolbarButton {
  return button(tooltip, look, { send: uno, activeWith: [uno] });
}

export const FONT_SIZES: readonly string[] = Object.freeze([
  "8", "9", "10", "10.5", "11", "12", "14", "16", "18", "20", "24", "28", "32", "36", "48", "72",
]);

// The layout for a document type: blocks in order, each holding the controls of that type.
export function toolbarLayout(type: string): readonly ToolbarBlock[] {
  const text = type === "text";
  const sheet = type === "spreadsheet";
  const drawing = type === "drawing";
  const blocks: ToolbarBlock[] = [];

  blocks.push([
    button("Enregistrer (Ctrl+S)", { icon: "save" }, { run: toolbarEntries.save }),
    button("Imprimer (Ctrl+P)", { icon: "print" }, { run: toolbarEntries.print }),
    button("Exporter en PDF", { icon: "pdf" }, { run: toolbarEntries.exportPdf }),
    button("Annuler (Ctrl+Z)", { icon: "undo" }, { send: ".uno:Undo" }),
    button("Rétablir (Ctrl+Y)", { icon: "redo" }, { send: ".uno:Redo" }),
  ]);

  if (text) {
    blocks.push([{ kind: "style", className: "style-select", tooltip: "Style de paragraphe", state: ".uno:StyleApply" }]);
  }

  blocks.push([
    { kind: "font", className: "font-select", tooltip: "Police", state: ".uno:CharFontName" },
    { kind: "size", className: "size-select", tooltip: "Taille", state: ".uno:FontHeight" },
    toggle("Gras (Ctrl+B)", { text: "G", className: "b" }, ".uno:Bold"),
    toggle("Italique (Ctrl+I)", { text: "I", className: "i" }, ".uno:Italic"),
    toggle("Souligné (Ctrl+U)", { text: "S", className: "u" }, ".uno:Underline"),
    toggle("Barré", { text: "ab", className: "s" }, ".uno:Strikeout"),
    { kind: "colour", className: "tb color", tooltip: "Couleur du texte", text: "A", initial: "#c0392b", command: ".uno:Color", arg: "Color" },
    ...(sheet
      ? []
      : [{ kind: "colour", className: "tb color hl", tooltip: "Surlignage", text: "ab", initial: "#ffff00", command: ".uno:CharBackColor", arg: "CharBackColor" } as const]),
  ]);

  // Spreadsheets align cells, the other types paragraphs; either state presses the button.
  const align = (tooltip: string, icon: IconName, para: string, cell: string) =>
    button(tooltip, { icon }, { send: sheet ? cell : para, activeWith: [para, cell] });
  blocks.push([
    align("Aligner à gauche", "alignLeft", ".uno:LeftPara", ".uno:AlignLeft"),
    align("Centrer", "alignCenter", ".uno:CenterPara", ".uno:AlignHorizontalCenter"),
    align("Aligner à droite", "alignRight", ".uno:RightPara", ".uno:AlignRight"),
    ...(sheet
      ? []
      : [
          toggle("Justifier", { icon: "justify" }, ".uno:JustifyPara"),
          toggle("Liste à puces", { icon: "bullets" }, ".uno:DefaultBullet"),
          toggle("Liste numérotée", { icon: "numbering" }, ".uno:DefaultNumbering"),
        ]),
    ...(text
      ? [
          button("Diminuer le retrait", { icon: "indentLess" }, { send: ".uno:DecrementIndent" }),
          button("Augmenter le retrait", { icon: "indentMore" }, { send: ".uno:IncrementIndent" }),
        ]
      : []),
    ...(sheet
      ? []
      : [
          {
            kind: "spacing",
            className: "spacing-select",
            tooltip: "Interligne",
            placeholder: "Interligne",
            options: [
              { text: "Simple", send: ".uno:SpacePara1" },
              { text: "1,5 ligne", send: ".uno:SpacePara15" },
              { text: "Double", send: ".uno:SpacePara2" },
            ],
          } as const,
        ]),
  ]);

  blocks.push([
    toggle("Exposant", { text: "x²" }, ".uno:SuperScript"),
    toggle("Indice", { text: "x₂" }, ".uno:SubScript"),
    button("Effacer la mise en forme", { icon: "clear" }, { send: ".uno:ResetAttributes" }),
    button("Caractère…", { icon: "font" }, { run: catalogue.fontDialog }),
    ...(sheet
      ? [button("Format des cellules…", { icon: "cell" }, { run: catalogue.cellFormat })]
      : [button("Paragraphe…", { icon: "paragraph" }, { run: catalogue.paragraphDialog })]),
    button("Rechercher et remplacer (Ctrl+H)", { icon: "search" }, { run: catalogue.find }),
  ]);

  if (drawing) {
    const runs = (tooltip: string, icon: IconName, entry: Entry) => button(tooltip, { icon }, { run: entry });
    const c = catalogue;
    blocks.push([
      runs("Sélection", "pointer", c.select),
      runs("Rectangle", "rect", c.shapeRect),
      runs("Ellipse", "ellipse", c.shapeEllipse),
      runs("Ligne", "lineShape", c.shapeLine),
      runs("Ligne fléchée", "arrowLine", c.lineArrow),
      runs("Connecteur", "connector", c.connector),
      runs("Courbe", "curve", c.curve),
      runs("Zone de texte", "textbox", c.textBox),
      runs("Image…", "image", c.image),
      { kind: "colour", className: "tb color fill", tooltip: "Couleur de remplissage", text: "◼", initial: "#729fcf", command: ".uno:FillColor", arg: "FillColor" },
      { kind: "colour", className: "tb color", tooltip: "Couleur de ligne", text: "▭", initial: "#3465a4", command: ".uno:XLineColor", arg: "XLineColor" },
      runs("Grouper", "group", c.groupShapes),
      runs("Dissocier", "ungroup", c.ungroupShapes),
    ]);
  }

  if (sheet) {
    const sends = (tooltip: string, look: { icon?: IconName; text?: string }, uno: string) => button(tooltip, look, { send: uno });
    blocks.push([
      sends("Somme automatique", { icon: "sum" }, ".uno:AutoSum"),
      sends("Format monétaire", { icon: "currency" }, ".uno:NumberFormatCurrency"),
      sends("Format pourcentage", { icon: "percent" }, ".uno:NumberFormatPercent"),
      sends("Ajouter une décimale", { text: ".0" }, ".uno:NumberFormatIncDecimals"),
      sends("Retirer une décimale", { text: ".00" }, ".uno:NumberFormatDecDecimals"),
      toggle("Renvoyer à la ligne", { icon: "wrap" }, ".uno:WrapText"),
      toggle("Fusionner les cellules", { icon: "merge" }, ".uno:ToggleMergeCells"),
      sends("Tri croissant", { icon: "sort" }, ".uno:SortAscending"),
      toggle("Filtre automatique", { icon: "filter" }, ".uno:DataFilterAutoFilter"),
      sends("Insérer une ligne au-dessus", { icon: "rowAdd" }, ".uno:InsertRowsBefore"),
      sends("Insérer une colonne à gauche", { icon: "colAdd" }, ".uno:InsertColumnsBefore"),
      toggle("Figer les volets", { icon: "freeze" }, ".uno:FreezePanes"),
    ]);
  }

  return Object.freeze(blocks.map((b) => Object.freeze(b)));
}

export function isButtonActive(control: ToolbarButton, states: CommandStates | undefined | null): boolean {
  return (control.activeWith ?? []).some((uno) => isOn(states, uno));
}

export function isButtonDisabled(control: ToolbarButton, states: CommandStates | undefined | null): boolean {
  const uno = control.send ?? control.run?.uno;
  return uno !== undefined && isCommandDisabled(uno, states);
}

// ---- Value decoding --------------------------------------------------------------------------

export interface SelectOption {
  readonly value: string;
  readonly text: string;
}

export interface SelectModel {
  readonly value: string;
  readonly options: readonly SelectOption[];
}

function plain(names: readonly string[]): SelectOption[] {
  return names.map((n) => ({ value: n, text: n }));
}

// A font size as the user reads and writes it: French decimal comma ("10,5").
export function sizeText(size: string): string {
  return size.replace(".", ",");
}

// A size read back from the box or the office, with a decimal comma or point; NaN when it is
// not a number.
function sizeValue(text: string): number {
  const t = text.trim();
  return /^\d+(?:[.,]\d+)?$/.test(t) ? Number(t.replace(",", ".")) : NaN;
}

// Shown when the office reports no single value (a selection over several fonts or sizes:
// the font "" and the height "0"): the list shows blank.
const BLANK: SelectOption = Object.freeze({ value: "", text: "" });

function sizes(names: readonly string[]): SelectOption[] {
  return names.map((n) => ({ value: n, text: sizeText(n) }));
}

// The size list: the reported height picks its size even when written "12.0" or "10,5"; a
// height that is none of the sizes comes first as an option of its own; no height, or the
// office's "0" for several sizes at once, shows blank.
export function sizeSelect(state: string | undefined): SelectModel {
  const n = sizeValue(state ?? "");
  if (!(n > 0)) return { value: "", options: [BLANK, ...sizes(FONT_SIZES)] };
  const match = FONT_SIZES.find((s) => Number(s) === n);
  if (match !== undefined) return { value: match, options: sizes(FONT_SIZES) };
  const current = String(n);
  return { value: current, options: sizes([current, ...FONT_SIZES]) };
}

// Arguments for a chosen size, sent as a float; nothing when the text is not a positive number.
export function fontHeightArgs(size: string): UnoArgs | null {
  const value = sizeValue(size);
  if (!(value > 0)) return null;
  return { "FontHeight.Height": { type: "float", value } };
}

// The font list: the current font first when the list lacks it; blank when the office
// reports none.
export function fontSelect(state: string | undefined, fonts: readonly string[]): SelectModel {
  const current = state ?? "";
  if (current === "") return { value: "", options: [BLANK, ...plain(fonts)] };
  const options = fonts.includes(current) ? fonts : [current, ...fonts];
  return { value: current, options: plain(options) };
}

export function fontNameArgs(name: string): UnoArgs {
  return { "CharFontName.FamilyName": { type: "string", value: name } };
}

// A colour input's "#rrggbb" as the 24-bit number the engine takes; null when it is not one.
export function colourValue(hex: string): number | null {
  const m = /^#?([0-9a-fA-F]{6})$/.exec(hex.trim());
  if (!m) return null;
  return parseInt(m[1], 16) & 0xffffff;
}

export function colourArgs(control: ColourControl, hex: string): UnoArgs | null {
  const value = colourValue(hex);
  return value === null ? null : { [control.arg]: { type: "long", value } };
}

export function commandValuesRequest(command: string): { readonly cmd: "command_values"; readonly command: string } {
  return { cmd: "command_values", command };
}

// The member `commandValues` of the answer's `values`, when both are objects.
function commandValuesOf(answer: unknown): Record<string, unknown> | null {
  const values = isRecord(answer) ? answer.values : undefined;
  const inner = isRecord(values) ? values.commandValues : undefined;
  return isRecord(inner) ? inner : null;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const collator = new Intl.Collator("fr");

// Font names from the answer to "command_values" for ".uno:CharFontName", sorted as a French
// reader expects; empty for an answer of another shape.
export function fontList(answer: unknown): string[] {
  const values = commandValuesOf(answer);
  return values ? Object.keys(values).sort(collator.compare) : [];
}

// Paragraph style names from the answer to "command_values" for ".uno:StyleApply", as the
// engine lists them; empty for an answer of another shape.
export function paragraphStyleNames(answer: unknown): string[] {
  const styles = commandValuesOf(answer)?.ParagraphStyles;
  return Array.isArray(styles) ? styles.filter((s): s is string => typeof s === "string") : [];
}

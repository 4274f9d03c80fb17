// Paragraph style names in the style list of text documents.
//
// The engine lists styles by their programmatic names ("Standard", "Text body", "Sender")
// but reports the applied style by its display name in the interface language: with a French
// interface LibreOffice 7.4 reports "Style de paragraphe par défaut", "Corps de texte",
// "Expéditeur". The list shows every built-in style under its French name, a style of the
// document's own under its own name, and one entry for the applied style, the programmatic
// one, which is also the name a style is applied by.

import type { UnoArgs } from "./run";
import type { SelectModel, SelectOption } from "./toolbar";

// Writer's built-in paragraph styles as LibreOffice 7.4 names them with a French interface:
// programmatic name, display name. Read from the office itself (each style applied in turn,
// its display name taken from the state the office reports); the window test of the style
// list checks the table against the running office.
export const OFFICE_PARAGRAPH_STYLES: ReadonlyArray<readonly [string, string]> = Object.freeze([
  ["Text body", "Corps de texte"],
  ["Quotations", "Citations"],
  ["Title", "Titre principal"],
  ["Subtitle", "Sous-titre"],
  ["Heading 1", "Titre 1"],
  ["Heading 2", "Titre 2"],
  ["Heading 3", "Titre 3"],
  ["Standard", "Style de paragraphe par défaut"],
  ["Heading", "Titre"],
  ["List", "Liste"],
  ["Caption", "Légende"],
  ["Index", "Index"],
  ["First line indent", "Retrait de première ligne"],
  ["Hanging indent", "Alinéa négatif"],
  ["Text body indent", "Retrait de corps de texte"],
  ["Salutation", "Formule finale"],
  ["Signature", "Signature"],
  ["List Indent", "Retrait de liste"],
  ["Marginalia", "Note en marge"],
  ["Heading 4", "Titre 4"],
  ["Heading 5", "Titre 5"],
  ["Heading 6", "Titre 6"],
  ["Heading 7", "Titre 7"],
  ["Heading 8", "Titre 8"],
  ["Heading 9", "Titre 9"],
  ["Heading 10", "Titre 10"],
  ["Appendix", "Annexe"],
  ["Numbering 1 Start", "Numérotation 1 début"],
  ["Numbering 1", "Numérotation 1"],
  ["Numbering 1 End", "Numérotation 1 fin"],
  ["Numbering 1 Cont.", "Numérotation 1 suite"],
  ["Numbering 2 Start", "Numérotation 2 début"],
  ["Numbering 2", "Numérotation 2"],
  ["Numbering 2 End", "Numérotation 2 fin"],
  ["Numbering 2 Cont.", "Numérotation 2 suite"],
  ["Numbering 3 Start", "Numérotation 3 début"],
  ["Numbering 3", "Numérotation 3"],
  ["Numbering 3 End", "Numérotation 3 fin"],
  ["Numbering 3 Cont.", "Numérotation 3 suite"],
  ["Numbering 4 Start", "Numérotation 4 début"],
  ["Numbering 4", "Numérotation 4"],
  ["Numbering 4 End", "Numérotation 4 fin"],
  ["Numbering 4 Cont.", "Numérotation 4 suite"],
  ["Numbering 5 Start", "Numérotation 5 début"],
  ["Numbering 5", "Numérotation 5"],
  ["Numbering 5 End", "Numérotation 5 fin"],
  ["Numbering 5 Cont.", "Numérotation 5 suite"],
  ["List 1 Start", "Liste 1 début"],
  ["List 1", "Liste 1"],
  ["List 1 End", "Liste 1 fin"],
  ["List 1 Cont.", "Liste 1 suite"],
  ["List 2 Start", "Liste 2 début"],
  ["List 2", "Liste 2"],
  ["List 2 End", "Liste 2 fin"],
  ["List 2 Cont.", "Liste 2 suite"],
  ["List 3 Start", "Liste 3 début"],
  ["List 3", "Liste 3"],
  ["List 3 End", "Liste 3 fin"],
  ["List 3 Cont.", "Liste 3 suite"],
  ["List 4 Start", "Liste 4 début"],
  ["List 4", "Liste 4"],
  ["List 4 End", "Liste 4 fin"],
  ["List 4 Cont.", "Liste 4 suite"],
  ["List 5 Start", "Liste 5 début"],
  ["List 5", "Liste 5"],
  ["List 5 End", "Liste 5 fin"],
  ["List 5 Cont.", "Liste 5 suite"],
  ["Index Heading", "Index lexical : titre"],
  ["Index 1", "Index lexical 1"],
  ["Index 2", "Index lexical 2"],
  ["Index 3", "Index lexical 3"],
  ["Index Separator", "Index lexical : séparateur"],
  ["Contents Heading", "Titre de table des matières"],
  ["Contents 1", "Table des matières niveau 1"],
  ["Contents 2", "Table des matières niveau 2"],
  ["Contents 3", "Table des matières niveau 3"],
  ["Contents 4", "Table des matières niveau 4"],
  ["Contents 5", "Table des matières niveau 5"],
  ["User Index Heading", "Titre d'index personnalisé"],
  ["User Index 1", "Index personnalisé 1"],
  ["User Index 2", "Index personnalisé 2"],
  ["User Index 3", "Index personnalisé 3"],
  ["User Index 4", "Index personnalisé 4"],
  ["User Index 5", "Index personnalisé 5"],
  ["Contents 6", "Table des matières niveau 6"],
  ["Contents 7", "Table des matières niveau 7"],
  ["Contents 8", "Table des matières niveau 8"],
  ["Contents 9", "Table des matières niveau 9"],
  ["Contents 10", "Table des matières niveau 10"],
  ["Figure Index Heading", "Titre de l'index des figures"],
  ["Figure Index 1", "Index des figures 1"],
  ["Object index heading", "Titre d'index d'objets"],
  ["Object index 1", "Index d'objets 1"],
  ["Table index heading", "Titre d'index de tableaux"],
  ["Table index 1", "Index de tableaux 1"],
  ["Bibliography Heading", "Titre de bibliographie"],
  ["Bibliography 1", "Bibliographie 1"],
  ["User Index 6", "Index personnalisé 6"],
  ["User Index 7", "Index personnalisé 7"],
  ["User Index 8", "Index personnalisé 8"],
  ["User Index 9", "Index personnalisé 9"],
  ["User Index 10", "Index personnalisé 10"],
  ["Header and Footer", "En-tête et pied de page"],
  ["Header", "En-tête"],
  ["Header left", "En-tête gauche"],
  ["Header right", "En-tête droit"],
  ["Footer", "Pied de page"],
  ["Footer left", "Pied de page gauche"],
  ["Footer right", "Pied de page droit"],
  ["Table Contents", "Contenu de tableau"],
  ["Table Heading", "Titre de tableau"],
  ["Illustration", "Illustration"],
  ["Table", "Tableau"],
  ["Text", "Texte"],
  ["Figure", "Figure"],
  ["Frame contents", "Contenu de cadre"],
  ["Footnote", "Note de bas de page"],
  ["Addressee", "Destinataire"],
  ["Sender", "Expéditeur"],
  ["Endnote", "Note de fin"],
  ["Drawing", "Dessin"],
  ["Preformatted Text", "Texte préformaté"],
  ["Horizontal Line", "Ligne horizontale"],
  ["List Contents", "Contenu de liste"],
  ["List Heading", "En-tête de liste"],
]);

// Shorter names the style list gives a few styles instead of the office's own, and names other
// office versions give the body text, default and list styles.
const shownNames: ReadonlyArray<readonly [string, string]> = [
  ["Standard", "Style par défaut"],
  ["Default Paragraph Style", "Style par défaut"],
  ["Text Body", "Corps de texte"],
  ["Body Text", "Corps de texte"],
  ["Quotations", "Citation"],
  ["List Bullet", "Liste à puces"],
  ["List Number", "Liste numérotée"],
];

// Styles that lead the list, in this order.
export const PREFERRED_STYLES: readonly string[] = Object.freeze([
  "Standard",
  "Text Body",
  "Title",
  "Subtitle",
  "Heading 1",
  "Heading 2",
  "Heading 3",
  "Heading 4",
  "Quotations",
  "Preformatted Text",
  "Caption",
]);

// Engines differ in the letter case of some names ("Text body" and "Text Body"), so names are
// compared without it.
const fold = (name: string) => name.toLowerCase();

const labelByName = new Map([...OFFICE_PARAGRAPH_STYLES, ...shownNames].map(([name, label]) => [fold(name), label]));
const preferredRank = new Map(PREFERRED_STYLES.map((name, i) => [fold(name), i]));

// English display names of an English interface that differ from the programmatic name.
const englishDisplay: ReadonlyArray<readonly [string, string]> = [
  ["Default Paragraph Style", "Standard"],
  ["Text Body", "Text body"],
  ["Body Text", "Text body"],
];

export function styleLabel(name: string): string {
  return labelByName.get(fold(name)) ?? name;
}

// The preferred styles present in the list, in preferred order, then the rest by code units.
export function orderStyles(names: readonly string[]): string[] {
  const rank = (n: string) => preferredRank.get(fold(n)) ?? Infinity;
  const preferred = names.filter((n) => rank(n) !== Infinity).sort((a, b) => rank(a) - rank(b));
  const rest = names.filter((n) => rank(n) === Infinity).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [...preferred, ...rest];
}

// Programmatic names that a reported display name may stand for, most likely first.
function programmaticCandidates(shown: string): string[] {
  const key = fold(shown);
  const named = (pairs: ReadonlyArray<readonly [string, string]>, display: 0 | 1) =>
    pairs.filter((pair) => fold(pair[display]) === key).map((pair) => pair[1 - display]);
  return [...named(OFFICE_PARAGRAPH_STYLES, 1), ...named(englishDisplay, 0), ...named(shownNames, 1)];
}

// No single style (a selection over paragraphs of several): the list shows blank.
const BLANK: SelectOption = Object.freeze({ value: "", text: "" });

// The style list's value and options for the applied style and the ordered list. A style the
// list holds under another name is shown once, under the list's name.
export function styleSelect(state: string | undefined, styles: readonly string[]): SelectModel {
  const current = state ?? "";
  const options: SelectOption[] = styles.map((n) => ({ value: n, text: styleLabel(n) }));
  if (current === "") return { value: "", options: [BLANK, ...options] };
  if (styles.includes(current)) return { value: current, options };
  for (const candidate of programmaticCandidates(current)) {
    const found = styles.find((n) => fold(n) === fold(candidate));
    if (found !== undefined) return { value: found, options };
  }
  return { value: current, options: [{ value: current, text: styleLabel(current) }, ...options] };
}

export function styleArgs(name: string): UnoArgs {
  return {
    Style: { type: "string", value: name },
    FamilyName: { type: "string", value: "ParagraphStyles" },
  };
}

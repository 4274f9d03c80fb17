// Paragraph style names in the style list of text documents.
//
// The engine lists styles by their programmatic names ("Standard", "Text body", "Heading 1")
// but reports the applied style by its display name in the interface language: with a French
// interface LibreOffice 7.4 reports "Style de paragraphe par défaut", "Corps de texte",
// "Titre 1". The list then shows one entry for the applied style, the programmatic one.

import type { UnoArgs } from "./run";
import type { SelectModel, SelectOption } from "./toolbar";

// Names shown for the engine's style names; any other style shows its own name.
const frenchNames: ReadonlyArray<readonly [string, string]> = [
  ["Standard", "Style par défaut"],
  ["Default Paragraph Style", "Style par défaut"],
  ["Text Body", "Corps de texte"],
  ["Body Text", "Corps de texte"],
  ["Title", "Titre principal"],
  ["Subtitle", "Sous-titre"],
  ["Heading 1", "Titre 1"],
  ["Heading 2", "Titre 2"],
  ["Heading 3", "Titre 3"],
  ["Heading 4", "Titre 4"],
  ["Quotations", "Citation"],
  ["Preformatted Text", "Texte préformaté"],
  ["Caption", "Légende"],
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

// Display names LibreOffice reports for common paragraph styles (its French interface, and its
// English one where it differs from the programmatic name), with the programmatic name.
const displayNames: ReadonlyArray<readonly [string, string]> = [
  ["Style de paragraphe par défaut", "Standard"],
  ["Default Paragraph Style", "Standard"],
  ["Corps de texte", "Text body"],
  ["Text Body", "Text body"],
  ["Body Text", "Text body"],
  ["Titre principal", "Title"],
  ["Sous-titre", "Subtitle"],
  ["Titre", "Heading"],
  ["Titre 1", "Heading 1"],
  ["Titre 2", "Heading 2"],
  ["Titre 3", "Heading 3"],
  ["Titre 4", "Heading 4"],
  ["Titre 5", "Heading 5"],
  ["Titre 6", "Heading 6"],
  ["Citations", "Quotations"],
  ["Texte préformaté", "Preformatted Text"],
  ["Légende", "Caption"],
  ["Liste", "List"],
  ["Contenu de tableau", "Table Contents"],
  ["Titre de tableau", "Table Heading"],
  ["En-tête", "Header"],
  ["Pied de page", "Footer"],
  ["Note de bas de page", "Footnote"],
  ["Note de fin", "Endnote"],
  ["Retrait de corps de texte", "Text body indent"],
  ["Retrait de première ligne", "First line indent"],
  ["Alinéa négatif", "Hanging indent"],
  ["Contenu de cadre", "Frame contents"],
  ["Destinataire", "Addressee"],
  ["Expéditeur", "Sender"],
];

// Engines differ in the letter case of some names ("Text body" and "Text Body"), so names are
// compared without it.
const fold = (name: string) => name.toLowerCase();

const frenchByName = new Map(frenchNames.map(([name, french]) => [fold(name), french]));
const preferredRank = new Map(PREFERRED_STYLES.map((name, i) => [fold(name), i]));

export function styleLabel(name: string): string {
  return frenchByName.get(fold(name)) ?? name;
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
  const fromDisplay = displayNames.filter(([d]) => fold(d) === key).map(([, p]) => p);
  const fromFrench = frenchNames.filter(([, f]) => fold(f) === key).map(([p]) => p);
  return [...fromDisplay, ...fromFrench];
}

// The style list's value and options for the applied style and the ordered list. A style the
// list holds under another name is shown once, under the list's name.
export function styleSelect(state: string | undefined, styles: readonly string[]): SelectModel {
  const current = state ?? "";
  const options: SelectOption[] = styles.map((n) => ({ value: n, text: styleLabel(n) }));
  if (current === "" || styles.includes(current)) return { value: current, options };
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

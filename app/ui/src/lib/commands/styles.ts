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

// The display names LibreOffice 7.4 reports for its own paragraph styles with a French
// interface (and with an English one where it differs from the programmatic name), with the
// programmatic name the style list holds. Styles of the document's own bear one name only.
const numbered = (count: number, programmatic: string, display: string): [string, string][] =>
  Array.from({ length: count }, (_, i) => [`${display} ${i + 1}`, `${programmatic} ${i + 1}`]);
// "Numbering 2 Start" is "Numérotation 2 début", and so on for both list families.
const listFamily = (programmatic: string, display: string): [string, string][] =>
  Array.from({ length: 5 }, (_, i) => i + 1).flatMap((n): [string, string][] => [
    [`${display} ${n} début`, `${programmatic} ${n} Start`],
    [`${display} ${n}`, `${programmatic} ${n}`],
    [`${display} ${n} fin`, `${programmatic} ${n} End`],
    [`${display} ${n} suite`, `${programmatic} ${n} Cont.`],
  ]);
const displayNames: ReadonlyArray<readonly [string, string]> = [
  ["Style de paragraphe par défaut", "Standard"],
  ["Default Paragraph Style", "Standard"],
  ["Corps de texte", "Text body"],
  ["Text Body", "Text body"],
  ["Body Text", "Text body"],
  ["Titre principal", "Title"],
  ["Sous-titre", "Subtitle"],
  ["Titre", "Heading"],
  ...numbered(10, "Heading", "Titre"),
  ["Citations", "Quotations"],
  ["Texte préformaté", "Preformatted Text"],
  ["Légende", "Caption"],
  ["Liste", "List"],
  ["Retrait de première ligne", "First line indent"],
  ["Alinéa négatif", "Hanging indent"],
  ["Retrait de corps de texte", "Text body indent"],
  ["Formule finale", "Salutation"],
  ["Retrait de liste", "List Indent"],
  ["Note en marge", "Marginalia"],
  ["Annexe", "Appendix"],
  ...listFamily("Numbering", "Numérotation"),
  ...listFamily("List", "Liste"),
  ["Index lexical : titre", "Index Heading"],
  ...numbered(3, "Index", "Index lexical"),
  ["Index lexical : séparateur", "Index Separator"],
  ["Titre de table des matières", "Contents Heading"],
  ...numbered(10, "Contents", "Table des matières niveau"),
  ["Titre d'index personnalisé", "User Index Heading"],
  ...numbered(10, "User Index", "Index personnalisé"),
  ["Titre de l'index des figures", "Figure Index Heading"],
  ["Index des figures 1", "Figure Index 1"],
  ["Titre d'index d'objets", "Object index heading"],
  ["Index d'objets 1", "Object index 1"],
  ["Titre d'index de tableaux", "Table index heading"],
  ["Index de tableaux 1", "Table index 1"],
  ["Titre de bibliographie", "Bibliography Heading"],
  ["Bibliographie 1", "Bibliography 1"],
  ["En-tête et pied de page", "Header and Footer"],
  ["En-tête", "Header"],
  ["En-tête gauche", "Header left"],
  ["En-tête droit", "Header right"],
  ["Pied de page", "Footer"],
  ["Pied de page gauche", "Footer left"],
  ["Pied de page droit", "Footer right"],
  ["Contenu de tableau", "Table Contents"],
  ["Titre de tableau", "Table Heading"],
  ["Tableau", "Table"],
  ["Texte", "Text"],
  ["Contenu de cadre", "Frame contents"],
  ["Note de bas de page", "Footnote"],
  ["Destinataire", "Addressee"],
  ["Expéditeur", "Sender"],
  ["Note de fin", "Endnote"],
  ["Dessin", "Drawing"],
  ["Ligne horizontale", "Horizontal Line"],
  ["Contenu de liste", "List Contents"],
  ["En-tête de liste", "List Heading"],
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

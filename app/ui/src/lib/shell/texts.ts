// The French texts of the root view and the file flows that are built from values: window
// titles, questions, the password prompt's labels and the about box's version line.

import { productNames, type AppKind } from "./kinds";

// ---- Passwords ----------------------------------------------------------------------------

export type PasswordError = "requis" | "incorrect";

// The engine's two answers to a load that needs a password, passed on unchanged by the back
// end; any other text is an ordinary failure.
export function passwordError(error: unknown): PasswordError | null {
  if (typeof error !== "string") return null;
  const text = error.trim();
  if (text === "mot de passe requis") return "requis";
  if (text === "mot de passe incorrect") return "incorrect";
  return null;
}

export function passwordLabel(wrong: boolean): string {
  return wrong ? "Mot de passe incorrect. Essayez de nouveau :" : "Ce document est protégé par un mot de passe :";
}

export function passwordTitle(name: string): string {
  return `Document protégé — ${name}`;
}

// ---- Locks --------------------------------------------------------------------------------

export interface LockOwnerText {
  readonly user?: string | null;
  readonly host?: string | null;
  readonly date?: string | null;
}

export function ownerText(owner: LockOwnerText): string {
  let text = owner.user || "un autre utilisateur";
  if (owner.host) text += ` sur ${owner.host}`;
  if (owner.date) text += ` (${owner.date})`;
  return text;
}

export const lockQuestion = {
  title: "Document verrouillé",
  edit: "Ouvrir en modification",
  readOnly: "Lecture seule",
  text: (owner: LockOwnerText) =>
    `Ce document est déjà ouvert par ${ownerText(owner)}.\n\n` +
    "Il est ouvert en lecture seule. Si vous êtes sûr que personne ne l'utilise (par exemple après un arrêt brutal), vous pouvez l'ouvrir en modification.",
} as const;

// ---- Questions and failures of the flows ---------------------------------------------------

export const closeQuestion = {
  title: "Fermer le document",
  save: "Enregistrer",
  discard: "Ne pas enregistrer",
  cancel: "Annuler",
  text: (name: string) =>
    `Les modifications de « ${name} » ne sont pas enregistrées.\n\nVoulez-vous les enregistrer avant de fermer ?`,
} as const;

export const overwriteQuestion = {
  replace: "Remplacer",
  cancel: "Annuler",
  text: (name: string) => `« ${name} » existe déjà. Le remplacer ?`,
} as const;

export function quitQuestion(count: number, kind: AppKind) {
  return {
    text: `${count} document(s) contiennent des modifications non enregistrées. Quitter quand même ?`,
    title: `Quitter ${productNames[kind]}`,
    yes: "Quitter",
    no: "Annuler",
  };
}

export function openFailed(name: string, error: string): string {
  return `Impossible d'ouvrir « ${name} ».\n\n${error}`;
}

export function saveFailed(error: string): string {
  return `L'enregistrement a échoué.\n\n${error}`;
}

// Lead-in of a failure to record a file in the recent files (the file itself is fine).
export const recentsNotKept = "Liste des documents récents non mise à jour : ";

// Failures reach the page as the back end's French text; anything else is shown as text.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---- Window title and about box -------------------------------------------------------------

export function windowTitle(kind: AppKind, active: { name: string; modified: boolean } | null): string {
  const product = productNames[kind];
  if (!active) return product;
  return `${active.modified ? "• " : ""}${active.name} — ${product}`;
}

// "1.3.0-beta.4" reads "1.3.0 bêta 4"; another version is shown as it is.
export function versionText(version: string): string {
  const m = /^(.*)-beta(?:\.?(\d+))?$/.exec(version);
  if (!m) return version;
  return m[2] === undefined ? `${m[1]} bêta` : `${m[1]} bêta ${m[2]}`;
}

export function aboutVersionLine(kind: AppKind, version: string): string {
  const of = kind === "office" ? "suite bureautique" : "de la suite UlvoOffice";
  return `Version ${versionText(version)} — ${of}, écosystème Pelmora.`;
}

export function aboutCreditLine(kind: AppKind): string {
  return kind === "pdf"
    ? "Affichage des PDF : PDF.js de Mozilla (licence Apache 2.0)."
    : "Comprend des logiciels libres, dont LibreOffice (MPL 2.0).";
}

export const PRODUCT_SITE = "https://office.pelmora.fr";
export const PRODUCT_HOST = "office.pelmora.fr";
export const MAKER_NOTICE = "© Pelmora. Tous droits réservés.";

// ---- Dictionary word --------------------------------------------------------------------------

const PUNCTUATION = /[.,;:!?«»()"]/g;

// The word the dictionary opens with, from the selected text: at most four words, with the
// punctuation around them removed; a longer selection gives the empty word.
export function dictionaryWord(selection: string): string {
  const text = selection.trim();
  if (text === "") return "";
  if (text.split(/\s+/).length > 4) return "";
  return text.replace(PUNCTUATION, "").trim();
}

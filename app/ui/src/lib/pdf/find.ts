// Search in the PDF view: the events sent to the find controller and the find bar's status.

export interface FindSettings {
  query: string;
  caseSensitive: boolean;
  entireWord: boolean;
}

/** "" for a new query, "again" for the next or previous match, or the change of an option. */
export type FindType = "" | "again" | "casesensitivitychange" | "entirewordchange";

/** The payload of the event bus's "find" event. */
export interface FindEvent extends FindSettings {
  source: null;
  type: FindType;
  highlightAll: true;
  findPrevious: boolean;
  matchDiacritics: false;
}

/** The "find" event for a search: the view's settings unless `change` gives others. */
export function findEvent(
  settings: FindSettings,
  type: FindType,
  change: Partial<FindSettings & { findPrevious: boolean }> = {},
): FindEvent {
  return {
    source: null,
    type,
    query: change.query ?? settings.query,
    caseSensitive: change.caseSensitive ?? settings.caseSensitive,
    entireWord: change.entireWord ?? settings.entireWord,
    highlightAll: true,
    findPrevious: change.findPrevious ?? false,
    matchDiacritics: false,
  };
}

/** The find controller's state for a query that matches nothing. */
export const FIND_NOT_FOUND = 1;

export interface MatchCounts {
  current: number;
  total: number;
}

/** The find bar's status: empty without a query, "Introuvable", or "2 sur 7". */
export function findStatusText(query: string, notFound: boolean, counts: MatchCounts): string {
  if (query === "") return "";
  if (notFound) return "Introuvable";
  return counts.total > 0 ? `${counts.current} sur ${counts.total}` : "";
}

export const FIND_TEXTS = {
  placeholder: "Rechercher dans le document",
  label: "Texte à rechercher",
  previous: "Précédent (Maj+Entrée)",
  next: "Suivant (Entrée)",
  caseSensitive: "Respecter la casse",
  entireWord: "Mots entiers",
  close: "Fermer (Échap)",
} as const;

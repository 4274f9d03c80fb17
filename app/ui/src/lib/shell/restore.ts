// The tabs of a page loaded again after its web process ended: the documents the back end
// still holds (office documents whose engine runs, PDF files), each with its unsaved mark,
// and what the user is told. Office documents take their engine's description of the moment
// (size and parts may have changed since they were opened); PDF files come back as their
// file holds them, since what was not saved of them lived in the page that ended.

import type { FlowInfo, OpenEntry } from "./flows";

export const RESTART_NOTICE = "L'affichage a redémarré ; vos documents sont restés ouverts.";
export const RESTART_NOTICE_EMPTY = "L'affichage a redémarré.";
export const PDF_REOPENED_NOTICE =
  "Les fichiers PDF ont été rouverts depuis leur fichier : leurs annotations non enregistrées sont perdues.";

export interface HeldDocument<I> {
  readonly info: I;
  readonly modified: boolean;
}

export interface Held<I> {
  readonly documents: readonly HeldDocument<I>[];
  readonly restarted: boolean;
}

export interface Restored<I extends FlowInfo> {
  readonly entries: OpenEntry<I>[];
  // Told once, after a restart; none on an ordinary start.
  readonly notice: string | null;
}

// `describe` asks the document's engine for its description; a failure keeps the one held.
export async function restoreEntries<I extends FlowInfo>(
  held: Held<I> | null | undefined,
  describe: (doc: number) => Promise<object>,
): Promise<Restored<I>> {
  const entries: OpenEntry<I>[] = [];
  let pdf = false;
  for (const { info, modified } of held?.documents ?? []) {
    let current = info;
    if (info.type === "pdf") {
      pdf = true;
    } else {
      try {
        current = { ...info, ...(await describe(info.doc)), doc: info.doc, path: info.path };
      } catch {
        // the description held is shown
      }
    }
    entries.push({ info: current, path: info.path, modified: info.type !== "pdf" && modified, lost: false });
  }
  let notice: string | null = null;
  if (held?.restarted) notice = entries.length === 0 ? RESTART_NOTICE_EMPTY : pdf ? `${RESTART_NOTICE} ${PDF_REOPENED_NOTICE}` : RESTART_NOTICE;
  return { entries, notice };
}

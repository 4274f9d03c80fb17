// The messages LibreOffice 7.4 sent for the described dialogs, recorded through ulvo-engine
// and kept as JSON lines ({note, payload}; the payloads exactly as sent, a key written twice
// included). For the tests.
import findReplace from "./fixtures/find-replace.jsonl?raw";
import fontwork from "./fixtures/fontwork.jsonl?raw";
import messagebox from "./fixtures/messagebox.jsonl?raw";
import names from "./fixtures/names.jsonl?raw";
import notDialogs from "./fixtures/not-dialogs.jsonl?raw";
import pivot from "./fixtures/pivot.jsonl?raw";
import statistics from "./fixtures/statistics.jsonl?raw";
import textToColumns from "./fixtures/text-to-columns.jsonl?raw";

export interface Recorded {
  readonly note: string;
  readonly payload: string;
}

function lines(text: string): Recorded[] {
  return text
    .trim()
    .split("\n")
    .map((l) => JSON.parse(l) as Recorded);
}

export const recorded = {
  findReplace: lines(findReplace),
  names: lines(names),
  statistics: lines(statistics),
  pivot: lines(pivot),
  fontwork: lines(fontwork),
  messagebox: lines(messagebox),
  textToColumns: lines(textToColumns),
  notDialogs: lines(notDialogs),
} as const;

/** The payload whose note begins with `note`. */
export function payload(set: keyof typeof recorded, note: string): string {
  const found = recorded[set].find((r) => r.note.startsWith(note));
  if (!found) throw new Error(`no recorded message « ${note} » in ${set}`);
  return found.payload;
}

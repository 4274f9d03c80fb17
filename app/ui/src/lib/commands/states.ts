// Reading the command state map: UNO command text to the last state text the engine reported
// for it ("true", "false", "disabled", or a value such as a font name). Views may keep it as a
// Map or as a plain object.

import type { Entry } from "./catalogue";

export type CommandStates = ReadonlyMap<string, string> | Readonly<Record<string, string>>;

export function stateOf(states: CommandStates | undefined | null, key: string): string | undefined {
  if (!states) return undefined;
  if (states instanceof Map) return states.get(key);
  const record = states as Readonly<Record<string, string>>;
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

// Only the exact text "true" checks or presses; absent, "false", "disabled" and every other
// value leave it clear.
export function isOn(states: CommandStates | undefined | null, key: string): boolean {
  return stateOf(states, key) === "true";
}

export function isChecked(entry: Entry, states: CommandStates | undefined | null): boolean {
  return entry.check !== undefined && isOn(states, entry.check);
}

// Commands of the catalogue that LibreOffice 7.4 does not know: posting one does nothing and
// the office reports no state for it, so they stay disabled. The theme dialog came with a
// later LibreOffice.
const UNKNOWN_TO_OFFICE: ReadonlySet<string> = new Set([".uno:ThemeDialog"]);

// A command is disabled when the map holds "disabled" under its whole command text, query
// part included, or when the office does not know it.
export function isCommandDisabled(uno: string, states: CommandStates | undefined | null): boolean {
  return UNKNOWN_TO_OFFICE.has(uno) || stateOf(states, uno) === "disabled";
}

// A command entry is disabled as its command is. Actions are never disabled.
export function isDisabled(entry: Entry, states: CommandStates | undefined | null): boolean {
  return entry.uno !== undefined && isCommandDisabled(entry.uno, states);
}

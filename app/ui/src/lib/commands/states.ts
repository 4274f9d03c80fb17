// Reading the command state map: UNO command text to the last state text the engine reported
// for it ("true", "false", "disabled", or a value such as a font name). Views may keep it as a
// Map or as a plain object.

import type { Entry } from "./catalogue";
import type { UnoArgs } from "./run";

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

// View options the office carries out but never reports a state for (LibreOffice 7.4 sends
// no state_changed for them, at opening or after a change). A document always opens with the
// option as given here: the office keeps it neither in the file nor from one document to the
// next. Given its one boolean argument, named as the command, the command sets the option
// instead of toggling it, so a view can hold the state itself and stay true to what is drawn.
export interface HeldOption {
  readonly command: string;
  readonly docType: string;
  readonly opensOn: boolean;
}

export const HELD_OPTIONS: readonly HeldOption[] = [{ command: ".uno:ViewBounds", docType: "text", opensOn: true }];

export function heldOption(command: string, docType: string): HeldOption | undefined {
  return HELD_OPTIONS.find((o) => o.command === command && o.docType === docType);
}

// The states a document of this type opens with, before the engine reports any.
export function openingStates(docType: string): [string, string][] {
  return HELD_OPTIONS.filter((o) => o.docType === docType).map((o) => [o.command, String(o.opensOn)]);
}

// The argument that sets a held option on or off: ".uno:ViewBounds" takes "ViewBounds".
export function heldOptionArgs(option: HeldOption, on: boolean): UnoArgs {
  return { [option.command.slice(".uno:".length)]: { type: "boolean", value: String(on) } };
}

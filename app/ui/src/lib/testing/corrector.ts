// Proofreading records for tests: the default options and a status of an installed,
// enabled and active UlvoCorrect, changed where a test needs.
import type { CorrectorStatus, Options } from "../bridge/generated/commands";

export const OPTIONS: Options = { enabled: true, international: false, variant: "toutes", style: false, regional: true };

export function status(change: Partial<CorrectorStatus> = {}): CorrectorStatus {
  return {
    installed: true,
    enabledForUlvoOffice: true,
    version: "3.1",
    hasApp: true,
    settingsFile: "/home/u/.config/pelmora/ulvocorrect.json",
    running: true,
    active: true,
    writerOnly: false,
    options: OPTIONS,
    ...change,
  };
}

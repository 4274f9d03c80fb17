// The icon names that catalogue entries, PDF commands and the formatting toolbar name.

import { catalogue, type Entry } from "./catalogue";
import type { IconName } from "./iconNames";
import { pdfCommands } from "./menuModel";
import { toolbarLayout } from "./toolbar";

function collect(): readonly IconName[] {
  const names = new Set<IconName>();
  const add = (icon: IconName | undefined) => {
    if (icon !== undefined) names.add(icon);
  };
  const entries: Entry[] = [...Object.values(catalogue), ...Object.values(pdfCommands)];
  for (const entry of entries) add(entry.icon);
  for (const type of ["text", "spreadsheet", "presentation", "drawing", "other"]) {
    for (const block of toolbarLayout(type)) {
      for (const control of block) if (control.kind === "button") add(control.icon);
    }
  }
  return Object.freeze([...names]);
}

export const referencedIcons: readonly IconName[] = collect();

// Helpers of the dialog tests: entries of the native menu bar chosen as the shell chooses
// them, fields filled through the driver, and small programs that stand in for the
// system's print tools and for the proofreader.
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { REPEAT_MS } from "../src/lib/commands/run";
import type { Program } from "./program";

// When each program last had each entry chosen: the page takes the same action again within
// REPEAT_MS for one gesture that arrived twice, so a second choice waits until it is a new one.
const lastChosen = new WeakMap<Program, Map<string, number>>();

// Chooses the entry `label` of the native menu bar. The bar the page installs is read off
// the page's own call to the shell, which is made again when the active tab changes type;
// the entry is then chosen the way the shell reports a chosen entry.
export async function chooseMenuEntry(p: Program, label: string, rebuild: () => Promise<void>): Promise<void> {
  await p.session.execute(
    `window.__menus = [];
     if (!window.__menuFetch) {
       window.__menuFetch = window.fetch;
       window.fetch = (url, init) => {
         if (String(url).endsWith('/shell%2Fmenu%2Fset_as_app_menu') || String(url).endsWith('/shell/menu/set_as_app_menu'))
           window.__menus.push(JSON.parse(init.body).items);
         return window.__menuFetch(url, init);
       };
     }`,
  );
  await rebuild();
  // The bars come in the order the page installs them; the entry is taken from the last one
  // once that holds it (the home tab's bar may come first, and the document's a moment later).
  const find = `((label) => { const find = (nodes) => { for (const n of nodes) {
       if (n.type === 'submenu') { const f = find(n.items); if (f) return f; }
       else if (n.text === label) return n.id; } return null; };
     return window.__menus.length > 0 ? find(window.__menus[window.__menus.length - 1]) : null; })(${JSON.stringify(label)})`;
  if (!(await p.poll("window.__menus.length > 0"))) throw new Error("barre de menus non reconstruite");
  if (!(await p.poll(`${find} !== null`))) throw new Error(`entrée de menu absente : ${label}`);
  const id = await p.session.execute<string>(`return ${find};`);
  const chosen = lastChosen.get(p) ?? new Map<string, number>();
  lastChosen.set(p, chosen);
  const since = Date.now() - (chosen.get(label) ?? -Infinity);
  if (since <= REPEAT_MS) await new Promise((r) => setTimeout(r, REPEAT_MS + 1 - since));
  await p.session.execute("window.__ulvo_shell.event('shell:menu', { id: arguments[0] })", id);
  // Taken once the page has run the entry (it runs it as the event comes).
  chosen.set(label, Date.now());
}

// Chooses the option of value `value` in the drop-down `css`.
export async function chooseOption(p: Program, css: string, value: string): Promise<void> {
  await (await p.session.find(`${css} option[value=${JSON.stringify(value)}]`)).click();
}

// Empties the field `css` and types `text` into it, as keys the page sees (select all,
// delete, type), each sent on its own.
export async function typeInto(p: Program, css: string, text: string): Promise<void> {
  const field = await p.session.find(css);
  await field.sendKeys("\uE009a\uE000");
  await field.sendKeys("\uE003");
  if (text !== "") await field.sendKeys(text);
}

// The menu bar is made again for the home tab and then for the document's type.
export async function chooseDocumentMenuEntry(p: Program, label: string): Promise<void> {
  await chooseMenuEntry(p, label, async () => {
    await (await p.session.find(".tab-home")).click();
    await (await p.session.find(".tab.doc")).click();
  });
}

// An executable shell script.
export function script(path: string, body: string): string {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, `#!/bin/sh\n${body}`);
  chmodSync(path, 0o755);
  return path;
}

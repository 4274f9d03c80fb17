// The native menu bar: a pure builder that turns the menu model into the tree of native
// items for one application kind and document type, and the installer that makes those
// items through the shell and keeps the one installed bar and its check items.
//
// Builds are asynchronous and may overlap when the user switches tabs quickly. Every request
// takes a generation number; a build installs its bar only while it is still the latest
// request, and installs run one after the other, so the bar that ends up installed is always
// the one last asked for. A failed build leaves the installed bar and its record alone, so the
// next request for that key builds again.

import type { Entry } from "./catalogue";
import { aboutEntry, isSubmenu, menuModel, productNames, type AppKind, type MenuItemNode } from "./menuModel";
import { runsWithoutEngine } from "./run";
import { isCommandDisabled, isDisabled, isOn, type CommandStates } from "./states";

export type PredefinedName = "separator" | "cut" | "copy" | "paste" | "hide" | "hideOthers" | "quit";

// An item is enabled unless it says `enabled: false`.
export type MenuNode =
  | { readonly type: "item"; readonly text: string; readonly accelerator?: string; readonly enabled?: false; readonly entry: Entry }
  | {
      readonly type: "check";
      readonly text: string;
      readonly accelerator?: string;
      readonly enabled?: false;
      readonly entry: Entry;
      readonly check: string;
      readonly checked: boolean;
    }
  | { readonly type: "predefined"; readonly item: PredefinedName; readonly text?: string }
  | SubmenuNode;

export interface SubmenuNode {
  readonly type: "submenu";
  readonly text: string;
  readonly items: readonly MenuNode[];
}

// The installed bar's identity: a new bar is built only when it changes. A document whose
// engine has ended has a bar of its own, its document commands disabled.
export function menuKey(kind: AppKind, type: string | null | undefined, lost = false): string {
  return `${kind}:${type ?? "home"}${lost ? ":lost" : ""}`;
}

// The web view's platform text names macOS when, lower-cased, it contains "mac".
export function isMacPlatform(platform: string | null | undefined): boolean {
  return (platform ?? "").toLowerCase().includes("mac");
}

const separator: MenuNode = { type: "predefined", item: "separator" };

function entryNode(entry: Entry, options: MenuTreeOptions, text = entry.label): MenuNode {
  const accel = entry.accel !== undefined ? { accelerator: entry.accel } : {};
  const off = (options.lost && !runsWithoutEngine(entry)) || isDisabled(entry, options.states);
  const enabled = off ? { enabled: false as const } : {};
  if (entry.check === undefined) return { type: "item", text, ...accel, ...enabled, entry };
  return { type: "check", text, ...accel, ...enabled, entry, check: entry.check, checked: isOn(options.states, entry.check) };
}

function itemNodes(items: readonly MenuItemNode[], options: MenuTreeOptions): MenuNode[] {
  return items.map((node): MenuNode => {
    if (node === "-") return separator;
    if (isSubmenu(node)) return { type: "submenu", text: node.submenu, items: itemNodes(node.items, options) };
    return entryNode(node, options);
  });
}

// The shell's clipboard items, placed after the third item of every "Édition" menu.
const clipboard: readonly MenuNode[] = [
  { type: "predefined", item: "cut", text: "Couper" },
  { type: "predefined", item: "copy", text: "Copier" },
  { type: "predefined", item: "paste", text: "Coller" },
];

// The clipboard items a menu does not already offer under the same text (the PDF menu's own
// "Copier" copies the view's selection): each command appears once.
function clipboardFor(items: readonly MenuNode[]): MenuNode[] {
  const shown = new Set(items.map((n) => ("text" in n ? n.text : undefined)));
  return clipboard.filter((n) => !("text" in n) || !shown.has(n.text));
}

export interface MenuTreeOptions {
  readonly mac?: boolean;
  // Check items start with the marks of this map (clear when absent), and the items of
  // commands it disables start disabled.
  readonly states?: CommandStates;
  // The document's engine has ended: only what runs without it stays enabled.
  readonly lost?: boolean;
}

// The whole bar for a kind and a document type (none = the home tab), as a list of submenus.
export function menuTree(
  type: string | null | undefined,
  kind: AppKind = "office",
  options: MenuTreeOptions = {},
): SubmenuNode[] {
  const product = productNames[kind];
  const about = entryNode(aboutEntry, {}, `À propos d'${product}`);
  const bar: SubmenuNode[] = [];
  if (options.mac) {
    bar.push({
      type: "submenu",
      text: product,
      items: [
        about,
        separator,
        { type: "predefined", item: "hide", text: `Masquer ${product}` },
        { type: "predefined", item: "hideOthers", text: "Masquer les autres" },
        separator,
        { type: "predefined", item: "quit", text: `Quitter ${product}` },
      ],
    });
  }
  for (const menu of menuModel(type, kind)) {
    const items = itemNodes(menu.items, options);
    if (menu.label === "Édition") items.splice(3, 0, ...clipboardFor(items));
    bar.push({ type: "submenu", text: menu.label, items });
  }
  if (!options.mac) bar.push({ type: "submenu", text: "Aide", items: [about] });
  return bar;
}

// ---- Installing through the shell ------------------------------------------------------------

export interface CheckHandle {
  setChecked(checked: boolean): Promise<void>;
}

// The shell's native menu operations, each asynchronous. N is the shell's item type.
export interface MenuShell<N> {
  item(options: { text: string; accelerator?: string; enabled?: boolean; action: () => void }): Promise<N>;
  checkItem(options: {
    text: string;
    accelerator?: string;
    enabled?: boolean;
    checked: boolean;
    action: () => void;
  }): Promise<N & CheckHandle>;
  predefined(options: { item: PredefinedName; text?: string }): Promise<N>;
  submenu(options: { text: string; items: N[] }): Promise<N>;
  // Makes the menu from the submenus and installs it as the application menu.
  install(menus: N[]): Promise<void>;
  // Makes an item made by item() or checkItem() sensitive or not, in place. A shell without it
  // keeps each item as it was made.
  setEnabled?(item: N, enabled: boolean): Promise<void>;
}

export type BuildOutcome = "installed" | "unchanged" | "superseded";

interface Installed<N> {
  readonly key: string;
  readonly checks: ReadonlyMap<string, readonly CheckHandle[]>;
  readonly sensitivity: Sensitivity<N>;
}

// The items of a bar's command entries by command text, each enabled unless the office disables
// the command, and how each command was last shown: only changes reach the shell. A lost
// document's bar is fixed: its items stay disabled, no engine speaks for them any more.
interface Sensitivity<N> {
  readonly fixed: boolean;
  readonly items: Map<string, N[]>;
  readonly shown: Map<string, boolean>;
}

export class MenuBar<N> {
  private installed: Installed<N> | null = null;
  private generation = 0;
  private pending: { key: string; generation: number; done: Promise<BuildOutcome> } | null = null;
  private installs: Promise<unknown> = Promise.resolve();
  // Key of the bar the shell is putting in at this moment: it replaces the installed one.
  private installing: string | null = null;
  private states: CommandStates | undefined;
  private onEntry: ((entry: Entry) => void) | null = null;

  constructor(
    private readonly shell: MenuShell<N>,
    private readonly options: { readonly mac?: boolean } = {},
  ) {}

  // Key of the installed bar, or null before the first one.
  get installedKey(): string | null {
    return this.installed?.key ?? null;
  }

  // Builds and installs the bar for a document type (none = the home tab) unless it is the one
  // installed and no other is going in over it. Chosen items go to the handler of the latest request, so a bar kept across
  // requests runs entries on the tab that is active now. Rejects when a native operation fails.
  build(
    type: string | null | undefined,
    onEntry: (entry: Entry) => void,
    kind: AppKind = "office",
    lost = false,
  ): Promise<BuildOutcome> {
    this.onEntry = onEntry;
    const key = menuKey(kind, type, lost);
    const pending = this.pending;
    if (pending && pending.key === key && pending.generation === this.generation) return pending.done;
    const generation = ++this.generation;
    if (this.installed?.key === key && (this.installing === null || this.installing === key)) {
      this.pending = null;
      return Promise.resolve("unchanged");
    }
    const done = this.buildAndInstall(key, type, kind, lost, generation);
    this.pending = { key, generation, done };
    const clear = () => {
      if (this.pending?.generation === generation) this.pending = null;
    };
    done.then(clear, clear);
    return done;
  }

  // Keeps the map and moves the installed bar's check marks and sensitivity to it.
  sync(states: CommandStates): Promise<void> {
    this.states = states;
    return this.syncInstalled();
  }

  private async buildAndInstall(
    key: string,
    type: string | null | undefined,
    kind: AppKind,
    lost: boolean,
    generation: number,
  ): Promise<BuildOutcome> {
    const checks = new Map<string, CheckHandle[]>();
    const sensitivity: Sensitivity<N> = { fixed: lost, items: new Map(), shown: new Map() };
    const tree = menuTree(type, kind, { mac: this.options.mac, states: this.states, lost });
    const menus = await Promise.all(tree.map((node) => this.make(node, checks, sensitivity)));
    const install = async (): Promise<BuildOutcome> => {
      if (generation !== this.generation) return "superseded";
      // The map may have changed while the bar was being made (the newly active document's
      // arrives just after the request): the bar goes in with the marks of the map kept now,
      // and follows any change made while it was going in.
      this.installing = key;
      try {
        await setMarks(checks, this.states);
        await this.setSensitivity(sensitivity);
        await this.shell.install(menus);
        this.installed = { key, checks, sensitivity };
      } finally {
        this.installing = null;
      }
      await this.syncInstalled();
      return "installed";
    };
    const result = this.installs.then(install);
    this.installs = result.catch(() => undefined);
    return result;
  }

  private async make(node: MenuNode, checks: Map<string, CheckHandle[]>, sensitivity: Sensitivity<N>): Promise<N> {
    switch (node.type) {
      case "predefined":
        return this.shell.predefined(node.text !== undefined ? { item: node.item, text: node.text } : { item: node.item });
      case "submenu": {
        const items = await Promise.all(node.items.map((child) => this.make(child, checks, sensitivity)));
        return this.shell.submenu({ text: node.text, items });
      }
      case "item": {
        const item = await this.shell.item({ text: node.text, ...accelerator(node), ...enabled(node), action: () => this.choose(node.entry) });
        followsOffice(sensitivity, node, item);
        return item;
      }
      case "check": {
        const item = await this.shell.checkItem({
          text: node.text,
          ...accelerator(node),
          ...enabled(node),
          checked: node.checked,
          action: () => this.choose(node.entry),
        });
        const list = checks.get(node.check);
        if (list) list.push(item);
        else checks.set(node.check, [item]);
        followsOffice(sensitivity, node, item);
        return item;
      }
    }
  }

  // GTK flips a check item's mark itself when the item is chosen. The mark goes back to the
  // state the engine last reported: a command it refuses leaves no trace, one it carries out
  // moves the mark when its new state arrives.
  private choose(entry: Entry) {
    const key = entry.check;
    const items = key !== undefined ? this.installed?.checks.get(key) : undefined;
    const on = key !== undefined && isOn(this.states, key);
    this.onEntry?.(entry);
    for (const item of items ?? []) void item.setChecked(on);
  }

  private async syncInstalled(): Promise<void> {
    if (!this.installed) return;
    await setMarks(this.installed.checks, this.states);
    await this.setSensitivity(this.installed.sensitivity);
  }

  // Enables each command's items unless the map disables the command; sends only changes.
  private async setSensitivity(sensitivity: Sensitivity<N>): Promise<void> {
    const shell = this.shell;
    if (!shell.setEnabled) return;
    const updates: Promise<void>[] = [];
    for (const [uno, items] of sensitivity.items) {
      const on = !isCommandDisabled(uno, this.states);
      if (sensitivity.shown.get(uno) === on) continue;
      sensitivity.shown.set(uno, on);
      for (const item of items) updates.push(shell.setEnabled(item, on));
    }
    await Promise.all(updates);
  }
}

// Keeps the item of a command entry among those that follow the office's state of the command.
function followsOffice<N>(sensitivity: Sensitivity<N>, node: { readonly entry: Entry; readonly enabled?: false }, item: N) {
  const uno = node.entry.uno;
  if (sensitivity.fixed || uno === undefined) return;
  const list = sensitivity.items.get(uno);
  if (list) list.push(item);
  else sensitivity.items.set(uno, [item]);
  sensitivity.shown.set(uno, node.enabled !== false);
}

// Checks each item exactly when the map holds "true" under its key.
async function setMarks(checks: ReadonlyMap<string, readonly CheckHandle[]>, states: CommandStates | undefined): Promise<void> {
  const updates: Promise<void>[] = [];
  for (const [key, items] of checks) {
    const on = isOn(states, key);
    for (const item of items) updates.push(item.setChecked(on));
  }
  await Promise.all(updates);
}

function accelerator(node: { readonly accelerator?: string }): { accelerator?: string } {
  return node.accelerator !== undefined ? { accelerator: node.accelerator } : {};
}

function enabled(node: { readonly enabled?: false }): { enabled?: false } {
  return node.enabled === false ? { enabled: false } : {};
}

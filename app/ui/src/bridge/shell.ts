// The page's side of the desktop shell: back-end commands over the command channel, events
// pushed by the shell, native dialogs, the window, the native menu bar, dropped files and
// the application version. Everything here is asynchronous.

const CHANNEL = "ipc://localhost/";

export type Bytes = Uint8Array;

// The shell's entry points called by the back end (events, close requests). They receive
// their data as arguments; nothing the back end sends is ever run as script.
interface ShellReceiver {
  event(name: string, payload: unknown): void;
  closeRequested(): Promise<boolean>;
}


async function answerOf(response: Response): Promise<unknown> {
  if (!response.ok) throw await response.text();
  const type = response.headers.get("content-type") ?? "";
  if (type.startsWith("application/json")) return response.json();
  return new Uint8Array(await response.arrayBuffer());
}

// Commands held while the engine paints a document's first screenful (holdCommands): the
// window's main thread, which hands the paints' answers to the page, then serves the paints
// alone, and the first view comes at the engine's pace. Paints are never held.
let holding = 0;
let held: Promise<unknown> = Promise.resolve();

// Every command but doc_paint sent from now on waits until `until` settles, whatever its
// outcome (and until the holds before it have).
export function holdCommands(until: Promise<unknown>): void {
  holding += 1;
  const settled = until.then(
    () => undefined,
    () => undefined,
  );
  held = Promise.all([held, settled]);
  void settled.then(() => (holding -= 1));
}

async function post(command: string, init: RequestInit): Promise<unknown> {
  if (holding > 0 && command !== "doc_paint") await held;
  let response: Response;
  try {
    response = await fetch(CHANNEL + encodeURIComponent(command), { method: "POST", ...init });
  } catch (e) {
    throw `le programme ne répond pas (${command}) : ${String(e)}`;
  }
  return answerOf(response);
}

// A back-end command with a JSON object of arguments. JSON answers arrive parsed, raw
// answers as bytes; a failure rejects with the back end's French text.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return post(command, {
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  }) as Promise<T>;
}

// A back-end command with a raw body and request headers (pdf_write).
export function invokeRaw<T = unknown>(command: string, body: Bytes, headers: Record<string, string>): Promise<T> {
  return post(command, {
    headers: { "Content-Type": "application/octet-stream", ...headers },
    body: body as BodyInit,
  }) as Promise<T>;
}

function shellOp<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>("shell/" + op, args);
}

// ---- Events -------------------------------------------------------------------------

export interface ShellEvent<T> {
  event: string;
  payload: T;
}
export type UnlistenFn = () => void;

const listeners = new Map<string, Set<(e: ShellEvent<unknown>) => void>>();
const closeHandlers = new Set<(e: CloseRequestedEvent) => void | Promise<void>>();

export async function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<UnlistenFn> {
  // Each registration is its own entry, even for the same function.
  const entry = (e: ShellEvent<unknown>) => handler(e as ShellEvent<T>);
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(entry);
  return () => {
    const current = listeners.get(event);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) listeners.delete(event);
  };
}

function deliver(name: string, payload: unknown) {
  const set = listeners.get(name);
  if (!set) return;
  for (const handler of [...set]) {
    if (!set.has(handler)) continue;
    try {
      handler({ event: name, payload });
    } catch (e) {
      setTimeout(() => {
        throw e;
      });
    }
  }
}

export class CloseRequestedEvent {
  private prevented = false;
  preventDefault() {
    this.prevented = true;
  }
  isPreventDefault() {
    return this.prevented;
  }
}

async function closeRequested(): Promise<boolean> {
  const event = new CloseRequestedEvent();
  for (const handler of [...closeHandlers]) await handler(event);
  return !event.isPreventDefault();
}

(globalThis as typeof globalThis & { __ulvo_shell?: ShellReceiver }).__ulvo_shell = {
  event: deliver,
  closeRequested,
};

// ---- Window ---------------------------------------------------------------------------

export interface DragDropPayload {
  type: "enter" | "over" | "leave" | "drop";
  paths: string[];
  position: { x: number; y: number };
}

export const currentWindow = {
  setTitle: (title: string) => shellOp<null>("window/set_title", { title }),
  title: () => shellOp<string>("window/title"),
  isFullscreen: () => shellOp<boolean>("window/is_fullscreen"),
  setFullscreen: (fullscreen: boolean) => shellOp<null>("window/set_fullscreen", { fullscreen }),
  destroy: () => shellOp<null>("window/destroy"),
  // The window manager's close: a handler may refuse it with preventDefault(). Without a
  // handler the window closes.
  async onCloseRequested(handler: (e: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    closeHandlers.add(handler);
    return () => closeHandlers.delete(handler);
  },
  // Files dragged over and dropped on the window, with their paths.
  onDragDropEvent(handler: (e: ShellEvent<DragDropPayload>) => void): Promise<UnlistenFn> {
    return listen<DragDropPayload>("shell:drag-drop", handler);
  },
};

// ---- Web view -------------------------------------------------------------------------

export const currentWebview = {
  // Copies the page's selection with the web view's own copy command, which the clipboard
  // takes also outside a gesture of the user in the page (a choice in the native menu bar).
  copy: () => shellOp<null>("webview/copy"),
};

export function getVersion(): Promise<string> {
  return shellOp<string>("app/version");
}

// ---- Dialogs --------------------------------------------------------------------------

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export async function open(options: OpenOptions = {}): Promise<string | string[] | null> {
  const paths = await shellOp<string[] | null>("dialog/open", { ...options });
  if (!paths) return null;
  if (options.multiple) return paths;
  return paths[0] ?? null;
}

export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export function save(options: SaveOptions = {}): Promise<string | null> {
  return shellOp<string | null>("dialog/save", { ...options });
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  // Up to three labels; the answer is the chosen one.
  buttons?: string[];
}

export function message(text: string, options: MessageOptions = {}): Promise<string | null> {
  return shellOp<string | null>("dialog/message", {
    message: text,
    title: options.title ?? "",
    kind: options.kind ?? "info",
    buttons: (options.buttons ?? ["OK"]).slice(0, 3),
  });
}

export interface AskOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

export async function ask(text: string, options: AskOptions = {}): Promise<boolean> {
  const yes = options.okLabel ?? "Oui";
  const no = options.cancelLabel ?? "Non";
  const answer = await message(text, { title: options.title, kind: options.kind, buttons: [yes, no] });
  return answer === yes;
}

// ---- Native menu bar ------------------------------------------------------------------

let nextItemId = 1;
const itemActions = new Map<string, MenuItem | CheckMenuItem>();
let installedIds = new Set<string>();

interface ItemOptions {
  text: string;
  accelerator?: string;
  enabled?: boolean;
  action?: (id: string) => void;
}

// Makes an item sensitive or not: kept for the node it is built from and, once its bar is
// installed, changed there in place.
async function setItemEnabled(item: { readonly id: string; enabled: boolean }, enabled: boolean): Promise<void> {
  item.enabled = enabled;
  if (installedIds.has(item.id)) await shellOp("menu/set_enabled", { id: item.id, enabled });
}

export class MenuItem {
  readonly id = `item-${nextItemId++}`;
  enabled: boolean;
  constructor(readonly options: ItemOptions) {
    this.enabled = options.enabled ?? true;
    itemActions.set(this.id, this);
  }
  static async new(options: ItemOptions): Promise<MenuItem> {
    return new MenuItem(options);
  }
  setEnabled(enabled: boolean): Promise<void> {
    return setItemEnabled(this, enabled);
  }
  toNode(): unknown {
    const { text, accelerator } = this.options;
    return { type: "item", id: this.id, text, accelerator: accelerator ?? null, enabled: this.enabled };
  }
}

export class CheckMenuItem {
  readonly id = `item-${nextItemId++}`;
  private checked: boolean;
  enabled: boolean;
  constructor(readonly options: ItemOptions & { checked?: boolean }) {
    this.checked = options.checked ?? false;
    this.enabled = options.enabled ?? true;
    itemActions.set(this.id, this);
  }
  static async new(options: ItemOptions & { checked?: boolean }): Promise<CheckMenuItem> {
    return new CheckMenuItem(options);
  }
  async isChecked(): Promise<boolean> {
    return this.checked;
  }
  // Moves the check mark only; the item's action does not run.
  async setChecked(checked: boolean): Promise<void> {
    this.checked = checked;
    if (installedIds.has(this.id)) await shellOp("menu/set_checked", { id: this.id, checked });
  }
  setEnabled(enabled: boolean): Promise<void> {
    return setItemEnabled(this, enabled);
  }
  toNode(): unknown {
    const { text, accelerator } = this.options;
    return {
      type: "check",
      id: this.id,
      text,
      accelerator: accelerator ?? null,
      enabled: this.enabled,
      checked: this.checked,
    };
  }
  // The shell toggled the mark itself when the user chose the item.
  noteChecked(checked: boolean) {
    this.checked = checked;
  }
}

export type PredefinedKind = "separator" | "cut" | "copy" | "paste" | "hide" | "hideOthers" | "quit";

export class PredefinedMenuItem {
  constructor(readonly item: PredefinedKind, readonly text?: string) {}
  static async new(options: { item: PredefinedKind; text?: string }): Promise<PredefinedMenuItem> {
    return new PredefinedMenuItem(options.item, options.text);
  }
  toNode(): unknown {
    return { type: "predefined", item: this.item, text: this.text ?? null };
  }
}

export type MenuEntry = MenuItem | CheckMenuItem | PredefinedMenuItem | Submenu;

export class Submenu {
  constructor(readonly text: string, readonly items: MenuEntry[]) {}
  static async new(options: { text: string; items: MenuEntry[] }): Promise<Submenu> {
    return new Submenu(options.text, options.items);
  }
  toNode(): unknown {
    return { type: "submenu", text: this.text, items: this.items.map((i) => i.toNode()) };
  }
}

function collectIds(entries: MenuEntry[], into: Set<string>) {
  for (const e of entries) {
    if (e instanceof Submenu) collectIds(e.items, into);
    else if (e instanceof MenuItem || e instanceof CheckMenuItem) into.add(e.id);
  }
}

export class Menu {
  constructor(readonly items: Submenu[]) {}
  static async new(options: { items: Submenu[] }): Promise<Menu> {
    return new Menu(options.items);
  }
  // Installs this menu as the window's menu bar; the previous bar and its accelerators go.
  async setAsAppMenu(): Promise<void> {
    await shellOp("menu/set_as_app_menu", { items: this.items.map((i) => i.toNode()) });
    const previous = installedIds;
    installedIds = new Set();
    collectIds(this.items, installedIds);
    for (const id of previous) if (!installedIds.has(id)) itemActions.delete(id);
  }
}

void listen<{ id: string; checked?: boolean }>("shell:menu", ({ payload }) => {
  const item = itemActions.get(payload.id);
  if (!item) return;
  if (item instanceof CheckMenuItem && typeof payload.checked === "boolean") item.noteChecked(payload.checked);
  item.options.action?.(payload.id);
});

// Stand-ins for the component tests of the root view: the real bridge over a page shell
// whose commands answer from a table, and a window shell whose dialogs answer from queues.
import { createBridge, type Bridge, type BridgeShell } from "../../../lib/bridge/bridge";
import type { MenuShell } from "../../../lib/commands/menuBar";
import type { DropEvent, PageShell } from "../pageShell";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

// The real bridge over a shell whose commands answer through `handlers` (a missing one
// answers null); a thrown text or a rejected promise fails the command.
export function fakeBackEnd(handlers: Record<string, Handler> = {}) {
  const calls: Call[] = [];
  const listeners = new Map<string, ((e: { payload: unknown }) => void)[]>();
  let listenGate: Promise<void> | null = null;
  const shell: BridgeShell = {
    async invoke<T>(command: string, args: Record<string, unknown> = {}) {
      calls.push({ command, args });
      const h = handlers[command];
      return (h ? await h(args) : null) as T;
    },
    async invokeRaw<T>(command: string, body: Uint8Array, headers: Record<string, string>) {
      calls.push({ command, args: { body, headers } });
      return null as T;
    },
    async listen<T>(event: string, handler: (e: { payload: T }) => void) {
      const entry = handler as (e: { payload: unknown }) => void;
      const gate = event === "launch" ? listenGate : null;
      if (gate) await gate;
      listeners.set(event, [...(listeners.get(event) ?? []), entry]);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== entry));
    },
  };
  const bridge: Bridge = createBridge(shell);
  return {
    bridge,
    calls,
    handlers,
    // The commands sent under this name, their arguments in order.
    sent: (command: string) => calls.filter((c) => c.command === command).map((c) => c.args),
    emit(event: string, payload: unknown) {
      for (const h of [...(listeners.get(event) ?? [])]) h({ payload });
    },
    listenerCount: (event: string) => (listeners.get(event) ?? []).length,
    // Holds the "launch" registration until the answer is released.
    holdLaunchListener() {
      let release!: () => void;
      listenGate = new Promise((r) => (release = r));
      return release;
    },
  };
}

/** A doc_paint that answers blank pixels of the size each paint asks for. */
export const blankPaint: Handler = (args) => {
  const req = args.req as { px_w: number; px_h: number };
  return new Uint8Array(req.px_w * req.px_h * 4);
};

export interface Asked {
  dialog: "open" | "save" | "message" | "ask" | "password";
  text?: string;
  options?: unknown;
}

export interface MenuItemRecord {
  text: string;
  // Shown greyed: the shell neither runs it nor its accelerator.
  disabled?: boolean;
  action?: () => void;
}

export function fakePageShell() {
  const asked: Asked[] = [];
  const answers: unknown[] = [];
  const titles: string[] = [];
  const installs: MenuItemRecord[][] = [];
  let closeHandler: ((e: { preventDefault(): void }) => void | Promise<void>) | null = null;
  let dropHandler: ((e: DropEvent) => void) | null = null;
  let now = 1000;
  // The window's full screen: its state, and the switches asked for.
  const window = { fullscreen: false, switches: [] as boolean[] };
  // The selection's text at each of the web view's copies.
  const copies: string[] = [];
  const next = <T>(fallback: T): T => (answers.length > 0 ? (answers.shift() as T) : fallback);

  // Items are flattened: an install records every item with its action.
  const menu: MenuShell<MenuItemRecord[]> = {
    item: async ({ text, enabled, action }) => [{ text, disabled: enabled === false, action }],
    checkItem: async ({ text, enabled, action }) =>
      Object.assign([{ text, disabled: enabled === false, action }], { setChecked: async () => {} }),
    predefined: async ({ item, text }) => [{ text: text ?? item }],
    submenu: async ({ items }) => items.flat(),
    install: async (menus) => void installs.push(menus.flat()),
  };

  const shell: PageShell = {
    dialogs: {
      open: async (options) => (asked.push({ dialog: "open", options }), next(null)),
      save: async (options) => (asked.push({ dialog: "save", options }), next(null)),
      message: async (text, options) => (asked.push({ dialog: "message", text, options }), next(null)),
      ask: async (text, options) => (asked.push({ dialog: "ask", text, options }), next(false)),
      password: async (name, wrong) => (asked.push({ dialog: "password", text: `${name} ${wrong}` }), next(null)),
    },
    setTitle: async (title) => void titles.push(title),
    onCloseRequested: async (handler) => {
      closeHandler = handler;
      return () => (closeHandler = null);
    },
    onDrop: async (handler) => {
      dropHandler = handler;
      return () => (dropHandler = null);
    },
    version: async () => "1.3.0-beta.4",
    menu: menu as MenuShell<unknown>,
    mac: false,
    now: () => now,
    fullScreen: {
      isFullscreen: async () => window.fullscreen,
      setFullscreen: async (on) => {
        window.switches.push(on);
        window.fullscreen = on;
      },
    },
    copy: async () => void copies.push(String(globalThis.getSelection?.() ?? "")),
  };

  return {
    shell,
    asked,
    answers,
    titles,
    installs,
    window,
    copies,
    advance(ms: number) {
      now += ms;
    },
    // Asks to close the window: true when the close goes on.
    async requestClose(): Promise<boolean> {
      let prevented = false;
      await closeHandler?.({ preventDefault: () => (prevented = true) });
      return !prevented;
    },
    drop(e: DropEvent) {
      dropHandler?.(e);
    },
    // Chooses the item of the installed bar with this text, as a click or its key would.
    choose(text: string) {
      const bar = installs.at(-1) ?? [];
      const item = bar.find((i) => i.text === text);
      if (!item?.action) throw new Error(`pas d'élément « ${text} » : ${bar.map((i) => i.text).join(", ")}`);
      if (item.disabled) throw new Error(`« ${text} » est désactivé`);
      item.action();
    },
  };
}

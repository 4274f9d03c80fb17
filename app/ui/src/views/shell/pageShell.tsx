// The window-shell operations the root view uses besides the back-end commands: native
// dialogs, the window's title, close requests and dropped files, the application version,
// the native menu bar, the web view's copy and the clock. The page's own come from the shell; tests give theirs.

import { createContext, useContext } from "react";
import * as shell from "../../bridge/shell";
import type { MenuShell, PredefinedName } from "../../lib/commands/menuBar";
import type { FullScreenWindow } from "../../lib/document/slideShow";
import { isMacPlatform } from "../../lib/commands/menuBar";
import type { FlowDialogs } from "../../lib/shell/flows";
import { askPassword } from "./PasswordPrompt";

export interface DropEvent {
  type: "enter" | "over" | "leave" | "drop";
  paths: string[];
}

export interface PageShell {
  readonly dialogs: FlowDialogs;
  setTitle(title: string): Promise<unknown>;
  // A handler may refuse the window manager's close with preventDefault().
  onCloseRequested(handler: (e: { preventDefault(): void }) => void | Promise<void>): Promise<() => void>;
  onDrop(handler: (e: DropEvent) => void): Promise<() => void>;
  version(): Promise<string>;
  readonly menu: MenuShell<unknown>;
  readonly mac: boolean;
  // The page's monotonic clock, in milliseconds.
  now(): number;
  // The window's full screen, for the slide show (without it the show stays in the window).
  readonly fullScreen?: FullScreenWindow;
  // The web view's own copy of the page's selection.
  copy(): Promise<unknown>;
}

const menu: MenuShell<shell.MenuEntry> = {
  item: ({ text, accelerator, enabled, action }) => shell.MenuItem.new({ text, accelerator, enabled, action: () => action() }),
  checkItem: ({ text, accelerator, enabled, checked, action }) =>
    shell.CheckMenuItem.new({ text, accelerator, enabled, checked, action: () => action() }),
  // The shell knows the clipboard items and the separator; the others exist on macOS only.
  predefined: ({ item, text }: { item: PredefinedName; text?: string }) =>
    shell.PredefinedMenuItem.new({ item: item as shell.PredefinedKind, text }),
  submenu: ({ text, items }) => shell.Submenu.new({ text, items }),
  install: async (menus) => {
    const bar = await shell.Menu.new({ items: menus.filter((m): m is shell.Submenu => m instanceof shell.Submenu) });
    await bar.setAsAppMenu();
  },
  setEnabled: async (item, enabled) => {
    if (item instanceof shell.MenuItem || item instanceof shell.CheckMenuItem) await item.setEnabled(enabled);
  },
};

export const pageShell: PageShell = {
  dialogs: {
    open: (o) => shell.open({ multiple: o.multiple, filters: o.filters.map((f) => ({ name: f.name, extensions: [...f.extensions] })) }),
    save: (o) => shell.save({ defaultPath: o.defaultPath, filters: o.filters.map((f) => ({ name: f.name, extensions: [...f.extensions] })) }),
    message: (text, o) => shell.message(text, o),
    ask: (text, o) => shell.ask(text, o),
    password: askPassword,
  },
  setTitle: (title) => shell.currentWindow.setTitle(title),
  onCloseRequested: (handler) => shell.currentWindow.onCloseRequested(handler),
  onDrop: (handler) => shell.currentWindow.onDragDropEvent(({ payload }) => handler({ type: payload.type, paths: payload.paths ?? [] })),
  version: () => shell.getVersion(),
  menu: menu as MenuShell<unknown>,
  mac: isMacPlatform(typeof navigator === "undefined" ? "" : navigator.platform),
  now: () => performance.now(),
  fullScreen: {
    isFullscreen: () => shell.currentWindow.isFullscreen(),
    setFullscreen: (on) => shell.currentWindow.setFullscreen(on),
  },
  copy: () => shell.currentWebview.copy(),
};

export const PageShellContext = createContext<PageShell>(pageShell);

export function usePageShell(): PageShell {
  return useContext(PageShellContext);
}

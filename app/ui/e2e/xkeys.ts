// Real key presses from the X server (xdotool): WebDriver's key actions go to the page
// directly and never meet the window's accelerators. The keyboard focus is the whole
// display's, so a test that presses keys so borrows a display of its own (SLOTS 2).
import { execFileSync } from "node:child_process";
import { expect } from "vitest";
import type { Program } from "./program";

// Runs an X tool. A busy X server refuses a connection now and then, and the tool then did
// nothing: it is run again, a few times a tenth of a second apart.
export function x(tool: string, ...args: string[]): string {
  for (let attempt = 0; ; attempt++) {
    try {
      return execFileSync(tool, args, { encoding: "utf8", env: process.env, stdio: ["ignore", "pipe", "pipe"] }).trim();
    } catch (e) {
      const stderr = String((e as { stderr?: unknown }).stderr ?? "");
      if (attempt >= 4 || !/(Cannot|Can't) open display/i.test(stderr)) throw e;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    }
  }
}

// Gives the window of this title the X server's keyboard focus, and waits for the page to
// know it has it.
export async function focusWindow(p: Program, title: string): Promise<void> {
  const id = x("xdotool", "search", "--sync", "--onlyvisible", "--name", title).split("\n")[0];
  x("xdotool", "windowfocus", "--sync", id);
  expect(await p.poll("document.hasFocus()")).toBe(true);
}

export const keys = (...names: string[]) => void x("xdotool", "key", "--delay", "40", ...names);
export const typed = (text: string) => void x("xdotool", "type", "--delay", "40", text);

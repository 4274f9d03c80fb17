// The web process of the window ends under the user's feet (killed by its pid, as a crash
// would end it) while an office document holds unsaved changes in its engine: the changes
// must never be lost. The window is closed as the window manager closes it (Alt+F4 to
// openbox, which sends the window its close request), so this file takes its display whole.
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { textDocument } from "./fixtures";
import { answerDialogs } from "./pages";
import { Program, processesOf, tempDir } from "./program";
import { enginePids, typeKeys, viewReady } from "./view";
import { startWindowManager } from "./windowManager";
import { x } from "./xkeys";

let program: Program | null = null;
let folder = "";
let stopWindowManager: () => Promise<void> = async () => undefined;

beforeAll(async () => {
  stopWindowManager = await startWindowManager();
  folder = tempDir("ulvo-e2e-crash-");
}, 300_000);

afterAll(async () => {
  await stopWindowManager();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

function comm(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The program's processes of this name ("WebKitWebProces" is how the kernel cuts the web
// process's name).
const named = (home: string, name: string) => processesOf(home).filter((pid) => comm(pid) === name);
const alive = (pid: number) => readdirSync("/proc").includes(String(pid)) && !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");

// Polls `read` until it answers what `want` accepts; fails with the last answer. It sleeps
// here, not in the page, which may be gone.
async function eventually<T>(what: string, read: () => T, want: (v: T) => boolean, ceilingMs = 60_000): Promise<T> {
  const deadline = Date.now() + ceilingMs;
  for (;;) {
    const last = read();
    if (want(last)) return last;
    if (Date.now() > deadline) throw new Error(`${what} : ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Kills the window's web process by its pid; answers that pid once it has gone.
async function killWebProcess(p: Program): Promise<number> {
  const pids = await eventually("processus web", () => named(p.home, "WebKitWebProces"), (l) => l.length === 1);
  process.kill(pids[0], "SIGKILL");
  await eventually("fin du processus web", () => alive(pids[0]), (a) => !a);
  return pids[0];
}

// Alt+F4 to the window manager, with the program's window focused: its close request.
async function closeWindow(pid: number): Promise<void> {
  const shown = () => {
    try {
      return x("xdotool", "search", "--onlyvisible", "--pid", String(pid)).split("\n")[0];
    } catch {
      return "";
    }
  };
  const id = await eventually("fenêtre du programme", shown, (w) => w !== "", 30_000);
  x("xdotool", "windowfocus", "--sync", id);
  x("xdotool", "key", "alt+F4");
}

async function ended(p: Program, pid: number): Promise<void> {
  try {
    await eventually("fin du programme", () => alive(pid), (a) => !a, 120_000);
  } catch (e) {
    throw new Error(`${String(e)} ; le programme a écrit : ${p.driver.errors()}`);
  }
}

// A text document with a typed change, shown modified in its tab: its path, the program's pid.
async function modifiedDocument(name: string): Promise<{ path: string; pid: number }> {
  const path = textDocument(folder, name, ["Bonjour le monde."]);
  program = await Program.start({ args: ["--app", "writer", path] });
  await viewReady(program, "text");
  await typeKeys(program, "Ajouté ");
  await program.waitFor(".tab.doc .name", `• ${name}`);
  const [pid] = named(program.home, "ulvooffice");
  expect(pid).toBeGreaterThan(0);
  return { path, pid };
}

describe("a window whose page cannot answer", () => {
  test("asks natively before quitting: « Annuler » keeps the program and the engine, « Enregistrer » saves the typed text", async () => {
    const { path, pid } = await modifiedDocument("garde.fodt");
    const p = program!;
    const [engine] = enginePids(p.home);
    await answerDialogs(p, ["message", "Annuler"], ["message", "Enregistrer"]);
    await killWebProcess(p);
    // The first close is cancelled: the second can then only be asked of the same program,
    // whose engine still holds the change, and it saves it before the program ends.
    await closeWindow(pid);
    await closeWindow(pid);
    await ended(p, pid);
    expect(alive(engine)).toBe(false);
    expect(readFileSync(path, "utf8")).toContain("Ajouté Bonjour le monde.");
  });

  test("« Quitter sans enregistrer » quits and leaves the file as it was", async () => {
    const { path, pid } = await modifiedDocument("laisse.fodt");
    const p = program!;
    const before = readFileSync(path, "utf8");
    await answerDialogs(p, ["message", "Quitter sans enregistrer"]);
    await killWebProcess(p);
    await closeWindow(pid);
    await ended(p, pid);
    expect(enginePids(p.home)).toEqual([]);
    expect(readFileSync(path, "utf8")).toBe(before);
  });
});

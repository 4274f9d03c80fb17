// The web process of the window ends under the user's feet (killed by its pid, as a crash
// would end it) while an office document holds unsaved changes in its engine: the changes
// must never be lost. The page comes back with its tabs; after the third end within a minute
// it does not, and closing the window asks natively. The window is closed as the window
// manager closes it (Alt+F4 to openbox, which sends the window its close request), so this
// file takes its display whole.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { textDocument } from "./fixtures";
import { answerDialogs, settled, tabs, zipEntries } from "./pages";
import { Program, processesOf, tempDir } from "./program";
import { chord, enginePids, typeKeys, viewReady } from "./view";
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
// A process that ends between two reads of /proc is as gone as one never listed.
const alive = (pid: number) => {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
};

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

// Kills the window's web process by its pid (once one runs again after an earlier end);
// answers once it has gone.
async function killWebProcess(p: Program, earlier: number[] = []): Promise<number> {
  const running = () => named(p.home, "WebKitWebProces").filter((pid) => !earlier.includes(pid) && alive(pid));
  const [pid] = await eventually("processus web", running, (l) => l.length === 1).catch((e) => {
    throw new Error(`${String(e)} ; le programme a écrit : ${p.errors()}`);
  });
  process.kill(pid, "SIGKILL");
  await eventually("fin du processus web", () => alive(pid), (a) => !a);
  return pid;
}

// Waits for the page loaded again after the web process `killed` ended, through a new
// session (the driver ends its session with the page that ended).
async function pageBack(p: Program, killed: number[]): Promise<void> {
  await eventually("nouveau processus web", () => named(p.home, "WebKitWebProces").filter((pid) => !killed.includes(pid)), (l) => l.length > 0);
  await p.reattach();
  expect(await p.poll("location.protocol === 'ulvo:' && document.readyState === 'complete'", 60_000)).toBe(true);
}

// Three ends within a minute, each while the page is up again (WebKit's launcher takes the
// whole program down with a web process that ends while it is being started): the window
// gives up on its page, and says so on its standard error too.
async function killThreeTimes(p: Program): Promise<void> {
  const killed: number[] = [];
  for (let i = 0; i < 3; i++) {
    if (i > 0) await pageBack(p, killed);
    killed.push(await killWebProcess(p, killed));
  }
  await eventually("abandon de la page", () => p.errors(), (e) => e.includes("trois fois en une minute ; la page n'est plus rechargée"));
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
    throw new Error(`${String(e)} ; le programme a écrit : ${p.errors()}`);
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

describe("the web process ends", () => {
  test("the page comes back with the document's tab marked modified, says so, and Ctrl+S saves the typed text", async () => {
    const { path } = await modifiedDocument("repris.fodt");
    const p = program!;
    const engines = enginePids(p.home);
    const killed = await killWebProcess(p);
    // The page, loaded anew in a new web process: nothing of the old one is left in it.
    await pageBack(p, [killed]);
    await p.waitFor(".toast", "L'affichage a redémarré ; vos documents sont restés ouverts.", 120_000);
    await p.waitFor(".tab.doc .name", "• repris.fodt");
    expect(await tabs(p)).toEqual(["Accueil", "*• repris.fodt"]);
    await viewReady(p, "text");
    await settled(p);
    await p.screenshot("crash-restored");
    for (const engine of engines) expect(alive(engine)).toBe(true);
    await chord(p, "\uE009", "s");
    expect(await p.poll(`document.querySelector(".tab.doc .name").textContent === "repris.fodt"`, 120_000)).toBe(true);
    await eventually("fichier enregistré", () => readFileSync(path, "utf8"), (t) => t.includes("Ajouté Bonjour le monde."), 60_000);
  });
});

describe("after three ends within a minute the page stays gone, and closing the window", () => {
  test("asks natively: « Annuler » keeps the program and the engine, « Enregistrer » saves the typed text", async () => {
    const { path, pid } = await modifiedDocument("garde.fodt");
    const p = program!;
    const [engine] = enginePids(p.home);
    await answerDialogs(p, ["message", "Annuler"], ["message", "Enregistrer"]);
    await killThreeTimes(p);
    // The first close is cancelled: the second can then only be asked of the same program,
    // whose engine still holds the change, and it saves it before the program ends.
    await closeWindow(pid);
    await closeWindow(pid);
    await ended(p, pid);
    // The engine, ended by the program on its way out, may still be going.
    await eventually("fin du moteur", () => alive(engine), (a) => !a, 30_000);
    expect(readFileSync(path, "utf8")).toContain("Ajouté Bonjour le monde.");
  });

  test("« Enregistrer » asks where to write an untitled document, completes the name and writes it there", async () => {
    program = await Program.start({ args: ["--app", "writer", "--new"] });
    const p = program;
    await viewReady(p, "text");
    await typeKeys(p, "Nouveau ");
    await p.waitFor(".tab.doc .name", "• Sans titre");
    const [pid] = named(p.home, "ulvooffice");
    const target = join(folder, "nouveau");
    await answerDialogs(p, ["message", "Enregistrer"], ["save", target]);
    await killThreeTimes(p);
    await closeWindow(pid);
    await ended(p, pid);
    expect(zipEntries(`${target}.docx`)).toContain("word/document.xml");
  });

  test("« Quitter sans enregistrer » quits and leaves the file as it was", async () => {
    const { path, pid } = await modifiedDocument("laisse.fodt");
    const p = program!;
    const before = readFileSync(path, "utf8");
    await answerDialogs(p, ["message", "Quitter sans enregistrer"]);
    await killThreeTimes(p);
    await closeWindow(pid);
    await ended(p, pid);
    await eventually("fin des moteurs", () => enginePids(p.home), (l) => l.length === 0, 30_000);
    expect(readFileSync(path, "utf8")).toBe(before);
  });
});

// Several starts of one kind with one home, as from a double click on several files or a
// script: one process serves the kind, every other start hands its file to it and ends,
// and the survivor opens every file in its real engines.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, test } from "vitest";
import { textDocument } from "./fixtures";
import { homeLeft, programPath, removeFolder, tempDir } from "./program";

interface Start {
  child: ChildProcess;
  errors: string;
  exit: number | null;
}

let homes: string[] = [];
let running: Start[] = [];

afterEach(async () => {
  for (const s of running) if (s.exit === null) s.child.kill("SIGTERM");
  for (const home of homes) {
    await homeLeft(home);
    removeFolder(home);
  }
  homes = [];
  running = [];
});

function start(home: string, file: string): Start {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
  delete env.XDG_DATA_HOME;
  delete env.ULVO_APP;
  delete env.ULVO_AUTOMATION;
  const child = spawn(programPath(), ["--app", "writer", file], { env, stdio: ["ignore", "ignore", "pipe"] });
  const s: Start = { child, errors: "", exit: null };
  child.stderr?.on("data", (d) => (s.errors += String(d)));
  child.on("exit", (code, signal) => (s.exit = code ?? (signal ? 128 : -1)));
  return s;
}

// The main window of the process, once it is shown.
function hasWindow(pid: number | undefined): boolean {
  if (pid === undefined) return false;
  const found = spawnSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", "UlvoWriter"], {
    encoding: "utf8",
  });
  return found.status === 0 && found.stdout.trim() !== "";
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until(what: string, holds: () => boolean, ceilingMs: number, describeState: () => string) {
  const deadline = Date.now() + ceilingMs;
  while (!holds()) {
    if (Date.now() > deadline) throw new Error(`${what} : ${describeState()}`);
    await sleep(100);
  }
}

// The data folder of a home: its name is the application identifier.
function instancesFolder(home: string): string {
  const base = join(home, ".local", "share");
  const [identifier] = readdirSync(base).filter((n) => existsSync(join(base, n, "instances")));
  return join(base, identifier, "instances");
}

describe("starts of one kind", () => {
  // Four rounds at the same instant (the race is won differently each time), and one with
  // starts 0.3 s apart.
  test.each([
    ["at once", 0],
    ["at once again", 0],
    ["at once a third time", 0],
    ["at once a fourth time", 0],
    ["0.3 s apart", 300],
  ])("five starts %s leave one process with every file open", async (_, gapMs) => {
    const home = tempDir("ulvo-e2e-instances-");
    homes.push(home);
    const files = ["a", "b", "c", "d", "e"].map((n) => textDocument(home, `${n}.fodt`, [`Document ${n}.`]));
    for (const file of files) {
      running.push(start(home, file));
      if (gapMs > 0) await sleep(gapMs);
    }
    const state = () =>
      running.map((s) => `[${s.child.pid}: ${s.exit === null ? "en vie" : `fin ${s.exit}`}] ${s.errors.trim()}`).join("\n");
    const alive = () => running.filter((s) => s.exit === null);

    // Every start but one ends; a race lost shows as several windows at once.
    await until(
      "un seul processus reste",
      () => alive().length === 1 || (alive().length > 1 && alive().every((s) => hasWindow(s.child.pid))),
      180_000,
      state,
    );
    expect(alive().length, state()).toBe(1);
    const survivor = alive()[0];
    await until("fenêtre du survivant", () => hasWindow(survivor.child.pid), 120_000, state);
    for (const s of running) {
      if (s === survivor) continue;
      expect(s.exit, state()).toBe(0);
      expect(s.errors).toContain("UlvoWriter est déjà ouvert : demande transmise à sa fenêtre.");
    }

    // The survivor opened each file in an engine of its own: the office locks every one.
    const locks = files.map((f) => join(home, `.~lock.${f.slice(home.length + 1)}#`));
    await until("chaque fichier ouvert", () => locks.every((l) => existsSync(l)), 240_000, () =>
      `${locks.filter((l) => !existsSync(l)).join(", ")} absents\n${state()}`,
    );
    expect(readdirSync(instancesFolder(home)).filter((n) => n.endsWith(".json"))).toEqual(["writer.json"]);
    // Still one window of the kind once everything is open.
    expect(alive()).toEqual([survivor]);

    survivor.child.kill("SIGTERM");
    await until("fin du survivant", () => survivor.exit !== null, 120_000, state);
    expect(survivor.exit).toBe(0);
  });
});

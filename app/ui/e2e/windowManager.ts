// A small window manager on the test's display, for the tests that need one (full screen is
// the window manager's business). Such a test takes its display whole, so that the manager
// changes nothing for another test.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { tempDir } from "./program";

function managed(): boolean {
  const out = spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" });
  return out.status === 0 && out.stdout.includes("window id");
}

// Starts openbox and waits until it manages the display; answers the function that stops it.
// A display that has a manager already keeps it. A manager that ends before it manages the
// display (its connection refused by a busy X server) is started again, at most three times.
export async function startWindowManager(ceilingMs = 120_000): Promise<() => Promise<void>> {
  if (managed()) return async () => undefined;
  const home = tempDir("ulvo-e2e-wm-");
  for (const d of ["config", "cache"]) mkdirSync(join(home, d));
  const deadline = Date.now() + ceilingMs;
  const failures: string[] = [];
  for (let attempt = 0; attempt < 3; attempt++) {
    const wm = spawn("openbox", ["--sm-disable"], {
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache") },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let errors = "";
    wm.stderr?.on("data", (d) => (errors += String(d)));
    const exited = new Promise<void>((resolve) => wm.once("exit", () => resolve()));
    while (!managed() && wm.exitCode === null && Date.now() <= deadline) await new Promise((r) => setTimeout(r, 100));
    if (managed()) {
      return async () => {
        if (wm.exitCode === null) wm.kill("SIGTERM");
        await exited;
      };
    }
    if (wm.exitCode === null) {
      wm.kill("SIGKILL");
      await exited;
      failures.push(`toujours pas en place après ${ceilingMs / 1000} s ${errors}`.trim());
      break;
    }
    await exited;
    failures.push(`arrêté (code ${wm.exitCode}) ${errors}`.trim());
  }
  throw new Error(`gestionnaire de fenêtres non démarré : ${failures.join(" ; ")}`);
}

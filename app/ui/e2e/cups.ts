// A private CUPS scheduler for the print tests: cupsd on 127.0.0.1 at a free port with its
// own configuration, spool, log and state folders, and one queue whose backend copies each
// job out (its arguments and its bytes). The program reaches it through CUPS_SERVER.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freePort } from "./driver";
import { tempDir } from "./program";

export interface CopiedJob {
  // Job id, user, title, copies, options, file, as the scheduler gives them to the backend.
  args: string[];
  bytes: Buffer;
}

// The backend: without arguments it names its device; with a job it writes the arguments
// and the bytes, then the ".done" mark that tells the test the job is complete.
const BACKEND = `#!/bin/sh
[ $# -eq 0 ] && { echo 'direct ulvocopy "Unknown" "Copie de test"'; exit 0; }
out="OUT/job-$1"
printf '%s\\n' "$1" "$2" "$3" "$4" "$5" "$6" > "$out.args"
if [ -n "$6" ]; then cat "$6" > "$out.pdf"; else cat > "$out.pdf"; fi
: > "$out.done"
exit 0
`;

async function until(check: () => boolean, ceilingMs: number): Promise<boolean> {
  const deadline = Date.now() + ceilingMs;
  for (;;) {
    if (check()) return true;
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
}

export class CupsServer {
  static readonly queue = "ulvotest";

  private constructor(
    readonly dir: string,
    readonly port: number,
    private readonly cupsd: ChildProcess,
  ) {}

  static async start(): Promise<CupsServer> {
    const dir = tempDir("ulvo-cups-");
    const port = await freePort();
    for (const sub of ["conf", "spool", "log", "cache", "state", "tmp", "bin/backend", "out"]) mkdirSync(join(dir, sub), { recursive: true });
    symlinkSync("/usr/lib/cups/daemon", join(dir, "bin/daemon"));
    const backend = join(dir, "bin/backend/ulvocopy");
    writeFileSync(backend, BACKEND.replace("OUT", join(dir, "out")));
    chmodSync(backend, 0o700);
    writeFileSync(
      join(dir, "conf/cupsd.conf"),
      `Listen 127.0.0.1:${port}\nBrowsing No\nDefaultAuthType None\nWebInterface No\nLogLevel info\n` +
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n" +
        "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n",
    );
    const at = (sub: string) => join(dir, sub);
    writeFileSync(
      join(dir, "conf/cups-files.conf"),
      `ServerRoot ${at("conf")}\nRequestRoot ${at("spool")}\nTempDir ${at("tmp")}\nCacheDir ${at("cache")}\n` +
        `StateDir ${at("state")}\nServerBin ${at("bin")}\nAccessLog ${at("log/access_log")}\n` +
        `ErrorLog ${at("log/error_log")}\nPageLog ${at("log/page_log")}\n`,
    );
    const cupsd = spawn("cupsd", ["-f", "-c", at("conf/cupsd.conf"), "-s", at("conf/cups-files.conf")], { stdio: "ignore" });
    const server = new CupsServer(dir, port, cupsd);
    try {
      const running = await until(() => server.run("lpstat", ["-r"]).stdout === "scheduler is running\n", 60_000);
      if (!running) throw new Error(`cupsd n'a pas démarré : ${server.errorLog()}`);
      const added = server.run("lpadmin", ["-p", CupsServer.queue, "-E", "-v", "ulvocopy:/copie"]);
      if (added.status !== 0) throw new Error(`lpadmin : ${added.stderr}`);
    } catch (e) {
      await server.stop();
      throw e;
    }
    return server;
  }

  // The variables that point the CUPS clients at this server.
  get env(): Record<string, string> {
    return { CUPS_SERVER: `127.0.0.1:${this.port}` };
  }

  run(program: string, args: string[]) {
    return spawnSync(program, args, { env: { ...process.env, ...this.env }, encoding: "utf8" });
  }

  // The job copied out by the backend once it is complete; null at the ceiling.
  async job(id: number, ceilingMs = 60_000): Promise<CopiedJob | null> {
    const base = join(this.dir, `out/job-${id}`);
    if (!(await until(() => existsSync(`${base}.done`), ceilingMs))) return null;
    const args = readFileSync(`${base}.args`, "utf8").split("\n");
    return { args: args.slice(0, 6), bytes: readFileSync(`${base}.pdf`) };
  }

  errorLog(): string {
    const path = join(this.dir, "log/error_log");
    return existsSync(path) ? readFileSync(path, "utf8") : "";
  }

  async stop(): Promise<void> {
    if (this.cupsd.exitCode === null && this.cupsd.signalCode === null) {
      const ended = new Promise((r) => this.cupsd.once("exit", r));
      this.cupsd.kill("SIGTERM");
      await ended;
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// The job number in lp's answer "request id is ulvotest-3 (1 file(s))"; 0 when none.
export function jobIdOf(answer: string): number {
  const m = new RegExp(`${CupsServer.queue}-(\\d+)`).exec(answer);
  return m ? Number(m[1]) : 0;
}

// The value of one option in the backend's option text ("a=1 b=2 ...").
export function jobOption(options: string, name: string): string {
  for (const word of options.split(/\s+/)) if (word.startsWith(`${name}=`)) return word.slice(name.length + 1);
  return "";
}

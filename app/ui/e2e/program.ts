// The real program under the test display, driven through WebKitWebDriver: a private home
// folder, automation on, and helpers that run in its page.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Session, WebDriver } from "./driver";

export interface ProgramOptions {
  // Command-line arguments of the program ("--app", "writer", files...).
  args?: string[];
  // Variables added to (or, with undefined, removed from) the program's environment.
  env?: Record<string, string | undefined>;
  // An existing home folder, to start again over the same data.
  home?: string;
  // The program the driver starts, when not ulvooffice itself (a script that starts it).
  program?: string;
}

export function programPath(): string {
  const path = process.env.ULVO_E2E_PROGRAM;
  if (!path) throw new Error("ULVO_E2E_PROGRAM n'est pas défini (le chemin de ulvooffice)");
  return path;
}

// A folder of its own for each test, removed at stop(). The shared parent is made here, so a
// benchmark run on a fresh build finds it too.
export function tempDir(prefix = "ulvo-e2e-"): string {
  const parent = process.env.ULVO_E2E_TMP ?? tmpdir();
  mkdirSync(parent, { recursive: true, mode: 0o700 });
  return mkdtempSync(join(parent, prefix));
}

export class Program {
  // Drivers given up by reattach(), stopped with the program.
  private readonly earlier: WebDriver[] = [];

  private constructor(
    public driver: WebDriver,
    public session: Session,
    readonly home: string,
    private readonly ownHome: boolean,
  ) {}

  static async start(options: ProgramOptions = {}): Promise<Program> {
    const home = options.home ?? tempDir();
    const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, ULVO_AUTOMATION: "1" };
    delete env.XDG_DATA_HOME;
    delete env.ULVO_APP;
    for (const [k, v] of Object.entries(options.env ?? {})) {
      if (v === undefined) delete env[k];
      else env[k] = v;
    }
    const driver = new WebDriver();
    await driver.start(env);
    let session: Session;
    try {
      session = await driver.createSession(options.program ?? programPath(), options.args ?? []);
    } catch (e) {
      await driver.stop();
      throw e;
    }
    const program = new Program(driver, session, home, options.home === undefined);
    await session.setScriptTimeout(300_000);
    // The program's own page, loaded.
    const ready = await program.poll("location.protocol === 'ulvo:' && document.readyState === 'complete'", 60_000);
    if (!ready) throw new Error(`page non chargée : ${driver.errors()}`);
    return program;
  }

  // Waits in the page until `condition` (an expression) is true; false at the ceiling.
  poll(condition: string, ceilingMs = 30_000): Promise<boolean> {
    return this.session.executeAsync<boolean>(
      `const done = arguments[arguments.length - 1];
       const deadline = Date.now() + ${ceilingMs};
       const look = () => { let ok = false; try { ok = !!(${condition}); } catch (e) {}
         if (ok) done(true); else if (Date.now() > deadline) done(false); else setTimeout(look, 25); };
       look();`,
    );
  }

  // Waits until an element matching `css` exists (and, when given, its text contains
  // `text`); fails with the page's body text at the ceiling.
  async waitFor(css: string, text?: string, ceilingMs = 30_000): Promise<void> {
    const sel = JSON.stringify(css);
    const want = JSON.stringify(text ?? "");
    const ok = await this.poll(`[...document.querySelectorAll(${sel})].some((e) => e.textContent.includes(${want}))`, ceilingMs);
    if (!ok) throw new Error(`${css}${text ? ` « ${text} »` : ""} absent ; la page montre : ${await this.bodyText()}`);
  }

  bodyText(): Promise<string> {
    return this.session.execute<string>("return document.body ? document.body.innerText : ''");
  }

  // One back-end command through the page's command channel: its JSON answer, or
  // {error: text} when it fails.
  call<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T | { error: string }> {
    return this.session.executeAsync(
      `const [command, args, done] = arguments;
       fetch('ipc://localhost/' + command, {method: 'POST', headers: {'Content-Type': 'application/json'},
         body: JSON.stringify(args)})
         .then(async (r) => r.ok ? done(await r.json()) : done({error: await r.text()}),
               (e) => done({error: String(e)}));`,
      command,
      args,
    );
  }

  // Saves a screenshot of the page as <name>.png in the screenshots folder, for people to
  // look at; answers its path.
  async screenshot(name: string): Promise<string> {
    const folder = process.env.ULVO_E2E_OUT ?? join(tmpdir(), "ulvo-screenshots");
    mkdirSync(folder, { recursive: true });
    const path = join(folder, `${name}.png`);
    writeFileSync(path, await this.picture());
    return path;
  }

  // The window's picture as PNG bytes. The driver takes its picture after the page's next
  // drawing, and a web view that does not composite draws only what changed: a page at rest
  // (no caret blinking) is kept drawing meanwhile, by a pixel-sized element whose colour goes
  // from one transparent colour to another.
  async picture(): Promise<Buffer> {
    await this.session.execute(`let n = document.getElementById('__e2e_redraw');
      if (!n) { n = document.createElement('div'); n.id = '__e2e_redraw';
        n.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
        document.documentElement.appendChild(n); }
      let odd = false; clearInterval(window.__e2eRedraw);
      window.__e2eRedraw = setInterval(() => { odd = !odd; n.style.backgroundColor = odd ? 'rgba(255, 255, 255, 0)' : 'rgba(0, 0, 0, 0)'; }, 10);`);
    try {
      return await this.session.screenshot();
    } finally {
      await this.session
        .execute("clearInterval(window.__e2eRedraw); document.getElementById('__e2e_redraw')?.remove();")
        .catch(() => undefined);
    }
  }

  // What the program and its drivers wrote on their standard error so far (the program
  // writes to the driver that started it).
  errors(): string {
    return [...this.earlier, this.driver].map((d) => d.errors()).join("");
  }

  // When the window's web process ends, the driver deletes its session while the program
  // goes on (and loads its page again): a second driver attaches to the program's own
  // automation address and makes a new session of the same window.
  async reattach(): Promise<void> {
    const [pid] = processesOf(this.home).filter((p) => readFileSync(`/proc/${p}/comm`, "utf8").trim() === "ulvooffice");
    const address = readFileSync(`/proc/${pid}/environ`, "utf8")
      .split("\0")
      .find((e) => e.startsWith("WEBKIT_INSPECTOR_SERVER="));
    if (!address) throw new Error("adresse d'automatisation du programme introuvable");
    const driver = new WebDriver();
    await driver.start({ ...process.env }, 30_000, address.slice("WEBKIT_INSPECTOR_SERVER=".length));
    this.earlier.push(this.driver);
    this.driver = driver;
    this.session = await driver.attachSession();
    await this.session.setScriptTimeout(300_000);
  }

  // Ends the program. An engine still starting when the program ended writes its profile
  // until it notices, so stop() returns only once every process of this home has ended,
  // whoever the home belongs to: a test may then remove a home it gave.
  async stop(): Promise<void> {
    await this.session.command("DELETE", "").catch(() => undefined);
    await this.driver.stop();
    for (const driver of this.earlier) await driver.stop();
    await homeLeft(this.home);
    if (this.ownHome) removeFolder(this.home);
  }
}

// Waits, at most `ceilingMs`, until no process has `home` as its HOME any more.
export async function homeLeft(home: string, ceilingMs = 60_000): Promise<void> {
  const deadline = Date.now() + ceilingMs;
  while (processesOf(home).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
}

// Removes a test's folder, tree and all; a file that a process ending meanwhile still
// writes in it is retried rather than failing the test.
export function removeFolder(path: string): void {
  rmSync(path, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
}

// The processes whose HOME is `home` (the program, its web processes and its engines).
export function processesOf(home: string): number[] {
  const found: number[] = [];
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

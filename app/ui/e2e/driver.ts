// Just enough of the WebDriver protocol to drive the real program through WebKitWebDriver.
// The driver is started on a free port of 127.0.0.1; each request is one HTTP exchange with
// a JSON body; one session has the program as its browser.
//
// Many window tests run at once on a busy machine, so nothing here may depend on winning a
// race: a port taken by another test's driver between our choice and the driver's bind is
// noticed (the driver answering must be ours) and another port is tried; a program that
// ends before its session exists ends the wait at once, with what it wrote on its standard
// error (it shares the driver's).
import { spawn, type ChildProcess } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { request } from "node:http";
import { createServer } from "node:net";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export interface Exchange {
  status: number;
  value: unknown;
}

// One HTTP exchange with the driver. `interrupted` is asked every few milliseconds while the
// answer is awaited; when it answers a text, the exchange ends with that text as its error.
function exchange(
  port: number,
  method: string,
  path: string,
  body: unknown,
  ceilingMs: number,
  interrupted?: () => string | null,
): Promise<Exchange> {
  return new Promise((resolve, reject) => {
    const payload = body === undefined ? "" : JSON.stringify(body);
    const req = request(
      { host: "127.0.0.1", port, method, path, headers: { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(payload) } },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c: Buffer) => chunks.push(c));
        res.on("end", () => {
          finish();
          const text = Buffer.concat(chunks).toString("utf8");
          let parsed: unknown = text;
          try {
            parsed = JSON.parse(text);
          } catch {
            // not JSON: kept as text
          }
          const value = parsed && typeof parsed === "object" && "value" in parsed ? (parsed as { value: unknown }).value : parsed;
          resolve({ status: res.statusCode ?? 0, value });
        });
        res.on("error", (e) => {
          finish();
          reject(e);
        });
      },
    );
    const ceiling = setTimeout(() => {
      req.destroy();
      finish();
      reject(new Error(`le pilote ne répond pas à ${method} ${path}`));
    }, ceilingMs);
    const watch = interrupted
      ? setInterval(() => {
          const why = interrupted();
          if (why === null) return;
          req.destroy();
          finish();
          reject(new Error(why));
        }, 5)
      : undefined;
    function finish() {
      clearTimeout(ceiling);
      if (watch) clearInterval(watch);
    }
    req.on("error", (e) => {
      finish();
      reject(e);
    });
    req.end(payload);
  });
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

// The children of `pid` the kernel still knows (running, or ended and not yet reaped).
function childrenOf(pid: number): number[] {
  const found: number[] = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8");
      for (const word of text.split(/\s+/)) if (word) found.push(Number(word));
    }
  } catch {
    // the process is gone
  }
  return found;
}

function hasEnded(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const state = stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
    return state === "Z" || state === "X";
  } catch {
    return true;
  }
}

// When `pid` started (clock ticks after boot), "" when it is gone: with the pid, it names one
// process for good, whatever pid numbers are given out later.
function startTime(pid: number): string {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19] ?? "";
  } catch {
    return "";
  }
}

function runs(pid: number, binary: string): boolean {
  try {
    return readlinkSync(`/proc/${pid}/exe`) === realpathSync(binary);
  } catch {
    return false;
  }
}

// Whether `pid` holds a TCP socket listening on `port`.
function listensOn(pid: number, port: number): boolean {
  const inodes = new Set<string>();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text = "";
    try {
      text = readFileSync(table, "utf8");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length < 10 || f[3] !== "0A") continue; // 0A: listening
      if (parseInt(f[1].slice(f[1].lastIndexOf(":") + 1), 16) === port) inodes.add(`socket:[${f[9]}]`);
    }
  }
  if (inodes.size === 0) return false;
  try {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      try {
        if (inodes.has(readlinkSync(`/proc/${pid}/fd/${fd}`))) return true;
      } catch {
        // closed meanwhile
      }
    }
  } catch {
    // gone
  }
  return false;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export class WebElement {
  constructor(
    readonly session: Session,
    readonly id: string,
  ) {}
  private path(rest: string) {
    return `/element/${this.id}${rest}`;
  }
  click() {
    return this.session.command("POST", this.path("/click"), {});
  }
  async text(): Promise<string> {
    return String(await this.session.command("GET", this.path("/text")));
  }
  sendKeys(text: string) {
    return this.session.command("POST", this.path("/value"), { text });
  }
}

export class Session {
  exchangeCeilingMs = 330_000;
  constructor(
    readonly driver: WebDriver,
    readonly id: string,
  ) {}

  // A command about the session; `rest` follows "/session/<id>". Fails with the driver's
  // error text when it answers one.
  async command(method: string, rest: string, body?: unknown): Promise<unknown> {
    const answer = await this.driver.request(method, `/session/${this.id}${rest}`, body, this.exchangeCeilingMs);
    if (answer.status !== 200) throw new Error(`${method} ${rest} : ${JSON.stringify(answer.value)}`);
    return answer.value;
  }
  title() {
    return this.command("GET", "/title") as Promise<string>;
  }
  // Runs `script` (a function body) in the page; `arguments` holds `args`.
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.command("POST", "/execute/sync", { script, args }) as Promise<T>;
  }
  // The same for a script that ends by calling its last argument with its result.
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.command("POST", "/execute/async", { script, args }) as Promise<T>;
  }
  async find(css: string): Promise<WebElement> {
    const value = (await this.command("POST", "/element", { using: "css selector", value: css })) as Record<string, string>;
    return new WebElement(this, value[ELEMENT]);
  }
  async findAll(css: string): Promise<WebElement[]> {
    const values = (await this.command("POST", "/elements", { using: "css selector", value: css })) as Record<string, string>[];
    return values.map((v) => new WebElement(this, v[ELEMENT]));
  }
  actions(actions: unknown[]) {
    return this.command("POST", "/actions", { actions });
  }
  releaseActions() {
    return this.command("DELETE", "/actions");
  }
  // The page as a PNG image.
  async screenshot(): Promise<Buffer> {
    return Buffer.from(String(await this.command("GET", "/screenshot")), "base64");
  }
  setScriptTimeout(ms: number) {
    return this.command("POST", "/timeouts", { script: ms });
  }
}

export class WebDriver {
  private process: ChildProcess | null = null;
  private port = 0;
  private errorText = "";
  private programs: { pid: number; started: string }[] = [];

  // What the driver, and the program it started, wrote on their standard error so far.
  errors(): string {
    return this.errorText;
  }

  request(method: string, path: string, body?: unknown, ceilingMs = 330_000, interrupted?: () => string | null) {
    return exchange(this.port, method, path, body, ceilingMs, interrupted);
  }

  // Starts the driver with `env` and waits, at most `ceilingMs`, until it answers. With a
  // `target` (the automation address of a program already running) its sessions attach to
  // that program instead of starting one.
  async start(env: NodeJS.ProcessEnv, ceilingMs = 30_000, target?: string): Promise<void> {
    let why = "";
    for (let attempt = 0; attempt < 5; attempt++) {
      this.port = await freePort();
      this.errorText = "";
      const args = [`--port=${this.port}`, ...(target ? [`--target=${target}`] : [])];
      const child = spawn("WebKitWebDriver", args, { env, stdio: ["ignore", "ignore", "pipe"] });
      this.process = child;
      child.stderr!.on("data", (c: Buffer) => {
        this.errorText += c.toString("utf8");
        if (process.env.ULVO_E2E_ECHO) process.stderr.write(c);
      });
      let ended = false;
      child.once("exit", () => (ended = true));
      const deadline = Date.now() + ceilingMs;
      while (!ended && Date.now() < deadline) {
        const up = await this.request("GET", "/status", undefined, 2000).then(
          (a) => a.status === 200,
          () => false,
        );
        // Answering is not enough: another test's driver may hold the port we chose.
        if (up && child.pid !== undefined && listensOn(child.pid, this.port)) return;
        await sleep(20);
      }
      if (!ended) throw new Error(`WebKitWebDriver ne répond pas : ${this.errorText}`);
      why = `WebKitWebDriver s'est arrêté : ${this.errorText}`;
    }
    throw new Error(why);
  }

  // Creates the session whose browser is `binary` started with `args`. When the program
  // ends before the session exists, fails at once with what it wrote on standard error.
  async createSession(binary: string, args: string[]): Promise<Session> {
    const driverPid = this.process?.pid;
    if (driverPid === undefined) throw new Error("pilote non démarré");
    const programEnded = (): string | null => {
      if (this.process?.exitCode !== null || this.process?.signalCode !== null) return "WebKitWebDriver s'est arrêté";
      // Only children that run `binary` count: the driver also forks helpers of its own.
      for (const child of childrenOf(driverPid))
        if (!this.programs.some((p) => p.pid === child) && runs(child, binary)) this.programs.push({ pid: child, started: startTime(child) });
      for (const child of this.programs) if (hasEnded(child.pid)) return "le programme s'est arrêté avant l'ouverture de la session";
      return null;
    };
    const capabilities = { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } };
    let answer: Exchange;
    try {
      answer = await this.request("POST", "/session", capabilities, 330_000, programEnded);
    } catch (e) {
      await sleep(200); // its last lines may still be on their way
      throw new Error(`${(e as Error).message} :\n${this.errorText}`);
    }
    const value = answer.value as { sessionId?: string } | null;
    if (answer.status !== 200 || !value?.sessionId) throw new Error(`session refusée : ${JSON.stringify(answer.value)}\n${this.errorText}`);
    return new Session(this, value.sessionId);
  }

  // A session of the program the driver was started with a target for.
  async attachSession(): Promise<Session> {
    const answer = await this.request("POST", "/session", { capabilities: { alwaysMatch: {} } });
    const value = answer.value as { sessionId?: string } | null;
    if (answer.status !== 200 || !value?.sessionId) throw new Error(`session refusée : ${JSON.stringify(answer.value)}\n${this.errorText}`);
    return new Session(this, value.sessionId);
  }

  // Ends the driver; a program it left running (no session was made) is killed, since it
  // would hold the driver's output open.
  async stop(): Promise<void> {
    const child = this.process;
    this.process = null;
    if (!child) return;
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    }
    for (const { pid, started } of this.programs) if (started && !hasEnded(pid) && startTime(pid) === started) process.kill(pid, "SIGKILL");
    this.programs = [];
  }
}

// Document view speed in the real program, on a 60-page text document made at run time:
//  (a) time from doc_open's answer to the first screenful of tiles drawn on the view's canvas,
//      against the same tiles fetched with plain doc_paint calls from the page, four in flight,
//      plus one frame: view ÷ (reference + 16.7 ms);
//  (b) while the view scrolls down the whole document by 512 pixels a frame, the share of the
//      visible tiles drawn in each frame the view draws (and the share of frames with every
//      visible tile); after a fling of 4096 pixels a frame stops halfway down, the time until
//      the whole view is drawn, against the same tiles fetched plainly plus one frame;
//  (c) the longest main-thread task while tiles stream (typing never waits longer than that),
//      and the CPU the web process uses per second of scrolling (all its threads, in cores);
//  the web process's memory (PSS) on the home screen, after the scroll and back to the top,
//  and after the document's close.
// Each measure opens the document afresh, so every engine paints its pages for the first
// time. The variants run side by side, one round of each after the other, so a change of the
// machine's load touches all alike: the program as built (compositing as it decides it), the
// same with compositing forced on (ULVO_COMPOSITING=on) and, when BENCH_OLD_PROGRAM names
// another build of ulvooffice, that build ("avant"). Prints its figures and the machine's
// load; it is not a test.
//
// Run: cmake --build build --target docview_bench (needs a display of 1920 × 1080: xvfb-run -a
// -s "-screen 0 1920x1080x24", or DISPLAY). BENCH_ROUNDS (3), BENCH_STEP (pixels scrolled a
// frame, 512), BENCH_FLING (4096) and BENCH_OLD_PROGRAM change the run; BENCH_COMMANDS=1 adds
// what the page sent during each first screen and when each of its paints left and came back;
// BENCH_PROFILE=1 profiles the web process's main thread with perf during the first round's
// scroll and sums up what its tasks over 10 ms did; BENCH_ONLY runs the variants whose name
// holds it.
import { cpus, loadavg } from "node:os";
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { sixtyPages } from "../common/documents";
import { convertedText, enginePids, must } from "../../app/ui/e2e/view";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const STEP = Number(process.env.BENCH_STEP ?? 512);
const FLING = Number(process.env.BENCH_FLING ?? 4096);
const OLD_PROGRAM = process.env.BENCH_OLD_PROGRAM;
const PROFILE = Boolean(process.env.BENCH_PROFILE);
const FRAME_MS = 1000 / 60;

// Installed in the page before each opening: when doc_open answered, each paint's request
// and answer time, and each draw of the view's canvas (a clearRect of the whole canvas starts
// one) with the tiles it drew inside the canvas. A chain of messages measures the longest task.
const HOOKS = String.raw`
if (!window.__bench) {
  const b = (window.__bench = { openAt: 0, info: null, paints: [], others: [], frames: [], gaps: [], probing: false });
  const fetch0 = window.fetch;
  window.fetch = function (url, init) {
    const name = String(url).slice(String(url).lastIndexOf("/") + 1);
    const started = performance.now();
    const p = fetch0.call(this, url, init);
    if (name === "doc_open") p.then((r) => r.clone().json()).then((info) => { b.openAt = performance.now(); b.info = info; }, () => {});
    if (name === "doc_paint") { const rec = { body: init.body, started, answered: 0 }; b.paints.push(rec); p.then(() => (rec.answered = performance.now()), () => {}); }
    else {
      const what = name === "doc_call" ? JSON.parse(init.body).req.cmd : decodeURIComponent(name);
      const rec = { what, started, answered: 0 }; b.others.push(rec); p.then(() => (rec.answered = performance.now()), () => {});
    }
    return p;
  };
  // Paints sent through the page's paint worker.
  const jobs = new Map();
  const post0 = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (data, transfer) {
    if (data && typeof data === "object" && "req" in data && "doc" in data) {
      if (!this.__benchWatched) {
        this.__benchWatched = true;
        this.addEventListener("message", (e) => { const rec = jobs.get(e.data.id); if (rec) { rec.answered = performance.now(); jobs.delete(e.data.id); } });
      }
      const rec = { body: JSON.stringify({ doc: data.doc, req: data.req }), started: performance.now(), answered: 0 };
      b.paints.push(rec);
      jobs.set(data.id, rec);
    }
    return post0.call(this, data, transfer);
  };
  const proto = CanvasRenderingContext2D.prototype;
  const clear0 = proto.clearRect, draw0 = proto.drawImage;
  proto.clearRect = function (x, y, w, h) {
    if (this.canvas.classList.contains("doc-canvas") && x === 0 && y === 0)
      b.frames.push({ t: performance.now(), tiles: 0, top: this.canvas.parentElement.querySelector(".scroller").scrollTop });
    return clear0.call(this, x, y, w, h);
  };
  proto.drawImage = function (img, dx, dy, dw, dh) {
    if (this.canvas.classList.contains("doc-canvas")) {
      const f = b.frames[b.frames.length - 1];
      if (f && dx < this.canvas.width && dy < this.canvas.height && dx + dw > 0 && dy + dh > 0) f.tiles++;
    }
    return draw0.apply(this, arguments);
  };
  // A chain of messages, each posted when the last arrives: the time between two is the
  // longest task between them (timers of nested setTimeout calls wait at least 4 ms, which
  // would be counted as work).
  b.probe = () => {
    b.probing = true; b.gaps = [];
    const channel = new MessageChannel();
    let last = performance.now();
    b.long = [];
    channel.port1.onmessage = () => {
      const t = performance.now();
      b.gaps.push(t - last);
      if (t - last > 10) b.long.push([performance.timeOrigin + last, performance.timeOrigin + t]);
      last = t;
      if (b.probing) channel.port2.postMessage(0); else channel.port1.close();
    };
    channel.port2.postMessage(0);
  };
}
window.__bench.openAt = 0; window.__bench.paints = []; window.__bench.others = []; window.__bench.frames = [];
`;

const WAIT = String.raw`
const wait = (test) => new Promise((res) => { const look = () => { const v = test(); if (v) res(v); else requestAnimationFrame(look); }; look(); });
const finish = (value) => { window.__benchResult = JSON.stringify(value); done("ok"); };
const frame = () => new Promise((res) => requestAnimationFrame(res));
`;

// The tiles of the view (the document's 256-pixel tiles at zoom 1 and ratio 1 that reach into
// the canvas) when the scroller's top is at \`top\`: their columns and rows.
const GEOMETRY = String.raw`
const shownScroller = () => document.querySelector(".docview:not([style*='none']) .scroller");
const viewTiles = (top) => {
  const sc = shownScroller();
  const { width: W, height: H } = window.__bench.info;
  const side = 256, cw = sc.clientWidth, ch = sc.clientHeight;
  const ox = Math.max(16, (cw - W / 15) / 2) - sc.scrollLeft, oy = 16 - top;
  const cols = [], rows = [];
  for (let i = 0; i < Math.ceil(W / 3840); i++) if (ox + i * side < cw && ox + (i + 1) * side > 0) cols.push(i);
  for (let j = 0; j < Math.ceil(H / 3840); j++) if (oy + j * side < ch && oy + (j + 1) * side > 0) rows.push(j);
  return { cols, rows, count: cols.length * rows.length };
};
const tileBodies = (doc, { cols, rows }) => rows.flatMap((row) => cols.map((col) =>
  JSON.stringify({ doc, req: { px_w: 256, px_h: 256, x: col * 3840, y: row * 3840, w: 3840, h: 3840 } })));
`;

// (a) in the view: the first frame after doc_open's answer that drew every tile of the view;
// then a pause for the first screen's paints and the engine's first callbacks to settle.
const VIEW_FIRST = String.raw`
const done = arguments[arguments.length - 1];
${WAIT}
${GEOMETRY}
const b = window.__bench;
(async () => {
  await wait(() => b.openAt > 0 && document.querySelector(".docview .doc-canvas"));
  const shown = await wait(() => b.frames.find((f) => f.t >= b.openAt && f.top === 0 && f.tiles >= viewTiles(0).count));
  const first = shown.t - b.openAt;
  const before = b.paints.filter((p) => p.started <= shown.t);
  const paints = before.map((p) => p.body);
  // Where the time went: until the first paint left (the view's mount), until the last of
  // these paints answered.
  const mount = Math.min(...before.map((p) => p.started)) - b.openAt;
  const answered = Math.max(...before.map((p) => p.answered || shown.t)) - b.openAt;
  const quiet = performance.now() + 1500;
  await wait(() => performance.now() > quiet && b.paints.every((p) => p.answered > 0));
  // The other commands the page sent meanwhile (from doc_open's answer to the first screen).
  const others = b.others.filter((o) => o.started >= b.openAt - 1 && o.started <= shown.t)
    .map((o) => o.what + " " + Math.round(o.started - b.openAt) + "+" + Math.round((o.answered || shown.t) - o.started)).join(", ");
  const trace = before.map((p) => Math.round(p.started - b.openAt) + "→" + Math.round(p.answered - b.openAt)).join(" ");
  finish({ first, paints, mount, answered, others: others + (trace ? " ; peintures " + trace : ""), doc: b.info.doc });
})().catch((e) => finish({ error: String(e) }));
`;

// (b) and (c) in the view: scrolls \`step\` pixels a frame to the end of the document; each
// frame the view drew meanwhile, with the share of the view's tiles it drew.
const VIEW_SCROLL = String.raw`
const [step, done] = arguments;
${WAIT}
${GEOMETRY}
const b = window.__bench;
(async () => {
  const sc = shownScroller();
  const before = b.paints.length;
  const firstFrame = b.frames.length;
  b.probe();
  const t0 = performance.now();
  while (sc.scrollTop + sc.clientHeight < sc.scrollHeight - 1) {
    sc.scrollTop = sc.scrollTop + step;
    await frame();
  }
  const end = performance.now();
  b.probing = false;
  const frames = b.frames.slice(firstFrame).filter((f) => f.t <= end);
  const shares = frames.map((f) => Math.min(1, f.tiles / viewTiles(f.top).count));
  await wait(() => b.paints.every((p) => p.answered > 0));
  finish({ seconds: (end - t0) / 1000, tiles: b.paints.length - before, frames: frames.length,
    share: shares.reduce((a, x) => a + x, 0) / Math.max(1, shares.length), whole: shares.filter((x) => x >= 1).length / Math.max(1, shares.length),
    longestTask: Math.max(0, ...b.gaps), over16: b.gaps.filter((g) => g > 16).length, long: b.long });
})().catch((e) => finish({ error: String(e) }));
`;

// (b) the fling in the view: \`step\` pixels a frame for \`frames\` frames, then still; the time
// from the last move to the first frame that drew the whole view.
const VIEW_FLING = String.raw`
const [step, frames, done] = arguments;
${WAIT}
${GEOMETRY}
const b = window.__bench;
(async () => {
  const sc = shownScroller();
  for (let i = 0; i < frames; i++) {
    sc.scrollTop = sc.scrollTop + step;
    await frame();
  }
  const top = sc.scrollTop;
  sc.scrollTop = top;
  const stop = performance.now();
  const need = viewTiles(top);
  const shown = await wait(() => b.frames.find((f) => f.t >= stop && f.top === top && f.tiles >= need.count));
  const quiet = performance.now() + 500;
  await wait(() => performance.now() > quiet && b.paints.every((p) => p.answered > 0));
  finish({ ms: shown.t - stop, tiles: tileBodies(b.info.doc, need), top });
})().catch((e) => finish({ error: String(e) }));
`;

// The reference: the same paints with plain doc_paint calls, four in flight.
const PAINTS = String.raw`
const post = (cmd, body) => fetch("ipc://localhost/" + cmd, { method: "POST", headers: { "Content-Type": "application/json" }, body });
const all = async (doc, bodies) => {
  let next = 0;
  await Promise.all(Array.from({ length: 4 }, async () => {
    for (;;) {
      const i = next++;
      if (i >= bodies.length) return;
      const req = JSON.parse(bodies[i]).req;
      const r = await post("doc_paint", JSON.stringify({ doc, req }));
      if ((await r.arrayBuffer()).byteLength !== req.px_w * req.px_h * 4) throw new Error("taille");
    }
  }));
};
`;

// The reference for a document opened afresh: the first screen's paints from doc_open's
// answer on, timed, then the same pause as the view's; then, when given, the paints of the
// view where the fling stopped, timed; the document is closed at the end.
const REFERENCE = String.raw`
const [path, first, later, done] = arguments;
${WAIT}
${PAINTS}
(async () => {
  const info = await (await post("doc_open", JSON.stringify({ path, ignoreLock: false, password: null }))).json();
  const t0 = performance.now();
  await all(info.doc, first);
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 1500));
  let laterMs = 0;
  if (later.length) {
    const t1 = performance.now();
    await all(info.doc, later);
    laterMs = performance.now() - t1;
  }
  await post("doc_close", JSON.stringify({ doc: info.doc }));
  finish({ first: ms, later: laterMs });
})().catch((e) => finish({ error: String(e) }));
`;

interface First {
  first: number;
  others: string;
  paints: string[];
  mount: number;
  answered: number;
}
interface Scroll {
  seconds: number;
  tiles: number;
  frames: number;
  share: number;
  whole: number;
  longestTask: number;
  over16: number;
  // Tasks over 10 ms: their start and end, in ms since the epoch.
  long: [number, number][];
}
interface Fling {
  ms: number;
  tiles: string[];
}

// The driver now and then fails to read a script's answer ("Could not parse script result");
// scripts that may run twice are run again then.
async function again<T>(run: () => Promise<T>): Promise<T> {
  for (let attempt = 0; ; attempt++) {
    try {
      return await run();
    } catch (e) {
      if (attempt >= 4 || !String((e as Error).message).includes("Could not parse script result")) throw e;
    }
  }
}

// Runs a page script that leaves its result in window.__benchResult, read apart.
async function measure<T>(p: Program, script: string, ...args: unknown[]): Promise<T> {
  await again(() => p.session.execute("window.__benchResult = null"));
  await p.session.executeAsync(script, ...args).catch(() => undefined);
  if (!(await again(() => p.poll("window.__benchResult !== null", 300_000)))) throw new Error("mesure sans résultat");
  const out = JSON.parse(await again(() => p.session.execute<string>("return window.__benchResult"))) as T & { error?: string };
  if (out.error) throw new Error(out.error);
  return out;
}

// The program's web processes (the kernel cuts the name to "WebKitWebProces").
function webProcesses(home: string): string[] {
  return readdirSync("/proc").filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces") &&
        readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
}

// Proportional set size of the program's web process, in MiB.
function webProcessPss(home: string): number {
  let kib = 0;
  for (const pid of webProcesses(home)) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

// CPU time (ms) of the main thread and of all threads of the program's web process.
const TICK_MS = 10;
function webProcessCpu(home: string): { main: number; all: number } {
  let main = 0;
  let all = 0;
  for (const pid of webProcesses(home)) {
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const ms = (Number(f[11]) + Number(f[12])) * TICK_MS;
        all += ms;
        if (tid === pid) main += ms;
      }
    } catch {
      // gone meanwhile
    }
  }
  return { main, all };
}

// With BENCH_PROFILE set, a sampling profile (perf, 2 kHz, call chains) of the web process's
// main thread while the view scrolls, in the first round of each variant; the samples inside
// the tasks over 10 ms are summed up below.
interface Sample {
  t: number;
  stack: string[];
  // The thread left the processor here (a sched_switch), else a CPU sample.
  off: boolean;
  // The name of the web process's thread, "" for its main thread.
  thread: string;
}
function startProfile(home: string): () => Promise<Sample[]> {
  const pid = webProcesses(home)[0];
  const file = join(tempDir("ulvo-bench-perf-"), "perf.data");
  const perf = spawn("perf", ["record", "-q", "-k", "CLOCK_MONOTONIC", "-e", "cpu-clock", "-F", "2000", "-e", "sched:sched_switch", "-g", "-p", pid, "-o", file], { stdio: "ignore" });
  const ended = new Promise((r) => perf.once("exit", r));
  // The page's times are since the epoch, perf's on the monotonic clock.
  const epoch = Date.now() - Number(process.hrtime.bigint() / 1000n) / 1000;
  return async () => {
    perf.kill("SIGINT");
    await ended;
    const text = execFileSync("perf", ["script", "-i", file, "-F", "comm,tid,time,event,ip,sym,dso"], { maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "ignore"] }).toString();
    rmSync(dirname(file), { recursive: true, force: true });
    const samples: Sample[] = [];
    for (const block of text.split("\n\n")) {
      const lines = block.split("\n").filter((l) => l.trim());
      if (!lines.length) continue;
      // "comm tid time: event:" (the thread's name may hold spaces).
      const head = /^(.*?)\s+(\d+)\s+([\d.]+):\s+(\S+):/.exec(lines[0]);
      if (!head) continue;
      const t = Number.parseFloat(head[3]) * 1000 + epoch;
      const off = head[4].includes("sched_switch");
      const thread = head[2] === pid ? "" : head[1].trim();
      const stack = lines.slice(1).map((l) => {
        const m = /^\s*[0-9a-f]+ (.*) \((.*)\)$/.exec(l);
        if (!m) return "?";
        const lib = basename(m[2]);
        return m[1] === "[unknown]" || m[1] === "" ? `[${lib}]` : `${m[1].replace(/\+0x[0-9a-f]+$/, "")} [${lib}]`;
      });
      if (Number.isFinite(t)) samples.push({ t, stack, off, thread });
    }
    return samples;
  };
}

// What the main thread did in its long tasks: by library of the innermost frame (the page's
// compiled JavaScript has no library: "JIT"), the garbage collector wherever it is on the
// chain, and the time the thread was off the CPU (the task's length less its samples).
const GC = /JSC::(Heap|MarkedBlock|MarkedSpace|SlotVisitor|AbstractSlotVisitor|Subspace|BlockDirectory|IsoCellSet|GCActivityCallback|FullGCActivityCallback|EdenGCActivityCallback|IncrementalSweeper|Sweeper|PreciseAllocation|WeakSet|WeakBlock|Marking|MarkingConstraint)/;
function longTaskProfile(all: Sample[], long: [number, number][]): string {
  // The other threads' CPU during the long tasks, by name (numbers of a pool made one).
  const others = new Map<string, number>();
  for (const s of all) {
    if (!s.thread || s.off || !long.some(([a, b]) => s.t >= a && s.t <= b)) continue;
    const name = s.thread.replace(/\d+$/, "N");
    others.set(name, (others.get(name) ?? 0) + 1);
  }
  const samples = all.filter((s) => !s.thread);
  const byWhat = new Map<string, number>();
  const inner = new Map<string, number>();
  let counted = 0;
  for (const s of samples) {
    if (s.off || !long.some(([a, b]) => s.t >= a && s.t <= b) || !s.stack.length) continue;
    counted++;
    const leaf = s.stack[0];
    const lib = /\[([^\]]*)\]$/.exec(leaf)?.[1]?.replace(/\.so.*$/, "").replace(/^perf-\d+\.map$/, "JIT") ?? "?";
    const what = s.stack.some((f) => GC.test(f)) ? "ramasse-miettes (JSC)" : lib;
    byWhat.set(what, (byWhat.get(what) ?? 0) + 1);
    if (!leaf.startsWith("[")) inner.set(leaf, (inner.get(leaf) ?? 0) + 1);
  }
  // Where the thread waited: from each switch inside a long task to its next CPU sample, by
  // the innermost named user-space function and the library below it.
  const waits = new Map<string, number>();
  const cpu = samples.filter((s) => !s.off);
  for (const s of samples) {
    const task = s.off ? long.find(([a, b]) => s.t >= a && s.t <= b) : undefined;
    if (!task) continue;
    const back = cpu.find((c) => c.t > s.t)?.t ?? task[1];
    const user = s.stack.filter((f) => !f.includes("[kernel.kallsyms]"));
    const named = user.find((f) => !f.startsWith("[")) ?? "?";
    const caller = user.find((f, i) => i > user.indexOf(named) && f !== named && !/\[libc|\[libglib|\[libpthread/.test(f)) ?? "";
    const key = `${named}${caller ? " ← " + caller : ""}`;
    waits.set(key, (waits.get(key) ?? 0) + Math.min(back, task[1]) - s.t);
  }
  const total = long.reduce((a, [x, y]) => a + (y - x), 0);
  const onCpu = (counted * 1000) / 2000;
  const list = (m: Map<string, number>, n: number) => [...m].sort((a, b) => b[1] - a[1]).slice(0, n)
    .map(([k, c]) => `      ${f1(c / 2).padStart(6)} ms  ${k}`).join("\n");
  return `    ${long.length} tâche(s) de plus de 10 ms (${long.map(([a, b]) => f1(b - a)).join(", ")} ms ; ${f1(total)} ms en tout, ` +
    `dont ${f1(Math.max(0, total - onCpu))} ms hors du processeur)\n    par bibliothèque :\n${list(byWhat, 10)}\n` +
    `    fonctions nommées les plus intérieures :\n${list(inner, 10)}\n` +
    `    autres fils du processus web pendant ces tâches (temps de processeur) :\n${list(others, 8)}\n` +
    `    attentes hors du processeur :\n${[...waits].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([k, ms]) => `      ${f1(ms).padStart(6)} ms  ${k}`).join("\n")}`;
}

// CPU time (ticks) of the program's engines.
function enginesCpu(home: string): number {
  let ticks = 0;
  for (const pid of enginePids(home)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(f[11]) + Number(f[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

// Waits until the program's engines rest (the pool starts its next spare engine after each
// opening, and the engine of a closed document takes time to end): less than a tick of CPU
// in half a second, within 30 s.
async function enginesQuiet(p: Program): Promise<void> {
  const deadline = Date.now() + 30_000;
  let last = enginesCpu(p.home);
  while (Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 500));
    const now = enginesCpu(p.home);
    if (now - last < 1) return;
    last = now;
  }
}

async function openFromHome(p: Program, path: string): Promise<void> {
  await again(() => p.session.execute(HOOKS));
  await must(p, "shell/automation/dialog_answers", { answers: [{ dialog: "open", answer: [path] }] });
  await clickOn(p, ".home .new-card.open");
}

async function closeDocument(p: Program): Promise<void> {
  await again(() => p.session.execute("document.querySelector('.tab.doc .close')?.click()"));
  await again(() => p.poll("!document.querySelector('.tab.doc')", 60_000));
  await enginesQuiet(p);
}

async function clickOn(p: Program, css: string): Promise<void> {
  await p.waitFor(css, undefined, 120_000);
  await (await p.session.find(css)).click();
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f1 = (x: number) => x.toFixed(1);
const f2 = (x: number) => x.toFixed(2);
const pc = (x: number) => `${(100 * x).toFixed(1)} %`;
const load = () => loadavg().map(f1).join(" ");
const range = (xs: number[], f: (x: number) => string) => (xs.length ? `${f(Math.min(...xs))} … ${f(Math.max(...xs))}` : "–");

interface Variant {
  name: string;
  program?: string;
  env?: Record<string, string>;
}

interface Round {
  first: number;
  others: string;
  mount: number;
  answered: number;
  firstRef: number;
  scroll: Scroll;
  cores: number;
  mainCores: number;
  fling: number;
  flingRef: number;
  // Web-process PSS (MiB): on the home screen, after a scroll to the end and back, after close.
  pss: { home: number; opened: number; closed: number };
  profile: string;
}

// One round of a variant: the first screen and the scroll in the view, the first screen in
// the reference; the fling in the view (its first screen counted too), and its reference.
async function round(p: Program, path: string, profile: boolean): Promise<Round[]> {
  const home = webProcessPss(p.home);
  await openFromHome(p, path);
  const first = await measure<First>(p, VIEW_FIRST);
  const stopProfile = profile ? startProfile(p.home) : null;
  const cpu0 = webProcessCpu(p.home);
  const scroll = await measure<Scroll>(p, VIEW_SCROLL, STEP);
  const cpu1 = webProcessCpu(p.home);
  const samples = stopProfile ? await stopProfile() : null;
  // Back to the top, its tiles drawn again.
  await again(() => p.session.execute("document.querySelector(\".docview:not([style*='none']) .scroller\").scrollTop = 0"));
  await new Promise((r) => setTimeout(r, 2000));
  const opened = webProcessPss(p.home);
  await closeDocument(p);
  await new Promise((r) => setTimeout(r, 2000));
  const pss = { home, opened, closed: webProcessPss(p.home) };
  const ref = await measure<{ first: number }>(p, REFERENCE, path, first.paints, []);
  await enginesQuiet(p);

  await openFromHome(p, path);
  const first2 = await measure<First>(p, VIEW_FIRST);
  // Halfway down the document.
  const frames = Math.max(1, Math.round(60 * 1123 / 2 / FLING));
  const fling = await measure<Fling>(p, VIEW_FLING, FLING, frames);
  await closeDocument(p);
  const ref2 = await measure<{ first: number; later: number }>(p, REFERENCE, path, first2.paints, fling.tiles);
  await enginesQuiet(p);
  const cores = (cpu1.all - cpu0.all) / 1000 / scroll.seconds;
  const mainCores = (cpu1.main - cpu0.main) / 1000 / scroll.seconds;
  return [
    { ...first, firstRef: ref.first, scroll, cores, mainCores, fling: fling.ms, flingRef: ref2.later, pss,
      profile: samples ? longTaskProfile(samples, scroll.long) : "" },
    { ...first2, firstRef: ref2.first, scroll, cores, mainCores, fling: fling.ms, flingRef: ref2.later, pss, profile: "" },
  ];
}

async function main() {
  const folder = tempDir("ulvo-bench-view-");
  const paragraphs = sixtyPages();
  const variants: Variant[] = [{ name: "après" }, { name: "après, composition forcée", env: { ULVO_COMPOSITING: "on" } }];
  if (OLD_PROGRAM) variants.push({ name: "avant", program: OLD_PROGRAM });
  // BENCH_ONLY: the variants whose name holds it.
  if (process.env.BENCH_ONLY) variants.splice(0, variants.length, ...variants.filter((v) => v.name.includes(process.env.BENCH_ONLY!)));
  const programs: Program[] = [];
  const results = new Map<string, Round[]>();
  const failures = new Map<string, number>();
  try {
    const start = (v: Variant) => Program.start({ args: ["--app", "writer"], env: v.env, program: v.program });
    for (const v of variants) {
      programs.push(await start(v));
      results.set(v.name, []);
    }
    const path = await convertedText(programs[0], folder, "soixante.docx", paragraphs);
    console.log(`machine : ${cpus().length} processeurs, charge ${load()} ; défilement de ${STEP} px par image, lancer de ${FLING} px`);
    for (let r = 0; r < ROUNDS; r++) {
      for (const [i, v] of variants.entries()) {
        let rows: Round[];
        try {
          rows = await round(programs[i], path, PROFILE && r === 0);
        } catch (e) {
          // A web process that crashed or hung: counted, and the variant starts afresh.
          console.log(`tour ${r + 1}, ${v.name} : échec (${String((e as Error).message ?? e).slice(0, 160)}) ; programme relancé`);
          failures.set(v.name, (failures.get(v.name) ?? 0) + 1);
          await programs[i].stop().catch(() => undefined);
          programs[i] = await start(v);
          continue;
        }
        results.get(v.name)!.push(...rows);
        const [a, b] = rows;
        const s = a.scroll;
        console.log(
          `tour ${r + 1}, ${v.name} : premier écran ${f1(a.first)} et ${f1(b.first)} ms (première peinture à ${f1(a.mount)} et ${f1(b.mount)} ms, ` +
            `dernière réponse à ${f1(a.answered)} et ${f1(b.answered)} ms${process.env.BENCH_COMMANDS ? `, commandes : ${a.others} | ${b.others}` : ""}) contre ${f1(a.firstRef)} et ${f1(b.firstRef)} ms ; ` +
            `défilement : ${pc(s.share)} des tuiles visibles dessinées par image, ${pc(s.whole)} des ${s.frames} images complètes ` +
            `(${s.tiles} tuiles peintes en ${f1(s.seconds)} s) ; lancer : vue entière ${f1(a.fling)} ms après l'arrêt contre ${f1(a.flingRef)} ms ; ` +
            `tâche la plus longue ${f1(s.longestTask)} ms (${s.over16} au-delà de 16 ms) ; processus web ${f2(a.cores)} cœur (fil de la page ${f2(a.mainCores)}) ; ` +
            `mémoire du processus web ${f1(a.pss.home)} → ${f1(a.pss.opened)} → ${f1(a.pss.closed)} Mio ; charge ${load()}`,
        );
        if (a.profile) console.log(a.profile);
      }
    }
  } finally {
    for (const p of programs) await p.stop();
    rmSync(folder, { recursive: true, force: true });
  }
  for (const v of variants) {
    const rows = results.get(v.name)!;
    const firstRatio = rows.map((x) => x.first / (x.firstRef + FRAME_MS));
    const share = rows.filter((_, i) => i % 2 === 0).map((x) => x.scroll.share);
    const whole = rows.filter((_, i) => i % 2 === 0).map((x) => x.scroll.whole);
    const fling = rows.filter((_, i) => i % 2 === 0).map((x) => x.fling / (x.flingRef + FRAME_MS));
    const tasks = rows.filter((_, i) => i % 2 === 0).map((x) => x.scroll.longestTask);
    const cores = rows.filter((_, i) => i % 2 === 0).map((x) => x.cores);
    console.log(`— ${v.name} — ${rows.length / 2} tour(s) mesuré(s), ${failures.get(v.name) ?? 0} échec(s)`);
    if (!rows.length) continue;
    console.log(`(a) premier écran, vue ÷ (référence + 16,7 ms) : médiane ${f2(median(firstRatio))}, ${range(firstRatio, f2)} (objectif ≤ 1,00)`);
    console.log(`(b) défilement de ${STEP} px par image, tuiles visibles dessinées par image : médiane ${pc(median(share))}, ${range(share, pc)} ; images complètes ${range(whole, pc)} (objectif ≥ 99 %)`);
    console.log(`(b) lancer de ${FLING} px par image, vue entière après l'arrêt ÷ (référence + 16,7 ms) : médiane ${f2(median(fling))}, ${range(fling, f2)} (objectif ≤ 1,00)`);
    console.log(`(c) tâche la plus longue du fil de la page : ${range(tasks, f1)} ms (objectif < 16 ms)`);
    console.log(`    processus web par seconde de défilement : ${range(cores, f2)} cœur`);
    const pss = rows.filter((_, i) => i % 2 === 0).map((x) => x.pss);
    console.log(`    mémoire (PSS) du processus web : accueil ${range(pss.map((x) => x.home), f1)}, document défilé jusqu'au bout et retour ` +
      `${range(pss.map((x) => x.opened), f1)}, après fermeture ${range(pss.map((x) => x.closed), f1)} Mio`);
  }
  console.log(`charge à la fin : ${load()}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

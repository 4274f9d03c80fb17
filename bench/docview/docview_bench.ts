// Document view speed in the real program, on a 60-page text document made at run time:
//  (a) time from doc_open's answer to the first screenful of tiles drawn on the view's canvas,
//      against the same tiles fetched with plain doc_paint calls from the page, four in flight;
//  (b) tiles painted per second while the view scrolls down the document faster than tiles
//      can come (one tile row a frame by default), against the same paints made with plain
//      doc_paint calls, four in flight; with the tiles drawn per second and the CPU time of
//      the page's thread per tile;
//  (c) the longest main-thread task while tiles stream (typing never waits longer than that).
// Each measure opens the document afresh, so every engine paints its pages for the first
// time; view and reference alternate, so a change of the machine's load touches both alike.
// Prints its figures and the machine's load; it is not a test.
//
// Run: cmake --build build --target docview_bench (needs a display: xvfb-run -a, or DISPLAY).
// BENCH_ROUNDS (3) and BENCH_STEP (CSS pixels scrolled a frame, 512) change the run.
import { cpus, loadavg } from "node:os";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { convertedText, must } from "../../app/ui/e2e/view";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const STEP = Number(process.env.BENCH_STEP ?? 512);

// Installed in the page before each opening: when doc_open answered, each paint's request
// and answer time, and each draw of the view's canvas (a clearRect of the whole canvas starts
// one) with the tiles it drew inside the canvas. A timer chain measures the longest task.
const HOOKS = String.raw`
if (!window.__bench) {
  const b = (window.__bench = { openAt: 0, info: null, paints: [], frames: [], gaps: [], probing: false, drawn: null });
  const fetch0 = window.fetch;
  window.fetch = function (url, init) {
    const name = String(url).slice(String(url).lastIndexOf("/") + 1);
    const started = performance.now();
    const p = fetch0.call(this, url, init);
    if (name === "doc_open") p.then((r) => r.clone().json()).then((info) => { b.openAt = performance.now(); b.info = info; }, () => {});
    if (name === "doc_paint") { const rec = { body: init.body, started, answered: 0 }; b.paints.push(rec); p.then(() => (rec.answered = performance.now()), () => {}); }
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
      if (f && dx < this.canvas.width && dy < this.canvas.height && dx + dw > 0 && dy + dh > 0) { f.tiles++; b.drawn?.add(img); }
    }
    return draw0.apply(this, arguments);
  };
  b.probe = () => {
    b.probing = true; b.gaps = [];
    let last = performance.now();
    const tick = () => { const t = performance.now(); b.gaps.push(t - last); last = t; if (b.probing) setTimeout(tick, 0); };
    setTimeout(tick, 0);
  };
}
window.__bench.openAt = 0; window.__bench.paints = []; window.__bench.frames = [];
`;

const WAIT = String.raw`
const wait = (test) => new Promise((res) => { const look = () => { const v = test(); if (v) res(v); else requestAnimationFrame(look); }; look(); });
const finish = (value) => { window.__benchResult = JSON.stringify(value); done("ok"); };
`;

// (a) in the view: the first frame after doc_open's answer that drew every tile the view needs
// (the document's 256-pixel tiles, zoom 1, ratio 1, that reach into the canvas); then a pause
// for the first screen's paints and the engine's first callbacks to settle.
const VIEW_FIRST = String.raw`
const done = arguments[arguments.length - 1];
${WAIT}
const b = window.__bench;
const needed = (top) => {
  const sc = document.querySelector(".docview:not([style*='none']) .scroller");
  const { width: W, height: H } = b.info;
  const side = 256, cw = sc.clientWidth, ch = sc.clientHeight;
  const ox = Math.max(16, (cw - W / 15) / 2) - sc.scrollLeft, oy = 16 - top;
  let cols = 0, rows = 0;
  for (let i = 0; i < Math.ceil(W / 3840); i++) if (ox + i * side < cw && ox + (i + 1) * side > 0) cols++;
  for (let j = 0; j < Math.ceil(H / 3840); j++) if (oy + j * side < ch && oy + (j + 1) * side > 0) rows++;
  return cols * rows;
};
(async () => {
  await wait(() => b.openAt > 0 && document.querySelector(".docview .doc-canvas"));
  const frame = await wait(() => b.frames.find((f) => f.t >= b.openAt && f.top === 0 && f.tiles >= needed(0)));
  const first = frame.t - b.openAt;
  const paints = b.paints.filter((p) => p.started <= frame.t).map((p) => p.body);
  const quiet = performance.now() + 1500;
  await wait(() => performance.now() > quiet && b.paints.every((p) => p.answered > 0));
  finish({ first, paints });
})().catch((e) => finish({ error: String(e) }));
`;

// (b) and (c) in the view: scrolls `step` pixels a frame to the end of the document.
const VIEW_SCROLL = String.raw`
const [step, done] = arguments;
${WAIT}
const b = window.__bench;
const frame = () => new Promise((res) => requestAnimationFrame(res));
(async () => {
  const sc = document.querySelector(".docview:not([style*='none']) .scroller");
  const before = b.paints.length;
  b.drawn = new Set();
  b.probe();
  const t0 = performance.now();
  while (sc.scrollTop + sc.clientHeight < sc.scrollHeight - 1) {
    sc.scrollTop = sc.scrollTop + step;
    await frame();
  }
  const end = performance.now();
  // The last paints asked for while scrolling are counted once they are in.
  await wait(() => b.paints.every((p) => p.answered > 0));
  const last = Math.max(end, ...b.paints.slice(before).map((p) => p.answered));
  b.probing = false;
  const scrolled = b.paints.slice(before);
  const ms = last - t0;
  finish({ paints: scrolled.map((p) => p.body), tilesPerSec: (scrolled.length / ms) * 1000, drawnPerSec: (b.drawn.size / ms) * 1000,
    seconds: ms / 1000, tiles: scrolled.length, drawn: b.drawn.size, longestTask: Math.max(0, ...b.gaps), over16: b.gaps.filter((g) => g > 16).length, probes: b.gaps.length });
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

// (a) for the reference: a document opened afresh, the first screen's paints from doc_open's
// answer on, then the same pause as the view's.
const REFERENCE_FIRST = String.raw`
const [path, first, done] = arguments;
${WAIT}
${PAINTS}
(async () => {
  const info = await (await post("doc_open", JSON.stringify({ path, ignoreLock: false, password: null }))).json();
  const t0 = performance.now();
  await all(info.doc, first);
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 1500));
  finish({ first: ms, doc: info.doc });
})().catch((e) => finish({ error: String(e) }));
`;

const REFERENCE_SCROLL = String.raw`
const [doc, scroll, done] = arguments;
${WAIT}
${PAINTS}
(async () => {
  const t0 = performance.now();
  await all(doc, scroll);
  const ms = performance.now() - t0;
  await post("doc_close", JSON.stringify({ doc }));
  finish({ tilesPerSec: (scroll.length / ms) * 1000 });
})().catch((e) => finish({ error: String(e) }));
`;

interface First {
  first: number;
  paints: string[];
}
interface Scroll {
  paints: string[];
  tilesPerSec: number;
  drawnPerSec: number;
  seconds: number;
  tiles: number;
  drawn: number;
  longestTask: number;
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

// CPU time (ms) of the main threads and of all threads of the program's web process.
const TICK_MS = 10;
function webProcessCpu(home: string): { main: number; all: number } {
  let main = 0;
  let all = 0;
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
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

async function openFromHome(p: Program, path: string): Promise<void> {
  await must(p, "shell/automation/dialog_answers", { answers: [{ dialog: "open", answer: [path] }] });
  await clickOn(p, ".home .new-card.open");
}

async function clickOn(p: Program, css: string): Promise<void> {
  await p.waitFor(css, undefined, 120_000);
  await (await p.session.find(css)).click();
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f1 = (x: number) => x.toFixed(1);
const load = () => loadavg().map(f1).join(" ");

async function main() {
  const folder = tempDir("ulvo-bench-view-");
  const paragraphs: string[] = [];
  for (let page = 1; page <= 60; page++) {
    for (let line = 1; line <= 28; line++)
      paragraphs.push(`Page ${page}, ligne ${line} : le texte suit son cours, une ligne après l'autre, jusqu'au bas de la page.`);
    if (page < 60) paragraphs.push("\f");
  }
  const program = await Program.start({ args: ["--app", "writer"] });
  const rows: { view: First & Scroll & { cpuMain: number }; ref: { first: number; tilesPerSec: number } }[] = [];
  try {
    const path = await convertedText(program, folder, "soixante.docx", paragraphs);
    console.log(`machine : ${cpus().length} processeurs, charge ${load()} ; défilement de ${STEP} px par image`);
    for (let round = 0; round < ROUNDS; round++) {
      await again(() => program.session.execute(HOOKS));
      await openFromHome(program, path);
      const first = await measure<First>(program, VIEW_FIRST);
      const cpu0 = webProcessCpu(program.home);
      const scroll = await measure<Scroll>(program, VIEW_SCROLL, STEP);
      const cpu1 = webProcessCpu(program.home);
      const cpuMain = (cpu1.main - cpu0.main) / scroll.tiles;
      const cpuAll = (cpu1.all - cpu0.all) / scroll.tiles;
      await again(() => program.session.execute("document.querySelector('.tab.doc .close')?.click()"));
      await again(() => program.poll("!document.querySelector('.tab.doc')", 60_000));
      // The pool starts its next spare engine now: let it finish before the reference.
      await again(() => program.poll("false", 4000));
      const refFirst = await measure<{ first: number; doc: number }>(program, REFERENCE_FIRST, path, first.paints);
      const c0 = webProcessCpu(program.home);
      const refScroll = await measure<{ tilesPerSec: number }>(program, REFERENCE_SCROLL, refFirst.doc, scroll.paints);
      const c1 = webProcessCpu(program.home);
      const refMain = (c1.main - c0.main) / scroll.tiles;
      rows.push({ view: { ...first, ...scroll, cpuMain }, ref: { first: refFirst.first, tilesPerSec: refScroll.tilesPerSec } });
      console.log(
        `tour ${round + 1} : premier écran ${f1(first.first)} ms (${first.paints.length} tuiles) contre ${f1(refFirst.first)} ms ; ` +
          `défilement ${f1(scroll.tilesPerSec)} tuiles peintes/s (${scroll.tiles} en ${f1(scroll.seconds)} s ; ${f1(scroll.drawnPerSec)} dessinées/s) ` +
          `contre ${f1(refScroll.tilesPerSec)} ; fil de la page ${cpuMain.toFixed(2)} ms par tuile (référence ${refMain.toFixed(2)}, ` +
          `tout le processus ${cpuAll.toFixed(2)}) ; tâche la plus longue ${f1(scroll.longestTask)} ms (${(scroll as Scroll & { over16: number }).over16} au-delà de 16 ms) ; charge ${load()}`,
      );
      await again(() => program.poll("false", 4000));
    }
  } finally {
    await program.stop();
    rmSync(folder, { recursive: true, force: true });
  }
  const firstRatio = median(rows.map((r) => r.ref.first / r.view.first));
  const scrollRatio = median(rows.map((r) => r.view.tilesPerSec / r.ref.tilesPerSec));
  console.log(`(a) premier écran, référence / vue : ${firstRatio.toFixed(2)} (objectif ≥ 0,90)`);
  console.log(`(b) tuiles peintes par seconde en défilant, vue / référence : ${scrollRatio.toFixed(2)} (objectif ≥ 0,90)`);
  console.log(`(c) tâche la plus longue du fil de la page : ${f1(Math.max(...rows.map((r) => r.view.longestTask)))} ms (objectif < 16 ms)`);
  console.log(`charge à la fin : ${load()}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

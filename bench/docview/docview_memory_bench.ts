// Memory of the document view in the real program, on a 60-page text document made at run
// time: the web process's PSS and RSS (read from /proc, outside the page) on the home screen, with the document open after a scroll to
// its end and back, and after its tab closed (a few seconds after, and half a minute after),
// for a few rounds of opening, scrolling and closing. Each figure is the range of several
// samples: PSS moves with what else runs on the machine (the pages of shared libraries are
// split among the processes that map them), RSS less so. When BENCH_OLD_PROGRAM names another
// build of ulvooffice, that build ("avant") is measured in the same run, after this one
// ("après"). Prints its figures and the machine's load; it is not a test.
//
// Run: cmake --build build --target docview_memory_bench (needs a display: xvfb-run -a
// -s "-screen 0 1920x1080x24", or DISPLAY). BENCH_ROUNDS (3), BENCH_OLD_PROGRAM and
// BENCH_ENV (variables given to every program measured, "NAME=value …") change the run.
import { loadavg } from "node:os";
import { rmSync } from "node:fs";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { sixtyPages } from "../common/documents";
import { convertedText, must } from "../../app/ui/e2e/view";
import { benchEnv, median, medians, samples, shown, webProcess, type Samples } from "../common/webProcess";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const OLD_PROGRAM = process.env.BENCH_OLD_PROGRAM;
const SETTLE_MS = 3000;
const LATER_MS = 30_000;

const SHOWN = ".docview:not([style*='none'])";

// Nine samples in ten down the middle of the canvas opaque (page gaps stay clear).
const DRAWN = String.raw`(() => { const c = document.querySelector("${SHOWN} .doc-canvas"); const g = c.getContext("2d");
  let opaque = 0, all = 0;
  for (let y = 8; y < c.height; y += 32, all++) if (g.getImageData(Math.floor(c.width / 2), y, 1, 1).data[3] === 255) opaque++;
  return all > 0 && opaque >= 0.9 * all; })()`;

// Moves the shown view a screen down (or up); true when it was already at that end.
const STEP = (down: boolean) => String.raw`const s = document.querySelector("${SHOWN} .scroller");
  const end = ${down} ? s.scrollTop + s.clientHeight >= s.scrollHeight - 1 : s.scrollTop <= 0;
  if (!end) s.scrollTop += ${down ? 1 : -1} * s.clientHeight; return end;`;

// Scrolls the shown view to the end of the document and back, a screen a step, each step
// drawn before the next.
async function scrollThrough(p: Program): Promise<void> {
  for (const down of [true, false]) {
    for (;;) {
      if (!(await p.poll(DRAWN, 60_000))) throw new Error("tuiles non dessinées");
      if (await p.session.execute<boolean>(STEP(down))) break;
    }
  }
}

async function openFromHome(p: Program, path: string): Promise<void> {
  await must(p, "shell/automation/dialog_answers", { answers: [{ dialog: "open", answer: [path] }] });
  await p.waitFor(".home .new-card.open", undefined, 120_000);
  await (await p.session.find(".home .new-card.open")).click();
  await p.waitFor(`${SHOWN} .doc-canvas`, undefined, 120_000);
}

async function closeDocument(p: Program): Promise<void> {
  await p.session.execute("document.querySelector('.tab.doc .close')?.click()");
  if (!(await p.poll("!document.querySelector('.tab.doc')", 60_000))) throw new Error("onglet non fermé");
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg().map((x) => x.toFixed(1)).join(" ");

interface Figures {
  home: Samples;
  open: Samples[];
  closed: Samples[];
  later: Samples;
}

// One variant: its home screen, then ROUNDS of opening, scrolling and closing the document.
async function measureVariant(name: string, path: string, program?: string): Promise<Figures> {
  const p = await Program.start({ args: ["--app", "writer"], program, env: benchEnv() });
  try {
    await p.waitFor(".home .new-card.open", undefined, 120_000);
    const pid = webProcess(p.home);
    if (pid === null) throw new Error("processus web introuvable");
    // The pool's spare engine starts meanwhile; the page is idle on its home screen.
    await pause(2 * SETTLE_MS);
    const figures: Figures = { home: await samples(pid), open: [], closed: [], later: { pss: [], rss: [] } };
    console.log(`${name} : écran d'accueil ${shown(figures.home)} ; charge ${load()}`);
    for (let round = 1; round <= ROUNDS; round++) {
      await openFromHome(p, path);
      await scrollThrough(p);
      await pause(SETTLE_MS);
      figures.open.push(await samples(pid));
      await closeDocument(p);
      await pause(SETTLE_MS);
      figures.closed.push(await samples(pid));
      console.log(
        `  tour ${round} : document parcouru jusqu'au bout et revenu ${shown(figures.open.at(-1)!)} ; ` +
          `fermé ${shown(figures.closed.at(-1)!)} ; charge ${load()}`,
      );
    }
    await pause(LATER_MS);
    figures.later = await samples(pid);
    console.log(`  ${LATER_MS / 1000} s après la dernière fermeture : ${shown(figures.later)}`);
    return figures;
  } finally {
    await p.stop();
  }
}

async function main() {
  const folder = tempDir("ulvo-bench-viewmem-");
  const paragraphs = sixtyPages();
  try {
    const maker = await Program.start({ args: ["--app", "writer"] });
    let path: string;
    try {
      path = await convertedText(maker, folder, "soixante.docx", paragraphs);
    } finally {
      await maker.stop();
    }
    console.log(`PSS du processus web, document de 60 pages ; ${ROUNDS} tour(s) ; charge ${load()}`);
    const variants: [string, string | undefined][] = [["après", undefined]];
    if (OLD_PROGRAM) variants.push(["avant", OLD_PROGRAM]);
    const results = new Map<string, Figures>();
    for (const [name, program] of variants) results.set(name, await measureVariant(name, path, program));
    const signed = (x: number) => `${x >= 0 ? "+" : ""}${x.toFixed(0)}`;
    for (const [name, f] of results) {
      const gap = (at: Samples, key: keyof Samples) => signed(median(at[key]) - median(f.home[key]));
      const gaps = (at: Samples) => `PSS ${gap(at, "pss")}, RSS ${gap(at, "rss")} Mio`;
      console.log(
        `— ${name} — accueil ${shown(f.home)} ; document parcouru ${f.open.map(medians).join(", ")} Mio (médianes PSS/RSS) ; ` +
          `fermé ${f.closed.map(medians).join(" → ")} Mio, au dernier tour ${gaps(f.closed.at(-1)!)} depuis l'accueil ; ` +
          `${LATER_MS / 1000} s après ${shown(f.later)}, ${gaps(f.later)} (objectif : au plus 20 Mio au-dessus de l'accueil)`,
      );
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

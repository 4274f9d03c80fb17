// Memory the web process keeps for PDF tabs that were closed, in the real program under the
// current display: a PDF of large noise pictures (made here, about 52 MB) is opened, scrolled
// to its last page and its tab closed, seven times; the web process's PSS and RSS (read from
// /proc, outside the page) on the home screen, with the PDF open and after each close, and once
// more a minute after the last one. Each figure is the range of several samples: PSS moves
// with what else runs on the machine (the pages of shared libraries are split among the
// processes that map them), RSS less so.
// When BENCH_OLD_PROGRAM names another build of ulvooffice, that build ("avant") is measured
// in the same run, after this one ("après"). Prints figures; not a test.
//
// Run: DISPLAY=:n cmake --build build --target pdf_memory_bench. BENCH_ROUNDS (7),
// BENCH_PAGES (9 pages of 1700 × 1130 pixels), BENCH_OLD_PROGRAM and BENCH_ENV (variables
// given to every program measured, "NAME=value …") change the run.
import { rmSync } from "node:fs";
import { loadavg } from "node:os";
import { noisePdf } from "../../app/ui/e2e/pdfFixtures";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { benchEnv, median, medians, samples, shown, webProcess, type Samples } from "../common/webProcess";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const PAGES = Number(process.env.BENCH_PAGES ?? 9);
const OLD_PROGRAM = process.env.BENCH_OLD_PROGRAM;
const SETTLE_MS = 3000;
const LATER_MS = 60_000;

const view = ".pdfview:not([style*='none'])";

// Opens `file` as a later start of the program would and waits for its first page drawn.
async function open(p: Program, file: string): Promise<void> {
  const launched = await p.call("launch_app", { kind: "pdf", files: [file], newDoc: false });
  if (launched !== null) throw new Error(`launch_app : ${JSON.stringify(launched)}`);
  if (!(await p.poll(`document.querySelectorAll(${JSON.stringify(view)}).length === 1 && !!document.querySelector('.tab.doc.active')`, 120_000)))
    throw new Error(`onglet du PDF absent : ${await p.bodyText()}`);
}

// Brings each page into view in turn, until it is drawn.
async function scrollThrough(p: Program, pages: number): Promise<void> {
  for (let n = 1; n <= pages; n++) {
    const drawn = `(() => { const page = document.querySelector("${view} .page[data-page-number='${n}']");
      if (!page) return false;
      page.closest(".pdf-container").scrollTop = page.offsetTop;
      return page.matches("[data-loaded='true']") && !!page.querySelector("canvas"); })()`;
    if (!(await p.poll(drawn, 120_000))) throw new Error(`page ${n} non dessinée`);
  }
}

async function close(p: Program): Promise<void> {
  await p.session.execute("document.querySelector('.tab.doc .close')?.click()");
  if (!(await p.poll("!document.querySelector('.tab.doc') && !document.querySelector('.pdfview')", 60_000))) {
    throw new Error(`onglet non fermé : ${await p.bodyText()}`);
  }
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg().map((x) => x.toFixed(1)).join(" ");

interface Figures {
  home: Samples;
  closed: Samples[];
  later: Samples;
}

async function measureVariant(name: string, file: string, program?: string): Promise<Figures> {
  const p = await Program.start({ args: ["--app", "pdf"], program, env: benchEnv() });
  try {
    await p.waitFor(".home .new-card.open", undefined, 120_000);
    const pid = webProcess(p.home);
    if (pid === null) throw new Error("processus web introuvable");
    await pause(SETTLE_MS);
    const home = await samples(pid);
    const closed: Samples[] = [];
    console.log(`${name} : écran d'accueil ${shown(home)} ; charge ${load()}`);
    for (let round = 1; round <= ROUNDS; round++) {
      await open(p, file);
      await scrollThrough(p, PAGES);
      await pause(SETTLE_MS);
      const opened = await samples(pid);
      await close(p);
      await pause(SETTLE_MS);
      closed.push(await samples(pid));
      console.log(`  tour ${round} : ouvert et parcouru ${shown(opened)} ; fermé ${shown(closed.at(-1)!)} ; charge ${load()}`);
    }
    await pause(LATER_MS);
    const later = await samples(pid);
    console.log(`  une minute après la dernière fermeture : ${shown(later)}`);
    return { home, closed, later };
  } finally {
    await p.stop();
  }
}

async function main() {
  const folder = tempDir("ulvo-bench-pdfmem-");
  try {
    const file = noisePdf(folder, "images.pdf", PAGES, 1700, 1130);
    console.log(`PDF de ${PAGES} pages d'images de bruit, ouvert, parcouru et fermé ${ROUNDS} fois ; charge ${load()}`);
    const variants: [string, string | undefined][] = [["après", undefined]];
    if (OLD_PROGRAM) variants.push(["avant", OLD_PROGRAM]);
    const results = new Map<string, Figures>();
    for (const [name, program] of variants) results.set(name, await measureVariant(name, file, program));
    const signed = (x: number) => `${x >= 0 ? "+" : ""}${x.toFixed(0)}`;
    for (const [name, f] of results) {
      const gap = (key: keyof Samples) => signed(median(f.later[key]) - median(f.home[key]));
      console.log(
        `— ${name} — accueil ${shown(f.home)} ; fermé ${f.closed.map(medians).join(" → ")} Mio (médianes PSS/RSS) ; ` +
          `une minute après ${shown(f.later)} : PSS ${gap("pss")} Mio, RSS ${gap("rss")} Mio depuis l'accueil (objectif : au plus 50 Mo)`,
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

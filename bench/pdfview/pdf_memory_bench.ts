// Memory the web process keeps for PDF tabs that were closed, in the real program under the
// current display: a PDF of large noise pictures (made here, about 52 MB) is opened, scrolled
// to its last page and its tab closed, seven times; the web process's PSS is read on the home
// screen, with the PDF open and after each close, and once more a minute after the last one.
// Each figure is the range of several samples: PSS moves with what else runs on the machine.
// When BENCH_OLD_PROGRAM names another build of ulvooffice, that build ("avant") is measured
// in the same run, after this one ("après"). Prints figures; not a test.
//
// Run: DISPLAY=:n cmake --build build --target pdf_memory_bench. BENCH_ROUNDS (7),
// BENCH_PAGES (9 pages of 1700 × 1130 pixels) and BENCH_OLD_PROGRAM change the run.
import { rmSync } from "node:fs";
import { loadavg } from "node:os";
import { noisePdf } from "../../app/ui/e2e/pdfFixtures";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { median, pssSamples, range, webProcess } from "../common/webProcess";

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
  if (!(await p.poll(`document.querySelectorAll('${view}').length === 1 && document.querySelector('.tab.doc.active')`, 120_000)))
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
  home: number[];
  closed: number[][];
  later: number[];
}

async function measureVariant(name: string, file: string, program?: string): Promise<Figures> {
  const p = await Program.start({ args: ["--app", "pdf"], program });
  try {
    await p.waitFor(".home .new-card.open", undefined, 120_000);
    const pid = webProcess(p.home);
    if (pid === null) throw new Error("processus web introuvable");
    await pause(SETTLE_MS);
    const figures: Figures = { home: await pssSamples(pid), closed: [], later: [] };
    console.log(`${name} : écran d'accueil ${range(figures.home)} ; charge ${load()}`);
    for (let round = 1; round <= ROUNDS; round++) {
      await open(p, file);
      await scrollThrough(p, PAGES);
      await pause(SETTLE_MS);
      const opened = await pssSamples(pid);
      await close(p);
      await pause(SETTLE_MS);
      figures.closed.push(await pssSamples(pid));
      console.log(`  tour ${round} : ouvert et parcouru ${range(opened)}, fermé ${range(figures.closed.at(-1)!)} ; charge ${load()}`);
    }
    await pause(LATER_MS);
    figures.later = await pssSamples(pid);
    console.log(`  une minute après la dernière fermeture : ${range(figures.later)}`);
    return figures;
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
    for (const [name, f] of results) {
      const gap = median(f.later) - median(f.home);
      console.log(
        `— ${name} — accueil ${range(f.home)} ; fermé ${f.closed.map((s) => median(s).toFixed(0)).join(" → ")} Mio (médianes) ; ` +
          `une minute après ${range(f.later)}, ${gap >= 0 ? "+" : ""}${gap.toFixed(0)} Mio depuis l'accueil (objectif : au plus 50 Mo)`,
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

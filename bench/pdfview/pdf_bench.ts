// PDF view benchmark, in the real program under the current display: the time from
// pdf_open to the first page's canvas drawn for a 50-page PDF (the first opening, which also
// loads pdf.js, and later ones), beside pdftoppm rendering the same page at the same pixel
// size in the same run; then the memory of the web process after opening a 200-page PDF.
// The PDFs are exported by the program's engine at the start. Prints figures; not a test.
//
// Run from app/ui: ULVO_E2E_PROGRAM=<build>/app/backend/ulvooffice npx vite-node ../../bench/pdfview/pdf_bench.ts
// (the CMake target pdf_bench does this).
import { execFileSync } from "node:child_process";
import { copyFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { exportedPdf, type Block } from "../../app/ui/e2e/pdfFixtures";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { memory, webProcess } from "../common/webProcess";

const COLD_RUNS = 3;
const WARM_RUNS = 5;
const POPPLER_RUNS = 5;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(0)} ms`;

function document(pages: number): Block[] {
  const blocks: Block[] = [];
  for (let n = 1; n <= pages; n++) {
    if (n > 1) blocks.push("\f");
    blocks.push({ h: 1, text: `Chapitre ${n}` });
    for (let i = 0; i < 12; i++) {
      blocks.push({ p: `Page ${n}, paragraphe ${i + 1} : le rapport présente les résultats du service, les dépenses et les prévisions.` });
    }
  }
  return blocks;
}

// Opens `file` as a later start of the program would (a launch handed to the running
// process), and waits for its first page's canvas; answers the
// time from the page's pdf_open call to that canvas, and its pixel size.
async function timedOpen(p: Program, file: string): Promise<{ ms: number; width: number; height: number }> {
  await p.session.execute(
    `window.__bench = { opened: null, drawn: null };
     if (!window.__benchFetch) {
       window.__benchFetch = window.fetch;
       window.fetch = (url, init) => {
         if (String(url).endsWith('/pdf_open')) window.__bench.opened = performance.now();
         return window.__benchFetch(url, init);
       };
     }
     const before = new Set([...document.querySelectorAll('.pdfview')]);
     const seen = () => [...document.querySelectorAll('.pdfview')].find((v) => !before.has(v))
       ?.querySelector('.page[data-page-number="1"] .canvasWrapper canvas');
     const watch = new MutationObserver(() => {
       const c = seen();
       if (c && window.__bench.opened !== null && window.__bench.drawn === null) {
         window.__bench.drawn = performance.now(); window.__bench.size = [c.width, c.height]; watch.disconnect();
       }
     });
     watch.observe(document.body, { childList: true, subtree: true });`,
  );
  const launched = await p.call("launch_app", { kind: "pdf", files: [file], newDoc: false });
  if (launched !== null) throw new Error(`launch_app : ${JSON.stringify(launched)}`);
  if (!(await p.poll("window.__bench.drawn !== null", 120_000))) throw new Error(`première page non dessinée : ${await p.bodyText()}`);
  const [start, end, size] = await p.session.execute<[number, number, [number, number]]>(
    "return [window.__bench.opened, window.__bench.drawn, window.__bench.size]",
  );
  return { ms: end - start, width: size[0], height: size[1] };
}

function poppler(file: string, width: number, height: number, out: string): number {
  const start = performance.now();
  execFileSync("pdftoppm", ["-f", "1", "-l", "1", "-scale-to-x", String(width), "-scale-to-y", String(height), "-png", file, out]);
  return performance.now() - start;
}

async function main() {
  const folder = tempDir("ulvo-bench-pdf-");
  try {
    const maker = await Program.start({ args: ["--app", "writer"] });
    let fifty: string;
    let long: string;
    try {
      fifty = await exportedPdf(maker, folder, "cinquante.pdf", document(50));
      long = await exportedPdf(maker, folder, "deux-cents.pdf", document(200));
    } finally {
      await maker.stop();
    }
    const copies = Array.from({ length: WARM_RUNS }, (_, i) => {
      const copy = join(folder, `cinquante-${i + 1}.pdf`);
      copyFileSync(fifty, copy);
      return copy;
    });

    // The first opening in a fresh program also loads pdf.js; later ones find it there.
    const cold: number[] = [];
    const warm: number[] = [];
    let size = { width: 0, height: 0 };
    for (let run = 0; run < COLD_RUNS; run++) {
      const p = await Program.start({ args: ["--app", "pdf"] });
      try {
        await p.waitFor(".home .new-card.open");
        const first = await timedOpen(p, fifty);
        cold.push(first.ms);
        size = first;
        if (run === COLD_RUNS - 1) for (const copy of copies) warm.push((await timedOpen(p, copy)).ms);
      } finally {
        await p.stop();
      }
    }
    const times = Array.from({ length: POPPLER_RUNS }, (_, i) => poppler(fifty, size.width, size.height, join(folder, `poppler-${i}`)));
    const reference = median(times);
    const line = (label: string, xs: number[]) =>
      console.log(`  ${label} : ${ms(median(xs))}  (${(median(xs) / reference).toFixed(2)} × poppler)  [${xs.map((t) => t.toFixed(0)).join(", ")}]`);
    console.log(`Première page d'un PDF de 50 pages (${size.width} × ${size.height} pixels), de pdf_open au canevas dessiné :`);
    line(`programme, première ouverture, pdf.js chargé avec (médiane de ${COLD_RUNS})`, cold);
    line(`programme, ouvertures suivantes (médiane de ${WARM_RUNS})`, warm);
    console.log(`  pdftoppm, même page à la même taille (médiane de ${POPPLER_RUNS}) : ${ms(reference)}  [${times.map((t) => t.toFixed(0)).join(", ")}]`);
    console.log(`  objectif : au plus 1,5 × poppler`);

    const q = await Program.start({ args: ["--app", "pdf"] });
    try {
      await q.waitFor(".home .new-card.open");
      const pid = webProcess(q.home);
      if (pid === null) throw new Error("processus web introuvable");
      const before = memory(pid);
      const settle = async () => {
        // The visible pages and thumbnails drawn, and the page idle again.
        await q.poll("false", 3000);
        return memory(pid);
      };
      await timedOpen(q, fifty);
      const withFifty = await settle();
      await timedOpen(q, long);
      const withLong = await settle();
      const drawn = await q.session.execute<number>(
        "return [...document.querySelectorAll('.pdfview:not([style]) .pdf-thumbs canvas.thumb')].filter((c) => c.height !== 155).length",
      );
      const mb = (m: { rss: number; pss: number }) => `RSS ${m.rss.toFixed(0)} Mo, PSS ${m.pss.toFixed(0)} Mo`;
      console.log("Mémoire du processus web :");
      console.log(`  écran d'accueil : ${mb(before)}`);
      console.log(`  PDF de 50 pages ouvert (pdf.js chargé) : ${mb(withFifty)} (+${(withFifty.rss - before.rss).toFixed(0)} Mo)`);
      console.log(`  puis PDF de 200 pages ouvert (${drawn} vignettes dessinées) : ${mb(withLong)} (+${(withLong.rss - withFifty.rss).toFixed(0)} Mo)`);
    } finally {
      await q.stop();
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

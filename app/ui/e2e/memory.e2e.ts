// What a closed document gives back, in the real window with real LibreOffice: a PDF's
// canvases, the pictures its worker decoded and the worker itself once no PDF needs it; an
// office document's tile bitmaps and canvases, thumbnails included; and the tile cache of a
// long document scrolled from end to end, held to the pixels of a few screens. What the page
// holds is watched from outside (held.ts), from before the first document opens.
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { givenBack, held, mark, watchHeld, type Held } from "./held";
import { answerDialogs, click, drawn, tabs } from "./pages";
import { noisePdf } from "./pdfFixtures";
import { Program, tempDir } from "./program";
import { convertedFlat, convertedText, SLIDES, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let pdfA = "";
let pdfB = "";
let longText = "";
let slides = "";

const PDF_PAGES = 4;
const TEXT_PAGES = 40;

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-memory-");
  // Pictures of noise, stored as they are: every page costs its viewer a decoded picture.
  pdfA = noisePdf(folder, "images-a.pdf", PDF_PAGES, 900, 600);
  pdfB = noisePdf(folder, "images-b.pdf", 2, 900, 600);
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    const paragraphs: string[] = [];
    for (let page = 1; page <= TEXT_PAGES; page++) {
      for (let line = 1; line <= 20; line++) paragraphs.push(`Page ${page}, ligne ${line} : le rapport suit son cours jusqu'au bas de la page.`);
      if (page < TEXT_PAGES) paragraphs.push("\f");
    }
    longText = await convertedText(maker, folder, "long.docx", paragraphs);
    slides = await convertedFlat(maker, folder, "bilan.pptx", "presentation", SLIDES);
  } finally {
    await maker.stop();
  }
}, 300_000);

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const SHOWN_PDF = ".pdfview:not([style*='none'])";

// Starts the program of `kind` on its home screen and watches what the page holds from then.
async function home(kind: string): Promise<Program> {
  program = await Program.start({ args: ["--app", kind] });
  await program.waitFor(".home .new-card.open", undefined, 60_000);
  await watchHeld(program);
  return program;
}

// Opens a PDF as a later start would and brings each of its pages into view, drawn.
async function openPdf(p: Program, file: string, pages: number): Promise<void> {
  expect(await p.call("launch_app", { kind: "pdf", files: [file], newDoc: false })).toBe(null);
  await until(p, `onglet ${fileName(file)} affiché`, () => tabs(p), (names) => names.includes(`*${fileName(file)}`));
  for (let n = 1; n <= pages; n++) {
    // Scrolled to until it is drawn: the view may still be laying its pages out.
    const drawnPage = `(() => { const page = document.querySelector("${SHOWN_PDF} .page[data-page-number='${n}']");
      if (!page) return false;
      page.closest(".pdf-container").scrollTop = page.offsetTop;
      return page.matches("[data-loaded='true']") && !!page.querySelector("canvas"); })()`;
    expect(await p.poll(drawnPage, 60_000)).toBe(true);
  }
}

// Closes the tab that shows `name`.
async function closeTab(p: Program, name: string): Promise<void> {
  await p.session.execute(
    `const tab = [...document.querySelectorAll('.tab.doc')].find((t) => t.querySelector('.name')?.textContent === arguments[0]);
     tab.querySelector('.close').click();`,
    name,
  );
  await until(p, `onglet ${name} fermé`, () => tabs(p), (names) => !names.some((n) => n.replace(/^\*/, "").endsWith(name)));
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const heldNow = (p: Program, until?: Parameters<typeof held>[1]) => () => held(p, until);

describe("a closed PDF", () => {
  test("empties its canvases and closes its pictures; the worker ends with the last PDF", async () => {
    const p = await home("pdf");
    await openPdf(p, pdfA, PDF_PAGES);
    // What the first PDF made: its pages drawn, its thumbnails and pictures from the worker.
    const first = await mark(p);
    const open = await held(p);
    expect(open.made.canvases).toBeGreaterThan(PDF_PAGES);
    expect(open.bitmaps).toBeGreaterThan(0);
    expect(open.canvasPixels).toBeGreaterThan(PDF_PAGES * 500 * 500);
    expect(open.workers).toBe(1);

    await openPdf(p, pdfB, 2);
    const both = await held(p);
    // The second PDF is parsed in the same worker.
    expect([both.made.workers, both.workers]).toEqual([1, 1]);
    await p.screenshot("memory-pdf-two-tabs");

    await closeTab(p, fileName(pdfA));
    const a = await until(p, "ce que garde le premier PDF fermé", heldNow(p, first), givenBack);
    expect(a.canvases).toEqual([]);
    // The other PDF still shows its pages, parsed in the worker that stays.
    const b = await held(p);
    expect(b.canvasPixels).toBeGreaterThan(0);
    expect(b.workers).toBe(1);

    await closeTab(p, fileName(pdfB));
    const none = await until(p, "ce que garde la page sans PDF", heldNow(p), (h: Held) => givenBack(h) && h.workers === 0);
    expect(none.canvases).toEqual([]);
    await p.screenshot("memory-pdf-closed");

    // A PDF opened afterwards is shown, in a worker of its own.
    await openPdf(p, pdfA, 1);
    expect((await held(p)).workers).toBe(1);
  });
});

// Opens `path` from the home screen through the open dialog.
async function openFromHome(p: Program, path: string): Promise<void> {
  await answerDialogs(p, ["open", [path]]);
  await click(p, ".home .new-card.open");
}

const SHOWN_DOC = ".docview:not([style*='none'])";
const SCROLLER = `${SHOWN_DOC} .scroller`;

// Waits until the canvas shows painted tiles down the middle of the view (nine samples in ten
// at least: the gaps between pages stay clear), after a frame drawn at the new position.
async function tilesShown(p: Program): Promise<void> {
  await drawn(p);
  const shown = `(() => { const c = document.querySelector("${SHOWN_DOC} .doc-canvas"); const g = c.getContext("2d");
    let opaque = 0, all = 0;
    for (let y = 8; y < c.height; y += 32, all++) if (g.getImageData(Math.floor(c.width / 2), y, 1, 1).data[3] === 255) opaque++;
    return all > 0 && opaque >= 0.9 * all; })()`;
  if (!(await p.poll(shown, 120_000))) throw new Error(`tuiles non dessinées ; la page montre : ${await p.bodyText()}`);
}

describe("a closed office document", () => {
  test.each([
    ["a text scrolled to its end and back", "writer", "text", () => longText],
    ["a presentation with its slide thumbnails", "present", "presentation", () => slides],
  ])("gives back its tiles' bitmaps and empties its canvases: %s", async (_what, kind, type, file) => {
    const p = await home(kind);
    await openFromHome(p, file());
    await viewReady(p, type);
    if (type === "presentation") {
      // Both slide pictures painted.
      expect(await p.poll("[...document.querySelectorAll('.slide-panel canvas.thumb')].filter((c) => c.getContext('2d').getImageData(5, 5, 1, 1).data[3] === 255).length === 2", 60_000)).toBe(true);
    } else {
      await p.session.execute(`const s = document.querySelector("${SCROLLER}"); s.scrollTop = s.scrollHeight;`);
      await tilesShown(p);
      await p.session.execute(`document.querySelector("${SCROLLER}").scrollTop = 0;`);
      await tilesShown(p);
    }
    const open = await held(p);
    expect(open.bitmaps).toBeGreaterThan(0);
    expect(open.canvasPixels).toBeGreaterThan(0);
    await closeTab(p, fileName(file()));
    const left = await until(p, "ce que garde le document fermé", heldNow(p), givenBack);
    expect(left.canvases).toEqual([]);
  });

  test("scrolled from end to end, a long text keeps no more than four screens of tiles", async () => {
    const p = await home("writer");
    await openFromHome(p, longText);
    await viewReady(p, "text");
    // One screen a step, each drawn before the next.
    for (let step = 0; ; step++) {
      const atEnd = await p.session.execute<boolean>(
        `const s = document.querySelector("${SCROLLER}"); const end = s.scrollTop + s.clientHeight >= s.scrollHeight - 1;
         if (!end) s.scrollTop += s.clientHeight; return end;`,
      );
      if (atEnd) break;
      expect(step).toBeLessThan(TEXT_PAGES * 4);
      await tilesShown(p);
    }
    await p.screenshot("memory-text-end");
    // A screen: the view's width and height in tiles of 256 device pixels, one more each for a
    // view that does not start on a tile's edge.
    const screen = await p.session.execute<number>(
      `const s = document.querySelector("${SCROLLER}"); const r = window.devicePixelRatio || 1;
       return (Math.ceil(s.clientWidth * r / 256) + 1) * (Math.ceil(s.clientHeight * r / 256) + 1);`,
    );
    const painted = (await held(p)).made.bitmaps;
    // The scroll went through far more tiles than four screens hold.
    expect(painted).toBeGreaterThan(2 * 4 * screen);
    const kept = await until(p, "bitmaps de tuiles gardés", heldNow(p), (h: Held) => h.bitmaps <= 4 * screen);
    expect(kept.bitmaps).toBeGreaterThan(0);
  });
});

// The document view in the real window with real LibreOffice: the engine's tiles on the
// canvas, typing, the modified mark, zoom and the page position, a spreadsheet and a
// presentation, and an engine that ends while tiles are on their way.
import { rmSync, statSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { click, convertedDocument, drawn, settled, tabs, zipEntries } from "./pages";
import { Program, tempDir } from "./program";
import {
  canvasSample,
  chord,
  convertedFlat,
  docCall,
  enginePids,
  SHEET,
  SLIDES,
  statusPosition,
  typeKeys,
  until,
  viewReady,
  watchRequests,
  answered,
  zoomText,
  selectionText,
} from "./view";

let program: Program | null = null;
let folder = "";
let words = "";
let typed = "";
let threePages = "";
let sheet = "";
let slides = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-view-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    words = await convertedDocument(maker, folder, "mots.docx", ["MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "Deuxième ligne du document."]);
    // Saved by its test: a document of its own.
    typed = await convertedDocument(maker, folder, "frappe.docx", ["MMMM MMMM", "Deuxième ligne."]);
    threePages = await convertedDocument(maker, folder, "trois.docx", ["Première page.", "\f", "Deuxième page.", "\f", "Troisième page."]);
    sheet = await convertedFlat(maker, folder, "ventes.xlsx", "spreadsheet", SHEET);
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

// The first document a program opens has the id 1.
const DOC = 1;

describe("a text document", () => {
  test("the canvas shows the document's pixels: black letters on a white page", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    // The tile of the first line may come after the one in the middle of the view.
    const s = await until(program, "première ligne", () => canvasSample(program!), (c) => c.darkInFirstLine > 50 && c.marginWhite);
    expect(s.darkInFirstLine).toBeGreaterThan(50);
    expect(s.marginWhite).toBe(true);
    expect(await until(program, "position", () => statusPosition(program!), (t) => t === "Page 1 sur 1")).toBe("Page 1 sur 1");
    await settled(program);
    await program.screenshot("docview-text");
  });

  test("the engine paints the first screenful before it is asked for the font and style lists", async () => {
    program = await Program.start({ args: ["--app", "writer"] });
    // Every request of the page, in the order sent and answered.
    await program.session.execute(`window.__order = []; const fetch0 = window.fetch;
      window.fetch = function (url, init) {
        const name = String(url).slice(String(url).lastIndexOf('/') + 1);
        const body = name === 'doc_paint' || name === 'doc_call' ? JSON.parse(init.body) : null;
        const what = name === 'doc_call' ? body.req.cmd + ' ' + (body.req.command ?? '') : name;
        const req = name === 'doc_paint' ? body.req : null;
        __order.push({ sent: what, req });
        const answer = fetch0.apply(this, arguments);
        answer.then((r) => { if (name === 'doc_open') r.clone().json().then((info) => (window.__info = info)); __order.push({ answered: what, req }); }, () => {});
        return answer; };`);
    await program.call("shell/automation/dialog_answers", { answers: [{ dialog: "open", answer: [threePages] }] });
    await click(program, ".home .new-card.open");
    await viewReady(program, "text");
    const order = await until(
      program,
      "listes de la barre d'outils demandées",
      () => program!.session.execute<{ sent?: string; answered?: string; req: { x: number; y: number; w: number } | null }[]>("return __order"),
      (o) => o.filter((e) => e.sent?.startsWith("command_values")).length >= 2,
    );
    // The tiles of the first view: the page's 256-pixel tiles that reach into the canvas.
    const view = await program.session.execute<string[]>(`
      const sc = document.querySelector('.docview .scroller');
      const { width: W, height: H } = window.__info;
      const ox = Math.max(16, (sc.clientWidth - W / 15) / 2), tiles = [];
      for (let row = 0; row < Math.ceil(H / 3840); row++) for (let col = 0; col < Math.ceil(W / 3840); col++)
        if (ox + col * 256 < sc.clientWidth && ox + (col + 1) * 256 > 0 && 16 + row * 256 < sc.clientHeight) tiles.push(col + ',' + row);
      return tiles;`);
    expect(view.length).toBeGreaterThanOrEqual(6);
    const firstList = order.findIndex((e) => e.sent?.startsWith("command_values"));
    const painted = order.slice(0, firstList).filter((e) => e.answered === "doc_paint" && e.req!.w === 3840).map((e) => `${e.req!.x / 3840},${e.req!.y / 3840}`);
    expect(view.filter((t) => !painted.includes(t))).toEqual([]);
    expect(order.filter((e) => e.sent?.startsWith("command_values")).map((e) => e.sent)).toEqual([
      "command_values .uno:CharFontName",
      "command_values .uno:StyleApply",
    ]);
    // The lists came all the same.
    expect(await program.poll("document.querySelectorAll('.font-select option').length > 3", 60_000)).toBe(true);
  });

  test("typed text reaches the document, accents included, the tab shows the change, and Ctrl+S saves", async () => {
    const before = statSync(typed).mtimeMs;
    program = await Program.start({ args: ["--app", "writer", typed] });
    await viewReady(program, "text");
    expect(await program.poll("document.activeElement && document.activeElement.className === 'ime'")).toBe(true);
    await watchRequests(program);
    await typeKeys(program, "Bonjour é");
    // One text request a character.
    await answered(program, "text", "Bonjour é".length);
    // The engine runs what it was given in its own time: the text is read until it is in.
    expect(await until(program, "texte frappé", () => selectionText(program!, DOC), (t) => /^Bonjour éMMMM/.test(t))).toMatch(/^Bonjour éMMMM/);
    await program.waitFor(".tab.doc .name", "• frappe.docx");
    expect(await until(program, "onglets", () => tabs(program!), (t) => t[1] === "*• frappe.docx")).toEqual(["Accueil", "*• frappe.docx"]);
    await settled(program);
    await program.screenshot("docview-typed");
    // Ctrl+S saves in place: the mark goes.
    await chord(program, "\uE009", "s");
    await until(program, "onglet", () => tabs(program!), (t) => t[1] === "*frappe.docx", 120_000);
    expect(statSync(typed).mtimeMs).toBeGreaterThan(before);
    expect(zipEntries(typed)).toContain("word/document.xml");
  });

  test("zooming in twice shows 121 % and paints the page again at that size", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    await click(program, ".statusbar button[title^='Zoom avant']");
    await until(program, "zoom 110 %", () => zoomText(program!), (t) => t === "110 %");
    await click(program, ".statusbar button[title^='Zoom avant']");
    await until(program, "zoom 121 %", () => zoomText(program!), (t) => t === "121 %");
    expect(await program.session.execute("return document.querySelector('.statusbar input[type=range]').value")).toBe("121");
    // The tiles at the new size arrive in the engine's time: the first line, drawn larger, is
    // awaited.
    await viewReady(program, "text");
    await until(program, "première ligne à 121 %", () => canvasSample(program!), (s) => s.darkInFirstLine > 50);
    await click(program, ".statusbar .zoomval");
    await until(program, "zoom 100 %", () => zoomText(program!), (t) => t === "100 %");
  });

  test("a three-page document reads « Page 2 sur 3 » once scrolled to its second page", async () => {
    program = await Program.start({ args: ["--app", "writer", threePages] });
    await viewReady(program, "text");
    // The page count comes with the engine's first report of the document's size.
    await until(program, "position", () => statusPosition(program!), (t) => t === "Page 1 sur 3");
    // A page of 16838 twips is about 1123 CSS pixels at 100 %.
    await program.session.execute("document.querySelector('.docview .scroller').scrollTop = 1300");
    await until(program, "position", () => statusPosition(program!), (t) => t === "Page 2 sur 3");
    await program.session.execute("document.querySelector('.docview .scroller').scrollTop = 100000");
    await until(program, "position", () => statusPosition(program!), (t) => t === "Page 3 sur 3");
    await viewReady(program, "text");
    await settled(program);
    await program.screenshot("docview-page3");
  });
});

describe("other kinds", () => {
  test("a spreadsheet takes typing into its cells and names its sheet", async () => {
    program = await Program.start({ args: ["--app", "sheet", sheet] });
    await viewReady(program, "spreadsheet");
    await until(program, "feuille", () => statusPosition(program!), (t) => t === "Ventes");
    // A1 holds « Mois »; the cursor starts there. Down, then a number and Enter.
    await watchRequests(program);
    await typeKeys(program, "\uE015");
    await typeKeys(program, "42\uE007");
    await answered(program, "key:up", 2);
    await answered(program, "text", 2);
    await until(
      program,
      "cellule A2",
      async () => {
        await docCall(program!, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: "A2" } } });
        return (await docCall<{ text: string | null }>(program!, DOC, { cmd: "selection", mime: "text/plain;charset=utf-8" })).text ?? "";
      },
      (t) => t.trim() === "42",
    );
    await program.waitFor(".tab.doc .name", "• ventes.xlsx");
    expect(await program.session.execute("return !!document.querySelector('.statusbar button[title=\"Ajuster à la largeur\"]')")).toBe(false);
    await settled(program);
    await program.screenshot("docview-sheet");
  });

  test("a presentation opens with its first slide fitted into the view", async () => {
    program = await Program.start({ args: ["--app", "present", slides] });
    await viewReady(program, "presentation");
    await until(program, "position", () => statusPosition(program!), (t) => t === "Diapositive 1 sur 2");
    const info = await docCall<{ width: number; height: number }>(program, DOC, { cmd: "info" });
    // The larger zoom that fits the slide into the view (at most 200 %).
    const fitting = (f: { cw: number; ch: number }) => {
      const r = Math.min((f.cw - 48) / (info.width / 15), (f.ch - 48) / (info.height / 15), 2);
      return `${Math.round(Math.floor(r * 100 + 0.5))} %`;
    };
    // The view is fitted once its size is known, in the page's own time.
    const fit = await until(
      program,
      "diapositive ajustée",
      () =>
        program!.session.execute<{ sw: number; sh: number; cw: number; ch: number; zoom: string }>(`
          const s = document.querySelector('.docview .scroller');
          return { sw: s.scrollWidth, sh: s.scrollHeight, cw: s.clientWidth, ch: s.clientHeight,
                   zoom: document.querySelector('.statusbar .zoomval').textContent };`),
      (f) => f.sw <= f.cw && f.sh <= f.ch && f.zoom === fitting(f),
    );
    // The whole slide shows, nothing to scroll, at that zoom.
    expect(fit.sw).toBeLessThanOrEqual(fit.cw);
    expect(fit.sh).toBeLessThanOrEqual(fit.ch);
    expect(fit.zoom).toBe(fitting(fit));
    // The slide's title is drawn once its tiles have come (later on a busy machine).
    const s = await until(program, "diapositive dessinée", () => canvasSample(program!), (c) => c.darkInFirstLine > 20);
    expect(s.darkInFirstLine).toBeGreaterThan(20);
    await settled(program);
    await program.screenshot("docview-slides");
  });
});

describe("failures", () => {
  test("an engine that ends while tiles are on their way leaves the lost-document view, once", async () => {
    program = await Program.start({ args: ["--app", "writer", threePages] });
    await viewReady(program, "text");
    const engines = enginePids(program.home);
    expect(engines.length).toBeGreaterThan(0);
    // The page's engine requests in flight: each command, with what it asked.
    await program.session.execute(`window.__inFlight = new Map(); let n = 0; const fetch0 = window.fetch;
      window.fetch = function (url, init) { const answer = fetch0.apply(this, arguments);
        if (String(url).includes('/doc_')) { const k = ++n;
          __inFlight.set(k, String(url).split('/').pop() + ' ' + String(init && init.body).slice(0, 100));
          const settle = () => __inFlight.delete(k); answer.then(settle, settle); }
        return answer; };`);
    // New tiles asked for, then the engine gone before they are all painted.
    await program.session.execute(`const b = document.querySelector(".statusbar button[title^='Zoom avant']"); b.click(); b.click(); b.click();`);
    for (const pid of engines) process.kill(pid, "SIGKILL");
    await program.waitFor(".lost h2, .lost", "Le moteur de ce document s'est arrêté.", 60_000);
    expect(await program.bodyText()).toContain("Rouvrir le document");
    // Nothing goes on failing behind it: once every request to the lost engine has had its
    // answer, and the page its frames to show what failed, the error blocks stop growing.
    const answeredAll = await program.poll("window.__inFlight.size === 0", 60_000);
    expect(answeredAll, `requêtes sans réponse : ${JSON.stringify(await program.session.execute("return [...window.__inFlight.values()]"))}`).toBe(true);
    await drawn(program);
    const errors = () => program!.session.execute<number>("return document.querySelectorAll('.fatal').length");
    const first = await errors();
    await program.poll("false", 2000);
    expect(await errors()).toBe(first);
    expect(first).toBeLessThanOrEqual(1);
    await settled(program);
    await program.screenshot("docview-engine-lost");
  });
});

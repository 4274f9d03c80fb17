// A spreadsheet in the real window with real LibreOffice: the header strips the engine
// computes, the formula input and the name box, and the sheet tabs.
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { click, settled } from "./pages";
import { Program, tempDir } from "./program";
import { convertedFlat, docCall, SHEET, statusPosition, typeKeys, until, viewReady, zoomText } from "./view";

let program: Program | null = null;
let folder = "";
let sheet = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-sheet-");
  const maker = await Program.start({ args: ["--app", "sheet"] });
  try {
    sheet = await convertedFlat(maker, folder, "ventes.xlsx", "spreadsheet", SHEET);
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

const DOC = 1;
const ENTER = "\uE007";
const SHOWN = ".docview:not([style*='none'])";

// The header boxes of a strip as shown: label, position and size in CSS pixels.
function strip(p: Program, css: "col-headers" | "row-headers") {
  return p.session.execute<{ text: string; at: number; size: number }[]>(
    `return [...document.querySelectorAll("${SHOWN} .${css} > div")].map((b) => {
       const r = b.getBoundingClientRect();
       return { text: b.textContent, at: ${css === "col-headers" ? "r.left" : "r.top"}, size: ${css === "col-headers" ? "r.width" : "r.height"} };
     });`,
  );
}

const field = (p: Program, label: string) =>
  p.session.execute<string>("return document.querySelector(arguments[0]).value", `${SHOWN} input[aria-label="${label}"]`);

const focused = (p: Program) => p.session.execute<string>("return document.activeElement.className");

// The text of one cell, read back from the engine behind the page's back.
async function cellText(p: Program, cell: string): Promise<string> {
  await docCall(p, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: cell } } });
  const reply = await docCall<{ text: string | null }>(p, DOC, { cmd: "selection", mime: "text/plain;charset=utf-8" });
  return (reply.text ?? "").trim();
}

describe("a spreadsheet", () => {
  test("a new spreadsheet at 100 % shows the engine's headers: column B about 85 pixels wide", async () => {
    program = await Program.start({ args: ["--app", "sheet", "--new"] });
    await viewReady(program, "spreadsheet");
    expect(await program.session.execute("return window.devicePixelRatio || 1")).toBe(1);
    expect(await until(program, "zoom", () => zoomText(program!), (t) => t === "100 %")).toBe("100 %");
    const columns = await until(program, "en-têtes de colonnes", () => strip(program!, "col-headers"), (c) => c.some((b) => b.text === "B"));
    const b = columns.find((c) => c.text === "B")!;
    const a = columns.find((c) => c.text === "A")!;
    expect(b.size).toBeGreaterThan(82);
    expect(b.size).toBeLessThan(88);
    // B starts where A ends, and A where the cells start.
    expect(Math.abs(a.at + a.size - b.at)).toBeLessThan(1);
    const rows = await until(program, "en-têtes de lignes", () => strip(program!, "row-headers"), (r) => r.length >= 3);
    expect(rows.slice(0, 3).map((r) => r.text)).toEqual(["1", "2", "3"]);
    expect(rows[0].size).toBeGreaterThan(15);
    expect(rows[0].size).toBeLessThan(22);
    // Scrolled right, the boxes move with the cells.
    await program.session.execute(`document.querySelector("${SHOWN} .scroller").scrollLeft = 300`);
    await until(program, "en-têtes après défilement", () => strip(program!, "col-headers"), (c) => !c.some((x) => x.text === "A") || c.find((x) => x.text === "A")!.at < a.at - 250);
    await settled(program);
    await program.screenshot("sheet-headers");
  });

  test("row numbers stay drawn all along a long wheel scroll into rows not seen before", async () => {
    program = await Program.start({ args: ["--app", "sheet", "--new"] });
    await viewReady(program, "spreadsheet");
    await until(program, "en-têtes de lignes", () => strip(program!, "row-headers"), (r) => r.some((b) => b.text === "1"));
    await settled(program);
    // Three rows a notch every 50 ms, as a quick mouse wheel goes, for three screenfuls and
    // more; in the page, each frame tells how much of the row strip holds numbers.
    const frames = await program.session.executeAsync<{ covered: number; top: number; first: string }[]>(
      `const done = arguments[0];
       const scroller = document.querySelector("${SHOWN} .scroller");
       const rows = document.querySelector("${SHOWN} .row-headers");
       const frames = [];
       let steps = 0;
       const look = () => {
         const s = rows.getBoundingClientRect();
         let covered = 0, first = "";
         for (const b of rows.children) {
           const r = b.getBoundingClientRect();
           const h = Math.min(r.bottom, s.bottom) - Math.max(r.top, s.top);
           if (h > 0 && b.textContent !== "") { covered += h; if (!first) first = b.textContent; }
         }
         frames.push({ covered: covered / s.height, top: scroller.scrollTop, first });
         if (steps <= 40) requestAnimationFrame(look); else done(frames);
       };
       const notch = setInterval(() => { scroller.scrollTop += 57; if (++steps > 40) clearInterval(notch); }, 50);
       requestAnimationFrame(look);`,
    );
    expect(frames.length).toBeGreaterThan(40);
    expect(frames.at(-1)!.top).toBeGreaterThan(2000);
    const gaps = frames.filter((f) => f.covered < 0.98).map((f) => `${Math.round(f.covered * 100)} % à ${f.top} px`);
    expect(gaps).toEqual([]);
    // Once the scroll stops, the row at the top of the strip is the one scrolled to.
    const atTop = () =>
      program!.session.execute<{ label: number; expected: number }>(
        `const rows = document.querySelector("${SHOWN} .row-headers");
         const s = rows.getBoundingClientRect();
         const box = [...rows.children].find((b) => b.getBoundingClientRect().bottom > s.top + 1);
         const scroller = document.querySelector("${SHOWN} .scroller");
         return { label: Number(box.textContent), expected: Math.floor(scroller.scrollTop / box.getBoundingClientRect().height) + 1 };`,
      );
    await until(program, "numéro en haut de la bande", atTop, (t) => Math.abs(t.label - t.expected) <= 1 && t.label > 100);
    await settled(program);
    await program.screenshot("sheet-headers-scrolled");
  });

  test("=2+3 typed in the formula input and Enter puts 5 in the cell", async () => {
    program = await Program.start({ args: ["--app", "sheet", "--new"] });
    await viewReady(program, "spreadsheet");
    await until(program, "zone de nom", () => field(program!, "Cellule"), (t) => t === "A1");
    await click(program, `${SHOWN} .formula`);
    await typeKeys(program, "=2+3");
    await until(program, "formule saisie", () => field(program!, "Contenu de la cellule"), (t) => t === "=2+3");
    await typeKeys(program, ENTER);
    // The cell cursor moves on to A2 and the keyboard is the document's again.
    await until(program, "zone de nom après Entrée", () => field(program!, "Cellule"), (t) => t === "A2");
    await until(program, "clavier", () => focused(program!), (c) => c === "ime");
    expect(await until(program, "cellule A1", () => cellText(program!, "A1"), (t) => t === "5")).toBe("5");
    // The engine shows the cell's formula once the cursor is back on it.
    await until(program, "formule de A1", () => field(program!, "Contenu de la cellule"), (t) => t === "=2+3");
    await settled(program);
    await program.screenshot("sheet-formula");
  });

  test("C7 typed in the name box and Enter moves the cell cursor there", async () => {
    program = await Program.start({ args: ["--app", "sheet", "--new"] });
    await viewReady(program, "spreadsheet");
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: "C7" } } });
    await docCall(program, DOC, { cmd: "uno", command: ".uno:EnterString", args: { StringName: { type: "string", value: "sept" } } });
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: "A1" } } });
    await until(program, "zone de nom", () => field(program!, "Cellule"), (t) => t === "A1");
    await click(program, `${SHOWN} .namebox`);
    await program.session.execute("document.querySelector(arguments[0]).select()", `${SHOWN} .namebox`);
    await typeKeys(program, "C7");
    await typeKeys(program, ENTER);
    // The formula input follows the engine to the cell: its content is there.
    await until(program, "contenu de C7", () => field(program!, "Contenu de la cellule"), (t) => t === "sept");
    // The name box follows the engine too, from a report of its own.
    await until(program, "zone de nom sur C7", () => field(program!, "Cellule"), (t) => t === "C7");
    // Typing goes on in C7's neighbourhood: the next key lands where the cursor now is.
    await typeKeys(program, `8${ENTER}`);
    await until(program, "cellule C7", () => cellText(program!, "C7"), (t) => t === "8");
    await settled(program);
    await program.screenshot("sheet-namebox");
  });

  test("a click on the second sheet's tab shows that sheet", async () => {
    program = await Program.start({ args: ["--app", "sheet", sheet] });
    await viewReady(program, "spreadsheet");
    const tabs = () =>
      program!.session.execute<string[]>(
        `return [...document.querySelectorAll("${SHOWN} .sheet-tabs button")].map((b) => (b.classList.contains("active") ? "*" : "") + b.textContent)`,
      );
    await until(program, "onglets", tabs, (t) => JSON.stringify(t) === JSON.stringify(["*Ventes", "Bilan"]));
    await click(program, `${SHOWN} .sheet-tabs button:nth-child(2)`);
    await until(program, "onglets", tabs, (t) => JSON.stringify(t) === JSON.stringify(["Ventes", "*Bilan"]));
    await until(program, "position", () => statusPosition(program!), (t) => t === "Bilan");
    expect((await docCall<{ part: number }>(program, DOC, { cmd: "info" })).part).toBe(1);
    await until(program, "clavier", () => focused(program!), (c) => c === "ime");
    // The second sheet is empty where the first had « Mois » in A1.
    await typeKeys(program, `x${ENTER}`);
    await until(program, "A1 de Bilan", () => cellText(program!, "A1"), (t) => t === "x");
    await settled(program);
    await program.screenshot("sheet-second-tab");
  });
});

// Commands in the real window with real LibreOffice: the native menu bar read back from its
// GTK widgets and one of its items chosen, the ribbon and the formatting toolbar with their
// states following the engine, the menus and marks following the active tab, the engine's
// fonts and styles, and real key presses in the page's text fields and in a document.
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { menuTree, type MenuNode } from "../src/lib/commands/menuBar";
import { answerDialogs, click, convertedDocument, dialogsAsked, settled } from "./pages";
import { exportedPdf } from "./pdfFixtures";
import { Program, tempDir } from "./program";
import { convertedFlat, docCall, SHEET, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let words = "";
let sheet = "";
let pdf = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-commands-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    words = await convertedDocument(maker, folder, "mots.docx", ["Premier mot du texte.", "Second paragraphe ici."]);
    sheet = await convertedFlat(maker, folder, "ventes.xlsx", "spreadsheet", SHEET);
    pdf = await exportedPdf(maker, folder, "touches.pdf", [{ p: "Page une." }, "\f", { p: "Page deux." }, "\f", { p: "Page trois." }]);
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

const SHOWN = ".docview:not([style*='none'])";

// ---- The native menu bar as the shell reads it back ------------------------------------------

interface GtkNode {
  type: "submenu" | "separator" | "item" | "check";
  text?: string;
  accelerator?: string | null;
  enabled?: boolean;
  checked?: boolean;
  items?: GtkNode[];
}

function failed(out: unknown): out is { error: string } {
  return typeof out === "object" && out !== null && "error" in out && Object.keys(out).length === 1;
}

async function menus(p: Program, activate?: string[]): Promise<GtkNode[]> {
  const out = await p.call<{ menus: GtkNode[] }>("shell/automation/menu", activate ? { activate } : {});
  if (failed(out)) throw new Error(out.error);
  return out.menus;
}

// GTK's name of a key given in the shell's syntax ("CmdOrCtrl+Shift+S" is "<Primary><Shift>s").
function gtkAccelerator(accel: string): string {
  const parts = accel.split("+");
  let key = parts.pop()!;
  if (key === "") key = "+";
  const named: Record<string, string> = { "=": "equal", "-": "minus", "+": "plus" };
  const mods = parts.map((m) => ({ CmdOrCtrl: "<Primary>", Shift: "<Shift>", Alt: "<Alt>" })[m as "Shift"] ?? `<${m}>`);
  const order = ["<Primary>", "<Shift>", "<Alt>"];
  mods.sort((a, b) => order.indexOf(a) - order.indexOf(b));
  return mods.join("") + (named[key] ?? (key.length === 1 ? key.toLowerCase() : key));
}

// What GTK should hold for the page's own tree of a bar, marks left out.
function expectedBar(nodes: readonly MenuNode[]): GtkNode[] {
  return nodes.map((n): GtkNode => {
    switch (n.type) {
      case "submenu":
        return { type: "submenu", text: n.text, items: expectedBar(n.items) };
      case "predefined":
        return n.item === "separator" ? { type: "separator" } : { type: "item", text: n.text, accelerator: null, enabled: true };
      case "item":
      case "check":
        return { type: n.type, text: n.text, accelerator: n.accelerator ? gtkAccelerator(n.accelerator) : null, enabled: true };
    }
  });
}

function withoutMarks(nodes: GtkNode[]): GtkNode[] {
  return nodes.map(({ checked: _checked, items, ...rest }) => (items ? { ...rest, items: withoutMarks(items) } : rest));
}

function node(bar: GtkNode[], ...path: string[]): GtkNode {
  let items = bar;
  let found: GtkNode | undefined;
  for (const text of path) {
    found = items.find((n) => n.text === text);
    if (!found) throw new Error(`pas de « ${path.join(" › ")} » : ${items.map((n) => n.text ?? "-").join(", ")}`);
    items = found.items ?? [];
  }
  return found!;
}

const titles = (bar: GtkNode[]) => bar.map((n) => n.text);

// Reads the bar until `want` holds for it; answers that reading.
function barUntil(p: Program, what: string, want: (bar: GtkNode[]) => boolean): Promise<GtkNode[]> {
  return until(p, what, () => menus(p), want);
}

// ---- The document behind the page's back ----------------------------------------------------

// The first document a program opens has the id 1.
const DOC = 1;

// Selects the word at the start of paragraph `n` (from 0).
async function selectWord(p: Program, n: number, doc = DOC): Promise<void> {
  await docCall(p, doc, { cmd: "uno", command: ".uno:GoToStartOfDoc" });
  for (let i = 0; i < n; i++) await docCall(p, doc, { cmd: "uno", command: ".uno:GoDown" });
  await docCall(p, doc, { cmd: "uno", command: ".uno:SelectWord" });
}

async function selectionHtml(p: Program, doc = DOC): Promise<string> {
  const reply = await docCall<{ text: string | null }>(p, doc, { cmd: "selection", mime: "text/html" });
  return reply.text ?? "";
}

// The selection as HTML, once it shows `word` in bold.
function boldUntil(p: Program, word: string, doc = DOC): Promise<string> {
  return until(p, `${word} en gras`, () => selectionHtml(p, doc), (html) => html.includes(`<b>${word}</b>`));
}

// The options of a list of the shown toolbar.
function listOptions(p: Program, css: string): Promise<{ value: string; text: string; selected: boolean }[]> {
  return p.session.execute(
    "return [...document.querySelector(arguments[0]).options].map((o) => ({ value: o.value, text: o.textContent, selected: o.selected }));",
    `${SHOWN} .ribbon ${css}`,
  );
}

const G = `${SHOWN} .ribbon .toolbar .tb.b`;

// ---- Tests ------------------------------------------------------------------------------------

describe("the native menu bar", () => {
  test("of a text document holds the page's menus with their shortcuts, and an item runs its command once", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await program.waitFor(".tab.doc .name", "mots.docx", 120_000);
    const bar = await barUntil(program, "barre du texte", (b) => titles(b).includes("Tableau"));
    expect(titles(bar)).toEqual(["Fichier", "Édition", "Affichage", "Insertion", "Format", "Tableau", "Outils", "Aide"]);
    expect(withoutMarks(bar)).toEqual(expectedBar(menuTree("text", "writer")));
    // A few read as a person would check them.
    expect(node(bar, "Fichier", "Enregistrer").accelerator).toBe("<Primary>s");
    expect(node(bar, "Fichier", "Enregistrer sous…").accelerator).toBe("<Primary><Shift>s");
    expect(node(bar, "Fichier", "Nouveau").items!.map((n) => n.text ?? "-")).toEqual(["Document texte", "-", "Classeur", "Présentation", "Dessin"]);
    expect(node(bar, "Fichier", "Nouveau", "Document texte").accelerator).toBe("<Primary>n");
    expect(node(bar, "Édition").items!.slice(0, 6).map((n) => n.text ?? "-")).toEqual(["Annuler", "Rétablir", "-", "Couper", "Copier", "Coller"]);
    expect(node(bar, "Format", "Texte", "Gras")).toMatchObject({ type: "check", checked: false });

    // Gras chosen once makes the word bold (twice would leave it plain) and checks the item.
    await selectWord(program, 0);
    await menus(program, ["Format", "Texte", "Gras"]);
    await boldUntil(program, "Premier");
    await barUntil(program, "Gras coché", (b) => node(b, "Format", "Texte", "Gras").checked === true);
    await docCall(program, DOC, { cmd: "info" });
    expect(await selectionHtml(program)).toContain("<b>Premier</b>");
  });
});

describe("the ribbon and the formatting toolbar", () => {
  test("Gras from the toolbar on a selected word presses G once the engine says so, and the word is bold", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    await selectWord(program, 1);
    expect(await program.poll(`document.querySelector("${G}").getAttribute("aria-pressed") === "false"`)).toBe(true);
    await settled(program);
    await program.screenshot("commands-ribbon-text");
    await click(program, G);
    await program.waitFor(`${G}.on`);
    expect(await program.session.execute(`return document.querySelector("${G}").getAttribute("aria-pressed")`)).toBe("true");
    await boldUntil(program, "Second");
    // The press left the keyboard in the document, and the menu's mark followed.
    expect(await program.session.execute("return document.activeElement.className")).toBe("ime");
    await barUntil(program, "Gras coché", (b) => node(b, "Format", "Texte", "Gras").checked === true);
    await settled(program);
    await program.screenshot("commands-ribbon-bold");

    // Another tab of the ribbon: groups of large buttons.
    await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(2)`);
    await program.waitFor(`${SHOWN} .ribbon .ribbon-body .rgroup-label`, "Objets");
    await settled(program);
    await program.screenshot("commands-ribbon-insertion");
  });

  test("the lists hold the engine's fonts and styles, the applied style shown once under its French name", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    const reported = await docCall<{ values: { commandValues: Record<string, unknown> } }>(program, DOC, {
      cmd: "command_values",
      command: ".uno:CharFontName",
    });
    const engineFonts = Object.keys(reported.values.commandValues);
    expect(engineFonts.length).toBeGreaterThan(0);
    const fonts = await until(program, "polices", () => listOptions(program!, ".font-select"), (o) => o.length >= engineFonts.length);
    expect(fonts.map((o) => o.value)).toEqual([...engineFonts].sort(new Intl.Collator("fr").compare));
    // The document's font, reported by the engine, is one of them.
    const current = await until(program, "police du document", () => listOptions(program!, ".font-select"), (o) => o.some((f) => f.selected && f.value === "DejaVu Serif"));
    expect(current).toHaveLength(engineFonts.length);

    // LibreOffice lists styles by their own names and reports the applied one by its French
    // display name ("Style de paragraphe par défaut"): one entry stands for it.
    const styles = await until(program, "styles", () => listOptions(program!, ".style-select"), (o) => o.length > 10);
    expect(styles.slice(0, 4).map((o) => o.text)).toEqual(["Style par défaut", "Corps de texte", "Titre principal", "Sous-titre"]);
    expect(styles.filter((o) => o.text.includes("par défaut")).map((o) => o.text)).toEqual(["Style par défaut"]);
    expect(styles.find((o) => o.selected)).toMatchObject({ value: "Standard", text: "Style par défaut" });
  });

  test("an answer of the wrong shape leaves the lists empty and the toolbar working", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    await program.session.execute(`
      const real = window.fetch;
      window.fetch = function (url, init) {
        const body = init && typeof init.body === "string" ? JSON.parse(init.body) : null;
        if (String(url).endsWith("doc_call") && body && body.req && body.req.cmd === "command_values")
          return Promise.resolve(new Response(JSON.stringify({ id: 0, ok: true, values: "pas du JSON" }), { headers: { "Content-Type": "application/json" } }));
        return real.apply(this, arguments);
      };`);
    // A new toolbar asks for its lists again.
    await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(2)`);
    await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(1)`);
    await program.waitFor(`${SHOWN} .ribbon .font-select`);
    await program.poll("false", 500);
    expect((await listOptions(program, ".font-select")).map((o) => o.text)).toEqual(["DejaVu Serif"]);
    expect((await listOptions(program, ".style-select")).map((o) => o.text)).toEqual(["Style de paragraphe par défaut"]);
    await selectWord(program, 0);
    await click(program, G);
    await boldUntil(program, "Premier");
    await program.waitFor(`${G}.on`);
  });

  test("switching from a text tab to a spreadsheet tab swaps the menus, and the marks follow the active document at once", async () => {
    program = await Program.start({ args: ["--app", "office", words, sheet] });
    await program.waitFor(".tab.doc .name", "ventes.xlsx", 120_000);
    await viewReady(program, "spreadsheet");
    const doc: Record<string, number> = {};
    for (const d of [1, 2]) doc[(await docCall<{ type: string }>(program, d, { cmd: "info" })).type] = d;
    // A mark in each: the text's first word bold, the sheet's first cell wrapped.
    await docCall(program, doc.spreadsheet, { cmd: "uno", command: ".uno:WrapText" });
    const wrap = ["Format", "Renvoyer à la ligne"];
    await barUntil(program, "renvoi coché", (b) => titles(b).includes("Feuille") && node(b, ...wrap).checked === true);
    await selectWord(program, 0, doc.text);
    await docCall(program, doc.text, { cmd: "uno", command: ".uno:Bold" });
    await boldUntil(program, "Premier", doc.text);

    const tab = (name: string) => click(program!, `.tabbar .tab.doc[title$='/${name}']`);
    await tab("mots.docx");
    // The first reading that shows the text's bar shows its marks.
    let bar = await barUntil(program, "barre du texte", (b) => titles(b).includes("Tableau"));
    expect(node(bar, "Format", "Texte", "Gras").checked).toBe(true);
    await settled(program);
    await program.screenshot("commands-tabs-text");
    await tab("ventes.xlsx");
    bar = await barUntil(program, "barre du classeur", (b) => titles(b).includes("Feuille"));
    expect(titles(bar)).toEqual(["Fichier", "Édition", "Affichage", "Insertion", "Format", "Feuille", "Données", "Outils", "Aide"]);
    expect(node(bar, ...wrap).checked).toBe(true);
    await settled(program);
    await program.screenshot("commands-tabs-sheet");
    await tab("mots.docx");
    bar = await barUntil(program, "barre du texte", (b) => titles(b).includes("Tableau"));
    expect(node(bar, "Format", "Texte", "Gras").checked).toBe(true);
  });
});

// Real key presses from the X server: WebDriver's key actions go to the page directly and
// never meet the window's accelerators.
const x = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: "utf8", env: process.env }).trim();

// Gives the window of this title the X server's keyboard focus, and waits for the page to
// know it has it.
async function focusWindow(p: Program, title: string): Promise<void> {
  const id = x("xdotool", "search", "--sync", "--onlyvisible", "--name", title).split("\n")[0];
  x("xdotool", "windowfocus", "--sync", id);
  expect(await p.poll("document.hasFocus()")).toBe(true);
}

const keys = (...names: string[]) => void x("xdotool", "key", "--delay", "40", ...names);
const type = (text: string) => void x("xdotool", "type", "--delay", "40", text);

// Counts the menu items chosen from now on, and the key presses the page sees.
async function watchMenusAndKeys(p: Program): Promise<void> {
  await p.session.execute(`
    window.__chosen = [];
    window.__keys = [];
    const shell = window.__ulvo_shell, event = shell.event;
    shell.event = (name, payload) => { if (name === "shell:menu") window.__chosen.push(payload.id); return event(name, payload); };
    addEventListener("keydown", (e) => __keys.push((e.ctrlKey ? "Ctrl+" : "") + e.key), true);`);
}

const chosen = (p: Program) => p.session.execute<string[]>("return window.__chosen");
const seen = (p: Program) => p.session.execute<string[]>("return window.__keys");

describe("keys", () => {
  test("the PDF find field keeps Ctrl+Home and Ctrl+End though the menu binds them, and a menu key typed there runs its item once", async () => {
    program = await Program.start({ args: ["--app", "pdf", pdf] });
    const shown = ".pdfview:not([style*='none'])";
    expect(await program.poll(`document.querySelector("${shown} .pdf-page-count") && document.querySelector("${shown} .pdf-page-count").textContent === "sur 3"`, 120_000)).toBe(true);
    const bar = await barUntil(program, "barre du PDF", (b) => titles(b).includes("Aller"));
    expect(node(bar, "Aller", "Première page").accelerator).toBe("<Primary>Home");
    expect(node(bar, "Aller", "Dernière page").accelerator).toBe("<Primary>End");
    await menus(program, ["Aller", "Page suivante"]);
    const page = () => program!.session.execute<string>(`return document.querySelector("${shown} .pdf-page-input").value`);
    expect(await program.poll(`document.querySelector("${shown} .pdf-page-input").value === "2"`)).toBe(true);

    await watchMenusAndKeys(program);
    await focusWindow(program, "touches.pdf");
    keys("ctrl+f");
    expect(await program.poll("document.activeElement && document.activeElement.closest('.pdf-findbar') !== null")).toBe(true);
    expect(await chosen(program)).toHaveLength(1);
    type("abc");
    keys("ctrl+Home");
    type("X");
    const field = () =>
      program!.session.execute<{ value: string; caret: number }>(
        "const f = document.activeElement; return { value: f.value, caret: f.selectionStart };",
      );
    expect(await program.poll("document.activeElement.value === 'Xabc'")).toBe(true);
    expect(await field()).toEqual({ value: "Xabc", caret: 1 });
    keys("ctrl+End");
    type("Y");
    expect(await program.poll("document.activeElement.value === 'XabcY'")).toBe(true);
    expect(await field()).toEqual({ value: "XabcY", caret: 5 });
    // Neither the first nor the last page was asked for.
    expect(await page()).toBe("2");
    expect(await chosen(program)).toHaveLength(1);

    // Ctrl+O is no key of the field: it reaches the page, which leaves it, then the menu's
    // "Ouvrir…" runs, once.
    await answerDialogs(program, ["open", null]);
    keys("ctrl+o");
    expect((await dialogsAsked(program)).map((a) => a.dialog)).toEqual(["open"]);
    expect(await chosen(program)).toHaveLength(2);
    expect(await seen(program)).toContain("Ctrl+o");
    expect(await field()).toEqual({ value: "XabcY", caret: 5 });
    await settled(program);
    await program.screenshot("commands-pdf-find-field-keys");
  });

  test("in the document a menu key runs its item once and never reaches the page", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await program.waitFor(".tab.doc .name", "mots.docx", 120_000);
    await barUntil(program, "barre du texte", (b) => titles(b).includes("Tableau"));
    await watchMenusAndKeys(program);
    await answerDialogs(program, ["open", null]);
    await focusWindow(program, "mots.docx");
    keys("ctrl+o");
    expect((await dialogsAsked(program)).map((a) => a.dialog)).toEqual(["open"]);
    expect(await chosen(program)).toHaveLength(1);
    expect(await seen(program)).not.toContain("Ctrl+o");
  });
  test("Ctrl+Home and Ctrl+End in the name box move its caret and run nothing else", async () => {
    program = await Program.start({ args: ["--app", "sheet", sheet] });
    await viewReady(program, "spreadsheet");
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: "B3" } } });
    const box = `${SHOWN} .namebox`;
    expect(await program.poll(`document.querySelector("${box}").value === "B3"`)).toBe(true);
    await watchMenusAndKeys(program);
    await click(program, box);
    await focusWindow(program, "ventes.xlsx");
    const caret = () =>
      program!.session.execute<[string, number, number]>(
        "const f = document.querySelector(arguments[0]); return [f.value, f.selectionStart, f.selectionEnd];",
        box,
      );
    keys("End");
    expect(await caret()).toEqual(["B3", 2, 2]);
    keys("ctrl+Home");
    expect(await until(program, "début", caret, (c) => c[1] === 0)).toEqual(["B3", 0, 0]);
    keys("ctrl+End");
    expect(await until(program, "fin", caret, (c) => c[1] === 2)).toEqual(["B3", 2, 2]);
    expect(await chosen(program)).toEqual([]);
    expect(await seen(program)).toEqual(["End", "Ctrl+Control", "Ctrl+Home", "Ctrl+Control", "Ctrl+End"]);
    // The keys stayed in the name box: the document's key area had none of them.
    expect(await program.session.execute("return document.activeElement.className")).toBe("namebox");
    await settled(program);
    await program.screenshot("commands-namebox-keys");
  });
});

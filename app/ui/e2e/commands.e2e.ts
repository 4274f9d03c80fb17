// Commands in the real window with real LibreOffice: the native menu bar read back from its
// GTK widgets and one of its items chosen, the ribbon and the formatting toolbar with their
// states following the engine, the menus and marks following the active tab, the engine's
// fonts, and the keys of the page's text fields.
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { menuTree, type MenuNode } from "../src/lib/commands/menuBar";
import { answerDialogs, click, convertedDocument, dialogsAsked, settled } from "./pages";
import { exportedPdf } from "./pdfFixtures";
import { Program, tempDir } from "./program";

let program: Program | null = null;
let folder = "";
let words = "";
let pdf = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-commands-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    words = await convertedDocument(maker, folder, "mots.docx", ["Premier mot du texte.", "Second paragraphe ici."]);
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
async function barUntil(p: Program, what: string, want: (bar: GtkNode[]) => boolean, ceilingMs = 60_000): Promise<GtkNode[]> {
  const deadline = Date.now() + ceilingMs;
  for (;;) {
    const bar = await menus(p);
    if (want(bar)) return bar;
    if (Date.now() > deadline) throw new Error(`${what} : ${JSON.stringify(titles(bar))}`);
    await p.poll("false", 100);
  }
}

// ---- The document behind the page's back ----------------------------------------------------

// The first document a program opens has the id 1.
const DOC = 1;

async function docCall<T = Record<string, unknown>>(p: Program, doc: number, req: Record<string, unknown>): Promise<T> {
  const out = await p.call<T>("doc_call", { doc, req });
  if (failed(out)) throw new Error(`${String(req.cmd)} : ${out.error}`);
  return out;
}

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

async function htmlUntil(p: Program, want: (html: string) => boolean, ceilingMs = 60_000): Promise<string> {
  const deadline = Date.now() + ceilingMs;
  for (;;) {
    const html = await selectionHtml(p);
    if (want(html)) return html;
    if (Date.now() > deadline) throw new Error(`sélection : ${html}`);
    await p.poll("false", 100);
  }
}

const bold = (word: string) => (html: string) => new RegExp(`<b>${word}</b>`).test(html);

async function documentShown(p: Program, type: string): Promise<void> {
  await p.waitFor(`.docview.type-${type}:not([style*='none']) .ribbon`, undefined, 120_000);
}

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
    await htmlUntil(program, bold("Premier"));
    await barUntil(program, "Gras coché", (b) => node(b, "Format", "Texte", "Gras").checked === true);
    await docCall(program, DOC, { cmd: "info" });
    expect(bold("Premier")(await selectionHtml(program))).toBe(true);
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
});

export { click, documentShown, settled };

// Commands in the real window with real LibreOffice: the native menu bar read back from its
// GTK widgets and one of its items chosen, the ribbon and the formatting toolbar with their
// states following the engine, the menus and marks following the active tab, and the
// engine's fonts and styles. Real key presses are in commands-keys.e2e.ts.
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { menuTree, type MenuNode } from "../src/lib/commands/menuBar";
import { styleArgs } from "../src/lib/commands/styles";
import { chooseOption } from "./dialogs";
import { barUntil, menus, node, titles, type GtkNode } from "./nativeMenu";
import { click, convertedDocument, drawn, settled } from "./pages";
import { Program, tempDir } from "./program";
import { convertedFlat, docCall, SHEET, SLIDES, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let words = "";
let sheet = "";
let slides = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-commands-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    words = await convertedDocument(maker, folder, "mots.docx", ["Premier mot du texte.", "Second paragraphe ici."]);
    sheet = await convertedFlat(maker, folder, "ventes.xlsx", "spreadsheet", SHEET);
    slides = await convertedFlat(maker, folder, "bilan.odp", "presentation", SLIDES);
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

// What GTK should hold for the page's own tree of a bar, marks and sensitivity left out (they
// follow the document's states).
function expectedBar(nodes: readonly MenuNode[]): GtkNode[] {
  return nodes.map((n): GtkNode => {
    switch (n.type) {
      case "submenu":
        return { type: "submenu", text: n.text, items: expectedBar(n.items) };
      case "predefined":
        return n.item === "separator" ? { type: "separator" } : { type: "item", text: n.text, accelerator: null };
      case "item":
      case "check":
        return { type: n.type, text: n.text, accelerator: n.accelerator ? gtkAccelerator(n.accelerator) : null };
    }
  });
}

function withoutStates(nodes: GtkNode[]): GtkNode[] {
  return nodes.map(({ checked: _checked, enabled: _enabled, items, ...rest }) => (items ? { ...rest, items: withoutStates(items) } : rest));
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
    expect(withoutStates(bar)).toEqual(expectedBar(menuTree("text", "writer")));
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
    // A second Gras would reach the office before a selection of the whole text posted now:
    // once that selection is in, the word is still bold.
    await docCall(program, DOC, { cmd: "uno", command: ".uno:SelectAll" });
    const all = await until(program, "tout le texte", () => selectionHtml(program!), (html) => html.includes("Second paragraphe"));
    expect(all).toContain("<b>Premier</b>");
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
    const focused = () => program!.session.execute<string>("return document.activeElement.className");
    expect(await until(program, "clavier dans le document", focused, (c) => c === "ime")).toBe("ime");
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
    // Before the document's font is reported, a blank entry stands first for it.
    const fonts = await until(program, "polices", () => listOptions(program!, ".font-select"), (o) => o.filter((f) => f.value !== "").length >= engineFonts.length);
    expect(fonts.map((o) => o.value).filter((v) => v !== "")).toEqual([...engineFonts].sort(new Intl.Collator("fr").compare));
    // The document's font, reported by the engine, is one of them.
    const current = await until(program, "police du document", () => listOptions(program!, ".font-select"), (o) => o.some((f) => f.selected && f.value === "DejaVu Serif"));
    expect(current).toHaveLength(engineFonts.length);

    // LibreOffice lists styles by their own names and reports the applied one by its French
    // display name ("Style de paragraphe par défaut"): one entry stands for it.
    // The applied style is reported in the engine's own time, like the list.
    const applied = (o: { value: string; selected: boolean }[]) => o.length > 10 && o.find((s) => s.selected)?.value === "Standard";
    const styles = await until(program, "styles", () => listOptions(program!, ".style-select"), applied);
    expect(styles.slice(0, 4).map((o) => o.text)).toEqual(["Style par défaut", "Corps de texte", "Titre principal", "Sous-titre"]);
    expect(styles.filter((o) => o.text.includes("par défaut")).map((o) => o.text)).toEqual(["Style par défaut"]);
    expect(styles.find((o) => o.selected)).toMatchObject({ value: "Standard", text: "Style par défaut" });

    // A style chosen from the list comes back by its French display name ("Titre 1"), one
    // applied by the engine too ("Citations" for "Quotations"): each is still one entry.
    await chooseOption(program, `${SHOWN} .ribbon .style-select`, "Heading 1");
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoDown" });
    await docCall(program, DOC, { cmd: "uno", command: ".uno:StyleApply", args: styleArgs("Quotations") });
    for (const [paragraph, value, text] of [[0, "Heading 1", "Titre 1"], [1, "Quotations", "Citation"]] as const) {
      await docCall(program, DOC, { cmd: "uno", command: paragraph === 0 ? ".uno:GoUp" : ".uno:GoDown" });
      const shown = await until(program, text, () => listOptions(program!, ".style-select"), (o) => o.find((s) => s.selected)?.value === value);
      expect(shown.map((o) => o.value)).toEqual(styles.map((o) => o.value));
      expect(shown.filter((o) => o.text === "Titre 1" || o.text.startsWith("Citation")).map((o) => o.text)).toEqual(["Titre 1", "Citation"]);
      expect(shown.find((o) => o.selected)!.text).toBe(text);
    }
  });

  test("an answer of the wrong shape leaves the lists empty and the toolbar working", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    // The engine reports the document's font in its own time; the box shows it from then on.
    const font = (o: { value: string; selected: boolean }[]) => o.some((f) => f.selected && f.value === "DejaVu Serif");
    await until(program, "police du document", () => listOptions(program!, ".font-select"), font);
    await program.session.execute(`
      const real = window.fetch;
      window.__wrongShape = 0;
      window.fetch = function (url, init) {
        const body = init && typeof init.body === "string" ? JSON.parse(init.body) : null;
        if (String(url).endsWith("doc_call") && body && body.req && body.req.cmd === "command_values")
          return window.__wrongShape++, Promise.resolve(new Response(JSON.stringify({ id: 0, ok: true, values: "pas du JSON" }), { headers: { "Content-Type": "application/json" } }));
        return real.apply(this, arguments);
      };`);
    // A new toolbar asks for its lists again.
    await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(2)`);
    await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(1)`);
    await program.waitFor(`${SHOWN} .ribbon .font-select`);
    // Both answers (fonts, styles) handed over, and the toolbar drawn after them.
    expect(await program.poll("window.__wrongShape === 2")).toBe(true);
    await drawn(program);
    // The new toolbar shows the font and style already reported, alone in their lists.
    const texts = (css: string) => listOptions(program!, css).then((o) => o.map((x) => x.text));
    const one = (o: string[]) => o.length === 1;
    expect(await until(program, "police seule", () => texts(".font-select"), one)).toEqual(["DejaVu Serif"]);
    expect(await until(program, "style seul", () => texts(".style-select"), one)).toEqual(["Style de paragraphe par défaut"]);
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

// ---- Check marks and the engine's state --------------------------------------------------------

// The text boundaries are thin light grey corner marks at the text area's corners. The
// canvas is kept under a name; then the pixels are counted that were light grey in one of
// the two and are white in the other (the caret, black, blinks without counting).
function keepCanvas(p: Program, name: string): Promise<void> {
  return p.session.execute(`const c = document.querySelector("${SHOWN} .doc-canvas");
    window[arguments[0]] = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;`, name);
}

function greyToWhite(p: Program, from: string, reverse = false): Promise<number> {
  return p.session.execute<number>(`
    const c = document.querySelector("${SHOWN} .doc-canvas");
    const now = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, kept = window[arguments[0]];
    const [grey, white] = arguments[1] ? [now, kept] : [kept, now];
    if (kept.length !== now.length) return -1;
    let n = 0;
    for (let i = 0; i < now.length; i += 4) {
      const g = grey[i] === grey[i + 1] && grey[i + 1] === grey[i + 2] && grey[i] >= 150 && grey[i] <= 240;
      if (g && white[i] >= 250 && white[i + 1] >= 250 && white[i + 2] >= 250) n++;
    }
    return n;`, from, reverse);
}

describe("check marks", () => {
  test("a check item the engine disables cannot be chosen and keeps its mark, and one it carries out follows the state it reports", async () => {
    program = await Program.start({ args: ["--app", "sheet", sheet] });
    await viewReady(program, "spreadsheet");
    await barUntil(program, "barre du classeur", (b) => titles(b).includes("Feuille"));
    // The states the engine reports as it opens the document are all in: no later one moves
    // the mark in its place.
    await program.session.execute(`
      window.__lastState = performance.now();
      const shell = window.__ulvo_shell, event = shell.event;
      shell.event = (name, payload) => {
        if (name === "engine" && payload && payload.name === "state_changed") window.__lastState = performance.now();
        return event(name, payload);
      };`);
    await until(program, "états de l'ouverture", () => program!.session.execute<number>("return performance.now() - window.__lastState"), (ms) => ms > 2000);
    const merge = ["Format", "Fusionner les cellules"];
    const wrap = ["Format", "Renvoyer à la ligne"];
    // One cell cannot be merged: the engine disables the command, so the item is disabled and
    // a click on it neither runs it nor moves its mark.
    let bar = await barUntil(program, "fusion désactivée", (b) => node(b, ...merge).enabled === false);
    expect(node(bar, ...merge).checked).toBe(false);
    await expect(menus(program, merge)).rejects.toThrow("« Format › Fusionner les cellules » est désactivé");
    // A command carried out moves the mark with the state it reports, and the refused one's
    // stays clear.
    await menus(program, wrap);
    bar = await barUntil(program, "renvoi coché", (b) => node(b, ...wrap).checked === true);
    expect(node(bar, ...merge).checked).toBe(false);
    await menus(program, wrap);
    bar = await barUntil(program, "renvoi décoché", (b) => node(b, ...wrap).checked === false);
    expect(node(bar, ...merge).checked).toBe(false);
  });

  test("Limites du texte is checked while the text boundaries are drawn, from the opening on", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    const bounds = ["Affichage", "Limites du texte"];
    await barUntil(program, "limites cochées à l'ouverture", (b) => node(b, ...bounds).checked === true);
    await settled(program);
    await keepCanvas(program, "__shown");
    await program.screenshot("commands-text-boundaries-shown");
    await menus(program, bounds);
    await barUntil(program, "limites décochées", (b) => node(b, ...bounds).checked === false);
    // The corner marks go from the page…
    await until(program, "limites effacées", () => greyToWhite(program!, "__shown"), (n) => n >= 10);
    await settled(program);
    await keepCanvas(program, "__hidden");
    await program.screenshot("commands-text-boundaries-hidden");
    // …and come back.
    await menus(program, bounds);
    await barUntil(program, "limites cochées", (b) => node(b, ...bounds).checked === true);
    await until(program, "limites redessinées", () => greyToWhite(program!, "__hidden", true), (n) => n >= 10);
  });
});

describe("languages", () => {
  test("in a presentation, a paragraph's language without a text being edited is refused with a reason, and applied in a text box", async () => {
    program = await Program.start({ args: ["--app", "present", slides] });
    await viewReady(program, "presentation");
    await barUntil(program, "barre de la présentation", (b) => titles(b).includes("Diaporama"));
    // The engine's cursor reports, as the page gets them.
    await program.session.execute(`
      window.__cursor = [];
      const shell = window.__ulvo_shell, event = shell.event;
      shell.event = (name, payload) => {
        if (name === "engine" && payload && payload.name === "cursor_visible") window.__cursor.push(payload.payload);
        return event(name, payload);
      };`);
    const paragraph = ["Outils", "Langue", "Pour le paragraphe", "Anglais (Canada)"];
    await menus(program, paragraph);
    await program.waitFor(".toast.error", "Cliquez d'abord dans un texte : cette langue s'applique au texte en cours de modification.", 30_000);
    // The engine lives on: it answers, and the tab is no lost document.
    expect(await docCall<{ type: string }>(program, DOC, { cmd: "info" })).toMatchObject({ type: "presentation" });
    expect(await program.session.execute("return document.querySelectorAll('.docview').length")).toBe(1);
    await settled(program);
    await program.screenshot("commands-language-refused");

    // A click in the title's text box: the text is being edited, and the language applies.
    for (const kind of ["down", "up"]) await docCall(program, DOC, { cmd: "mouse", kind, x: 1134 + 600, y: 1134 + 400 });
    await until(program, "curseur du texte", () => program!.session.execute<string[]>("return window.__cursor"), (c) => c.at(-1) === "true");
    await menus(program, paragraph);
    const copy = join(folder, "bilan-copie.fodp");
    const written = await until(
      program,
      "langue appliquée",
      async () => {
        await docCall(program!, DOC, { cmd: "save", path: copy, format: "fodp" });
        return existsSync(copy) ? readFileSync(copy, "utf8") : "";
      },
      (xml) => xml.includes('fo:language="en" fo:country="CA"'),
    );
    expect(written).toContain("Bilan de l");
    expect(await docCall<{ type: string }>(program, DOC, { cmd: "info" })).toMatchObject({ type: "presentation" });
  });
});

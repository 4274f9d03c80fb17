// The toolbars as a user sees them, in the real window with real LibreOffice: every control
// shows its whole text, the style list names the office's built-in styles in French, the boxes
// go blank over mixed formatting and write sizes with a decimal comma, and what the office
// disables is disabled in the toolbar, the ribbon and the native menu bar.
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { OFFICE_PARAGRAPH_STYLES, styleLabel } from "../src/lib/commands/styles";
import { chooseOption } from "./dialogs";
import { flatOdf } from "./fixtures";
import { barUntil, node, type GtkNode } from "./nativeMenu";
import { click, drawn, settled } from "./pages";
import { exportedPdf } from "./pdfFixtures";
import { Program, tempDir } from "./program";
import { cutSelectTexts, overflowingTexts } from "./shownText";
import { chord, convertedFlat, docCall, SHEET, typeKeys, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let pdf = "";
let sheet = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-toolbar-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    pdf = await exportedPdf(maker, folder, "rapport.pdf", [{ p: "Rapport annuel de la coopérative." }]);
    sheet = await convertedFlat(maker, folder, "ventes.ods", "spreadsheet", SHEET);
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
const DOC = 1;

// A drop-down of the shown toolbar: its value and the text it shows.
function shownOption(p: Program, css: string): Promise<{ value: string; text: string; options: string[] }> {
  return p.session.execute(
    `const s = document.querySelector(arguments[0]);
     return { value: s.value, text: s.selectedIndex < 0 ? "" : s.options[s.selectedIndex].text, options: [...s.options].map((o) => o.text) };`,
    `${SHOWN} .ribbon ${css}`,
  );
}

// Waits until the document's font has been reported: the font box shows it.
function fontShown(p: Program): Promise<unknown> {
  return until(p, "police du document", () => shownOption(p, ".font-select"), (o) => o.text !== "");
}

describe("every control shows its whole text", () => {
  test.each([
    ["writer", "text"],
    ["sheet", "spreadsheet"],
    ["present", "presentation"],
    ["draw", "drawing"],
  ])("in the toolbar and each ribbon tab of a new document of %s", async (kind, type) => {
    program = await Program.start({ args: ["--app", kind, "--new"] });
    await viewReady(program, type);
    await fontShown(program);
    await settled(program);
    await program.screenshot(`toolbar-${type}`);
    const lists: [string, "all" | "shown"][] = [
      [`${SHOWN} .ribbon .spacing-select`, "all"],
      [`${SHOWN} .ribbon .size-select`, "all"],
      // Every built-in style's French name; the document's font (the machine's fonts vary).
      [`${SHOWN} .ribbon .style-select`, "all"],
      [`${SHOWN} .ribbon .font-select`, "shown"],
    ];
    expect(await cutSelectTexts(program, lists)).toEqual([]);
    const tabs = await program.session.execute<number>(`return document.querySelectorAll("${SHOWN} .ribbon-tabs [role=tab]").length`);
    for (let i = 1; i <= tabs; i++) {
      await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(${i})`);
      expect(await program.poll(`document.querySelector("${SHOWN} .ribbon-tabs [role=tab]:nth-child(${i})").getAttribute("aria-selected") === "true"`)).toBe(true);
      await drawn(program);
      expect(await overflowingTexts(program, `${SHOWN} .ribbon`), `onglet ${i}`).toEqual([]);
    }
  });

  test("in the PDF toolbar, every zoom choice included", async () => {
    program = await Program.start({ args: ["--app", "pdf", pdf] });
    expect(await program.poll(`document.querySelector('.pdfview .pdfViewer .page[data-loaded="true"] canvas')`, 60_000)).toBe(true);
    await settled(program);
    await program.screenshot("toolbar-pdf");
    const zoom = await program.session.execute<string[]>("return [...document.querySelectorAll('.pdf-toolbar .pdf-zoom option')].map((o) => o.text)");
    expect(zoom).toContain("Automatique");
    expect(await cutSelectTexts(program, [[".pdf-toolbar select", "all"]])).toEqual([]);
    expect(await overflowingTexts(program, ".pdf-toolbar")).toEqual([]);
  });
});

describe("the paragraph style list", () => {
  test("names every built-in style of the office in French, and the box shows each one applied under that name", async () => {
    program = await Program.start({ args: ["--app", "writer", "--new"] });
    await viewReady(program, "text");
    // The office's own list of a new document: its built-in styles, every one in the table.
    const reported = await docCall<{ values: { commandValues: { ParagraphStyles: string[] } } }>(program, DOC, {
      cmd: "command_values",
      command: ".uno:StyleApply",
    });
    const builtIn = [...new Set(reported.values.commandValues.ParagraphStyles)];
    expect(new Set(builtIn)).toEqual(new Set(OFFICE_PARAGRAPH_STYLES.map(([name]) => name)));
    const list = await until(program, "styles", () => shownOption(program!, ".style-select"), (o) => o.options.length >= builtIn.length && o.text !== "");
    expect(list.text).toBe("Style par défaut");
    // Only the styles whose French name is their own name show it.
    const labels = Object.fromEntries(builtIn.map((name) => [name, styleLabel(name)]));
    expect(list.options.filter((text) => builtIn.includes(text))).toEqual(expect.arrayContaining(["Signature", "Index", "Illustration", "Figure"]));
    expect(list.options.filter((text) => builtIn.includes(text))).toHaveLength(4);

    // Each style applied in turn behind the page's back: the office reports it by its display
    // name, and the box shows that style selected, under its French name, with no entry added.
    const wrong = await program.session.executeAsync<string[]>(
      `const [css, names, labels, done] = arguments;
       const select = () => document.querySelector(css);
       const count = select().options.length;
       const call = (req) => fetch("ipc://localhost/doc_call", { method: "POST", headers: { "Content-Type": "application/json" },
         body: JSON.stringify({ doc: ${DOC}, req }) }).then((r) => r.json());
       const wrong = [];
       for (const name of names) {
         await call({ cmd: "uno", command: ".uno:StyleApply", args: { Style: { type: "string", value: name }, FamilyName: { type: "string", value: "ParagraphStyles" } } });
         const deadline = Date.now() + 15000;
         while (select().value !== name && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
         const s = select();
         const shown = s.selectedIndex < 0 ? "" : s.options[s.selectedIndex].text;
         if (s.value !== name || shown !== labels[name] || s.options.length !== count)
           wrong.push(name + " : la liste montre « " + shown + " » parmi " + s.options.length + " entrées");
       }
       done(wrong);`,
      `${SHOWN} .ribbon .style-select`,
      builtIn,
      labels,
    );
    expect(wrong).toEqual([]);
    await settled(program);
    await program.screenshot("toolbar-style-list");
  });
});

// Two paragraphs of different fonts and sizes, the first at 10.5 points.
const MIXED = `<office:font-face-decls><style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'"/></office:font-face-decls>
<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:text-properties style:font-name="Liberation Mono" fo:font-size="10.5pt"/></style:style>
<style:style style:name="P2" style:family="paragraph"><style:text-properties fo:font-size="18pt"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p text:style-name="P1">Premier paragraphe en chasse fixe.</text:p>
<text:p text:style-name="P2">Second paragraphe plus grand.</text:p>
</office:text></office:body>`;

describe("the font and size boxes", () => {
  test("read 10,5 with a decimal comma, go blank over several fonts and sizes, and write the size chosen", async () => {
    const file = join(folder, "melange.fodt");
    writeFileSync(file, flatOdf("text", MIXED));
    program = await Program.start({ args: ["--app", "writer", file] });
    await viewReady(program, "text");
    const size = await until(program, "taille 10,5", () => shownOption(program!, ".size-select"), (o) => o.value === "10.5");
    expect(size.text).toBe("10,5");
    expect(size.options).toContain("10,5");
    expect(size.options.filter((t) => t.includes("."))).toEqual([]);
    // The font is reported apart from the size: its box is awaited on its own.
    await until(program, "police Liberation Mono", () => shownOption(program!, ".font-select"), (o) => o.text === "Liberation Mono");

    // Ctrl+A over both paragraphs: the office reports the font "" and the height "0".
    await chord(program, "\uE009", "a");
    const font = await until(program, "police vide", () => shownOption(program!, ".font-select"), (o) => o.value === "");
    expect(font.text).toBe("");
    const blank = await until(program, "taille vide", () => shownOption(program!, ".size-select"), (o) => o.value === "");
    expect(blank.text).toBe("");
    expect(blank.options).not.toContain("0");
    await settled(program);
    await program.screenshot("toolbar-mixed");

    // The size chosen as "10,5" is written to both paragraphs, and shown so.
    await chooseOption(program, `${SHOWN} .ribbon .size-select`, "10.5");
    const written = await until(program, "taille choisie", () => shownOption(program!, ".size-select"), (o) => o.value === "10.5");
    expect(written.text).toBe("10,5");
    // The second paragraph, 18 points before, is now at 10.5 as the office reports it.
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoToEndOfDoc" });
    await until(program, "police du second paragraphe", () => shownOption(program!, ".font-select"), (o) => o.text !== "" && o.text !== "Liberation Mono");
    await until(program, "taille 10,5 au second paragraphe", () => shownOption(program!, ".size-select"), (o) => o.text === "10,5");
  });
});

describe("commands the office disables", () => {
  const fontButton = `${SHOWN} .ribbon .toolbar button.tb[title="Caractère…"]`;
  const buttonDisabled = (p: Program) => p.session.execute<boolean>(`return document.querySelector(arguments[0]).disabled`, fontButton);
  const fontItem = (bar: GtkNode[]) => node(bar, "Format", "Caractère…").enabled;

  test("show disabled in the toolbar, the ribbon and the menu bar, and enabled again while the office allows them", async () => {
    program = await Program.start({ args: ["--app", "office", sheet] });
    await viewReady(program, "spreadsheet");
    // Outside cell editing the office disables the character dialog.
    await until(program, "Caractère… désactivé", () => buttonDisabled(program!), (d) => d);
    await barUntil(program, "menu Caractère… désactivé", (bar) => fontItem(bar) === false);
    // Typing in a cell allows it; leaving the cell disables it again: the menu item changes in
    // place, the bar is not rebuilt.
    await typeKeys(program, "a");
    await until(program, "Caractère… actif", () => buttonDisabled(program!), (d) => !d);
    await barUntil(program, "menu Caractère… actif", (bar) => fontItem(bar) === true);
    await typeKeys(program, "\uE00C");
    await until(program, "Caractère… désactivé de nouveau", () => buttonDisabled(program!), (d) => d);
    const bar = await barUntil(program, "menu Caractère… désactivé de nouveau", (b) => fontItem(b) === false);
    // What stays enabled: the cell format dialog, and the actions.
    expect(node(bar, "Format", "Cellules…").enabled).toBe(true);
    expect(node(bar, "Fichier", "Enregistrer").enabled).toBe(true);

    // A ribbon button: one cell cannot be merged.
    await click(program, `${SHOWN} .ribbon-tabs [role=tab]:nth-child(3)`);
    const merge = `${SHOWN} .ribbon .ribbon-body button.rb[title="Fusionner les cellules"]`;
    expect(await program.poll(`document.querySelector(${JSON.stringify(merge)}) && document.querySelector(${JSON.stringify(merge)}).disabled`)).toBe(true);
    await settled(program);
    await program.screenshot("toolbar-disabled-sheet");
  });

  test("Format › Thème… shows disabled in a text document: the office has no such dialog", async () => {
    program = await Program.start({ args: ["--app", "writer", "--new"] });
    await viewReady(program, "text");
    // The bar follows the office's reports as they come: it is read until they are in.
    await barUntil(
      program,
      "menu du texte : Thème… désactivé, Paragraphe… actif",
      (b) => b.some((m) => m.text === "Format") && node(b, "Format", "Thème…").enabled === false && node(b, "Format", "Paragraphe…").enabled === true,
    );
  });
});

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

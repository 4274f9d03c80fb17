// Real key presses in the real window with real LibreOffice: a key bound in the native menu
// bar runs its item once, and the page's own text fields (the PDF find field, the name box)
// keep their editing keys while they have the focus. The presses come from the X server, so
// this file borrows a display of its own (SLOTS 2 in CMakeLists.txt).
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { barUntil, menus, node, titles } from "./nativeMenu";
import { answerDialogs, click, convertedDocument, dialogsAsked, settled } from "./pages";
import { exportedPdf } from "./pdfFixtures";
import { Program, tempDir } from "./program";
import { answered, convertedFlat, docCall, SHEET, SLIDES, until, viewReady, watchRequests } from "./view";
import { focusWindow, keys, typed } from "./xkeys";

let program: Program | null = null;
let folder = "";
let words = "";
let sheet = "";
let pdf = "";
let slides = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-commands-keys-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    words = await convertedDocument(maker, folder, "mots.docx", ["Premier mot du texte.", "Second paragraphe ici."]);
    sheet = await convertedFlat(maker, folder, "ventes.xlsx", "spreadsheet", SHEET);
    slides = await convertedFlat(maker, folder, "bilan.odp", "presentation", SLIDES);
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
// The first document a program opens has the id 1.
const DOC = 1;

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
    typed("abc");
    keys("ctrl+Home");
    typed("X");
    const field = () =>
      program!.session.execute<{ value: string; caret: number }>(
        "const f = document.activeElement; return { value: f.value, caret: f.selectionStart };",
      );
    expect(await program.poll("document.activeElement.value === 'Xabc'")).toBe(true);
    expect(await field()).toEqual({ value: "Xabc", caret: 1 });
    keys("ctrl+End");
    typed("Y");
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
    // Ctrl+O went the way a menu key left by the field goes, after Ctrl+Home and Ctrl+End:
    // had either been left too, its page would be shown by now.
    expect(await page()).toBe("2");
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
    // A key the page does get, pressed after: once it is seen, Ctrl+O would have been too.
    await until(program, "Maj", () => (keys("shift"), seen(program!)), (k) => k.includes("Shift"));
    expect(await seen(program)).not.toContain("Ctrl+o");
  });
  test("while an engine dialog has the keyboard, F5, Ctrl+S, Ctrl+P and Ctrl+W go to the dialog and nothing runs under it", async () => {
    program = await Program.start({ args: ["--app", "present", slides] });
    await viewReady(program, "presentation");
    await barUntil(program, "barre de la présentation", (b) => titles(b).includes("Diaporama"));
    // The document is changed, so Ctrl+S would save it and Ctrl+W would ask before closing.
    await docCall(program, DOC, { cmd: "uno", command: ".uno:InsertPage" });
    expect(await program.poll("document.querySelector('.tab.doc .name').textContent.startsWith('• ')", 60_000)).toBe(true);
    await docCall(program, DOC, { cmd: "uno", command: ".uno:HeaderAndFooter" });
    const painted = `(() => { const c = document.querySelector('.lo-dialog .lo-win.dialog > canvas');
      if (!c || !c.width) return false;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      for (let i = 0; i < d.length; i += 4) if (d[i + 3] === 255 && d[i] < 200) return true;
      return false; })()`;
    expect(await program.poll(painted, 60_000), "boîte de dialogue non peinte").toBe(true);
    expect(await program.poll("document.activeElement.getAttribute('aria-label') === 'Saisie dans la boîte de dialogue'")).toBe(true);
    await watchMenusAndKeys(program);
    await watchRequests(program);
    await answerDialogs(program, ["message", null], ["save", null]);
    await focusWindow(program, "bilan.odp");

    keys("F5", "ctrl+s", "ctrl+p", "ctrl+w");
    // The page has each key, and the dialog's window was given each one (press and release).
    const pressed = ["F5", "Ctrl+s", "Ctrl+p", "Ctrl+w"];
    await until(program, "touches vues par la page", () => seen(program!), (k) => pressed.every((key) => k.includes(key)));
    await answered(program, "window_key:up", pressed.length);
    expect(await chosen(program)).toEqual([]);
    // No show, no print dialog, no save (the tab is still marked), no close, no question.
    expect(
      await program.session.execute(`return [!!document.querySelector('.slideshow'), !!document.querySelector('.print-dialog'),
        [...document.querySelectorAll('.tab.doc .name')].map((n) => n.textContent.startsWith('• ')), !!document.querySelector('.lo-dialog')]`),
    ).toEqual([false, false, [true], true]);
    expect(await program.call("shell/automation/dialog_answers", { answers: [] })).toEqual({ asked: [], pending: 2 });
    await settled(program);
    await program.screenshot("commands-keys-engine-dialog");

    // Escape goes to the dialog as well, which closes; the keys are the document's again.
    keys("Escape");
    expect(await program.poll("!document.querySelector('.lo-dialog')", 30_000), "la boîte reste affichée").toBe(true);
    expect(await program.poll("document.activeElement.getAttribute('aria-label') === \"Zone d'édition du document\"")).toBe(true);
    keys("F5");
    expect(await program.poll("!!document.querySelector('.slideshow')", 30_000), "le diaporama ne démarre pas").toBe(true);
    expect(await chosen(program)).toHaveLength(1);
    keys("Escape");
    expect(await program.poll("!document.querySelector('.slideshow')", 30_000)).toBe(true);
  });

  test("a dialog the office describes has the keyboard too: its field takes the keys, and no shortcut closes or prints the document", async () => {
    program = await Program.start({ args: ["--app", "writer", words] });
    await viewReady(program, "text");
    await barUntil(program, "barre du texte", (b) => titles(b).includes("Tableau"));
    await menus(program, ["Édition", "Rechercher et remplacer…"]);
    expect(await program.poll("!!document.activeElement && !!document.activeElement.closest('.lo-dialog.jsd') && document.activeElement.localName === 'input'", 60_000), "le champ de recherche n'a pas le clavier").toBe(true);
    await watchMenusAndKeys(program);
    await focusWindow(program, "mots.docx");
    keys("ctrl+w", "ctrl+p", "ctrl+s");
    typed("mot");
    expect(await program.poll("document.activeElement.value === 'mot'")).toBe(true);
    // The page had each shortcut, in the dialog, and the menu ran none of them.
    const page = await seen(program);
    expect(["Ctrl+w", "Ctrl+p", "Ctrl+s"].filter((key) => !page.includes(key))).toEqual([]);
    expect(await chosen(program)).toEqual([]);
    expect(
      await program.session.execute("return [document.querySelectorAll('.tab.doc').length, !!document.querySelector('.print-dialog'), !!document.querySelector('.lo-dialog.jsd')]"),
    ).toEqual([1, false, true]);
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
    expect(await until(program, "fin", caret, (c) => c[1] === 2 && c[2] === 2)).toEqual(["B3", 2, 2]);
    keys("ctrl+Home");
    expect(await until(program, "début", caret, (c) => c[1] === 0)).toEqual(["B3", 0, 0]);
    keys("ctrl+End");
    expect(await until(program, "fin", caret, (c) => c[1] === 2)).toEqual(["B3", 2, 2]);
    expect(await chosen(program)).toEqual([]);
    expect(await seen(program)).toEqual(["End", "Ctrl+Control", "Ctrl+Home", "Ctrl+Control", "Ctrl+End"]);
    // The keys stayed in the name box: the document's key area had none of them.
    expect(await program.session.execute("return document.activeElement.className")).toBe("namebox");
    // A menu key typed there afterwards leaves the box and runs its item, alone: had Ctrl+Home
    // or Ctrl+End run one, it would be counted by now.
    await answerDialogs(program, ["open", null]);
    keys("ctrl+o");
    expect((await dialogsAsked(program)).map((a) => a.dialog)).toEqual(["open"]);
    expect(await chosen(program)).toHaveLength(1);
    await settled(program);
    await program.screenshot("commands-namebox-keys");
  });
});

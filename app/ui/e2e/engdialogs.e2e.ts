// The engine's context menu and dialogs in the real window with real LibreOffice: spelling
// suggestions on a right click, the character dialog painted, typed into and closed, the word
// count, and the other dialogs that the office shows as windows.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { flatOdf, textDocument } from "./fixtures";
import { settled } from "./pages";
import { Program, tempDir } from "./program";
import { chord, docCall, typeKeys, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let misspelt = "";
let plain = "";
let sheet = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-dlg-");
  misspelt = textDocument(folder, "fautes.fodt", ["Bnjour le monde.", "Deuxième ligne du document."]);
  plain = textDocument(folder, "forme.fodt", ["Texte à mettre en forme."]);
  sheet = join(folder, "cellules.fods");
  writeFileSync(sheet, flatOdf("spreadsheet", SHEET));
});

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const DOC = 1;
const SHEET = `<office:body><office:spreadsheet><table:table table:name="Feuille1">
<table:table-row><table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body>`;

// Client position (CSS pixels) of the middle of the first word of the first line of text on
// the document canvas: its dark pixels, up to a gap wider than a letter's.
function firstWord(p: Program): Promise<{ x: number; y: number } | null> {
  return p.session.execute(`
    const c = document.querySelector(".docview:not([style*='none']) .doc-canvas");
    const { width, height } = c;
    const d = c.getContext('2d').getImageData(0, 0, width, height).data;
    const dark = (x, y) => { const i = (y * width + x) * 4; return d[i + 3] === 255 && d[i] < 90 && d[i + 1] < 90 && d[i + 2] < 90; };
    let top = -1;
    for (let y = 0; y < height && top < 0; y++) for (let x = 0; x < width; x++) if (dark(x, y)) { top = y; break; }
    if (top < 0) return null;
    const band = Math.round(10 * (window.devicePixelRatio || 1));
    const column = (x) => { for (let y = top; y < Math.min(height, top + band); y++) if (dark(x, y)) return true; return false; };
    let left = 0; while (left < width && !column(left)) left++;
    let right = left, gap = 0;
    for (let x = left; x < width && gap < 5; x++) { if (column(x)) { right = x; gap = 0; } else gap++; }
    const r = c.getBoundingClientRect(), s = width / r.width;
    return { x: r.left + (left + right) / 2 / s, y: r.top + (top + band / 2) / s };
  `);
}

async function pointerClick(p: Program, at: { x: number; y: number }, button: number): Promise<void> {
  await p.session.actions([
    {
      type: "pointer",
      id: "souris",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", x: Math.round(at.x), y: Math.round(at.y), origin: "viewport" },
        { type: "pointerDown", button },
        { type: "pointerUp", button },
      ],
    },
  ]);
  await p.session.releaseActions();
}

// The labels of the context menu's top list, or null while none is shown.
function menuLabels(p: Program): Promise<string[] | null> {
  return p.session.execute(`
    const m = document.querySelector('.ctx-menu:not(.ctx-submenu)');
    return m ? [...m.children].map((e) => e.classList.contains('ctx-sep') ? '—' : e.querySelector(':scope > .label').textContent) : null;`);
}

// Pixels of the shown document canvas in the red of the spelling check's wavy line.
function wavyRedPixels(p: Program): Promise<number> {
  return p.session.execute<number>(`
    const c = document.querySelector(".docview:not([style*='none']) .doc-canvas");
    if (!c) return 0;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let red = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 180 && d[i + 1] < 90 && d[i + 2] < 90 && d[i + 3] > 0) red++;
    return red;`);
}

async function documentText(p: Program): Promise<string> {
  await docCall(p, DOC, { cmd: "uno", command: ".uno:SelectAll" });
  const reply = await docCall<{ text: string | null }>(p, DOC, { cmd: "selection", mime: "text/plain;charset=utf-8" });
  return reply.text ?? "";
}

interface Shown {
  title: string;
  width: number;
  height: number;
  // Pixels of the canvas that are not near white.
  content: number;
}

// The dialog shown, or null: its title, its canvas's pixel size and how much it shows.
// In the page: how many pixels of a canvas are painted and not near white.
const CONTENT = `((c) => {
  if (!c.width || !c.height) return 0;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i + 3] === 255 && (d[i] <= 240 || d[i + 1] <= 240 || d[i + 2] <= 240)) n++;
  return n; })`;

function shownDialog(p: Program): Promise<Shown | null> {
  return p.session.execute(`
    const box = document.querySelector('.dialog-backdrop .lo-dialog');
    if (!box) return null;
    const c = box.querySelector(':scope > .lo-win.dialog > canvas');
    return { title: box.getAttribute('aria-label'), width: c.width, height: c.height, content: ${CONTENT}(c) };`);
}

// Waits for the dialog titled `title` and for its first paint.
async function dialogPainted(p: Program, title: string): Promise<Shown> {
  return until(p, `boîte « ${title} »`, () => shownDialog(p), (s) => s !== null && s.title === title && s.content > 1000, 60_000) as Promise<Shown>;
}

// Runs a UNO command that opens the dialog titled `title`, and waits for it to be painted.
async function openDialog(p: Program, command: string, title: string): Promise<Shown> {
  await docCall(p, DOC, { cmd: "uno", command });
  return dialogPainted(p, title);
}

async function closeButton(p: Program): Promise<void> {
  await (await p.session.find('.lo-title button[title="Fermer"]')).click();
  await dialogGone(p);
}

async function dialogGone(p: Program): Promise<void> {
  expect(await p.poll("!document.querySelector('.lo-dialog') && !document.querySelector('.dialog-backdrop')", 30_000), "la boîte reste affichée").toBe(true);
}

function focusedLabel(p: Program): Promise<string | null> {
  return p.session.execute("return document.activeElement && document.activeElement.getAttribute('aria-label')");
}

// The label of the element that has the focus, once it is `label`: the page moves the focus
// after the dialog or menu it follows, in its own time.
function focusOn(p: Program, label: string): Promise<string | null> {
  return until(p, `focus sur « ${label} »`, () => focusedLabel(p), (l) => l === label);
}

function interfaceLog(p: Program): string {
  try {
    return readFileSync(join(p.home, ".local/share/fr.pelmora.office/interface.log"), "utf8");
  } catch {
    return "";
  }
}

describe("the context menu", () => {
  test("a right click on a misspelt word shows the spelling suggestions inside the window, and one replaces the word", async () => {
    program = await Program.start({ args: ["--app", "writer", misspelt] });
    await viewReady(program, "text");
    await settled(program);

    // The office checks the spelling once the document is idle: until then the menu is the
    // plain one, which Escape closes before the next try.
    const suggestions = () =>
      until(
        program!,
        "suggestions",
        async () => {
          await pointerClick(program!, word!, 2);
          const shown = (await program!.poll("!!document.querySelector('.ctx-menu')", 20_000)) ? await menuLabels(program!) : null;
          if (shown && !shown.includes("Bonjour")) await typeKeys(program!, "\uE00C");
          return shown;
        },
        (l) => l !== null && l.includes("Bonjour"),
        180_000,
      );
    // The office has checked the word once it draws its wavy red line under it: a right click
    // before that only gets the plain menu.
    await until(program, "mot souligné", () => wavyRedPixels(program!), (n) => n > 10, 180_000);
    // The first line is drawn by now: its first word is where the menu is asked for.
    const word = await until(program, "premier mot", () => firstWord(program!), (w) => w !== null);
    expect(word, "premier mot introuvable").not.toBeNull();
    const labels = await suggestions();
    expect(labels!.every((l) => !l.includes("~"))).toBe(true);
    // The menu is moved inside the window once its size is known.
    const inside = (b: { left: number; top: number; right: number; bottom: number; w: number; h: number }) =>
      b.left >= 4 && b.top >= 4 && b.right <= b.w - 4 && b.bottom <= b.h - 4;
    const box = await until(
      program,
      "menu dans la fenêtre",
      () =>
        program!.session.execute<{ left: number; top: number; right: number; bottom: number; w: number; h: number }>(`
          const r = document.querySelector('.ctx-menu').getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, w: innerWidth, h: innerHeight };`),
      inside,
    );
    expect(box.left).toBeGreaterThanOrEqual(4);
    expect(box.top).toBeGreaterThanOrEqual(4);
    expect(box.right).toBeLessThanOrEqual(box.w - 4);
    expect(box.bottom).toBeLessThanOrEqual(box.h - 4);
    await settled(program);
    await program.screenshot("engdialogs-context-menu");

    // On a busy machine the menu of an earlier right click may come late and take the place
    // of this one: its items are then read afresh, or the suggestions asked for again.
    await until(
      program,
      "clic sur la suggestion",
      async () => {
        try {
          const items = await program!.session.findAll(".ctx-menu:not(.ctx-submenu) > button.ctx-item");
          const texts = await Promise.all(items.map((i) => i.text()));
          const at = texts.findIndex((t) => t.trim() === "Bonjour");
          if (at < 0) {
            if (items.length > 0) await typeKeys(program!, "\uE00C");
            await suggestions();
            return false;
          }
          await items[at].click();
          return true;
        } catch (e) {
          if (/stale element/.test(String(e))) return false;
          throw e;
        }
      },
      (done) => done,
      240_000,
    );
    expect(await program.poll("!document.querySelector('.ctx-menu')", 10_000)).toBe(true);
    // The text is read (a select-all) only once the replacement has changed the document:
    // a selection made before the page's command arrives would take the word's place.
    expect(await program.poll("document.querySelector('.tab.doc .name').textContent.startsWith('• ')", 60_000)).toBe(true);
    const text = await until(program, "texte", () => documentText(program!), (t) => t.startsWith("Bonjour le monde."));
    expect(text).toMatch(/^Bonjour le monde\.\s+Deuxième ligne du document\./);
    await focusOn(program, "Zone d'édition du document");
  });
});

describe("dialogs", () => {
  test("the character dialog is painted, takes typed text and keys, and applies the font it was given", async () => {
    program = await Program.start({ args: ["--app", "writer", plain] });
    await viewReady(program, "text");
    await docCall(program, DOC, { cmd: "uno", command: ".uno:SelectAll" });
    const shown = await openDialog(program, ".uno:FontDialog", "Caractère");
    const ratio = await program.session.execute<number>("return window.devicePixelRatio || 1");
    expect(shown.width).toBeGreaterThan(400 * ratio);
    await focusOn(program, "Saisie dans la boîte de dialogue");
    await settled(program);
    await program.screenshot("engdialogs-font-dialog");
    await until(program, "journal", async () => interfaceLog(program!), (l) => /boîte \d+ : premier rendu \d+×\d+ à l'échelle [\d.]+ en \d+ ms, toile \d+×\d+, contenu présent/.test(l));

    // The font name field has the keyboard: select its text, type a name, confirm.
    await chord(program, "\uE009", "a");
    await typeKeys(program, "DejaVu Sans Mono");
    await settled(program);
    await program.screenshot("engdialogs-font-typed");
    await typeKeys(program, "\uE007");
    await dialogGone(program);
    const html = await until(
      program,
      "police",
      async () => (await docCall<{ text: string | null }>(program!, DOC, { cmd: "selection", mime: "text/html" })).text ?? "",
      (h) => h.includes("DejaVu Sans Mono"),
    );
    expect(html).toContain("Texte à mettre en forme.");
    await focusOn(program, "Zone d'édition du document");
  });

  test("the word count opens and closes on Escape or on a click on its own button; the close button closes the character dialog", async () => {
    program = await Program.start({ args: ["--app", "writer", plain] });
    await viewReady(program, "text");
    await openDialog(program, ".uno:WordCountDialog", "Nombre de mots");
    await settled(program);
    await program.screenshot("engdialogs-word-count");
    await typeKeys(program, "\uE00C");
    await dialogGone(program);
    await focusOn(program, "Zone d'édition du document");

    // Its own button, in the bottom right corner, takes a click.
    await openDialog(program, ".uno:WordCountDialog", "Nombre de mots");
    const button = await program.session.execute<{ x: number; y: number }>(`
      const r = document.querySelector('.lo-win.dialog > canvas').getBoundingClientRect();
      return { x: r.right - 40, y: r.bottom - 28 };`);
    await pointerClick(program, button, 0);
    await dialogGone(program);

    await openDialog(program, ".uno:FontDialog", "Caractère");
    await closeButton(program);
    await focusOn(program, "Zone d'édition du document");
  });

  test("a drop-down list of the character dialog opens as a pop-up over it, and Escape closes the pop-up only", async () => {
    program = await Program.start({ args: ["--app", "writer", plain] });
    await viewReady(program, "text");
    await openDialog(program, ".uno:FontDialog", "Caractère");
    // Two tabs from the font name lead to the style field; Alt+Down opens its list.
    await typeKeys(program, "\uE004\uE004");
    await chord(program, "\uE00A", "\uE015");
    const popupPainted = () =>
      until(
        program!,
        "liste déroulante",
        () =>
          program!.session.execute<{ left: string; top: string; content: number } | null>(`
            const w = document.querySelector('.lo-win.dialog > .lo-win.child');
            if (!w) return null;
            return { left: w.style.left, top: w.style.top, content: ${CONTENT}(w.querySelector('canvas')) };`),
        (w) => w !== null && w.content > 500,
      );
    const popup = await popupPainted();
    // Placed where the engine put it inside the dialog, below the fields above it.
    expect(parseFloat(popup!.left)).toBeGreaterThan(20);
    expect(parseFloat(popup!.top)).toBeGreaterThan(100);
    await settled(program);
    await program.screenshot("engdialogs-popup");
    await typeKeys(program, "\uE00C");
    expect(await program.poll("!document.querySelector('.lo-win.child')", 30_000)).toBe(true);
    expect((await shownDialog(program))?.title).toBe("Caractère");
    // The dialog still has the keyboard: the list opens again, which a closed dialog's could not.
    await chord(program, "\uE00A", "\uE015");
    await popupPainted();
    expect((await shownDialog(program))?.title).toBe("Caractère");
    await typeKeys(program, "\uE00C");
    expect(await program.poll("!document.querySelector('.lo-win.child')", 30_000)).toBe(true);
    await closeButton(program);
  });

  test("the find and replace dialog, which comes as a described dialog and not as a window, is drawn by the page and leaves the next dialog working", async () => {
    program = await Program.start({ args: ["--app", "writer", plain] });
    await viewReady(program, "text");
    // Its window callbacks name an id that was never created: the host keeps nothing of them,
    // and the page draws the dialog from its description instead.
    await docCall(program, DOC, { cmd: "uno", command: ".uno:SearchDialog" });
    expect(await program.poll("!!document.querySelector('.lo-dialog.jsd [data-widget=\"searchterm\"]')", 60_000)).toBe(true);
    expect(await program.session.execute("return document.querySelectorAll('.lo-win').length")).toBe(0);
    await (await program.session.find('.lo-dialog.jsd .lo-title button[title="Fermer"]')).click();
    await dialogGone(program);
    await openDialog(program, ".uno:FontDialog", "Caractère");
    expect(await program.session.execute("return document.querySelectorAll('.lo-dialog').length")).toBe(1);
    await closeButton(program);
    await focusOn(program, "Zone d'édition du document");
  });

  test("the paragraph, page and table dialogs come as windows and close", async () => {
    program = await Program.start({ args: ["--app", "writer", plain] });
    await viewReady(program, "text");
    for (const [command, title] of [
      [".uno:ParagraphDialog", "Paragraphe"],
      [".uno:PageDialog", "Style de page: Style de page par défaut"],
      [".uno:InsertTable", "Insérer un tableau"],
    ]) {
      await openDialog(program, command, title);
      await closeButton(program);
    }
  });

  test("the cell format dialog of a spreadsheet comes as a window and closes", async () => {
    program = await Program.start({ args: ["--app", "sheet", sheet] });
    await viewReady(program, "spreadsheet");
    await openDialog(program, ".uno:FormatCellDialog", "Formatage des cellules");
    await settled(program);
    await program.screenshot("engdialogs-format-cells");
    await typeKeys(program, "\uE00C");
    await dialogGone(program);
    // The cell is untouched. The move to it is posted to the office, so its text is read until
    // the cursor is there.
    const a1 = async () => {
      await docCall(program!, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: "A1" } } });
      return (await docCall<{ text: string | null }>(program!, DOC, { cmd: "selection", mime: "text/plain;charset=utf-8" })).text?.trim() ?? "";
    };
    expect(await until(program, "cellule A1", a1, (t) => t !== "")).toBe("42");
  });
});

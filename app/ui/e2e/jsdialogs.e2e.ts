// The office's described dialogs in the real window with real LibreOffice: find and replace
// in the four kinds of document (the menu, Ctrl+H and the toolbar button open it), a name
// defined for a range of a spreadsheet, the descriptive statistics, a pivot table, a Fontwork
// shape, and every dialog of the catalogue that comes described: each is drawn by the page,
// and after it closes the document takes input and saves in place.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { flatOdf, textDocument } from "./fixtures";
import { menus } from "./nativeMenu";
import { settled } from "./pages";
import { Program, tempDir } from "./program";
import { docCall, typeKeys, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let made = 0;

beforeAll(() => {
  folder = tempDir("ulvo-e2e-jsd-");
});

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const DOC = 1;
const BOX = ".dialog-backdrop > .lo-dialog.jsd";
const SHOWN = ".docview:not([style*='none'])";

// ---- Documents ----------------------------------------------------------------------------

const cell = (v: string | number) =>
  typeof v === "number"
    ? `<table:table-cell office:value-type="float" office:value="${v}"><text:p>${v}</text:p></table:table-cell>`
    : `<table:table-cell office:value-type="string"><text:p>${v}</text:p></table:table-cell>`;
const rows = (data: (string | number)[][]) => data.map((r) => `<table:table-row>${r.map(cell).join("")}</table:table-row>`).join("\n");

function sheet(name: string, data: (string | number)[][]): string {
  const path = join(folder, name);
  writeFileSync(path, flatOdf("spreadsheet", `<office:body><office:spreadsheet><table:table table:name="Feuille1">\n${rows(data)}\n</table:table></office:spreadsheet></office:body>`));
  return path;
}

// A presentation or drawing whose one page holds one text box with `text`.
function shapes(kind: "presentation" | "graphics", name: string, text: string): string {
  const path = join(folder, name);
  const frame = `<draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>${text}</text:p></draw:text-box></draw:frame>`;
  const body =
    kind === "presentation"
      ? `<office:body><office:presentation><draw:page draw:name="Une">${frame}</draw:page></office:presentation></office:body>`
      : `<office:body><office:drawing><draw:page draw:name="Une">${frame}</draw:page></office:drawing></office:body>`;
  writeFileSync(path, flatOdf(kind, body));
  return path;
}

// ---- The dialog in the page ---------------------------------------------------------------

const W = (id: string) => `${BOX} [data-widget="${id}"]`;

interface Shown {
  title: string;
  window: number;
  widgets: number;
}

function shownDialog(p: Program): Promise<Shown | null> {
  return p.session.execute(`
    const box = document.querySelector(${JSON.stringify(BOX)});
    return box ? { title: box.getAttribute('aria-label'), window: Number(box.dataset.window), widgets: box.querySelectorAll('[data-widget]').length } : null;`);
}

// Waits for the described dialog titled `title`, drawn.
function dialogShown(p: Program, title: string): Promise<Shown> {
  return until(p, `boîte « ${title} »`, () => shownDialog(p), (s) => s !== null && s.title === title && s.widgets > 0, 120_000) as Promise<Shown>;
}

async function dialogGone(p: Program): Promise<void> {
  expect(await p.poll(`!document.querySelector(${JSON.stringify(BOX)})`, 60_000), "la boîte reste affichée").toBe(true);
}

// Waits for the widget and for `condition` on it (an expression of `el`).
async function widgetIs(p: Program, id: string, condition = "true", ceilingMs = 60_000): Promise<void> {
  const ok = await p.poll(`(() => { const el = document.querySelector(${JSON.stringify(W(id))}); return !!el && (${condition}); })()`, ceilingMs);
  if (!ok) {
    const now = await p.session.execute<string | null>(`const el = document.querySelector(${JSON.stringify(W(id))}); return el ? el.outerHTML.slice(0, 400) : null`);
    throw new Error(`« ${id} » : ${condition} ; il est : ${now}`);
  }
}

const checked = (id: string) => `document.querySelector(${JSON.stringify(W(id))}).querySelector('input').checked`;

async function clickWidget(p: Program, id: string): Promise<void> {
  await widgetIs(p, id, "!el.disabled && !el.querySelector('input:disabled')");
  await (await p.session.find(W(id))).click();
}

// Empties a text field of the dialog and types `text` into it, key by key.
async function typeInWidget(p: Program, id: string, text: string): Promise<void> {
  await widgetIs(p, id, "!el.disabled");
  const field = await p.session.find(W(id));
  await field.click();
  await field.sendKeys("\uE009a\uE000");
  await field.sendKeys("\uE003");
  await field.sendKeys(text);
}

function widgetText(p: Program, id: string): Promise<string> {
  return p.session.execute<string>(`const el = document.querySelector(${JSON.stringify(W(id))}); return el ? el.textContent : ''`);
}

async function closeButton(p: Program): Promise<void> {
  await (await p.session.find(`${BOX} .lo-title button[title="Fermer"]`)).click();
  await dialogGone(p);
}

async function chord(p: Program, modifier: string, key: string): Promise<void> {
  await p.session.actions([
    { type: "key", id: "clavier", actions: [{ type: "keyDown", value: modifier }, { type: "keyDown", value: key }, { type: "keyUp", value: key }, { type: "keyUp", value: modifier }] },
  ]);
  await p.session.releaseActions();
}

// ---- The document behind it ---------------------------------------------------------------

async function selectedText(p: Program): Promise<string> {
  const reply = await docCall<{ text: string | null }>(p, DOC, { cmd: "selection", mime: "text/plain;charset=utf-8" });
  return (reply.text ?? "").replace(/\r?\n$/, "");
}

async function documentText(p: Program): Promise<string> {
  await docCall(p, DOC, { cmd: "uno", command: ".uno:SelectAll" });
  return selectedText(p);
}

async function goTo(p: Program, range: string): Promise<void> {
  await docCall(p, DOC, { cmd: "uno", command: ".uno:GoToCell", args: { ToPoint: { type: "string", value: range } } });
}

async function cells(p: Program, range: string): Promise<string> {
  await goTo(p, range);
  return selectedText(p);
}

// Saves in place through the engine: the error text, or "" once saved.
async function saveInPlace(p: Program): Promise<string> {
  const out = await p.call<unknown>("doc_call", { doc: DOC, req: { cmd: "save_in_place" } });
  return out && typeof out === "object" && "error" in out && Object.keys(out).length === 1 ? String((out as { error: unknown }).error) : "";
}

// The saved file once the office has written what `want` looks for.
function savedUntil(p: Program, path: string, what: string, want: (xml: string) => boolean): Promise<string> {
  return until(p, what, async () => ((await saveInPlace(p)) === "" ? readFileSync(path, "utf8") : ""), want);
}

// The document takes typed keys again: the view's hidden input has the keyboard, and a key
// typed there marks the document changed (the tab's bullet).
async function takesInput(p: Program, keys: string): Promise<void> {
  const focused = await p.poll("document.activeElement && document.activeElement.getAttribute('aria-label') === \"Zone d'édition du document\"", 30_000);
  expect(focused, "le clavier n'est pas revenu au document").toBe(true);
  await typeKeys(p, keys);
  expect(await p.poll("document.querySelector('.tab.doc .name').textContent.startsWith('• ')", 60_000), "la frappe n'atteint pas le document").toBe(true);
}

// ---- Find and replace ---------------------------------------------------------------------

describe("find and replace", () => {
  test("in a text document: find next and previous, match case, whole words, replace, replace all, not found; Ctrl+H and the toolbar open it", async () => {
    const path = textDocument(folder, "monde.fodt", ["monde Monde mondes monde"]);
    program = await Program.start({ args: ["--app", "writer", path] });
    await viewReady(program, "text");
    await menus(program, ["Édition", "Rechercher et remplacer…"]);
    await dialogShown(program, "Rechercher & remplacer");
    // The field the office starts with has the keyboard.
    await widgetIs(program, "searchterm", "document.activeElement === el");
    expect(await widgetText(program, "matchcase")).toBe("Respecter la casse");
    await settled(program);
    await program.screenshot("jsdialogs-find-text");

    await typeKeys(program, "monde");
    await clickWidget(program, "matchcase");
    await widgetIs(program, "matchcase", checked("matchcase"));
    await typeInWidget(program, "replaceterm", "X");
    await clickWidget(program, "search");
    await until(program, "première occurrence", () => selectedText(program!), (t) => t === "monde");
    // The next one is the "monde" of "mondes": "Monde" is skipped for its case. Back to the
    // first one, replacing takes it and finds the next.
    await clickWidget(program, "search");
    await clickWidget(program, "backsearch");
    await clickWidget(program, "replace");
    await until(program, "premier remplacé", () => documentText(program!), (t) => t === "X Monde mondes monde");
    // With whole words, "mondes" is skipped too: the last one is found and replaced.
    await clickWidget(program, "wholewords");
    await widgetIs(program, "wholewords", checked("wholewords"));
    await clickWidget(program, "search");
    await until(program, "dernière occurrence", () => selectedText(program!), (t) => t === "monde");
    await clickWidget(program, "replace");
    await until(program, "dernier remplacé", () => documentText(program!), (t) => t === "X Monde mondes X");

    // Replace all, without match case and whole words; the office counts what it replaced.
    await clickWidget(program, "matchcase");
    await clickWidget(program, "wholewords");
    await widgetIs(program, "wholewords", `!${checked("wholewords")} && !${checked("matchcase")}`);
    await typeInWidget(program, "replaceterm", "Terre");
    await clickWidget(program, "replaceall");
    await widgetIs(program, "searchlabel", "el.textContent === 'Terme recherché remplacé 2 fois.'");
    await settled(program);
    await program.screenshot("jsdialogs-find-replaced");
    expect(await documentText(program)).toBe("X Terre Terres X");

    // The office's answer when nothing is found.
    await typeInWidget(program, "searchterm", "zzz");
    await clickWidget(program, "search");
    await widgetIs(program, "searchlabel", "el.textContent === 'Terme recherché introuvable'");

    // Escape closes it; the document has the keyboard again, takes keys and saves.
    await (await program.session.find(W("searchterm"))).sendKeys("\uE00C");
    await dialogGone(program);
    expect(await saveInPlace(program)).toBe("");
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoToEndOfDoc" });
    await takesInput(program, "!");
    await until(program, "frappe", () => documentText(program!), (t) => t === "X Terre Terres X!");

    // Ctrl+H, as the office binds it, opens it again; the close button closes it.
    await docCall(program, DOC, { cmd: "uno", command: ".uno:GoToEndOfDoc" });
    await chord(program, "\uE009", "h");
    await dialogShown(program, "Rechercher & remplacer");
    await closeButton(program);
    // And the toolbar's button; its own "Fermer" closes it.
    await (await program.session.find(`${SHOWN} .ribbon button[title="Rechercher et remplacer (Ctrl+H)"]`)).click();
    await dialogShown(program, "Rechercher & remplacer");
    await clickWidget(program, "close");
    await dialogGone(program);
    await savedUntil(program, path, "enregistré", (xml) => xml.includes("X Terre Terres X!"));
  });

  test("in a spreadsheet: match case, replace all in the cells, not found", async () => {
    const path = sheet("mondes.fods", [["monde"], ["Monde"], ["mondes"]]);
    program = await Program.start({ args: ["--app", "sheet", path] });
    await viewReady(program, "spreadsheet");
    await menus(program, ["Édition", "Rechercher et remplacer…"]);
    await dialogShown(program, "Rechercher & remplacer");
    await typeInWidget(program, "searchterm", "monde");
    await clickWidget(program, "matchcase");
    await widgetIs(program, "matchcase", checked("matchcase"));
    await typeInWidget(program, "replaceterm", "Terre");
    await clickWidget(program, "replaceall");
    // The spreadsheet's office selects the replaced cells instead of counting them: its
    // answer is read from the cells once the dialog has closed.
    await settled(program);
    await program.screenshot("jsdialogs-find-sheet");
    await typeInWidget(program, "searchterm", "zzz");
    await clickWidget(program, "search");
    await widgetIs(program, "searchlabel", "el.textContent === 'Terme recherché introuvable'");
    await clickWidget(program, "close");
    await dialogGone(program);
    await until(program, "cellules remplacées", () => cells(program!, "A1:A3"), (t) => t === "Terre\nMonde\nTerres");
    expect(await saveInPlace(program)).toBe("");
  });

  test.each([
    ["presentation", "present", "presentation", "diapo.fodp"],
    ["drawing", "draw", "graphics", "dessin.fodg"],
  ] as const)("in a %s: whole words and match case, replace all, read back from the saved file", async (type, app, kind, name) => {
    const path = shapes(kind, name, "monde Monde mondes");
    program = await Program.start({ args: ["--app", app, path] });
    await viewReady(program, type);
    await menus(program, ["Édition", "Rechercher et remplacer…"]);
    await dialogShown(program, "Rechercher & remplacer");
    await typeInWidget(program, "searchterm", "monde");
    await clickWidget(program, "matchcase");
    await clickWidget(program, "wholewords");
    await widgetIs(program, "wholewords", `${checked("wholewords")} && ${checked("matchcase")}`);
    await clickWidget(program, "search");
    await until(program, "trouvé", () => selectedText(program!), (t) => t === "monde");
    await typeInWidget(program, "replaceterm", "Terre");
    await clickWidget(program, "replaceall");
    await settled(program);
    await program.screenshot(`jsdialogs-find-${type}`);
    await clickWidget(program, "close");
    await dialogGone(program);
    await savedUntil(program, path, "enregistré", (xml) => xml.includes("Terre Monde mondes"));
  });
});

// ---- Spreadsheet dialogs ------------------------------------------------------------------

describe("spreadsheet dialogs", () => {
  test("a name defined for a range through « Gérer les noms… » serves a formula; typing reaches the cells and the sheet saves", async () => {
    const path = sheet("noms.fods", [[1, 2], [3, 4]]);
    program = await Program.start({ args: ["--app", "sheet", path] });
    await viewReady(program, "spreadsheet");
    await menus(program, ["Données", "Gérer les noms…"]);
    await dialogShown(program, "Gérer les noms");
    await settled(program);
    await program.screenshot("jsdialogs-names");
    // « Ajouter » hands over to the dialog that defines one, and back.
    await clickWidget(program, "add");
    await dialogShown(program, "Définir un nom");
    await typeInWidget(program, "edit", "Total");
    await typeInWidget(program, "range", "$Feuille1.$A$1:$B$2");
    await settled(program);
    await program.screenshot("jsdialogs-define-name");
    await clickWidget(program, "add");
    await dialogShown(program, "Gérer les noms");
    await widgetIs(program, "names", "el.textContent.includes('Total')");
    await clickWidget(program, "ok");
    await dialogGone(program);

    await goTo(program, "D1");
    await takesInput(program, "=SOMME(Total)\uE007");
    await until(program, "formule", () => cells(program!, "D1"), (t) => t === "10");
    expect(await saveInPlace(program)).toBe("");
  });

  test("« Statistiques descriptives… » on a range gives what the office computes", async () => {
    const path = sheet("stats.fods", [["Valeur"], [1], [2], [6]]);
    program = await Program.start({ args: ["--app", "sheet", path] });
    await viewReady(program, "spreadsheet");
    await goTo(program, "A1:A4");
    await menus(program, ["Données", "Statistiques", "Statistiques descriptives…"]);
    await dialogShown(program, "Statistiques descriptives");
    await widgetIs(program, "input-range-edit", "el.value === '$Feuille1.$A$1:$A$4'");
    await typeInWidget(program, "output-range-edit", "$Feuille1.$C$1");
    await clickWidget(program, "ok");
    await dialogGone(program);
    const out = await until(program, "statistiques", () => cells(program!, "C1:D16"), (t) => t.includes("Moyenne"));
    expect(out).toContain("Moyenne\t3");
    expect(out).toContain("Somme\t9");
    expect(out).toContain("Maximum\t6");
    expect(await saveInPlace(program)).toBe("");
  });

  test("« Table dynamique… » from a selection reaches its layout, takes fields dragged onto it and makes a pivot table", async () => {
    const path = sheet("ventes.fods", [["Nom", "Valeur"], ["a", 1], ["b", 2], ["a", 6]]);
    program = await Program.start({ args: ["--app", "sheet", path] });
    await viewReady(program, "spreadsheet");
    await goTo(program, "A1:B4");
    await menus(program, ["Données", "Table dynamique…"]);
    await dialogShown(program, "Sélectionner la source");
    await widgetIs(program, "selection", checked("selection"));
    await clickWidget(program, "ok");
    await dialogShown(program, "Mise en page de la table dynamique");
    await settled(program);
    await program.screenshot("jsdialogs-pivot-layout");

    // Fields dragged with the mouse from the available ones onto the rows and the data.
    const drag = async (field: string, target: string) => {
      const at = await program!.session.execute<{ from: { x: number; y: number }; to: { x: number; y: number } }>(`
        const row = [...document.querySelectorAll(${JSON.stringify(`${W("listbox-fields")} .jsd-row`)})].find((r) => r.textContent === ${JSON.stringify(field)});
        const to = document.querySelector(${JSON.stringify(W(target))});
        const a = row.getBoundingClientRect(), b = to.getBoundingClientRect();
        return { from: { x: a.left + a.width / 2, y: a.top + a.height / 2 }, to: { x: b.left + b.width / 2, y: b.top + b.height / 2 } };`);
      const from = { x: Math.round(at.from.x), y: Math.round(at.from.y) };
      await program!.session.actions([
        {
          type: "pointer",
          id: "souris",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", x: from.x, y: from.y, origin: "viewport" },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", x: from.x + 12, y: from.y + 4, origin: "viewport", duration: 50 },
            { type: "pointerMove", x: Math.round(at.to.x), y: Math.round(at.to.y), origin: "viewport", duration: 150 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await program!.session.releaseActions();
    };
    await drag("Nom", "listbox-row");
    await widgetIs(program, "listbox-row", "el.textContent.includes('Nom')");
    await drag("Valeur", "listbox-data");
    await widgetIs(program, "listbox-data", "el.textContent.includes('Somme - Valeur')");
    await settled(program);
    await program.screenshot("jsdialogs-pivot-fields");
    await clickWidget(program, "ok");
    await dialogGone(program);
    // The table lands on a new sheet, which becomes the current one.
    await until(program, "nouvelle feuille", () => docCall<{ parts: number; part: number }>(program!, DOC, { cmd: "info" }), (i) => i.parts === 2 && i.part === 1);
    await until(program, "table dynamique", () => cells(program!, "A1:B5"), (t) => t === "Nom\tSomme - Valeur\na\t7\nb\t2\nTotal Résultat\t9");
    expect(await saveInPlace(program)).toBe("");
  });
});

// ---- Fontwork -----------------------------------------------------------------------------

test("« Fontwork… » in a drawing: a style chosen in the gallery inserts a Fontwork shape", async () => {
  const path = shapes("graphics", "fontwork.fodg", "Texte");
  program = await Program.start({ args: ["--app", "draw", path] });
  await viewReady(program, "drawing");
  await menus(program, ["Insertion", "Fontwork…"]);
  await dialogShown(program, "Galerie Fontwork");
  await until(program, "images", () => program!.session.execute<number>(`return document.querySelectorAll(${JSON.stringify(`${W("ctlFavoriteswin")} img`)}).length`), (n) => n >= 30);
  await settled(program);
  await program.screenshot("jsdialogs-fontwork");
  const pictures = await program.session.findAll(`${W("ctlFavoriteswin")} button`);
  await pictures[3].click();
  await widgetIs(program, "ctlFavoriteswin", "el.querySelectorAll('button')[3].getAttribute('aria-selected') === 'true'");
  await clickWidget(program, "ok");
  await dialogGone(program);
  await savedUntil(program, path, "forme Fontwork enregistrée", (xml) => /draw:text-path="true"/.test(xml));
});

// ---- Every catalogue dialog that comes described -------------------------------------------

// What the office describes instead of painting, among the catalogue's commands, with the
// painted dialog that stays once it has closed, if any (recorded on LibreOffice 7.4): each is
// drawn, closed by its close button, and the document then takes typed keys and saves in place.
describe("every described dialog of the catalogue leaves the document usable", () => {
  const text = () => textDocument(folder, `texte-${++made}.fodt`, ["Bonjour"]);
  const calc = () => sheet(`calc-${++made}.fods`, [["a;b"], ["c;d"]]);
  const slides = () => shapes("presentation", `diapo-${++made}.fodp`, "Bonjour");
  const drawing = () => shapes("graphics", `dessin-${++made}.fodg`, "Bonjour");
  test.each([
    ["writer", "text", ["Édition", "Rechercher et remplacer…"], "Rechercher & remplacer", null, text],
    ["writer", "text", ["Insertion", "Fontwork…"], "Galerie Fontwork", null, text],
    ["writer", "text", ["Format", "Styles", "Nouveau style à partir de la sélection…"], "Confirmation", "Nouveau style à partir de la sélection", text],
    ["sheet", "spreadsheet", ["Édition", "Rechercher et remplacer…"], "Rechercher & remplacer", null, calc],
    ["sheet", "spreadsheet", ["Données", "Gérer les noms…"], "Gérer les noms", null, calc],
    ["sheet", "spreadsheet", ["Données", "Statistiques", "Statistiques descriptives…"], "Statistiques descriptives", null, calc],
    ["sheet", "spreadsheet", ["Données", "Table dynamique…"], "Sélectionner la source", null, calc],
    ["sheet", "spreadsheet", ["Données", "Texte en colonnes…"], "Texte en colonnes", null, calc],
    ["sheet", "spreadsheet", ["Outils", "Orthographe…"], "Information", "Orthographe", calc],
    ["present", "presentation", ["Édition", "Rechercher et remplacer…"], "Rechercher & remplacer", null, slides],
    ["present", "presentation", ["Insertion", "Fontwork…"], "Galerie Fontwork", null, slides],
    ["present", "presentation", ["Outils", "Orthographe…"], "Confirmation", "Orthographe", slides],
    ["draw", "drawing", ["Édition", "Rechercher et remplacer…"], "Rechercher & remplacer", null, drawing],
    ["draw", "drawing", ["Insertion", "Fontwork…"], "Galerie Fontwork", null, drawing],
    ["draw", "drawing", ["Outils", "Orthographe…"], "Confirmation", "Orthographe", drawing],
  ] as const)("%s %s: %j « %s »", async (app, type, path, title, stays, make) => {
    program = await Program.start({ args: ["--app", app, make()] });
    await viewReady(program, type);
    await menus(program, [...path]);
    await dialogShown(program, title);
    await settled(program);
    await program.screenshot(`jsdialogs-catalogue-${type}-${title.replace(/\W+/g, "-")}`);
    await closeButton(program);
    // Some come with a painted dialog of the office that stays once they close: the spelling
    // check's question comes over its own dialog, the new style's confirmation before the
    // dialog that names the style.
    if (stays !== null) {
      const painted = `[...document.querySelectorAll('.lo-dialog:not(.jsd)')].some((d) => (d.getAttribute('aria-label') ?? '').startsWith(${JSON.stringify(stays)}))`;
      expect(await program.poll(painted, 60_000), `la boîte « ${stays} » n'est pas affichée`).toBe(true);
      await (await program.session.find('.lo-dialog:not(.jsd) .lo-title button[title="Fermer"]')).click();
      expect(await program.poll("!document.querySelector('.lo-dialog')", 60_000), `la boîte « ${stays} » reste affichée`).toBe(true);
    }
    // Keys the document takes: a typed letter in a text, a letter and Enter in a cell,
    // Delete of every shape of a slide or a drawing.
    const shapesOnly = type === "presentation" || type === "drawing";
    if (shapesOnly) await docCall(program, DOC, { cmd: "uno", command: ".uno:SelectAll" });
    await takesInput(program, shapesOnly ? "\uE017" : type === "spreadsheet" ? "x\uE007" : "x");
    expect(await saveInPlace(program)).toBe("");
  });
});

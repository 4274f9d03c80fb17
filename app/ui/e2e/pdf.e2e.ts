// The PDF view in the real window: opening with thumbnails and outline, search, zoom, the
// password dialog, annotating and saving through pdf_write, a document that forbids
// changes, links, presentation, and files that cannot be shown. Fixture PDFs are exported
// by the program's engine at test time and reworked with qpdf.
import { copyFileSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { chooseDocumentMenuEntry, script } from "./dialogs";
import { StubStorage } from "../src/lib/pdf/testing";
import { menus, node } from "./nativeMenu";
import { answerDialogs, click, dialogsAsked, drawn, settled, tabs } from "./pages";
import { exportedPdf, forbiddingChanges, formPdf, pdfPages, truncated, withPassword, type Block } from "./pdfFixtures";
import { decodePng, inkCount } from "./png";
import { Program, tempDir } from "./program";
import { until } from "./view";
import { x } from "./xkeys";

let program: Program | null = null;
let folder = "";
const pdf = { deux: "", titres: "", liens: "", coffre: "", verrou: "", long: "", mot: "" };
// A word of this run only: what the clipboard of a display shared with other tests holds.
const word = `Zorglub${Array.from({ length: 6 }, () => String.fromCharCode(97 + Math.floor(Math.random() * 26))).join("")}`;

const longPages = 200;

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-pdf-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    pdf.deux = await exportedPdf(maker, folder, "deux.pdf", [
      { p: "Rapport annuel de la coopérative." },
      { p: "La girafe traverse la savane au petit matin." },
      "\f",
      { p: "Seconde page du rapport." },
    ]);
    pdf.titres = await exportedPdf(maker, folder, "titres.pdf", [
      { h: 1, text: "Introduction" },
      { p: "Objet du document." },
      { h: 2, text: "Contexte" },
      { p: "Historique." },
      "\f",
      { h: 1, text: "Conclusion" },
      { p: "Fin." },
    ]);
    pdf.liens = await exportedPdf(maker, folder, "liens.pdf", [
      { link: "file:///etc/passwd", text: "Fichier local du poste" },
      { p: "" },
      { link: "javascript:alert(1)", text: "Script dans le document" },
      { p: "" },
      { link: "https://exemple.fr/rapport", text: "Site de la coopérative" },
    ]);
    const pages: Block[] = [];
    for (let n = 1; n <= longPages; n++) pages.push(...(n > 1 ? ["\f" as const] : []), { p: `Page numéro ${n} du long document.` });
    pdf.long = await exportedPdf(maker, folder, "long.pdf", pages);
    pdf.mot = await exportedPdf(maker, folder, "mot.pdf", [{ p: `Le mot ${word} se copie.` }]);
  } finally {
    await maker.stop();
  }
  pdf.coffre = withPassword(pdf.deux, join(folder, "coffre.pdf"), "sésame");
  pdf.verrou = forbiddingChanges(pdf.deux, join(folder, "verrou.pdf"));
  expect(pdfPages(pdf.deux)).toBe(2);
  expect(pdfPages(pdf.long)).toBe(longPages);
}, 600_000);

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const view = ".pdfview";
const js = (value: unknown) => JSON.stringify(value);

// Starts the PDF application on `file` and waits for its first page to be drawn.
async function openPdf(file: string, args: string[] = []): Promise<Program> {
  program = await Program.start({ args: ["--app", "pdf", ...args, file] });
  await program.waitFor(".tab .name", file.slice(file.lastIndexOf("/") + 1), 120_000);
  return program;
}

async function loaded(p: Program): Promise<void> {
  expect(await p.poll(`document.querySelector('${view} .pdfViewer .page[data-loaded="true"] canvas') && !document.querySelector('${view} .pdf-loading')`, 60_000)).toBe(true);
}

function text(p: Program, css: string): Promise<string> {
  return p.session.execute<string>(`const e = document.querySelector(${js(css)}); return e ? e.textContent : null;`);
}

async function waitText(p: Program, css: string, want: string, ceilingMs = 30_000): Promise<void> {
  const ok = await p.poll(`(document.querySelector(${js(css)}) || {}).textContent === ${js(want)}`, ceilingMs);
  if (!ok) throw new Error(`${css} : « ${await text(p, css)} » au lieu de « ${want} »`);
}

// What `script` (a function body) answers in the page, once it equals `want`.
async function answersUntil<T>(p: Program, what: string, script: string, want: T): Promise<T> {
  return until(p, what, () => p.session.execute<T>(script), (v) => JSON.stringify(v) === JSON.stringify(want));
}

const tabsUntil = (p: Program, want: string[]) => until(p, "onglets", () => tabs(p), (t) => JSON.stringify(t) === JSON.stringify(want));

// Keys pressed and released in order; "Control" and "Shift" are held until the end.
async function keys(p: Program, ...sequence: string[]): Promise<void> {
  const named: Record<string, string> = { Control: "\uE009", Shift: "\uE008", Enter: "\uE007", Escape: "\uE00C", F5: "\uE035", Space: " ", ArrowRight: "\uE014", Delete: "\uE017" };
  const held = sequence.filter((k) => k === "Control" || k === "Shift").map((k) => named[k]);
  const pressed = sequence.filter((k) => k !== "Control" && k !== "Shift").map((k) => named[k] ?? k);
  const actions = [
    ...held.map((value) => ({ type: "keyDown", value })),
    ...pressed.flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]),
    ...held.reverse().map((value) => ({ type: "keyUp", value })),
  ];
  await p.session.actions([{ type: "key", id: "clavier", actions }]);
}

// A click at a point of the window.
async function clickAt(p: Program, x: number, y: number, button = 0): Promise<void> {
  await p.session.actions([
    {
      type: "pointer",
      id: "souris",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" },
        { type: "pointerDown", button },
        { type: "pointerUp", button },
      ],
    },
  ]);
}

// The centre of the first text-layer run that holds `words`.
async function textCentre(p: Program, words: string): Promise<{ x: number; y: number }> {
  expect(await p.poll(`[...document.querySelectorAll('${view} .textLayer span')].some((s) => s.textContent.includes(${js(words)}))`, 30_000)).toBe(true);
  return p.session.execute(
    `const s = [...document.querySelectorAll('${view} .textLayer span')].find((s) => s.textContent.includes(${js(words)}));
     const r = s.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );
}

// A free-text note typed below the first page's text with the "Ajouter du texte" tool.
async function addFreeText(p: Program, note: string): Promise<void> {
  await click(p, 'button.tb[title="Ajouter du texte"]');
  expect(await p.poll("document.querySelector('button.tb[title=\"Ajouter du texte\"]').classList.contains('on')", 10_000)).toBe(true);
  const spot = await textCentre(p, "savane");
  await clickAt(p, spot.x, spot.y + 120);
  expect(await p.poll("document.activeElement && document.activeElement.closest('.freeTextEditor')", 10_000)).toBe(true);
  // The editor's placeholder and label are French.
  expect(await p.poll("document.activeElement.getAttribute('default-content') === 'Commencez à écrire…'", 10_000)).toBe(true);
  await until(p, "nom de l'éditeur de texte", () => p.session.execute<string | null>("return document.activeElement.getAttribute('aria-label')"), (l) => l === "Éditeur de texte", 10_000);
  await keys(p, ...note.split(""));
  await keys(p, "Escape");
}

// What a storage is put through, and what it tells after each step: "set" (onSetModified),
// "reset" (onResetModified), "-" (nothing), with the number of its entries. Run on pdf.js's
// own storage in the page and on the test stand-in here; self-contained, so that its text
// runs in the page.
type StorageStep = ["put", string, Record<string, unknown>] | ["change", string, string, unknown] | ["again" | "remove", string] | ["reset"];
function runStorageSteps(
  storage: { onSetModified: (() => void) | null; onResetModified: (() => void) | null; setValue(k: string, v: object): void; remove(k: string): void; resetModified(): void; size: number },
  steps: StorageStep[],
): string[] {
  const heard: string[] = [];
  storage.onSetModified = () => heard.push("set");
  storage.onResetModified = () => heard.push("reset");
  const objects: Record<string, Record<string, unknown>> = {};
  return steps.map((step) => {
    if (step[0] === "put") storage.setValue(step[1], (objects[step[1]] = { ...step[2] }));
    else if (step[0] === "change") objects[step[1]][step[2]] = step[3];
    else if (step[0] === "again") storage.setValue(step[1], objects[step[1]]);
    else if (step[0] === "remove") storage.remove(step[1]);
    else storage.resetModified();
    return `${heard.splice(0).join("+") || "-"} ${storage.size}`;
  });
}
const storageSteps: StorageStep[] = [
  ["put", "champ", { value: "Ana" }],
  ["put", "champ", { value: "Ana" }],
  ["reset"],
  ["put", "champ", { value: "Ana" }],
  ["put", "champ", { value: "Léa" }],
  ["put", "note", { text: "lundi" }],
  ["reset"],
  ["change", "note", "text", "mardi"],
  ["again", "note"],
  ["remove", "champ"],
  ["put", "autre", { value: 1 }],
  ["remove", "autre"],
  ["remove", "note"],
  ["put", "x", { value: 1 }],
  ["reset"],
  ["remove", "x"],
];
const storageHeard = ["set 1", "- 1", "reset 1", "- 1", "set 1", "- 2", "reset 2", "- 2", "- 2", "- 1", "set 2", "- 1", "reset 0", "set 1", "reset 1", "- 0"];

// The display's clipboard as text; empty when nothing is held.
function clipboard(): string {
  try {
    return x("xclip", "-o", "-selection", "clipboard");
  } catch {
    return "";
  }
}

async function doubleClickAt(p: Program, x: number, y: number): Promise<void> {
  const press = [
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  await p.session.actions([
    {
      type: "pointer",
      id: "souris",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" }, ...press, ...press],
    },
  ]);
}

// Waits until the tab shows (or no longer shows) the unsaved mark.
async function tabMarked(p: Program, name: string, marked: boolean, step: string): Promise<void> {
  const want = marked ? `• ${name}` : name;
  const ok = await p.poll(`[...document.querySelectorAll('.tab .name')].some((n) => n.textContent === ${js(want)})`, 30_000);
  if (!ok) throw new Error(`${step} : l'onglet montre ${JSON.stringify(await tabs(p))} au lieu de « ${want} »`);
}

// The /Rect of the last annotation of this subtype that the file's last update writes.
function annotationRect(bytes: Buffer, subtype: string): number[] {
  const objects = bytes.toString("latin1").split(/\bendobj\b/).filter((o) => new RegExp(`/Subtype\\s*/${subtype}\\b`).test(o));
  const rect = /\/Rect\s*\[([^\]]*)\]/.exec(objects.at(-1) ?? "");
  if (!rect) throw new Error(`pas d'annotation /${subtype} dans le fichier`);
  return rect[1].trim().split(/\s+/).map(Number);
}

type Point = { x: number; y: number };

async function box(p: Program, css: string): Promise<{ x: number; y: number; width: number; height: number }> {
  await p.waitFor(css);
  return p.session.execute(`const r = document.querySelector(${js(css)}).getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height };`);
}

// The box of `css` once the page has stopped moving it: the same over two drawn frames (the
// pages are fitted again when the side panel takes its place beside them).
async function steadyBox(p: Program, css: string): Promise<{ x: number; y: number; width: number; height: number }> {
  let last = await box(p, css);
  return until(
    p,
    `${css} immobile`,
    async () => {
      await drawn(p);
      const now = await box(p, css);
      const same = JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return same ? now : null;
    },
    (b) => b !== null,
  ) as Promise<{ x: number; y: number; width: number; height: number }>;
}

async function centre(p: Program, css: string): Promise<Point> {
  const r = await box(p, css);
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
}

// A press at `from`, a move in steps to `to` and a release there.
async function drag(p: Program, from: Point, to: Point): Promise<void> {
  const steps = Array.from({ length: 8 }, (_, i) => ({
    type: "pointerMove",
    x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / 8),
    y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / 8),
    origin: "viewport",
    duration: 20,
  }));
  await p.session.actions([
    {
      type: "pointer",
      id: "souris",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", x: Math.round(from.x), y: Math.round(from.y), origin: "viewport" }, { type: "pointerDown", button: 0 }, ...steps, { type: "pointerUp", button: 0 }],
    },
  ]);
}

async function doubleClick(p: Program, css: string): Promise<void> {
  const at = await centre(p, css);
  await doubleClickAt(p, at.x, at.y);
}

describe("opening", () => {
  test("a two-page PDF opens with its thumbnails, its pages drawn and its page count", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    await tabsUntil(p, ["Accueil", "*deux.pdf"]);
    await waitText(p, ".statusbar span", "Page 1 sur 2");
    await waitText(p, ".pdf-page-count", "sur 2");
    await answersUntil(p, "vignettes", "return [...document.querySelectorAll('.pdf-thumbs button')].map((b) => b.title)", ["Page 1", "Page 2"]);
    await answersUntil(p, "vignette active", "const b = document.querySelector('.pdf-thumbs button.active'); return b && b.dataset.page", "1");
    // Both thumbnails are in view: both are drawn, at the page's proportions.
    expect(await p.poll("[...document.querySelectorAll('.pdf-thumbs canvas.thumb')].every((c) => c.height > 160)", 30_000)).toBe(true);
    // The first page shows ink on white (once drawn: a refit after the side panel opened
    // draws it again on a new canvas).
    const ink = `(() => { const c = document.querySelector('${view} .page[data-page-number="1"] canvas');
       if (!c) return 0; const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let dark = 0;
       for (let i = 0; i < d.length; i += 4) if (d[i] < 128 && d[i + 3] > 0) dark++; return dark; })()`;
    expect(await p.poll(`${ink} > 100`, 30_000)).toBe(true);
    // The outline is read from the file after the pages: the tab says there is none once known.
    await answersUntil(p, "onglet des signets", "return document.querySelector('.pdf-sidebar-tabs button:nth-child(2)').title", "Ce document n'a pas de signets");
    await settled(p);
    await p.screenshot("pdf-two-pages");
  });
});

describe("properties", () => {
  test("the menu shows the file's properties, page size named", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    await chooseDocumentMenuEntry(p, "Propriétés du document…");
    await p.waitFor(".pdf-props");
    // The rows fill in as the file's details are read.
    const rows = await until(
      p,
      "propriétés",
      () =>
        p.session.execute<Record<string, string>>(
          "return Object.fromEntries([...document.querySelectorAll('.pdf-props tr')].map((r) => [r.querySelector('th').textContent, r.querySelector('td').textContent]))",
        ),
      (r) => /^\d+(,\d)? Ko$/.test(r.Taille ?? "") && /^\d{4}-/.test(r.Création ?? "") && /\S/.test(r["Producteur PDF"] ?? "") && r.Pages === "2",
    );
    expect(rows).toMatchObject({
      Fichier: "deux.pdf",
      Dossier: `${folder}/`,
      Pages: "2",
      "Taille de page": "210 × 297 mm (8,27 × 11,69 po) — A4",
      "Affichage rapide (Web)": "Non",
      Formulaire: "Non",
    });
    expect(rows.Taille).toMatch(/^\d+(,\d)? Ko$/);
    expect(rows["Producteur PDF"]).toMatch(/\S/);
    expect(rows.Création).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    expect(await p.poll("document.activeElement && document.activeElement.textContent === 'Fermer'", 10_000)).toBe(true);
    await settled(p);
    await p.screenshot("pdf-properties");
    await keys(p, "Escape");
    expect(await p.poll("!document.querySelector('.pdf-props')", 10_000)).toBe(true);
  });
});

describe("search and zoom", () => {
  test("a known word is found once, a missing one is not", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    await keys(p, "Control", "f");
    await p.waitFor(".pdf-findbar");
    expect(await p.poll("document.activeElement && document.activeElement.getAttribute('aria-label') === 'Texte à rechercher'", 10_000)).toBe(true);
    await (await p.session.find(".pdf-findbar input")).sendKeys("girafe");
    await waitText(p, ".pdf-findbar .muted", "1 sur 1", 60_000);
    await settled(p);
    await p.screenshot("pdf-search-found");
    await p.session.execute("const i = document.querySelector('.pdf-findbar input'); i.select();");
    await (await p.session.find(".pdf-findbar input")).sendKeys("hippopotame");
    await waitText(p, ".pdf-findbar .muted", "Introuvable", 60_000);
    await answersUntil(p, "champ marqué", "return document.querySelector('.pdf-findbar input').className", "not-found");
    await settled(p);
    await p.screenshot("pdf-search-missing");
  });

  test("zooming in three times from 100 % gives 120 %, 144 % and 173 %", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    await p.session.execute(
      "const s = document.querySelector('.pdf-zoom'); s.value = '1'; s.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await waitText(p, ".statusbar .zoomval", "100 %");
    const zoomIn = 'button.tb[title="Zoom avant (Ctrl++)"]';
    for (const want of ["120 %", "144 %", "173 %"]) {
      await click(p, zoomIn);
      await waitText(p, ".statusbar .zoomval", want);
    }
    await answersUntil(p, "liste du zoom", "const s = document.querySelector('.pdf-zoom'); return [s.options[0].textContent, s.selectedIndex]", ["173 %", 0]);
    await settled(p);
    await p.screenshot("pdf-zoomed");
  });
});

describe("password", () => {
  const dialog = 'form.pdf-dialog[role="dialog"]';

  async function answer(p: Program, password: string) {
    await p.waitFor(`${dialog} input[type="password"]`, undefined, 60_000);
    expect(await p.poll("document.activeElement && document.activeElement.type === 'password' && document.activeElement.value === ''", 10_000)).toBe(true);
    await (await p.session.find(`${dialog} input`)).sendKeys(password);
    await keys(p, "Enter");
  }

  test("a protected PDF asks again after each wrong password, and opens with the right one", async () => {
    const p = await openPdf(pdf.coffre);
    await p.waitFor(`${dialog} p`, "Ce document PDF est protégé par un mot de passe.", 60_000);
    expect(await text(p, `${dialog} h2`)).toBe("Document protégé");
    await settled(p);
    await p.screenshot("pdf-password");
    for (const wrong of ["faux", "encore faux", "toujours faux"]) {
      await answer(p, wrong);
      await p.waitFor(`${dialog} p`, "Mot de passe incorrect. Réessayez.", 60_000);
      // A fresh dialog each time: the field is empty again (checked in answer()).
    }
    await settled(p);
    await p.screenshot("pdf-password-wrong");
    await answer(p, "sésame");
    await loaded(p);
    expect(await p.poll(`!document.querySelector(${js(dialog)})`)).toBe(true);
    await waitText(p, ".statusbar span", "Page 1 sur 2");
  });

  test("cancelling the password leaves the tab with a French failure panel", async () => {
    const p = await openPdf(pdf.coffre);
    await p.waitFor(`${dialog} button.secondary`, "Annuler", 60_000);
    await click(p, `${dialog} button.secondary`);
    await p.waitFor(`${view} .lost p`, "Ce document est protégé par un mot de passe.");
    expect(await text(p, `${view} .lost h2`)).toBe("Impossible d'afficher ce PDF.");
    expect(await tabs(p)).toEqual(["Accueil", "*coffre.pdf"]);
    await settled(p);
    await p.screenshot("pdf-password-cancelled");
  });
});

describe("outline", () => {
  test("the headings of the document unfold and lead to their page", async () => {
    const p = await openPdf(pdf.titres);
    await loaded(p);
    const signets = ".pdf-sidebar-tabs button:nth-child(2)";
    // The outline is read after the pages: the tab is offered once it is known.
    await answersUntil(p, "onglet des signets", `const b = document.querySelector('${signets}'); return [b.disabled, b.title]`, [false, ""]);
    await click(p, signets);
    await p.waitFor(".pdf-outline .title", "Introduction");
    expect(await p.session.execute("return [...document.querySelectorAll('.pdf-outline > li > .row .title')].map((t) => t.textContent)")).toEqual([
      "Introduction",
      "Conclusion",
    ]);
    const twisty = ".pdf-outline > li:first-child > .row button.twisty";
    expect(await p.session.execute(`const t = document.querySelector('${twisty}'); return [t.textContent, t.getAttribute('aria-label')]`)).toEqual([
      "▸",
      "Déplier",
    ]);
    await click(p, twisty);
    await p.waitFor(".pdf-outline ul .title", "Contexte");
    expect(await p.session.execute(`const t = document.querySelector('${twisty}'); return [t.textContent, t.getAttribute('aria-label')]`)).toEqual([
      "▾",
      "Replier",
    ]);
    await settled(p);
    await p.screenshot("pdf-outline");
    await click(p, ".pdf-outline > li:nth-child(2) .title");
    await waitText(p, ".statusbar span", "Page 2 sur 2");
  });
});

describe("annotating and saving", () => {
  test("a free-text note marks the tab modified, is written by pdf_write and is there on reopening", async () => {
    const file = join(folder, "annote.pdf");
    copyFileSync(pdf.deux, file);
    const before = readFileSync(file);
    let p = await openPdf(file);
    await loaded(p);
    await addFreeText(p, "Note ajoutée");
    expect(await p.poll(`[...document.querySelectorAll('.tab .name')].some((n) => n.textContent === '• annote.pdf')`, 30_000)).toBe(true);
    await settled(p);
    await p.screenshot("pdf-free-text");
    await click(p, 'button.tb[title="Enregistrer (Ctrl+S)"]');
    await p.waitFor(".toast", "Document enregistré.");
    expect(await p.poll(`[...document.querySelectorAll('.tab .name')].some((n) => n.textContent === 'annote.pdf')`, 30_000)).toBe(true);
    const after = readFileSync(file);
    expect(after.length).toBeGreaterThan(before.length);
    expect(after.includes(Buffer.from("/FreeText"))).toBe(true);
    await p.stop();

    p = await openPdf(file);
    await loaded(p);
    expect(await p.poll(`[...document.querySelectorAll('${view} .annotationLayer .freeTextAnnotation')].some((a) => a.textContent.includes('Note ajoutée'))`, 30_000)).toBe(true);
    expect(await tabs(p)).toEqual(["Accueil", "*annote.pdf"]);
  });

  test("a selected note's delete button shows its trash icon inside it, and deletes the note", async () => {
    const file = join(folder, "corbeille.pdf");
    copyFileSync(pdf.deux, file);
    const p = await openPdf(file);
    await loaded(p);
    await addFreeText(p, "Note à jeter");
    const note = `${view} .annotationEditorLayer .freeTextEditor`;
    await click(p, note);
    const button = `${note} .editToolbar:not(.hidden) .deleteButton`;
    expect(await p.poll(`document.querySelector(${js(button)}) && document.querySelector(${js(button)}).getBoundingClientRect().width > 0`, 10_000)).toBe(true);
    // pdf.js gives the button its French title once its translations are in.
    await until(p, "titre du bouton de suppression", () => p.session.execute<string>("return document.querySelector(arguments[0]).title", button), (t) => t === "Supprimer le texte");
    // The icon's ink lies inside the button and none of it below, over the blank page.
    const at = await box(p, button);
    const inside = { x: at.x + 3, y: at.y + 3, width: at.width - 6, height: at.height - 6 };
    const below = { x: at.x - 10, y: at.y + at.height + 8, width: at.width + 20, height: 200 };
    const look = async () => {
      await drawn(p);
      const picture = decodePng(await p.picture());
      return { inside: inkCount(picture, inside), below: inkCount(picture, below) };
    };
    const ink = await until(p, "icône de la corbeille", look, (i) => i.inside >= 20);
    expect(ink.below).toBe(0);
    await p.screenshot("pdf-note-delete-button");
    await click(p, button);
    expect(await p.poll(`!document.querySelector(${js(note)})`, 10_000)).toBe(true);
  });

  test("after a save, editing, moving, resizing and deleting annotations each mark the tab and reach the file", async () => {
    const file = join(folder, "retouches.pdf");
    copyFileSync(pdf.deux, file);
    let p = await openPdf(file);
    await loaded(p);
    const name = "retouches.pdf";
    let written = readFileSync(file);
    // Ctrl+S: the mark goes and the file comes to hold what `holds` looks for.
    const save = async (step: string, holds: (bytes: Buffer) => boolean) => {
      await tabMarked(p, name, true, step);
      // The root view takes a second save within 400 ms of the one before for a repeat of it;
      // a user's change between two saves takes longer than that.
      await p.poll("false", 500);
      await keys(p, "Control", "s");
      await tabMarked(p, name, false, step);
      const deadline = Date.now() + 30_000;
      while (!holds(readFileSync(file)) && Date.now() < deadline) await p.poll("false", 100);
      expect(holds(readFileSync(file)), `${step} : le fichier n'a pas la modification`).toBe(true);
    };
    const text = (t: string) => (bytes: Buffer) => bytes.includes(Buffer.from(t));

    await addFreeText(p, "Note du lundi");
    await save("ajout", text("Note du lundi"));
    const firstPlace = annotationRect(readFileSync(file), "FreeText");

    // The note's text changed.
    const note = `${view} .annotationEditorLayer .freeTextEditor`;
    await doubleClick(p, note);
    expect(await p.poll("document.activeElement && document.activeElement.isContentEditable", 10_000)).toBe(true);
    await keys(p, "Control", "a");
    await keys(p, ..."Note du mardi".split(""));
    await keys(p, "Escape");
    await save("texte", (b) => text("Note du mardi")(b) && !text("Note du lundi")(b));

    // The note moved down the page (PDF heights grow upwards).
    const at = await centre(p, note);
    await drag(p, at, { x: at.x + 60, y: at.y + 80 });
    expect((await until(p, "note déplacée", () => centre(p, note), (c) => c.y - at.y > 40)).y - at.y).toBeGreaterThan(40);
    await save("déplacement", (b) => annotationRect(b, "FreeText")[1] < firstPlace[1] - 30);

    // A drawing, saved, then made larger by its corner.
    await click(p, 'button.tb[title="Dessin à main levée"]');
    const spot = await textCentre(p, "savane");
    await drag(p, { x: spot.x - 100, y: spot.y + 250 }, { x: spot.x + 50, y: spot.y + 300 });
    const ink = `${view} .annotationEditorLayer .inkEditor`;
    // The drawing counts from its first stroke; saving ends it, an annotation then.
    await tabMarked(p, name, true, "dessin en cours");
    await save("dessin", text("/Ink"));
    const drawn = annotationRect(readFileSync(file), "Ink");
    await p.waitFor(ink);
    await click(p, ink);
    const corner = `${ink} .resizer.bottomRight`;
    expect(await p.poll(`document.querySelector(${js(corner)}) && document.querySelector(${js(corner)}).getBoundingClientRect().width > 0`, 10_000)).toBe(true);
    const before = await box(p, ink);
    const grip = await centre(p, corner);
    await drag(p, grip, { x: grip.x + 80, y: grip.y + 60 });
    expect((await until(p, "dessin agrandi", () => box(p, ink), (b) => b.width > before.width + 30)).width).toBeGreaterThan(before.width + 30);
    await save("agrandissement", (b) => annotationRect(b, "Ink")[2] - annotationRect(b, "Ink")[0] > drawn[2] - drawn[0] + 20);

    // The note deleted; closing asks, and its "Enregistrer" writes the file without it.
    await click(p, 'button.tb[title="Ajouter du texte"]');
    await click(p, note);
    await keys(p, "Delete");
    expect(await p.poll(`!document.querySelector(${js(note)})`, 10_000)).toBe(true);
    await tabMarked(p, name, true, "suppression");
    await answerDialogs(p, ["message", "Enregistrer"]);
    await menus(p, ["Fichier", "Fermer le document"]);
    const asked = await dialogsAsked(p);
    expect(asked.map((a) => a.args.message)).toEqual([`Les modifications de « ${name} » ne sont pas enregistrées.\n\nVoulez-vous les enregistrer avant de fermer ?`]);
    expect(await p.poll("document.querySelectorAll('.tab.doc').length === 0", 30_000)).toBe(true);
    const last = readFileSync(file);
    expect(text("Note du mardi")(last)).toBe(false);
    expect(text("/Ink")(last)).toBe(true);
    await p.stop();

    p = await openPdf(file);
    await loaded(p);
    expect(await p.poll(`document.querySelector('${view} .annotationLayer .inkAnnotation')`, 30_000)).toBe(true);
    expect(await p.session.execute(`return document.querySelectorAll('${view} .annotationLayer .freeTextAnnotation').length`)).toBe(0);
    await settled(p);
    await p.screenshot("pdf-changes-after-save");
  });

  test("the test stand-in of the annotation storage tells what pdf.js's own tells, step by step", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    const real = await p.session.executeAsync<string[]>(
      `const [path, steps, done] = arguments;
       const run = ${runStorageSteps.toString()};
       fetch('ipc://localhost/pdf_read', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path }) })
         .then((r) => r.arrayBuffer())
         .then((bytes) => window.pdfjsLib.getDocument({ data: new Uint8Array(bytes) }).promise)
         .then((doc) => done(run(doc.annotationStorage, steps)), (e) => done(['échec : ' + e]));`,
      pdf.deux,
      storageSteps,
    );
    expect(real).toEqual(runStorageSteps(new StubStorage(), storageSteps));
    // What the stand-in is there for: an editor changed in place, or removed, is not told.
    expect(real).toEqual(storageHeard);
  });

  test("a copy under a name that the added .pdf makes an existing file's asks before replacing it", async () => {
    const file = join(folder, "source.pdf");
    copyFileSync(pdf.deux, file);
    const existing = join(folder, "rapport.pdf");
    writeFileSync(existing, readFileSync(pdf.titres));
    const before = readFileSync(existing);
    const p = await openPdf(file);
    await loaded(p);
    await addFreeText(p, "Copie pour Ana");
    await tabMarked(p, "source.pdf", true, "note");
    const chosen = join(folder, "rapport");
    const question = "« rapport.pdf » existe déjà. Le remplacer ?";
    // Annuler: the dialog again, with the completed name; closing it writes nothing.
    await answerDialogs(p, ["save", chosen], ["message", "Annuler"], ["save", null]);
    await menus(p, ["Fichier", "Enregistrer une copie…"]);
    let asked = await dialogsAsked(p);
    expect(asked.map((a) => [a.dialog, a.args.message ?? a.args.defaultPath])).toEqual([
      ["save", "source.pdf"],
      ["message", question],
      ["save", existing],
    ]);
    expect(asked[1].args.buttons).toEqual(["Remplacer", "Annuler"]);
    expect(readFileSync(existing).equals(before)).toBe(true);
    expect(await tabs(p)).toEqual(["Accueil", "*• source.pdf"]);
    // Remplacer: the copy takes the file's place and the tab goes on with it.
    await answerDialogs(p, ["save", chosen], ["message", "Remplacer"]);
    await p.poll("false", 500);
    await menus(p, ["Fichier", "Enregistrer une copie…"]);
    asked = await dialogsAsked(p);
    expect(asked.map((a) => a.dialog)).toEqual(["save", "message"]);
    await tabMarked(p, "rapport.pdf", false, "copie");
    expect(readFileSync(existing).includes(Buffer.from("Copie pour Ana"))).toBe(true);
  });

  test("highlighting a line gives no error, and the highlight is saved", async () => {
    const file = join(folder, "surligne.pdf");
    copyFileSync(pdf.deux, file);
    const p = await openPdf(file);
    await loaded(p);
    await click(p, 'button.tb[title="Surligner"]');
    expect(await p.poll("document.querySelector('button.tb[title=\"Surligner\"]').classList.contains('on')", 10_000)).toBe(true);
    // The side panel in place, the pages fitted beside it: the line is where the drag goes.
    await p.waitFor(".pdf-thumbs button");
    const line = await steadyBox(p, `${view} .textLayer span`);
    await drag(p, { x: line.x + 2, y: line.y + line.height / 2 }, { x: line.x + line.width - 2, y: line.y + line.height / 2 });
    await p.waitFor(`${view} .annotationEditorLayer .highlightEditor`);
    await tabMarked(p, "surligne.pdf", true, "surlignage");
    await drawn(p);
    expect(await p.session.execute("return [...document.querySelectorAll('.fatal')].map((e) => e.textContent)")).toEqual([]);
    await settled(p);
    await p.screenshot("pdf-highlight");
    await keys(p, "Control", "s");
    await tabMarked(p, "surligne.pdf", false, "enregistrement");
    expect(readFileSync(file).includes(Buffer.from("/Highlight"))).toBe(true);
    expect(await p.session.execute("return document.querySelectorAll('.fatal').length")).toBe(0);
  });

  test("a filled form field marks the tab modified and is saved with the file", async () => {
    const file = formPdf(folder, "formulaire.pdf");
    let p = await openPdf(file);
    await loaded(p);
    const field = `${view} .annotationLayer .textWidgetAnnotation input`;
    await p.waitFor(field, undefined, 30_000);
    await (await p.session.find(field)).click();
    await (await p.session.find(field)).sendKeys("Ana Martin");
    // Leaving the field hands its value to the document.
    await (await p.session.find(".pdf-container")).click();
    expect(await p.poll(`[...document.querySelectorAll('.tab .name')].some((n) => n.textContent === '• formulaire.pdf')`, 30_000)).toBe(true);
    await settled(p);
    await p.screenshot("pdf-form-filled");
    await keys(p, "Control", "s");
    await p.waitFor(".toast", "Document enregistré.");
    expect(readFileSync(file).includes(Buffer.from("Ana Martin"))).toBe(true);
    await p.stop();

    p = await openPdf(file);
    await loaded(p);
    expect(await p.poll(`document.querySelector(${js(field)}) && document.querySelector(${js(field)}).value === 'Ana Martin'`, 30_000)).toBe(true);
  });

  test("printing a modified PDF prints a copy with the changes and leaves the file and the mark alone", async () => {
    const file = join(folder, "a-imprimer.pdf");
    copyFileSync(pdf.deux, file);
    const before = readFileSync(file);
    // Print tools that list one printer and record what lp is given.
    const tools = join(folder, "outils");
    script(join(tools, "lpstat"), `if [ "$1" = -d ]; then echo "system default destination: Bureau"; else echo Bureau; fi\n`);
    script(join(tools, "lp"), `for a in "$@"; do printf '%s\\n' "$a"; done > "${tools}/lp.args"\necho "request id is Bureau-1 (1 file(s))"\n`);
    program = await Program.start({ args: ["--app", "pdf", file], env: { PATH: `${tools}:${process.env.PATH}` } });
    const p = program;
    await p.waitFor(".tab .name", "a-imprimer.pdf", 120_000);
    await loaded(p);
    await addFreeText(p, "À imprimer");
    expect(await p.poll(`[...document.querySelectorAll('.tab .name')].some((n) => n.textContent === '• a-imprimer.pdf')`, 30_000)).toBe(true);
    await click(p, 'button.tb[title="Imprimer (Ctrl+P)"]');
    await p.waitFor('.print-dialog select option', "Bureau (par défaut)");
    await click(p, ".print-dialog .print-actions .primary");
    await p.waitFor(".toast", "Impression envoyée");
    const printed = readFileSync(join(tools, "lp.args"), "utf8").split("\n").slice(0, -1).at(-1)!;
    expect(printed).toMatch(/\/UlvoOffice\/impression-\d+\/a-imprimer\.pdf$/);
    expect(existsSync(printed)).toBe(true);
    expect(readFileSync(printed).includes(Buffer.from("/FreeText"))).toBe(true);
    expect(readFileSync(file).equals(before)).toBe(true);
    expect(await tabs(p)).toEqual(["Accueil", "*• a-imprimer.pdf"]);
  });

  test("a PDF that forbids changes offers reading only", async () => {
    const p = await openPdf(pdf.verrou);
    await loaded(p);
    // The document's permissions are read with it: the tools follow them once known.
    await answersUntil(p, "outils", "return [...document.querySelectorAll('.pdf-toolbar .group:nth-child(4) .tb')].map((b) => [b.title, b.disabled])", [
      ["Lecture (aucun outil)", false],
      ["Surligner", true],
      ["Ajouter du texte", true],
      ["Dessin à main levée", true],
      ["Ajouter une image", true],
    ]);
    await chooseDocumentMenuEntry(p, "Texte");
    await p.waitFor(".toast.error", "Ce document n'autorise pas l'ajout d'annotations.");
    await settled(p);
    await p.screenshot("pdf-forbids-changes");
  });
});

describe("the page's errors", () => {
  test("stack one under the other above the document, and each closes", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    await p.session.execute("setTimeout(() => { throw new Error('première panne'); }); setTimeout(() => Promise.reject(new Error('seconde panne')));");
    expect(await p.poll("document.querySelectorAll('.fatal-block').length === 2", 10_000)).toBe(true);
    const rects = await p.session.execute<{ top: number; bottom: number; left: number; right: number }[]>(
      "return [...document.querySelectorAll('.fatal-block')].map((b) => { const r = b.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; })",
    );
    // Both are seen whole, the second below the first, at the bottom of the window.
    const height = await p.session.execute<number>("return window.innerHeight");
    expect(rects[0].bottom).toBeLessThanOrEqual(rects[1].top);
    expect(rects[0].top).toBeGreaterThan(height * 0.5);
    expect(rects[1].bottom).toBeLessThanOrEqual(height);
    expect(await p.session.execute("return [...document.querySelectorAll('.fatal')].map((e) => e.textContent.split('\\n')[1])")).toEqual([
      "première panne",
      "seconde panne",
    ]);
    await settled(p);
    await p.screenshot("error-panel");
    // Under the panel, the PDF's status bar; once both are closed, it is the status bar again.
    const bar = await centre(p, `${view} .statusbar`);
    const atBar = `(document.elementFromPoint(${Math.round(bar.x)}, ${Math.round(bar.y)}) || document.body).closest('.statusbar') !== null`;
    expect(await p.session.execute(`return ${atBar}`)).toBe(false);
    await click(p, ".fatal-block:first-child .fatal-close");
    expect(await p.poll("document.querySelectorAll('.fatal-block').length === 1", 10_000)).toBe(true);
    expect(await text(p, ".fatal")).toContain("seconde panne");
    await click(p, ".fatal-block .fatal-close");
    expect(await p.poll("!document.querySelector('.fatal-panel')", 10_000)).toBe(true);
    expect(await p.poll(atBar, 10_000)).toBe(true);
  });
});

describe("copying", () => {
  test("Édition › Copier in the menu bar puts the selected text on the clipboard, and shows once", async () => {
    const p = await openPdf(pdf.mot);
    await loaded(p);
    const edition = node(await menus(p), "Édition");
    const labels = (edition.items ?? []).flatMap((n) => (n.text ? [n.text] : []));
    expect(labels.filter((t) => t === "Copier")).toEqual(["Copier"]);
    const spot = await textCentre(p, word);
    const runs = await p.session.execute<{ x: number; width: number }>(
      `const s = [...document.querySelectorAll('${view} .textLayer span')].find((s) => s.textContent.includes(${js(word)}));
       const r = document.createRange(); const t = s.firstChild; const at = t.textContent.indexOf(${js(word)});
       r.setStart(t, at); r.setEnd(t, at + ${word.length}); const b = r.getBoundingClientRect(); return { x: b.left, width: b.width };`,
    );
    await doubleClickAt(p, runs.x + runs.width / 2, spot.y);
    expect(await p.poll(`window.getSelection().toString().trim() === ${js(word)}`, 10_000)).toBe(true);
    // The display's clipboard is shared with the tests beside this one: a copy that a
    // neighbour's replaced is made again; one that never lands fails.
    let held = "";
    for (let attempt = 0; attempt < 3 && held !== word; attempt++) {
      await menus(p, ["Édition", "Copier"]);
      const deadline = Date.now() + 5_000;
      while ((held = clipboard()) !== word && Date.now() < deadline) await p.poll("false", 100);
    }
    expect(held).toBe(word);
  });
});

describe("links", () => {
  test("a file: or javascript: link does nothing; a web address goes to open_url", async () => {
    const p = await openPdf(pdf.liens);
    await loaded(p);
    // open_url is answered here, so that no browser starts; every call is recorded.
    await p.session.execute(
      `window.__opened = []; const real = window.fetch;
       window.fetch = (url, init) => {
         if (String(url).endsWith('/open_url')) { window.__opened.push(JSON.parse(init.body).url);
           return Promise.resolve(new Response('null', { headers: { 'Content-Type': 'application/json' } })); }
         return real(url, init); };`,
    );
    const start = await p.session.execute<string>("return location.href");
    for (const words of ["Fichier local", "Script dans"]) {
      const at = await textCentre(p, words);
      await clickAt(p, at.x, at.y);
      await clickAt(p, at.x, at.y, 1);
    }
    const web = await textCentre(p, "Site de la");
    await clickAt(p, web.x, web.y);
    expect(await p.poll("window.__opened.length > 0", 10_000)).toBe(true);
    expect(await p.session.execute("return window.__opened")).toEqual(["https://exemple.fr/rapport"]);
    expect(await p.session.execute("return location.href")).toBe(start);
    expect(await p.session.execute("return document.querySelectorAll('.dialog-backdrop').length")).toBe(0);
  });
});

describe("presentation", () => {
  test("F5 shows one page over the window; Space goes on, Escape comes back on that page", async () => {
    const p = await openPdf(pdf.deux);
    await loaded(p);
    await (await p.session.find(".pdf-container")).click();
    await keys(p, "F5");
    await p.waitFor(".pdf-show .show-hint", "1 / 2 — Échap pour quitter");
    expect(await p.poll("document.querySelector('.pdf-show canvas').width > 100", 30_000)).toBe(true);
    await keys(p, "Space");
    await p.waitFor(".pdf-show .show-hint", "2 / 2 — Échap pour quitter");
    // The show is full screen: the native menu bar is hidden until it ends.
    await drawn(p);
    await p.screenshot("pdf-presentation");
    await keys(p, "Escape");
    expect(await p.poll("!document.querySelector('.pdf-show')", 10_000)).toBe(true);
    await waitText(p, ".statusbar span", "Page 2 sur 2");
    await settled(p);
  });
});

describe("several tabs", () => {
  test("each tab keeps its own state; closing one leaves the others working", async () => {
    program = await Program.start({ args: ["--app", "pdf", pdf.deux, pdf.titres] });
    const p = program;
    await p.waitFor(".tab .name", "titres.pdf", 120_000);
    expect(await p.poll(`document.querySelectorAll('${view}').length === 2`, 30_000)).toBe(true);
    const shown = `${view}:not([style*="none"])`;
    expect(await p.poll(`document.querySelector('${shown}') && document.querySelector('${shown} .pdf-page-count').textContent === 'sur 2' && document.querySelector('${shown} .page[data-loaded="true"]')`, 60_000)).toBe(true);
    await click(p, `${shown} button.tb[title="Zoom avant (Ctrl++)"]`);
    await waitText(p, `${shown} .statusbar .zoomval`, "150 %");
    // The first tab: its own zoom, as it was fitted.
    await click(p, ".tab.doc:nth-child(2)");
    await waitText(p, `${shown} .statusbar .zoomval`, "125 %");
    await click(p, ".tab.doc:nth-child(2) .close");
    expect(await p.poll("document.querySelectorAll('.tab.doc').length === 1", 30_000)).toBe(true);
    await tabsUntil(p, ["Accueil", "*titres.pdf"]);
    // The document left is still searched in the worker both tabs shared.
    await keys(p, "Control", "f");
    await p.waitFor(`${shown} .pdf-findbar input`);
    await (await p.session.find(`${shown} .pdf-findbar input`)).sendKeys("Conclusion");
    await waitText(p, ".pdf-findbar .muted", "1 sur 1", 60_000);
    // And another opens in it.
    expect(await p.call("launch_app", { kind: "pdf", files: [pdf.long], newDoc: false })).toBe(null);
    await p.waitFor(".tab .name", "long.pdf", 60_000);
    expect(await p.poll(`document.querySelector('${shown} .pdf-page-count').textContent === 'sur ${longPages}' && document.querySelector('${shown} .page[data-loaded="true"]')`, 60_000)).toBe(true);
  });
});

describe("bad input", () => {
  test("a truncated PDF, and a file named .pdf that is not one, are refused in French", async () => {
    const cut = truncated(pdf.deux, join(folder, "coupe.pdf"), 0.3);
    let p = await openPdf(cut);
    await p.waitFor(`${view} .lost h2`, "Impossible d'afficher ce PDF.", 60_000);
    const why = await text(p, `${view} .lost p`);
    await settled(p);
    await p.screenshot("pdf-truncated");
    expect(why).toBe("Ce fichier PDF est invalide ou endommagé.");
    await p.stop();

    const fake = join(folder, "faux.pdf");
    writeFileSync(fake, "Ceci est une simple note, pas un PDF.\n");
    program = p = await Program.start({ args: ["--app", "pdf"] });
    await answerDialogs(p, ["open", [fake]], ["message", "OK"]);
    await click(p, ".home .new-card.open");
    const asked = await dialogsAsked(p);
    expect(asked.map((a) => a.dialog)).toEqual(["open", "message"]);
    expect(asked[1].args.message).toBe("Impossible d'ouvrir « faux.pdf ».\n\nce fichier n'est pas un document PDF");
    expect(await tabs(p)).toEqual(["*Accueil"]);
  });

  test("a 200-page PDF draws only the thumbnails in view", async () => {
    const p = await openPdf(pdf.long);
    await loaded(p);
    expect(await p.poll(`document.querySelectorAll('.pdf-thumbs button').length === ${longPages}`, 30_000)).toBe(true);
    await settled(p);
    const drawn = () => p.session.execute<number>("return [...document.querySelectorAll('.pdf-thumbs canvas.thumb')].filter((c) => c.height !== 155).length");
    const rendered = () => p.session.execute<number>(`return document.querySelectorAll('${view} .pdfViewer .page[data-loaded="true"]').length`);
    // Counted once every thumbnail in view is drawn: the panel has done its drawing by then.
    const inView = `[...document.querySelectorAll('.pdf-thumbs canvas.thumb')].filter((c) => {
        let { top, bottom } = c.getBoundingClientRect();
        for (let a = c.parentElement; a; a = a.parentElement)
          if (/auto|scroll|hidden/.test(getComputedStyle(a).overflowY)) { const r = a.getBoundingClientRect(); top = Math.max(top, r.top); bottom = Math.min(bottom, r.bottom); }
        return Math.min(bottom, innerHeight) > Math.max(top, 0); })`;
    expect(await p.poll(`${inView}.length > 0 && ${inView}.every((c) => c.height !== 155)`, 30_000)).toBe(true);
    const first = { thumbs: await drawn(), pages: await rendered() };
    console.log(`pages dessinées à l'ouverture : ${first.pages} ; vignettes dessinées : ${first.thumbs} sur ${longPages}`);
    expect(first.thumbs).toBeGreaterThan(0);
    expect(first.thumbs).toBeLessThan(12);
    expect(first.pages).toBeLessThan(6);
    await p.screenshot("pdf-200-pages");
    // Going to the last page brings its thumbnail into view and draws it, and only a few more.
    await p.session.execute("const f = document.querySelector('.pdf-page-input'); f.focus();");
    await (await p.session.find(".pdf-page-input")).sendKeys("200\uE007");
    await waitText(p, ".statusbar span", `Page ${longPages} sur ${longPages}`);
    expect(await p.poll(`document.querySelector('.pdf-thumbs button[data-page="${longPages}"] canvas').height !== 155`, 30_000)).toBe(true);
    expect(await drawn()).toBeLessThan(30);
  });
});

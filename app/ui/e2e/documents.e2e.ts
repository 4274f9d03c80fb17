// Opening, saving and closing documents in the real window: the command line, the lock
// question, the password prompt, saving a new document through the save dialog, the
// overwrite and close questions, files that cannot be opened, a recent files list that
// cannot be written, a document whose engine stopped, and saving onto a full or read-only
// disk. Native dialogs are answered from the test queue, native menu items chosen through
// the automation switch.
import { execFileSync } from "node:child_process";
import { closeSync, copyFileSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import {
  answerDialogs,
  click,
  convertedDocument,
  dialogsAsked,
  plantLock,
  protectedDocument,
  settled,
  tabs,
  windowTitle,
  zipEntries,
} from "./pages";
import { barUntil, menus, node, titles } from "./nativeMenu";
import { Program, tempDir } from "./program";
import { engineHolding, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let lettre = "";
let verrou = "";
let coffre = "";
let brouillon = "";
let perdu = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-docs-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    lettre = await convertedDocument(maker, folder, "lettre.docx", ["Madame, Monsieur,", "Veuillez agréer…"]);
    verrou = await convertedDocument(maker, folder, "verrou.docx", ["Pièce comptable."]);
    brouillon = await convertedDocument(maker, folder, "brouillon.docx", ["Premier jet."]);
    perdu = await convertedDocument(maker, folder, "perdu.docx", ["Texte dont le moteur s'arrêtera."]);
    coffre = await protectedDocument(maker, folder, "coffre.odt", "sésame");
  } finally {
    await maker.stop();
  }
  expect(zipEntries(lettre)).toContain("word/document.xml");
  expect(zipEntries(coffre)).toContain("META-INF/manifest.xml");
}, 300_000);

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

async function until(what: string, read: () => Promise<unknown>, want: unknown, ceilingMs = 60_000) {
  const deadline = Date.now() + ceilingMs;
  let last: unknown;
  for (;;) {
    last = await read();
    if (JSON.stringify(last) === JSON.stringify(want)) return;
    if (Date.now() > deadline) throw new Error(`${what} : ${JSON.stringify(last)} au lieu de ${JSON.stringify(want)}`);
    await program!.poll("false", 100);
  }
}

function gone(path: string, ceilingMs = 60_000): Promise<void> {
  return until(path, async () => existsSync(path), false, ceilingMs);
}

// The program's data folder in its home.
const dataFolder = (p: Program) => join(p.home, ".local", "share", "fr.pelmora.office");

// The notices shown at this moment: "{class} | {text}" each, oldest first.
const NOTICES = "[...document.querySelectorAll('.toast')].map((t) => t.className + ' | ' + t.textContent)";

describe("opening", () => {
  test("a file on the command line opens in a tab named after it, and titles the window", async () => {
    program = await Program.start({ args: ["--app", "writer", lettre] });
    await program.waitFor(".tab.doc .name", "lettre.docx", 120_000);
    await until("onglets", () => tabs(program!), ["Accueil", "*lettre.docx"]);
    await until("titre", () => windowTitle(program!), "lettre.docx — UlvoWriter");
    expect(await program.session.execute("return document.querySelector('.tab.doc').className")).toBe("tab doc kind-text active");
    expect(await program.session.execute("return [...document.querySelectorAll('.file-actions button')].map((b) => b.textContent)")).toEqual([
      "Ouvrir",
      "Enregistrer sous",
    ]);
    await settled(program);
    await program.screenshot("document-writer-tab");
  });

  test("another user's lock asks with the owner's name; reading only keeps the lock", async () => {
    const lock = plantLock(verrou, "Marie Comptable", "poste-3", "12.03.2025 09:14");
    program = await Program.start({ args: ["--app", "writer"] });
    await answerDialogs(program, ["open", [verrou]], ["message", "Lecture seule"]);
    await click(program, ".home .new-card.open");
    await program.waitFor(".tab.doc .name", "verrou.docx", 120_000);
    const asked = await dialogsAsked(program);
    expect(asked.map((a) => a.dialog)).toEqual(["open", "message"]);
    expect(asked[0].args.filters?.[0].name).toBe("Textes");
    expect(asked[1].args as object).toMatchObject({
      title: "Document verrouillé",
      kind: "warning",
      buttons: ["Ouvrir en modification", "Lecture seule"],
    });
    expect(asked[1].args.message).toBe(
      "Ce document est déjà ouvert par Marie Comptable sur poste-3 (12.03.2025 09:14).\n\n" +
        "Il est ouvert en lecture seule. Si vous êtes sûr que personne ne l'utilise (par exemple après un arrêt brutal), " +
        "vous pouvez l'ouvrir en modification.",
    );
    expect(existsSync(lock)).toBe(true);
    rmSync(lock);
  });

  test("a protected document asks for its password again when it is wrong, and opens with the right one", async () => {
    program = await Program.start({ args: ["--app", "writer"] });
    await answerDialogs(program, ["open", [coffre]]);
    await click(program, ".home .new-card.open");
    const prompt = 'form.print-dialog[role="dialog"][aria-label="Mot de passe"]';
    await program.waitFor(`${prompt} label`, "Ce document est protégé par un mot de passe :", 120_000);
    expect(await program.session.execute(`return document.querySelector('${prompt} .lo-title span').textContent`)).toBe(
      "Document protégé — coffre.odt",
    );
    // The field has the focus; Ouvrir waits for a password.
    expect(await program.poll("document.activeElement && document.activeElement.type === 'password'")).toBe(true);
    expect(await program.session.execute(`return document.querySelector('${prompt} .primary').disabled`)).toBe(true);
    await settled(program);
    await program.screenshot("password-prompt");
    await (await program.session.find(`${prompt} input`)).sendKeys("faux");
    await click(program, `${prompt} .primary`);
    await program.waitFor(`${prompt} label`, "Mot de passe incorrect. Essayez de nouveau :", 120_000);
    const field = () => program!.session.execute<string>(`return document.querySelector('${prompt} input').value`);
    await until("champ vidé", field, "");
    await (await program.session.find(`${prompt} input`)).sendKeys("sésame");
    await until("mot de passe saisi", field, "sésame");
    // Enter in the field submits.
    await (await program.session.find(`${prompt} input`)).sendKeys("\uE007");
    await program.waitFor(".tab.doc .name", "coffre.odt", 120_000);
    expect(await program.poll(`!document.querySelector('${prompt}')`)).toBe(true);
    await until("onglets", () => tabs(program!), ["Accueil", "*coffre.odt"]);
  });

  test("a missing file, a folder and a path with a NUL byte are told in French, other tabs stay", async () => {
    program = await Program.start({ args: ["--app", "writer", lettre] });
    await program.waitFor(".tab.doc .name", "lettre.docx", 120_000);
    const absent = join(folder, "absent.docx");
    const dossier = join(folder, "un dossier");
    mkdirSync(dossier, { recursive: true });
    await answerDialogs(program, ["open", [absent]], ["message", "OK"], ["open", [dossier]], ["message", "OK"]);
    await click(program, ".file-actions button[title^='Ouvrir']");
    await click(program, ".file-actions button[title^='Ouvrir']");
    const asked = (await dialogsAsked(program)).filter((a) => a.dialog === "message");
    expect(asked.map((a) => [a.args.title, a.args.kind])).toEqual([
      ["UlvoWriter", "error"],
      ["UlvoWriter", "error"],
    ]);
    expect(asked[0].args.message).toMatch(/^Impossible d'ouvrir « absent\.docx »\.\n\n.*absent\.docx/);
    expect(asked[1].args.message).toMatch(/^Impossible d'ouvrir « un dossier »\.\n\n.*un dossier/);
    for (const a of asked) expect(a.args.message).not.toMatch(/No such file|Is a directory/);

    await answerDialogs(program, ["open", [join(folder, "nul\u0000.docx")]]);
    await click(program, ".file-actions button[title^='Ouvrir']");
    await program.waitFor(".toast.error");
    const notice = await program.session.execute<string>("return document.querySelector('.toast.error').textContent");
    expect(notice).toMatch(/nul/);
    await settled(program);
    await program.screenshot("notice-nul-path");
    expect(await tabs(program)).toEqual(["Accueil", "*lettre.docx"]);
  });
});

describe("saving and closing", () => {
  test("a new text document saved as « lettre » becomes lettre.docx; saving again asks before replacing", async () => {
    const where = tempDir("ulvo-e2e-save-");
    try {
      program = await Program.start({ args: ["--app", "writer"] });
      await click(program, ".home .new-card:not(.open)");
      await program.waitFor(".tab.doc .name", "Sans titre", 120_000);
      await until("titre", () => windowTitle(program!), "Sans titre — UlvoWriter");
      const target = join(where, "lettre");
      await answerDialogs(program, ["save", target]);
      await click(program, ".file-actions button[title^='Enregistrer sous']");
      await program.waitFor(".tab.doc .name", "lettre.docx", 120_000);
      const [asked] = await dialogsAsked(program);
      expect(asked.args.defaultPath).toBe("Sans titre.docx");
      expect(asked.args.filters?.[0].name).toBe("Document Word");
      expect(zipEntries(`${target}.docx`)).toContain("word/document.xml");
      await program.waitFor(".toast", "Document enregistré.");
      await until("titre", () => windowTitle(program!), "lettre.docx — UlvoWriter");

      // Closed, its engine gone: the name is free for the next document.
      await click(program, ".tab.doc .close");
      expect(await program.poll("!document.querySelector('.tab.doc')")).toBe(true);
      await gone(join(where, ".~lock.lettre.docx#"));
      await click(program, ".home .new-card:not(.open)");
      await program.waitFor(".tab.doc .name", "Sans titre", 120_000);
      const before = zipEntries(`${target}.docx`);
      await answerDialogs(program, ["save", target], ["message", "Annuler"], ["save", target], ["message", "Remplacer"]);
      await click(program, ".file-actions button[title^='Enregistrer sous']");
      await program.waitFor(".tab.doc .name", "lettre.docx", 120_000);
      const again = await dialogsAsked(program);
      expect(again.map((a) => a.dialog)).toEqual(["save", "message", "save", "message"]);
      expect(again[1].args as object).toMatchObject({
        message: "« lettre.docx » existe déjà. Le remplacer ?",
        buttons: ["Remplacer", "Annuler"],
        kind: "warning",
      });
      // Annuler came back to the dialog, on the completed name.
      expect(again[2].args.defaultPath).toBe(`${target}.docx`);
      expect(zipEntries(`${target}.docx`)).toEqual(before);
    } finally {
      rmSync(where, { recursive: true, force: true });
    }
  });

  test("closing a modified document asks first; Annuler keeps it, Ne pas enregistrer closes it", async () => {
    program = await Program.start({ args: ["--app", "writer", brouillon] });
    await program.waitFor(".tab.doc .name", "brouillon.docx", 120_000);
    // The only document this program opened has the first id.
    expect(await program.call("doc_call", { doc: 1, req: { cmd: "text", text: "Ajout. " } })).toMatchObject({ ok: true });
    await program.waitFor(".tab.doc .name", "• brouillon.docx", 60_000);
    await until("titre", () => windowTitle(program!), "• brouillon.docx — UlvoWriter");
    await answerDialogs(program, ["message", "Annuler"]);
    await click(program, ".tab.doc .close");
    const [question] = await dialogsAsked(program);
    expect(question.args as object).toMatchObject({
      title: "Fermer le document",
      kind: "warning",
      message: "Les modifications de « brouillon.docx » ne sont pas enregistrées.\n\nVoulez-vous les enregistrer avant de fermer ?",
      buttons: ["Enregistrer", "Ne pas enregistrer", "Annuler"],
    });
    expect(await tabs(program)).toEqual(["Accueil", "*• brouillon.docx"]);
    await answerDialogs(program, ["message", "Ne pas enregistrer"]);
    await click(program, ".tab.doc .close");
    // Asked again, with the changes still there: Annuler had kept the document as it was.
    expect((await dialogsAsked(program)).map((a) => a.args.message)).toEqual([question.args.message]);
    expect(await program.poll("!document.querySelector('.tab.doc')")).toBe(true);
    await until("onglets", () => tabs(program!), ["*Accueil"]);
  });
});

describe("failures around a document", () => {
  test("a save whose recent files cannot be written tells both, the save and the failure", async () => {
    const where = tempDir("ulvo-e2e-recents-");
    try {
      program = await Program.start({ args: ["--app", "writer", lettre] });
      await program.waitFor(".tab.doc .name", "lettre.docx", 120_000);
      const list = join(dataFolder(program), "recents.json");
      await until("liste des récents", async () => existsSync(list) && readFileSync(list, "utf8").includes(lettre), true);
      // The list's lock file turned into a folder: the next write of the list fails.
      const lock = join(dataFolder(program), "recents.json.lock");
      rmSync(lock, { force: true });
      mkdirSync(lock);
      const target = join(where, "copie.docx");
      await answerDialogs(program, ["save", target]);
      await click(program, ".file-actions button[title^='Enregistrer sous']");
      const both = await program.poll(
        `(() => { const n = ${NOTICES};
           return n.includes('toast info | Document enregistré.') &&
             n.some((t) => t.startsWith('toast error | Liste des documents récents non mise à jour : ')); })()`,
        120_000,
      );
      expect(both, `notices : ${JSON.stringify(await program.session.execute(`return ${NOTICES}`))}`).toBe(true);
      expect(zipEntries(target)).toContain("word/document.xml");
      await settled(program);
      await program.screenshot("notices-save-and-recents");
    } finally {
      rmSync(where, { recursive: true, force: true });
    }
  });

  test("a lost document's tab keeps the application's menu items and its close; its document commands are disabled", async () => {
    program = await Program.start({ args: ["--app", "writer", perdu] });
    await viewReady(program, "text");
    await barUntil(program, "barre du document", (bar) => node(bar, "Fichier", "Enregistrer").enabled === true);
    let engine: number | null = null;
    await until("moteur du document", async () => (engine = engineHolding(program!.home, perdu)) !== null, true);
    process.kill(engine!, "SIGKILL");
    await program.waitFor(".lost h2", "Le moteur de ce document s'est arrêté.", 60_000);
    expect(await program.session.execute("return document.querySelector('.lost').textContent")).toContain(
      `Pour le retrouver, rouvrez-le depuis le disque : « Rouvrir le document » ouvre sa dernière version enregistrée, ${perdu}.`,
    );

    const bar = await barUntil(program, "barre du document perdu", (b) => node(b, "Fichier", "Enregistrer").enabled === false);
    const items: string[][] = [
      ["Fichier", "Nouveau", "Document texte"],
      ["Fichier", "Ouvrir…"],
      ["Fichier", "Enregistrer"],
      ["Fichier", "Enregistrer sous…"],
      ["Fichier", "Exporter en PDF…"],
      ["Fichier", "Imprimer…"],
      ["Fichier", "Fermer le document"],
      ["Édition", "Annuler"],
      ["Format", "Texte", "Gras"],
      ["Outils", "UlvoCorrect", "Options d'UlvoCorrect…"],
      ["Aide", "À propos d'UlvoWriter"],
    ];
    expect(Object.fromEntries(items.map((path) => [path.join(" › "), node(bar, ...path).enabled]))).toEqual({
      "Fichier › Nouveau › Document texte": true,
      "Fichier › Ouvrir…": true,
      "Fichier › Enregistrer": false,
      "Fichier › Enregistrer sous…": false,
      "Fichier › Exporter en PDF…": false,
      "Fichier › Imprimer…": false,
      "Fichier › Fermer le document": true,
      "Édition › Annuler": false,
      "Format › Texte › Gras": false,
      "Outils › UlvoCorrect › Options d'UlvoCorrect…": true,
      "Aide › À propos d'UlvoWriter": true,
    });
    // The shortcuts stay bound to their items: Ctrl+W closes, Ctrl+S and Ctrl+Maj+S are greyed with theirs.
    expect(node(bar, "Fichier", "Fermer le document").accelerator).toBe("<Primary>w");
    expect(await program.session.execute("return document.querySelector(\".file-actions button[title^='Enregistrer sous']\").disabled")).toBe(true);
    await settled(program);
    await program.screenshot("document-lost");
    await expect(menus(program, ["Fichier", "Enregistrer sous…"])).rejects.toThrow("« Fichier › Enregistrer sous… » est désactivé");

    await menus(program, ["Aide", "À propos d'UlvoWriter"]);
    await program.waitFor(".about button", "Fermer");
    await click(program, ".about button");
    expect(await program.poll("!document.querySelector('.about')")).toBe(true);
    await answerDialogs(program, ["open", null]);
    await menus(program, ["Fichier", "Ouvrir…"]);
    expect((await dialogsAsked(program)).map((a) => a.dialog)).toEqual(["open"]);
    expect(await tabs(program)).toEqual(["Accueil", "*perdu.docx"]);

    await menus(program, ["Fichier", "Fermer le document"]);
    expect(await program.poll("!document.querySelector('.tab.doc')")).toBe(true);
    await until("onglets", () => tabs(program!), ["*Accueil"]);
    await barUntil(program, "barre de l'accueil", (b) => JSON.stringify(titles(b)) === JSON.stringify(["Fichier", "Aide"]));
  });
});

// A small disk of its own (a tmpfs: root only, as CI runs), to fill up or make read-only.
class SmallDisk {
  readonly path = tempDir("ulvo-e2e-disk-");
  private constructor() {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=2048k,mode=0755", "tmpfs", this.path]);
  }
  static make(): SmallDisk | null {
    return process.getuid?.() === 0 ? new SmallDisk() : null;
  }
  fill(): void {
    const fd = openSync(join(this.path, ".remplissage"), "a");
    const block = Buffer.alloc(4096, 120);
    try {
      for (;;) writeSync(fd, block);
    } catch (e) {
      if ((e as NodeJS.ErrnoException).code !== "ENOSPC") throw e;
    } finally {
      closeSync(fd);
    }
  }
  readOnly(): void {
    execFileSync("mount", ["-o", "remount,ro", this.path]);
  }
  remove(): void {
    execFileSync("umount", ["-l", this.path]);
    rmSync(this.path, { recursive: true, force: true });
  }
}

describe("saving onto a full or read-only disk", () => {
  test("the failure names the file and says why in French, as the one message; the document keeps its lock", async (context) => {
    const disk = SmallDisk.make();
    if (!disk) {
      console.warn("ignoré : un petit disque de test (tmpfs) demande les droits de root");
      context.skip();
      return;
    }
    let readOnly: SmallDisk | null = null;
    try {
      const plein = join(disk.path, "plein.docx");
      copyFileSync(lettre, plein);
      const lock = join(disk.path, ".~lock.plein.docx#");
      program = await Program.start({ args: ["--app", "writer", plein] });
      await program.waitFor(".tab.doc .name", "plein.docx", 120_000);
      expect(existsSync(lock)).toBe(true);
      expect(await program.call("doc_call", { doc: 1, req: { cmd: "text", text: "Ajout. " } })).toMatchObject({ ok: true });
      await program.waitFor(".tab.doc .name", "• plein.docx", 60_000);

      disk.fill();
      await answerDialogs(program, ["message", "OK"]);
      await menus(program, ["Fichier", "Enregistrer"]);
      const [failed] = await dialogsAsked(program);
      expect(failed.args as object).toMatchObject({
        message: `L'enregistrement a échoué.\n\n${plein} : plus de place sur le disque`,
        title: "UlvoWriter",
        kind: "error",
      });
      // Still modified and still locked: another user cannot take it for writing.
      await program.waitFor(".tab.doc .name", "• plein.docx", 60_000);
      expect(existsSync(lock)).toBe(true);
      // The office's own report of the failure (« Ressource épuisée. No more space on
      // device. ») is no second notice.
      await settled(program);
      const notices = await program.session.execute<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.textContent)");
      expect(notices.filter((n) => /Ressource|No more space|void/.test(n))).toEqual([]);
      await program.screenshot("save-full-disk");

      // A copy onto a read-only disk (another one: this one holds the open document, which
      // keeps it from turning read-only): the copy's path and the cause.
      readOnly = SmallDisk.make()!;
      readOnly.readOnly();
      const copie = join(readOnly.path, "copie.docx");
      await answerDialogs(program, ["save", copie], ["message", "OK"]);
      await click(program, ".file-actions button[title^='Enregistrer sous']");
      const asked = await dialogsAsked(program);
      expect(asked.map((a) => a.dialog)).toEqual(["save", "message"]);
      expect(asked[1].args.message).toBe(`L'enregistrement a échoué.\n\n${copie} : le disque est en lecture seule`);
      await program.waitFor(".tab.doc .name", "• plein.docx", 60_000);
      // Nor did the office's report of the first failure come late, after a second one.
      const later = await program.session.execute<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.textContent)");
      expect(later.filter((n) => /Ressource|No more space|void/.test(n))).toEqual([]);
    } finally {
      await program?.stop();
      program = null;
      disk.remove();
      readOnly?.remove();
    }
  });
});

// Opening, saving and closing documents in the real window: the command line, the lock
// question, the password prompt, saving a new document through the save dialog, the
// overwrite and close questions, and files that cannot be opened. Native dialogs are
// answered from the test queue.
import { existsSync, mkdirSync, rmSync } from "node:fs";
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
import { Program, tempDir } from "./program";

let program: Program | null = null;
let folder = "";
let lettre = "";
let verrou = "";
let coffre = "";
let brouillon = "";

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-docs-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    lettre = await convertedDocument(maker, folder, "lettre.docx", ["Madame, Monsieur,", "Veuillez agréer…"]);
    verrou = await convertedDocument(maker, folder, "verrou.docx", ["Pièce comptable."]);
    brouillon = await convertedDocument(maker, folder, "brouillon.docx", ["Premier jet."]);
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

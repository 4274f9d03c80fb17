// The proofreading dialogs in the real window, over a registration file and an options file
// made by the test and a fake proofreader that records its look-ups.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { afterEach, describe, expect, test } from "vitest";
import { chooseDocumentMenuEntry, script, typeInto } from "./dialogs";
import { textDocument } from "./fixtures";
import { settled } from "./pages";
import { homeLeft, Program, removeFolder, tempDir } from "./program";
import { until } from "./view";

let program: Program | null = null;
let home = "";

// The home goes once no process of it writes in it any more (stop() waits for them, and a
// program whose start failed may have left an engine starting).
afterEach(async () => {
  await program?.stop();
  program = null;
  if (home) {
    await homeLeft(home);
    removeFolder(home);
  }
  home = "";
});

const OPTIONS_DIALOG = '.dialog-backdrop .ulvocorrect-dialog[role="dialog"][aria-label="UlvoCorrect"]';
const DICTIONARY = '.dialog-backdrop .ulvocorrect-dialog.dictionary[role="dialog"][aria-label="Dictionnaire UlvoCorrect"]';

// A home folder holding UlvoCorrect's registration (a fake command-line program that
// answers look-ups and records them, and a window program) and the user's options.
function proofreaderHome(options: string): { home: string; lookups: string; optionsFile: string } {
  const folder = tempDir("ulvo-e2e-correct-");
  const bin = join(folder, "ulvocorrect");
  const lookups = join(bin, "lookups");
  script(
    join(bin, "ulvocorrect-cli"),
    `case "$1" in
  verifier) cat > /dev/null; echo '[]' ;;
  definir) printf '%s\\n' "$1 $2" >> "${lookups}"; printf '%s, n. f.\\n  1. Premier sens.\\n  2. Second sens.\\n' "$2" ;;
  *) printf '%s\\n' "$1 $2" >> "${lookups}"; printf '%s de %s\\n' "$1" "$2" ;;
esac
`,
  );
  script(join(bin, "ulvocorrect-app"), "exit 0\n");
  mkdirSync(join(folder, ".config/pelmora"), { recursive: true });
  writeFileSync(
    join(folder, ".config/pelmora/ulvocorrect.json"),
    JSON.stringify({
      ulvocorrect_version: "3.1",
      cli: join(bin, "ulvocorrect-cli"),
      app: join(bin, "ulvocorrect-app"),
      products: { ulvooffice: { enabled: true } },
    }),
  );
  const data = join(folder, ".local/share/fr.pelmora.office");
  mkdirSync(data, { recursive: true });
  const optionsFile = join(data, "ulvocorrect-options.json");
  writeFileSync(optionsFile, options);
  return { home: folder, lookups, optionsFile };
}

async function start(args: string[]): Promise<Program> {
  program = await Program.start({ args, home, env: { XDG_CONFIG_HOME: undefined, XDG_DATA_HOME: undefined } });
  return program;
}

const same = (want: unknown) => (v: unknown) => isDeepStrictEqual(v, want);

function optionsShown(p: Program) {
  return p.session.execute<unknown>(
    `const d = document.querySelector('.ulvocorrect-dialog');
     const boxes = [...d.querySelectorAll('input[type=checkbox]')].map((b) => b.checked);
     return {
       heading: d.querySelector('h2').textContent,
       state: d.querySelector('.uc-state').className + ' | ' + d.querySelector('.uc-state').textContent,
       enabled: boxes[0], regional: boxes[1], style: boxes[2],
       international: d.querySelectorAll('input[type=radio]')[1].checked,
       variant: d.querySelector('select').value,
       disabled: d.querySelector('fieldset').disabled,
       note: d.querySelector('.note').textContent,
       buttons: [...d.querySelectorAll('.buttons button')].map((b) => b.textContent),
     };`,
  );
}

describe("proofreading dialogs", () => {
  test("the options dialog shows the registration and the options file, and unticking rewrites the file", async () => {
    const made = proofreaderHome('{"international": true, "variant": "1990", "style": true, "regional": false}');
    home = made.home;
    const p = await start(["--app", "writer"]);
    await p.waitFor(".home button.link");
    await (await p.session.find(".home button.link")).click();
    await p.waitFor(OPTIONS_DIALOG);
    // The dialog shows the proofreader's state once the back end has answered.
    const shown = {
      heading: "UlvoCorrect 3.1",
      state:
        "uc-state on | UlvoCorrect corrige le français de vos documents : orthographe, grammaire, typographie et particularités du français québécois.",
      enabled: true,
      regional: false,
      style: true,
      international: true,
      variant: "1990",
      disabled: false,
      note: "Le profil et les options valent pour les paragraphes vérifiés ensuite. Le dictionnaire personnel et les mots ignorés se règlent dans UlvoCorrect.",
      buttons: ["Ouvrir UlvoCorrect…", "Fermer"],
    };
    expect(await until(p, "options", () => optionsShown(p), same(shown))).toEqual(shown);
    await settled(p);
    await p.screenshot("proofreading-options");

    await (await p.session.find(`${OPTIONS_DIALOG} input[type=checkbox]`)).click();
    await p.waitFor(`${OPTIONS_DIALOG} .uc-state.off`);
    const written = '{\n  "enabled": false,\n  "international": true,\n  "variant": "1990",\n  "style": true,\n  "regional": false\n}';
    expect(await until(p, "fichier des options", async () => readFileSync(made.optionsFile, "utf8"), (t) => t === written)).toBe(written);
    const off = {
      state: "uc-state off | UlvoCorrect est désactivé : la correction est faite par le correcteur intégré.",
      enabled: false,
      note: "Activer ou désactiver UlvoCorrect vaut pour les documents ouverts ensuite : fermez et rouvrez un document ouvert pour l'appliquer.",
    };
    const offShown = (v: unknown) => Object.entries(off).every(([k, x]) => (v as Record<string, unknown>)[k] === x);
    expect(await until(p, "options désactivées", () => optionsShown(p), offShown)).toMatchObject(off);
    await settled(p);
    await p.screenshot("proofreading-options-off");
    await (await p.session.find(`${OPTIONS_DIALOG} .buttons .primary`)).click();
    expect(await p.poll("!document.querySelector('.ulvocorrect-dialog')")).toBe(true);

    // A new opening asks for the status again.
    await (await p.session.find(".home button.link")).click();
    await p.waitFor(`${OPTIONS_DIALOG} .uc-state.off`);
  });

  test("the dictionary looks up the word at the cursor, another kind, and refuses what is not a word", async () => {
    const made = proofreaderHome("");
    home = made.home;
    const document = textDocument(home, "lettre.fodt", ["Maison de campagne à louer."]);
    const p = await start(["--app", "writer", document]);
    await p.waitFor(".tab.doc.active .name", "lettre.fodt", 120_000);
    await chooseDocumentMenuEntry(p, "Dictionnaire…");
    await p.waitFor(DICTIONARY);
    await p.waitFor(`${DICTIONARY} pre.result`, "Premier sens.");
    const shown = () =>
      p.session.execute<unknown>(
        `const d = document.querySelector('.dictionary');
         return { field: d.querySelector('input').value, focused: document.activeElement === d.querySelector('input'),
           active: d.querySelector('.tabs .active').textContent,
           result: d.querySelector('.result').className + ' | ' + d.querySelector('.result').textContent };`,
      );
    const first = {
      field: "Maison",
      focused: true,
      active: "Définition",
      result: "result | Maison, n. f.\n  1. Premier sens.\n  2. Second sens.",
    };
    expect(await until(p, "dictionnaire", shown, same(first))).toEqual(first);
    await settled(p);
    await p.screenshot("dictionary");

    await (await p.session.findAll(`${DICTIONARY} .tabs button`))[1].click();
    await p.waitFor(`${DICTIONARY} pre.result`, "synonymes de Maison");

    // An empty word: nothing is asked.
    await typeInto(p, `${DICTIONARY} input`, "");
    await (await p.session.find(`${DICTIONARY} button[type=submit]`)).click();
    await p.waitFor(`${DICTIONARY} pre.result`, "Saisissez un mot.");

    // A word that reads as an option: the back end refuses it, the proofreader never sees it.
    await typeInto(p, `${DICTIONARY} input`, "-v\uE007");
    await p.waitFor(`${DICTIONARY} pre.result.error`, "sélectionnez un mot");
    await settled(p);
    await p.screenshot("dictionary-refused");
    expect(readFileSync(made.lookups, "utf8")).toBe("definir Maison\nsynonymes Maison\n");

    await (await p.session.find(`${DICTIONARY} .buttons .primary`)).click();
    expect(await p.poll("!document.querySelector('.dictionary')")).toBe(true);
    expect(existsSync(made.optionsFile)).toBe(true);
  });
});

// Files whose names are not UTF-8 (old archives, other systems' disks) in the real window
// with real LibreOffice: opened from the command line of the first start and of a later
// one, shown with U+FFFD for each bad byte in the tab, the title and the recent files, and
// saved in place into the same file.
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { answerDialogs, click, convertedDocument, dialogsAsked, settled, tabs, windowTitle, zipText } from "./pages";
import { Program, programPath, tempDir } from "./program";
import { chord, typeKeys, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let source = "";
let scripts = 0;

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-names-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    source = await convertedDocument(maker, folder, "source.odt", ["Premier paragraphe."]);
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

// A path in the test folder from Latin-1 text: each character below 256 one byte, so "é"
// is the single byte 0xE9 that is no UTF-8.
const bytePath = (relative: string) => Buffer.concat([Buffer.from(`${folder}/`), Buffer.from(relative, "latin1")]);

// The octal escapes that printf turns back into the path's bytes.
const printfBytes = (path: Buffer) => [...path].map((b) => "\\" + b.toString(8).padStart(3, "0")).join("");

// A script that starts the program with its arguments and then `path`, for the driver: a
// command line of WebDriver is text and cannot carry the bytes.
function startingWith(path: Buffer): string {
  const script = join(folder, `demarre-${++scripts}.sh`);
  writeFileSync(script, `#!/bin/sh\nexec '${programPath()}' "$@" "$(printf '${printfBytes(path)}')"\n`, { mode: 0o755 });
  return script;
}

describe("a file named in bytes that are not UTF-8", () => {
  test("opens from the first start's command line, reads with U+FFFD, and saves in place into the same file", async () => {
    const file = bytePath("caf\xe9 \xff.odt");
    copyFileSync(source, file);
    const shown = "caf\uFFFD \uFFFD.odt";
    program = await Program.start({ program: startingWith(file), args: ["--app", "writer"] });
    await viewReady(program, "text");
    expect(await tabs(program)).toEqual(["Accueil", `*${shown}`]);
    await until(program, "titre", () => windowTitle(program!), (t) => t === `${shown} — UlvoWriter`);

    await typeKeys(program, "Ajout ");
    await program.waitFor(".tab.doc .name", `• ${shown}`);
    await chord(program, "\uE009", "s");
    await until(program, "onglet", () => tabs(program!), (t) => t[1] === `*${shown}`, 120_000);
    await settled(program);
    await program.screenshot("filenames-saved");
    expect(zipText(file, "content.xml")).toMatch(/Ajout Premier paragraphe\./);
    // Written into the file itself: no file of the name as it reads appeared beside it.
    const names = readdirSync(folder, { encoding: "buffer" }).map((n) => n.toString("latin1"));
    expect(names.filter((n) => n.startsWith("caf"))).toEqual(["caf\xe9 \xff.odt"]);

    // Under a new name, as the file chooser gives one in bytes: the dialog was offered the
    // name as it reads, beside the file.
    await answerDialogs(program, ["save", `file://${folder}/copie%E9.odt`]);
    await click(program, ".file-actions button[title^='Enregistrer sous']");
    await program.waitFor(".tab.doc .name", "copie\uFFFD.odt", 120_000);
    const [asked] = await dialogsAsked(program);
    expect(asked.args.defaultPath).toBe(`file://${folder}/caf%EF%BF%BD%20%EF%BF%BD.odt`);
    expect(zipText(bytePath("copie\xe9.odt"), "content.xml")).toMatch(/Ajout Premier paragraphe\./);
  });

  test("opens when a later start hands it over, its folder also named in bytes, and joins the recent files", async () => {
    mkdirSync(bytePath("m\xe9dia"));
    const file = bytePath("m\xe9dia/r\xe9sum\xe9 \xff.odt");
    copyFileSync(source, file);
    const shown = "r\uFFFDsum\uFFFD \uFFFD.odt";
    program = await Program.start({ args: ["--app", "writer"] });
    await program.waitFor(".tab-home");

    const env: NodeJS.ProcessEnv = { ...process.env, HOME: program.home };
    delete env.XDG_DATA_HOME;
    delete env.ULVO_APP;
    const later = spawn("sh", ["-c", `exec "$0" --app writer "$(printf '${printfBytes(file)}')"`, programPath()], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let errors = "";
    later.stderr.on("data", (d) => (errors += String(d)));
    const code = await new Promise<number | null>((resolve) => later.on("exit", resolve));
    expect(code, errors).toBe(0);
    expect(errors).toContain("UlvoWriter est déjà ouvert : demande transmise à sa fenêtre.");

    await viewReady(program, "text");
    expect(await tabs(program)).toEqual(["Accueil", `*${shown}`]);
    await until(program, "titre", () => windowTitle(program!), (t) => t === `${shown} — UlvoWriter`);
    await settled(program);
    await program.screenshot("filenames-forwarded");

    // The home screen lists it by the name and folder as they read.
    await (await program.session.find(".tab-home")).click();
    await program.waitFor(".recents .name", shown);
    const row = await program.session.execute<string[]>(
      "const b = document.querySelector('.recents button'); return [b.querySelector('.name').textContent, b.querySelector('.path').textContent, b.title];",
    );
    expect(row).toEqual([shown, `${folder}/m\uFFFDdia/`, `${folder}/m\uFFFDdia/${shown}`]);
    await settled(program);
    await program.screenshot("filenames-recents");
  });
});

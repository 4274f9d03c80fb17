// Printing from the real window: a two-page text document printed through a private CUPS
// server, then through fake print tools that record what they were given, fail when told
// to, or list no printer at all (the system preview stays).
import { existsSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { CupsServer, jobIdOf, jobOption } from "./cups";
import { chooseDocumentMenuEntry, chooseOption, script, typeInto } from "./dialogs";
import { textDocument } from "./fixtures";
import { click, settled } from "./pages";
import { Program, tempDir } from "./program";

let program: Program | null = null;
let folder = "";
let document = "";

beforeAll(() => {
  folder = tempDir("ulvo-e2e-print-");
  document = textDocument(folder, "deux-pages.fodt", ["Première page", "\f", "Seconde page"]);
});

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const DIALOG = '.dialog-backdrop .print-dialog[role="dialog"][aria-label="Imprimer"]';

// The program with the document open in its tab.
async function withDocument(env: Record<string, string>): Promise<Program> {
  const p = await Program.start({ args: ["--app", "writer", document], env });
  program = p;
  await p.waitFor(".tab.doc.active .name", "deux-pages.fodt", 120_000);
  return p;
}

async function openPrintDialog(p: Program): Promise<void> {
  await chooseDocumentMenuEntry(p, "Imprimer…");
  await p.waitFor(DIALOG);
  await p.waitFor(`${DIALOG} .lo-title`, "Imprimer — deux-pages.fodt");
}

function buttonState(p: Program) {
  return p.session.execute<Record<string, boolean>>(
    `const out = {};
     for (const b of document.querySelectorAll('.print-actions button')) out[b.textContent] = b.disabled;
     return out;`,
  );
}

// The notice holding `contains`, once shown, as "{class} | {text}" (notices stack: an earlier
// one may still show above it).
async function toastText(p: Program, contains: string): Promise<string> {
  await p.waitFor(".toast", contains, 300_000);
  return p.session.execute<string>(
    "const t = [...document.querySelectorAll('.toast')].find((e) => e.textContent.includes(arguments[0])); return t.className + ' | ' + t.textContent",
    contains,
  );
}

function pdfPages(bytes: Buffer | string): number {
  const path = typeof bytes === "string" ? bytes : join(folder, `job-${Date.now()}.pdf`);
  if (typeof bytes !== "string") writeFileSync(path, bytes);
  const info = spawnSync("pdfinfo", [path], { encoding: "utf8" });
  const line = info.stdout.split("\n").find((l) => l.startsWith("Pages:"));
  return line ? Number(line.slice(6).trim()) : -1;
}

describe("print dialog", () => {
  test("prints page 2 in two copies, two-sided on the long edge, through a CUPS server", async () => {
    const cups = await CupsServer.start();
    try {
      expect(cups.run("lpadmin", ["-d", CupsServer.queue]).status).toBe(0);
      const p = await withDocument(cups.env);
      await openPrintDialog(p);
      await p.waitFor(`${DIALOG} select option`, "ulvotest (par défaut)");

      await click(p, `${DIALOG} input.range`);
      expect(await p.poll("document.querySelectorAll('.print-dialog input[type=radio]')[1].checked")).toBe(true);
      await typeInto(p, `${DIALOG} input.range`, "2");
      await typeInto(p, `${DIALOG} input[type=number]`, "2");
      await chooseOption(p, `${DIALOG} .print-row label:nth-child(2) select`, "two-sided-long-edge");
      await settled(p);
      await p.screenshot("print-dialog");
      await click(p, `${DIALOG} .print-actions .primary`);

      const toast = await toastText(p, "Impression envoyée");
      expect(toast).toMatch(/^toast info \| Impression envoyée \(request id is ulvotest-\d+ \(1 file\(s\)\)\)\.$/);
      expect(await p.poll(`!document.querySelector('.print-dialog')`)).toBe(true);
      const job = await cups.job(jobIdOf(toast));
      expect(job, cups.errorLog()).not.toBeNull();
      expect(job!.args[2]).toBe("deux-pages");
      expect(job!.args[3]).toBe("2");
      expect(jobOption(job!.args[4], "sides")).toBe("two-sided-long-edge");
      expect(job!.bytes.subarray(0, 5).toString()).toBe("%PDF-");
      expect(pdfPages(job!.bytes)).toBe(1);
    } finally {
      await cups.stop();
    }
  });

  test("hands lp its arguments in order, shows lp's failure, and keeps the preview without printers", async () => {
    // Fake print tools first on PATH. lpstat lists what "lpstat.d" and "lpstat.e" hold; lp
    // records its arguments and fails while "lp.fails" exists; xdg-open records its target.
    const tools = join(folder, "outils");
    const record = (name: string) => `for a in "$@"; do printf '%s\\n' "$a"; done > "${tools}/${name}.args"\n`;
    script(
      join(tools, "bin/lpstat"),
      `if [ "$1" = -d ]; then cat "${tools}/lpstat.d" 2>/dev/null; else cat "${tools}/lpstat.e" 2>/dev/null; fi\n`,
    );
    script(
      join(tools, "bin/lp"),
      record("lp") +
        `if [ -e "${tools}/lp.fails" ]; then echo "lp: The printer or class does not exist." >&2; exit 1; fi\n` +
        `echo "request id is Bureau_2e-7 (1 file(s))"\n`,
    );
    script(join(tools, "bin/xdg-open"), record("xdg-open"));
    writeFileSync(join(tools, "lpstat.d"), "system default destination: Bureau_2e\n");
    writeFileSync(join(tools, "lpstat.e"), "Accueil\nBureau_2e\n");
    writeFileSync(join(tools, "lp.fails"), "");

    const p = await withDocument({ PATH: `${tools}/bin:${process.env.PATH}` });
    await openPrintDialog(p);
    await p.waitFor(`${DIALOG} select option`, "Bureau 2e (par défaut)");
    expect(
      await p.session.execute("return [...document.querySelectorAll('.print-dialog select')[0].options].map((o) => [o.value, o.text, o.selected])"),
    ).toEqual([
      ["Accueil", "Accueil", false],
      ["Bureau_2e", "Bureau 2e (par défaut)", true],
    ]);

    // A range the back end would refuse cannot be sent.
    await click(p, `${DIALOG} input.range`);
    await typeInto(p, `${DIALOG} input.range`, "1-");
    await p.waitFor(`${DIALOG} input.range.bad`);
    expect(await p.session.execute("return getComputedStyle(document.querySelector('.print-dialog input.range')).backgroundColor")).toBe(
      "rgb(255, 243, 241)",
    );
    expect(await buttonState(p)).toEqual({ "Aperçu du système…": true, Annuler: false, Imprimer: true });
    await settled(p);
    await p.screenshot("print-dialog-bad-range");

    await typeInto(p, `${DIALOG} input.range`, "1");
    await typeInto(p, `${DIALOG} input[type=number]`, "3");
    await chooseOption(p, `${DIALOG} .print-row label:nth-child(2) select`, "two-sided-short-edge");
    await chooseOption(p, `${DIALOG} .print-row label:nth-child(3) select`, "mono");
    await click(p, `${DIALOG} .print-actions .primary`);
    expect(await toastText(p, "Impression impossible")).toBe("toast error | Impression impossible : lp: The printer or class does not exist.");
    // The dialog stays with its choices; pressing again prints.
    expect(await p.session.execute("return [document.querySelector('.print-dialog input.range').value, document.querySelector('.print-dialog input[type=number]').value]")).toEqual(["1", "3"]);
    unlinkSync(join(tools, "lp.fails"));
    await click(p, `${DIALOG} .print-actions .primary`);
    expect(await toastText(p, "Impression envoyée")).toBe("toast info | Impression envoyée (request id is Bureau_2e-7 (1 file(s))).");

    const argv = readFileSync(join(tools, "lp.args"), "utf8").split("\n").slice(0, -1);
    const pdf = argv.at(-1)!;
    expect(argv).toEqual(["-d", "Bureau_2e", "-n", "3", "-o", "sides=two-sided-short-edge", "-o", "print-color-mode=monochrome", "-t", "deux-pages", "--", pdf]);
    expect(pdf).toMatch(/\/UlvoOffice\/impression-\d+\/deux-pages\.pdf$/);
    expect(pdfPages(pdf)).toBe(1);

    // No print service: the dialog says so and the system preview still opens the PDF.
    writeFileSync(join(tools, "lpstat.d"), "");
    writeFileSync(join(tools, "lpstat.e"), "");
    await openPrintDialog(p);
    await p.waitFor(`${DIALOG} .muted`, "Aucune imprimante trouvée : utilisez « Aperçu du système ».");
    expect(await buttonState(p)).toEqual({ "Aperçu du système…": false, Annuler: false, Imprimer: true });
    await click(p, `${DIALOG} .print-actions button[title]`);
    expect(await toastText(p, "aperçu")).toBe("toast info | Document ouvert dans l'aperçu du système pour impression.");
    const opened = readFileSync(join(tools, "xdg-open.args"), "utf8").trim();
    expect(opened).toMatch(/\/UlvoOffice\/impression-\d+\/deux-pages\.pdf$/);
    expect(existsSync(opened)).toBe(true);
    expect(pdfPages(opened)).toBe(2);
  });
});

// Described dialog speed in the real program: the find and replace dialog of a text document
// opened again and again. For each opening:
//  (a) the time from the office's first message about the dialog (its whole description)
//      reaching the page to the first frame drawn after the page showed the dialog;
//  (b) beside it, the whole road from the page's command to that frame, the office's own
//      work on the dialog included.
// The page's own figure (its log line "premier rendu en … ms", from the same message to the
// frame after the box was laid out) is printed too. Prints its figures and the machine's
// load; it is not a test.
//
// Run: cmake --build build --target jsdialog_bench (needs a display: xvfb-run -a, or DISPLAY).
// BENCH_ROUNDS (20) changes the number of openings.
import { cpus, loadavg } from "node:os";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { textDocument } from "../../app/ui/e2e/fixtures";
import { Program, tempDir } from "../../app/ui/e2e/program";
import { viewReady } from "../../app/ui/e2e/view";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 20);
const TARGET_MS = 100;

// In the page: when the dialog's description arrived (the shell's event delivery is watched),
// and the first frame drawn once the box is in the page.
const OPEN = String.raw`
const done = arguments[arguments.length - 1];
const shell = window.__ulvo_shell;
let arrived = 0;
const deliver = shell.event;
shell.event = function (name, payload) {
  if (!arrived && name === "engine" && payload && payload.name === "jsdialog" && /"dialogid"\s*:\s*"FindReplaceDialog"/.test(payload.payload || "")) arrived = performance.now();
  return deliver.apply(this, arguments);
};
const sent = performance.now();
fetch("ipc://localhost/doc_call", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ doc: 1, req: { cmd: "uno", command: ".uno:SearchDialog" } }) });
const look = () => {
  if (document.querySelector(".lo-dialog.jsd [data-widget='searchterm']")) {
    // The frame that shows it: the next animation frame, and the paint after it.
    requestAnimationFrame(() => setTimeout(() => { shell.event = deliver; done({ sent, arrived, shown: performance.now() }); }, 0));
  } else if (performance.now() - sent > 60000) { shell.event = deliver; done({ error: "boîte absente" }); }
  else requestAnimationFrame(look);
};
look();
`;

const CLOSE = String.raw`
const done = arguments[arguments.length - 1];
document.querySelector('.lo-dialog.jsd .lo-title button[title="Fermer"]').click();
const look = () => (document.querySelector(".lo-dialog.jsd") ? setTimeout(look, 20) : done(true));
look();
`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const f1 = (x: number) => x.toFixed(1);
const load = () => loadavg().map(f1).join(" ");

function pageFigures(home: string): number[] {
  try {
    const log = readFileSync(join(home, ".local/share/fr.pelmora.office/interface.log"), "utf8");
    return [...log.matchAll(/boîte décrite \d+ « Rechercher & remplacer » : premier rendu en (\d+) ms/g)].map((m) => Number(m[1]));
  } catch {
    return [];
  }
}

async function main() {
  const folder = tempDir("ulvo-bench-jsd-");
  const path = textDocument(folder, "texte.fodt", ["Le monde est grand, et le monde est beau."]);
  const program = await Program.start({ args: ["--app", "writer", path] });
  const page: number[] = [];
  const whole: number[] = [];
  try {
    await viewReady(program, "text");
    console.log(`machine : ${cpus().length} processeurs, charge ${load()} ; ${ROUNDS} ouvertures de « Rechercher & remplacer »`);
    for (let round = 0; round < ROUNDS; round++) {
      const r = await program.session.executeAsync<{ sent: number; arrived: number; shown: number; error?: string }>(OPEN);
      if (r.error) throw new Error(r.error);
      page.push(r.shown - r.arrived);
      whole.push(r.shown - r.sent);
      console.log(`ouverture ${round + 1} : message → image ${f1(r.shown - r.arrived)} ms ; commande → image ${f1(r.shown - r.sent)} ms ; charge ${load()}`);
      await program.session.executeAsync(CLOSE);
      await program.poll("false", 300);
    }
    const own = await (async () => {
      for (let i = 0; i < 50; i++) {
        const f = pageFigures(program.home);
        if (f.length >= ROUNDS) return f;
        await program.poll("false", 100);
      }
      return pageFigures(program.home);
    })();
    console.log(
      `(a) premier rendu après le premier message de l'office : médiane ${f1(median(page))} ms, 90 % ${f1(quantile(page, 0.9))} ms, ` +
        `au plus ${f1(Math.max(...page))} ms (objectif ≤ ${TARGET_MS} ms)`,
    );
    console.log(`(b) de la commande à la première image, travail de l'office compris : médiane ${f1(median(whole))} ms, au plus ${f1(Math.max(...whole))} ms`);
    if (own.length > 0) console.log(`    la page le note ainsi : médiane ${median(own)} ms, au plus ${Math.max(...own)} ms (${own.length} lignes du journal)`);
    console.log(`charge à la fin : ${load()}`);
  } finally {
    await program.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

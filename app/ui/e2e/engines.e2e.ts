// Engines that misbehave, in the real window with real LibreOffice: a small file that would
// take unbounded memory meets the engine's bound (set small for the test) and fails with a
// French text while the other document stays usable; an opening that lasts is given up from
// the busy pill; an engine stopped with SIGSTOP is told as not answering, waited for or
// ended, and a close of it ends it at once.
import { once } from "node:events";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, createDeflateRaw } from "node:zlib";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { answerDialogs, click, convertedDocument, dialogsAsked, settled, tabs, type Asked } from "./pages";
import { Program, tempDir } from "./program";
import { engineHolding, enginePids, selectionText, typeKeys, until, viewReady } from "./view";

// The bound of each engine's data in this test (MiB): an idle engine with a document uses
// about 100 to 200.
const BOUND_MIB = 600;
// The silence after which an engine counts as not answering, shortened for the test.
const SILENCE_MS = 1500;

let program: Program | null = null;
let folder = "";
let lettre = "";
let second = "";
let bomb = "";

// A .docx of `bytes` of tiny paragraphs, as in the file that took 6 GB: deflate makes it a
// few megabytes. Written as a zip of three entries, the body streamed through deflate.
async function paragraphBomb(path: string, bytes: number): Promise<void> {
  const entries: { name: string; data: Buffer; crc: number; size: number }[] = [];
  const small = (name: string, text: string) => {
    const raw = Buffer.from(text);
    return new Promise<void>((resolve, reject) => {
      const deflate = createDeflateRaw();
      const parts: Buffer[] = [];
      deflate.on("data", (b: Buffer) => parts.push(b));
      deflate.on("end", () => (entries.push({ name, data: Buffer.concat(parts), crc: crc32(raw), size: raw.length }), resolve()));
      deflate.on("error", reject);
      deflate.end(raw);
    });
  };
  await small(
    "[Content_Types].xml",
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  await small(
    "_rels/.rels",
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  );
  const deflate = createDeflateRaw();
  const parts: Buffer[] = [];
  deflate.on("data", (b: Buffer) => parts.push(b));
  const ended = once(deflate, "end");
  let crc = 0;
  let size = 0;
  const put = async (b: Buffer) => {
    crc = crc32(b, crc);
    size += b.length;
    if (!deflate.write(b)) await once(deflate, "drain");
  };
  const para = "<w:p><w:r><w:t>a</w:t></w:r></w:p>";
  const chunk = Buffer.from(para.repeat(10_000));
  await put(Buffer.from('<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'));
  for (let done = 0; done < bytes; done += chunk.length) await put(chunk);
  await put(Buffer.from("</w:body></w:document>"));
  deflate.end();
  await ended;
  entries.push({ name: "word/document.xml", data: Buffer.concat(parts), crc, size });

  const out: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8); // deflate
    local.writeUInt32LE(e.crc >>> 0, 14);
    local.writeUInt32LE(e.data.length, 18);
    local.writeUInt32LE(e.size, 22);
    local.writeUInt16LE(name.length, 26);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0);
    dir.writeUInt16LE(20, 4);
    dir.writeUInt16LE(20, 6);
    dir.writeUInt16LE(8, 10);
    dir.writeUInt32LE(e.crc >>> 0, 16);
    dir.writeUInt32LE(e.data.length, 20);
    dir.writeUInt32LE(e.size, 24);
    dir.writeUInt16LE(name.length, 28);
    dir.writeUInt32LE(offset, 42);
    central.push(dir, name);
    out.push(local, name, e.data);
    offset += local.length + name.length + e.data.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  writeFileSync(path, Buffer.concat([...out, directory, end]));
}

// A number of kB from a /proc status or meminfo line, in MiB; 0 when absent.
function mib(text: string, key: string): number {
  const m = new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text);
  return m ? Math.round(Number(m[1]) / 1024) : 0;
}

function readOr(path: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

const alive = (pid: number) => existsSync(`/proc/${pid}`) && !/^State:\s+Z/m.test(readOr(`/proc/${pid}/status`));

// The dialog answers left in the queue and the dialogs asked since the last look, without
// waiting for the queue to be spent.
async function queueState(p: Program): Promise<{ asked: Asked[]; pending: number }> {
  return (await p.call("shell/automation/dialog_answers", { answers: [] })) as { asked: Asked[]; pending: number };
}

const shown = (css: string) => `(() => { const e = document.querySelector("${css}"); return !!e && e.offsetParent !== null; })()`;

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-engines-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    lettre = await convertedDocument(maker, folder, "lettre.docx", ["Madame, Monsieur,"]);
    second = await convertedDocument(maker, folder, "second.docx", ["Un autre document."]);
  } finally {
    await maker.stop();
  }
  bomb = join(folder, "bombe-paras.docx");
  await paragraphBomb(bomb, 1 << 30);
}, 300_000);

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

describe("memory", () => {
  test("a small file that would take unbounded memory fails with the bound's text; the other document stays usable", async () => {
    program = await Program.start({ args: ["--app", "writer", lettre], env: { ULVO_MEMORY_LIMIT: String(BOUND_MIB) } });
    await viewReady(program, "text");

    // Figures for the record: the engines' peaks and the machine's memory left meanwhile.
    let sampling = true;
    let peakData = 0;
    let peakRss = 0;
    let leastAvailable = Number.MAX_SAFE_INTEGER;
    let loading: number | null = null;
    const sampler = (async () => {
      while (sampling) {
        loading ??= engineHolding(program!.home, bomb);
        for (const pid of enginePids(program!.home)) {
          const status = readOr(`/proc/${pid}/status`);
          peakData = Math.max(peakData, mib(status, "VmData"));
          peakRss = Math.max(peakRss, mib(status, "VmRSS"));
          // A bound that does not hold must fail the test, not take the shared machine.
          if (mib(status, "VmData") > 2 * BOUND_MIB) process.kill(pid, "SIGKILL");
        }
        leastAvailable = Math.min(leastAvailable, mib(readOr("/proc/meminfo"), "MemAvailable"));
        await new Promise((r) => setTimeout(r, 50));
      }
    })();

    await answerDialogs(program, ["open", [bomb]], ["message", null]);
    await click(program, ".file-actions button[title^='Ouvrir']");
    const asked = await dialogsAsked(program, 240_000);
    sampling = false;
    await sampler;
    console.log(
      `borne de ${BOUND_MIB} Mio : pointe des moteurs ${peakData} Mio de données, ${peakRss} Mio résidents ; ` +
        `mémoire disponible de la machine au plus bas ${leastAvailable} Mio`,
    );
    expect(asked.map((a) => a.dialog)).toEqual(["open", "message"]);
    expect(asked[1].args.message).toBe(
      `Impossible d'ouvrir « bombe-paras.docx ».\n\ndocument trop volumineux pour la mémoire permise (${BOUND_MIB} Mio par document)`,
    );
    // The bound held: no engine went past it.
    expect(peakData).toBeLessThanOrEqual(BOUND_MIB + 8);
    expect(await program.poll("!document.querySelector('.busy')", 30_000)).toBe(true);
    expect(await tabs(program)).toEqual(["Accueil", "*lettre.docx"]);
    // Its engine is gone; the first document's is still there.
    expect(loading).not.toBeNull();
    await until(program, "moteur du document refusé", async () => alive(loading!), (a) => !a, 30_000);
    expect(engineHolding(program.home, lettre)).not.toBeNull();

    // The first document answers and takes typing, once the user is back in it.
    await click(program, ".docview:not([style*='none']) .scroller");
    await typeKeys(program, "Reçu");
    await until(program, "texte tapé", () => selectionText(program!, 1), (t) => t.includes("Reçu"));
    await settled(program);
    await program.screenshot("engines-memory-refused");
  });

  test("an opening that lasts is given up from the busy pill: its engine ends and nothing is told", async () => {
    program = await Program.start({ args: ["--app", "writer", lettre], env: { ULVO_MEMORY_LIMIT: String(BOUND_MIB) } });
    await viewReady(program, "text");
    // A message dialog would take this answer: none must come.
    await answerDialogs(program, ["open", [bomb]], ["message", null]);
    await click(program, ".file-actions button[title^='Ouvrir']");
    // Its engine, stopped while it loads, never ends the opening by itself.
    let loading: number | null = null;
    await until(program, "moteur qui charge", async () => (loading = engineHolding(program!.home, bomb)), (pid) => pid !== null, 120_000);
    process.kill(loading!, "SIGSTOP");
    try {
      await program.waitFor(".busy", "Ouverture de bombe-paras.docx…");
      await program.waitFor(".busy button", "Annuler", 30_000);
      await settled(program);
      await program.screenshot("engines-open-cancel");
      await click(program, ".busy button");
      expect(await program.poll("!document.querySelector('.busy')", 30_000)).toBe(true);
      await until(program, "moteur annulé", async () => alive(loading!), (a) => !a, 30_000);
    } finally {
      // Never continued: should the opening not have been given up, its load would go on
      // to the bound (or past it, were the bound to fail).
      if (alive(loading!)) process.kill(loading!, "SIGKILL");
    }
    const queue = await queueState(program);
    expect(queue.asked.map((a) => a.dialog)).toEqual(["open"]);
    expect(queue.pending).toBe(1);
    expect(await tabs(program)).toEqual(["Accueil", "*lettre.docx"]);
    // The program goes on: the first document still answers.
    expect(await selectionText(program, 1)).toContain("Madame, Monsieur,");
  });
});

describe("an engine that does not answer", () => {
  test("is told after its silence, waited for until it answers again, or ended into the lost view", async () => {
    program = await Program.start({ args: ["--app", "writer", lettre, second], env: { ULVO_SILENT_ENGINE_MS: String(SILENCE_MS) } });
    await program.waitFor(".tab.doc .name", "second.docx", 120_000);
    await viewReady(program, "text");
    let engine: number | null = null;
    await until(program, "moteur du second document", async () => (engine = engineHolding(program!.home, second)), (pid) => pid !== null);
    process.kill(engine!, "SIGSTOP");
    try {
      // Typing leaves a request unanswered.
      await typeKeys(program, "x");
      await program.waitFor(".stalled h2", "Le moteur de ce document ne répond pas.", 60_000);
      await settled(program);
      await program.screenshot("engines-stalled");
      // "Attendre": the notice goes, and comes back while the silence lasts.
      await click(program, ".stalled button:first-child");
      expect(await program.poll("!document.querySelector('.stalled')", 10_000)).toBe(true);
      await program.waitFor(".stalled h2", "ne répond pas", 60_000);
    } finally {
      process.kill(engine!, "SIGCONT");
    }
    // Continued, it answers: the notice goes by itself and the typing reached the document.
    expect(await program.poll("!document.querySelector('.stalled')", 60_000)).toBe(true);
    await until(program, "texte tapé", () => selectionText(program!, 2), (t) => t.startsWith("x"));
    expect(alive(engine!)).toBe(true);

    // Stopped again: "Arrêter le document" ends it and shows the lost view.
    process.kill(engine!, "SIGSTOP");
    await typeKeys(program, "y");
    await program.waitFor(".stalled h2", "ne répond pas", 60_000);
    await click(program, ".stalled .primary");
    await program.waitFor(".lost h2", "Le moteur de ce document s'est arrêté.", 30_000);
    await until(program, "moteur arrêté", async () => alive(engine!), (a) => !a, 30_000);
    // The typed "x" made the document modified; whether the office said so before it was
    // stopped again depends on its own timing, so the mark is left out here.
    expect((await tabs(program)).map((t) => t.replace("• ", ""))).toEqual(["Accueil", "lettre.docx", "*second.docx"]);
    await settled(program);
    await program.screenshot("engines-stopped-lost");
    // The other document is not touched.
    await click(program, ".tab.doc:nth-child(2)");
    expect(await program.poll(shown(".docview .doc-canvas"), 30_000)).toBe(true);
    expect(await selectionText(program, 1)).toContain("Madame, Monsieur,");
  });

  test("closing the tab of a stopped engine ends it at once", async () => {
    program = await Program.start({ args: ["--app", "writer", lettre], env: { ULVO_SILENT_ENGINE_MS: String(SILENCE_MS) } });
    await viewReady(program, "text");
    let engine: number | null = null;
    await until(program, "moteur du document", async () => (engine = engineHolding(program!.home, lettre)), (pid) => pid !== null);
    process.kill(engine!, "SIGSTOP");
    try {
      const since = Date.now();
      await click(program, ".tab.doc .close");
      expect(await program.poll("!document.querySelector('.tab.doc')", 30_000)).toBe(true);
      // Without being asked to quit first: a stopped engine reads nothing.
      await until(program, "moteur fermé", async () => alive(engine!), (a) => !a, 30_000);
      const took = Date.now() - since;
      console.log(`moteur arrêté (SIGSTOP) fermé en ${took} ms`);
      // A close that asked the stopped engine to quit waited ten seconds and more before its kill.
      expect(took).toBeLessThan(8_000);
    } finally {
      if (alive(engine!)) process.kill(engine!, "SIGCONT");
    }
  });
});

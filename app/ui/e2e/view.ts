// Helpers of the document view's end-to-end tests and benchmark: waiting for the view and its
// tiles, reading the canvas's pixels, documents written by the program, engine requests behind
// the page's back, and key presses. Nothing here needs the test runner.
import { readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { flatOdf, textDocument } from "./fixtures";
import type { Program } from "./program";

const SHOWN = ".docview:not([style*='none'])";

// Waits for the shown document view of `type` and for its canvas to hold painted pixels in
// the middle of the view.
export async function viewReady(p: Program, type: string, ceilingMs = 120_000): Promise<void> {
  await p.waitFor(`${SHOWN}.type-${type} .doc-canvas`, undefined, ceilingMs);
  const painted = await p.poll(
    `(() => { const c = document.querySelector("${SHOWN} .doc-canvas");
       if (!c || !c.width || !c.height) return false;
       const px = c.getContext('2d').getImageData(Math.floor(c.width / 2), Math.floor(c.height / 4), 1, 1).data;
       return px[3] === 255; })()`,
    ceilingMs,
  );
  if (!painted) throw new Error(`aucune tuile dessinée ; la page montre : ${await p.bodyText()}`);
}

// One back-end command that must succeed: its answer.
export async function must<T>(p: Program, command: string, args: Record<string, unknown>): Promise<T> {
  const out = await p.call<T>(command, args);
  if (typeof out === "object" && out !== null && "error" in out && Object.keys(out).length === 1) throw new Error(`${command} : ${(out as { error: string }).error}`);
  return out as T;
}

// An engine request of document `doc`, sent straight to the back end.
export function docCall<T = Record<string, unknown>>(p: Program, doc: number, req: Record<string, unknown>): Promise<T> {
  return must<T>(p, "doc_call", { doc, req });
}

// The whole text of document `doc`, as the engine gives it once all is selected.
export async function selectionText(p: Program, doc: number): Promise<string> {
  await docCall(p, doc, { cmd: "uno", command: ".uno:SelectAll" });
  const reply = await docCall<{ text: string | null }>(p, doc, { cmd: "selection", mime: "text/plain;charset=utf-8" });
  return reply.text ?? "";
}

// Key presses through WebDriver, to the element that has the focus.
export async function typeKeys(p: Program, text: string): Promise<void> {
  const actions: { type: string; value: string }[] = [];
  for (const ch of text) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await p.session.actions([{ type: "key", id: "clavier", actions }]);
  await p.session.releaseActions();
}

// A key pressed with a modifier held (WebDriver key values), to the element that has the
// focus.
export async function chord(p: Program, modifier: string, key: string): Promise<void> {
  const keys = [modifier, key];
  await p.session.actions([
    {
      type: "key",
      id: "clavier",
      actions: [...keys.map((value) => ({ type: "keyDown", value })), ...keys.reverse().map((value) => ({ type: "keyUp", value }))],
    },
  ]);
  await p.session.releaseActions();
}

export interface CanvasSample {
  width: number;
  height: number;
  // Dark pixels (all channels below 80) in the band of the first line of text.
  darkInFirstLine: number;
  // The page's left margin beside that line is white.
  top: number;
  firstLeft: number;
  marginWhite: boolean;
}

// Reads the shown canvas: the first row, from the top, that holds dark pixels is taken as the
// first line of text; left of its first dark pixel lies the page's margin.
export function canvasSample(p: Program): Promise<CanvasSample> {
  return p.session.execute<CanvasSample>(`
    const c = document.querySelector("${SHOWN} .doc-canvas");
    const { width, height } = c;
    const d = c.getContext('2d').getImageData(0, 0, width, height).data;
    const at = (x, y) => { const i = (y * width + x) * 4; return [d[i], d[i + 1], d[i + 2], d[i + 3]]; };
    const dark = (px) => px[3] === 255 && px[0] < 80 && px[1] < 80 && px[2] < 80;
    const white = (px) => px[3] === 255 && px[0] > 245 && px[1] > 245 && px[2] > 245;
    let top = -1, left = width;
    for (let y = 0; y < height && top < 0; y++) for (let x = 0; x < width; x++) if (dark(at(x, y))) { top = y; left = x; break; }
    let darkInFirstLine = 0, firstLeft = width;
    for (let y = Math.max(0, top); y < Math.min(height, top + 12); y++)
      for (let x = 0; x < width; x++) if (dark(at(x, y))) { darkInFirstLine++; firstLeft = Math.min(firstLeft, x); }
    // 40 to 60 pixels left of the text: inside the page, clear of its corner marks.
    let marginWhite = top >= 0 && firstLeft > 60;
    for (let y = top; marginWhite && y < top + 12; y++) for (let x = firstLeft - 60; x < firstLeft - 40; x++) if (!white(at(x, y))) { marginWhite = false; break; }
    return { width, height, darkInFirstLine, marginWhite, top, firstLeft };
  `);
}

// The engines of the program started with `home`: the ulvo-engine children of its ulvooffice.
export function enginePids(home: string): number[] {
  const procs = readdirSync("/proc").filter((d) => /^\d+$/.test(d));
  const ours = new Set<string>();
  const children: { pid: string; ppid: string }[] = [];
  for (const pid of procs) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (comm === "ulvooffice" && readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) ours.add(pid);
      if (comm === "ulvo-engine") {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        children.push({ pid, ppid: stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1] });
      }
    } catch {
      // gone meanwhile
    }
  }
  return children.filter((c) => ours.has(c.ppid)).map((c) => Number(c.pid));
}

// The engine of the program at `home` that holds `path` open (the office keeps a document's
// file open while it shows it), or null.
export function engineHolding(home: string, path: string): number | null {
  const target = (link: string) => {
    try {
      return readlinkSync(link);
    } catch {
      return null; // closed, or its process gone, meanwhile
    }
  };
  for (const pid of enginePids(home)) {
    let fds: string[] = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    if (fds.some((fd) => target(`/proc/${pid}/fd/${fd}`) === path)) return pid;
  }
  return null;
}

// What the status bar's zoom button shows ("121 %").
export function zoomText(p: Program): Promise<string> {
  return p.session.execute<string>(`return document.querySelector("${SHOWN} .statusbar .zoomval").textContent`);
}

export function statusPosition(p: Program): Promise<string> {
  return p.session.execute<string>(`return document.querySelector("${SHOWN} .statusbar .position").textContent`);
}

// Polls `read` until it answers `want` (compared as JSON); fails with the last answer.
export async function until<T>(p: Program, what: string, read: () => Promise<T>, want: (v: T) => boolean, ceilingMs = 60_000): Promise<T> {
  const deadline = Date.now() + ceilingMs;
  for (;;) {
    const last = await read();
    if (want(last)) return last;
    if (Date.now() > deadline) throw new Error(`${what} : ${JSON.stringify(last)}`);
    await p.poll("false", 100);
  }
}

// The flat ODF file `source` written by the program as `name` in `folder`: its path.
export async function converted(p: Program, source: string, folder: string, name: string): Promise<string> {
  const target = join(folder, name);
  const info = await must<{ doc: number }>(p, "doc_open", { path: source, ignoreLock: false, password: null });
  await docCall(p, info.doc, { cmd: "save_as_location", path: target });
  await must(p, "doc_close", { doc: info.doc });
  return target;
}

// A spreadsheet or presentation written by the program from a flat ODF text.
export function convertedFlat(p: Program, folder: string, name: string, kind: "spreadsheet" | "presentation", inner: string): Promise<string> {
  const source = join(folder, `${name}.source.${kind === "spreadsheet" ? "fods" : "fodp"}`);
  writeFileSync(source, flatOdf(kind, inner));
  return converted(p, source, folder, name);
}

// A text document of these paragraphs ("\f" starts a page) written by the program.
export function convertedText(p: Program, folder: string, name: string, paragraphs: string[]): Promise<string> {
  return converted(p, textDocument(folder, `${name}.source.fodt`, paragraphs), folder, name);
}

export const SHEET = `<office:body><office:spreadsheet><table:table table:name="Ventes">
<table:table-row><table:table-cell office:value-type="string"><text:p>Mois</text:p></table:table-cell></table:table-row>
</table:table><table:table table:name="Bilan"><table:table-row><table:table-cell/></table:table-row></table:table>
</office:spreadsheet></office:body>`;

export const SLIDES = `<office:body><office:presentation>
<draw:page draw:name="Titre"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Bilan de l'année</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="Suite"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Perspectives</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body>`;

// Records, in the page, the names of the engine requests it has had answered ("text",
// "key:up"…). Reading a document back selects all of it, so a test does that only once the
// page's own requests are in: a key arriving after the selection would replace everything.
export async function watchRequests(p: Program): Promise<void> {
  await p.session.execute(`window.__done = []; const fetch0 = window.fetch;
    window.fetch = function (url, init) { const answer = fetch0.apply(this, arguments);
      if (String(url).endsWith('doc_call')) { const req = JSON.parse(init.body).req; answer.then(() => __done.push(req.cmd + (req.kind ? ':' + req.kind : ''))); }
      return answer; };`);
}

// Waits until the page has had `n` requests named `what` answered since watchRequests.
export function answered(p: Program, what: string, n: number): Promise<string[]> {
  return until(p, what, () => p.session.execute<string[]>("return __done"), (done) => done.filter((d) => d === what).length >= n);
}

// Helpers of the page's own end-to-end tests: the native dialogs answered from the test
// queue, documents made with the program itself, and the window settled for screenshots.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { expect } from "vitest";
import { textDocument } from "./fixtures";
import type { Program } from "./program";
import { until } from "./view";

export type DialogKind = "open" | "save" | "message";
export interface Asked {
  dialog: DialogKind;
  args: { message?: string; title?: string; kind?: string; buttons?: string[]; defaultPath?: string; filters?: { name: string }[] };
  answer: unknown;
}

function failed(answer: unknown): answer is { error: string } {
  return typeof answer === "object" && answer !== null && "error" in answer && Object.keys(answer).length === 1;
}

async function dialogQueue(p: Program, answers: { dialog: DialogKind; answer: unknown }[]) {
  const out = await p.call<{ asked: Asked[]; pending: number }>("shell/automation/dialog_answers", { answers });
  if (failed(out)) throw new Error(out.error);
  return out;
}

// Queues the answers the next native dialogs give, in order.
export async function answerDialogs(p: Program, ...answers: [DialogKind, unknown][]): Promise<void> {
  await dialogQueue(p, answers.map(([dialog, answer]) => ({ dialog, answer })));
}

// Waits until the queue is spent; answers the dialogs it answered since the last look.
export async function dialogsAsked(p: Program, ceilingMs = 120_000): Promise<Asked[]> {
  const asked: Asked[] = [];
  const deadline = Date.now() + ceilingMs;
  for (;;) {
    const out = await dialogQueue(p, []);
    asked.push(...out.asked);
    if (out.pending === 0) return asked;
    if (Date.now() > deadline) throw new Error(`réponses de dialogue non prises : ${out.pending}`);
    await p.poll("false", 100);
  }
}

async function must<T>(p: Program, command: string, args: Record<string, unknown>): Promise<T> {
  const out = await p.call<T>(command, args);
  if (failed(out)) throw new Error(`${command} : ${out.error}`);
  return out;
}

// A document written by the program from a flat ODF text: its path. The engine is the
// program's own, opened and closed behind the page's back.
export async function convertedDocument(p: Program, folder: string, name: string, paragraphs: string[]): Promise<string> {
  const source = textDocument(folder, `${name}.source.fodt`, paragraphs);
  const target = join(folder, name);
  const info = await must<{ doc: number }>(p, "doc_open", { path: source, ignoreLock: false, password: null });
  await must(p, "doc_call", { doc: info.doc, req: { cmd: "save_as_location", path: target } });
  await must(p, "doc_close", { doc: info.doc });
  return target;
}

// A text document protected by `password`, saved by the program in OpenDocument format.
export async function protectedDocument(p: Program, folder: string, name: string, password: string): Promise<string> {
  const source = textDocument(folder, `${name}.source.fodt`, ["Contenu confidentiel."]);
  const target = join(folder, name);
  const info = await must<{ doc: number }>(p, "doc_open", { path: source, ignoreLock: false, password: null });
  const str = (value: string) => ({ type: "string", value });
  await must(p, "doc_call", {
    doc: info.doc,
    req: {
      cmd: "uno",
      command: ".uno:SaveAs",
      args: { URL: str(`file://${encodeURI(target)}`), FilterName: str("writer8"), Password: str(password) },
    },
  });
  // The command is posted: the office writes the file when its turn comes, the zip's
  // directory last. The document is closed once the file is whole.
  const entries = () => {
    try {
      return existsSync(target) ? zipEntries(target) : [];
    } catch {
      return []; // still being written
    }
  };
  await until(p, `${name} écrit`, async () => entries(), (e) => e.includes("META-INF/manifest.xml"), 120_000);
  await must(p, "doc_close", { doc: info.doc });
  expect(existsSync(target)).toBe(true);
  return target;
}

// Another user's LibreOffice lock on `path`.
export function plantLock(path: string, user: string, host: string, date: string): string {
  const slash = path.lastIndexOf("/");
  const lock = `${path.slice(0, slash + 1)}.~lock.${path.slice(slash + 1)}#`;
  writeFileSync(lock, `,${user},${host},${date},file:///home/autre/.config/libreoffice/4;`);
  return lock;
}

// The text of one entry of a zip file (stored or deflated), found through its central
// directory; null when the file has no such entry.
export function zipText(path: string | Buffer, entry: string): string | null {
  const zip = readFileSync(path);
  let end = zip.length - 22;
  while (end >= 0 && zip.readUInt32LE(end) !== 0x06054b50) end--;
  if (end < 0) return null;
  let at = zip.readUInt32LE(end + 16);
  for (let i = zip.readUInt16LE(end + 10); i > 0 && zip.readUInt32LE(at) === 0x02014b50; i--) {
    const nameLength = zip.readUInt16LE(at + 28);
    if (zip.toString("utf8", at + 46, at + 46 + nameLength) === entry) {
      const local = zip.readUInt32LE(at + 42);
      const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
      const data = zip.subarray(start, start + zip.readUInt32LE(at + 20));
      return (zip.readUInt16LE(at + 10) === 8 ? inflateRawSync(data) : data).toString("utf8");
    }
    at += 46 + nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return null;
}

// Entry names of a zip file, read from its central directory.
export function zipEntries(path: string): string[] {
  const zip = readFileSync(path);
  let end = zip.length - 22;
  while (end >= 0 && zip.readUInt32LE(end) !== 0x06054b50) end--;
  if (end < 0) return [];
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const names: string[] = [];
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== 0x02014b50) break;
    const nameLength = zip.readUInt16LE(at + 28);
    const extra = zip.readUInt16LE(at + 30);
    const comment = zip.readUInt16LE(at + 32);
    names.push(zip.toString("utf8", at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extra + comment;
  }
  return names;
}

// The window as it stays: the native menu bar in place above the page, two frames drawn.
export async function settled(p: Program): Promise<void> {
  expect(await p.poll("window.innerHeight < window.outerHeight", 30_000)).toBe(true);
  await drawn(p);
}

// Two frames drawn, whatever the window's state (a full-screen show has no menu bar).
export async function drawn(p: Program): Promise<void> {
  await p.session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

// What the tab bar shows: each tab's text, the active one marked with "*".
export function tabs(p: Program): Promise<string[]> {
  return p.session.execute<string[]>(
    `return [...document.querySelectorAll('.tabbar .tab')].map((t) =>
       (t.classList.contains('active') ? '*' : '') + (t.querySelector('.name') ? t.querySelector('.name').textContent : t.textContent.trim()));`,
  );
}

export async function click(p: Program, css: string): Promise<void> {
  await p.waitFor(css);
  await (await p.session.find(css)).click();
}

export async function windowTitle(p: Program): Promise<string> {
  return String(await p.call("shell/window/title"));
}

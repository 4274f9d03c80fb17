// Real key presses under a French keyboard layout reach the document as an AZERTY user's do.
// WebDriver's own key actions always report US key positions, so the presses come from the X
// server here (xdotool) with the display's layout set to French (setxkbmap). The layout is
// the whole display's: this test borrows a display of its own (SLOTS 2 in CMakeLists.txt).
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, expect, test } from "vitest";
import { convertedDocument } from "./pages";
import { Program, tempDir } from "./program";
import { answered, docCall, until, viewReady, watchRequests } from "./view";
import { x } from "./xkeys";

let program: Program | null = null;
let folder = "";
let words = "";
const ORIGINAL = "Mots de départ.";



beforeAll(async () => {
  folder = tempDir("ulvo-e2e-azerty-");
  const maker = await Program.start({ args: ["--app", "writer"] });
  try {
    words = await convertedDocument(maker, folder, "azerty.docx", [ORIGINAL]);
  } finally {
    await maker.stop();
  }
}, 300_000);

afterAll(() => {
  x("setxkbmap", "us");
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

async function selection(p: Program): Promise<string> {
  return (await docCall<{ text: string | null }>(p, 1, { cmd: "selection", mime: "text/plain;charset=utf-8" })).text ?? "";
}

async function documentText(p: Program): Promise<string> {
  await docCall(p, 1, { cmd: "uno", command: ".uno:SelectAll" });
  const text = await selection(p);
  // Back to the start, nothing selected, for the next presses.
  await docCall(p, 1, { cmd: "uno", command: ".uno:GoToStartOfDoc" });
  return text;
}

test("AZERTY keys type their own letters, Ctrl+Z undoes, Ctrl+A selects all and a dead key accents", async () => {
  program = await Program.start({ args: ["--app", "writer", words] });
  // Set while the program is connected: a display left without clients starts afresh, with
  // its default layout.
  x("setxkbmap", "fr");
  expect(x("setxkbmap", "-query")).toMatch(/layout:\s+fr/);
  await viewReady(program, "text");
  expect(await program.poll("document.activeElement && document.activeElement.className === 'ime'")).toBe(true);
  // The key events the page sees, and the requests it sends (read back only once they are in).
  await program.session.execute("window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.key + ' ' + e.code), true);");
  await watchRequests(program);

  // The window gets the X server's keyboard focus; the page already keeps it in the document.
  const win = x("xdotool", "search", "--sync", "--onlyvisible", "--name", "azerty.docx");
  const id = win.split("\n")[0];
  x("xdotool", "windowfocus", "--sync", id);
  // Shift alone types nothing; once it reaches the page, so do the keys after it (the window
  // has taken the new layout and the focus).
  const shiftSeen = async () => {
    x("xdotool", "key", "shift");
    return program!.session.execute<boolean>("return __keys.some((k) => k.startsWith('Shift'))");
  };
  await until(program, "Maj", shiftSeen, (seen) => seen);
  x("xdotool", "type", "--delay", "40", "zaq");
  await answered(program, "text", 3);
  // The engine runs what it was given in its own time: the text is read until it is in.
  expect(await until(program, "zaq", () => documentText(program!), (t) => /^zaq/.test(t))).toMatch(/^zaq/);
  const keys = await program.session.execute<string[]>("return __keys");
  expect(keys).toEqual(expect.arrayContaining(["z KeyW", "a KeyQ", "q KeyA"]));

  // Ctrl+Z on the key where QWERTY has W: the engine undoes the typing.
  x("xdotool", "key", "--delay", "40", "ctrl+z");
  await answered(program, "key:up", 1);
  await until(program, "annulation", () => documentText(program!), (t) => t.trim() === ORIGINAL);
  expect(await program.session.execute<string[]>("return __keys")).toContain("z KeyW");

  // Ctrl+A on the key where QWERTY has Q: everything is selected, nothing else happens.
  x("xdotool", "key", "--delay", "40", "ctrl+a");
  await answered(program, "key:up", 2);
  await until(program, "sélection", () => selection(program!), (t) => t.trim() === ORIGINAL);

  // The dead circumflex, then e: « ê », typed over the selection.
  x("xdotool", "key", "--delay", "40", "dead_circumflex", "e");
  await answered(program, "text", 4);
  expect(await until(program, "ê", async () => (await documentText(program!)).trim(), (t) => t === "ê")).toBe("ê");
  // The tab still stands (Ctrl+Z was not Ctrl+W) and shows the change once the engine says so.
  expect(await program.poll("document.querySelector('.tab.doc .name').textContent === '• azerty.docx'", 30_000)).toBe(true);
});

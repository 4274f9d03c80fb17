// A presentation in the real window with real LibreOffice: the slide panel's pictures and the
// slide show in full screen under a window manager, moved through with the keys.
import { rmSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { click, settled, tabs } from "./pages";
import { Program, tempDir } from "./program";
import { convertedFlat, statusPosition, typeKeys, until, viewReady } from "./view";
import { startWindowManager } from "./windowManager";

let program: Program | null = null;
let folder = "";
let deck = "";
let stopWindowManager: () => Promise<void> = async () => undefined;

// Three 16:9 slides whose large words tell them apart.
const THREE = `<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="15.75cm"
 fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" style:print-orientation="landscape"/></style:page-layout>
<style:style style:name="P1" style:family="paragraph"><style:text-properties fo:font-size="80pt" fo:font-weight="bold"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
${["Un", "Deux", "Trois"]
  .map(
    (word, i) => `<draw:page draw:name="Diapo ${i + 1}" draw:master-page-name="Standard">
<draw:frame svg:x="${2 + 3 * i}cm" svg:y="${2 + 3 * i}cm" svg:width="14cm" svg:height="5cm"><draw:text-box><text:p text:style-name="P1">${word}</text:p></draw:text-box></draw:frame></draw:page>`,
  )
  .join("\n")}
</office:presentation></office:body>`;

beforeAll(async () => {
  stopWindowManager = await startWindowManager();
  folder = tempDir("ulvo-e2e-slides-");
  const maker = await Program.start({ args: ["--app", "present"] });
  try {
    deck = await convertedFlat(maker, folder, "trois.pptx", "presentation", THREE);
  } finally {
    await maker.stop();
  }
}, 300_000);

afterAll(async () => {
  if (folder) rmSync(folder, { recursive: true, force: true });
  await stopWindowManager();
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const SHOWN = ".docview:not([style*='none'])";

interface Picture {
  width: number;
  height: number;
  // Painted pixels (opaque) and dark ones (the slide's words).
  opaque: number;
  dark: number;
}

// What a canvas holds (nothing when there is none).
function picture(p: Program, css: string, index = 0): Promise<Picture> {
  return p.session.execute<Picture>(
    `const c = document.querySelectorAll(arguments[0])[arguments[1]];
     if (!c || !c.width || !c.height) return { width: 0, height: 0, opaque: 0, dark: 0 };
     const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
     let opaque = 0, dark = 0;
     for (let i = 0; i < d.length; i += 4) {
       if (d[i + 3] === 255) opaque++;
       if (d[i + 3] === 255 && d[i] < 100 && d[i + 1] < 100 && d[i + 2] < 100) dark++;
     }
     return { width: c.width, height: c.height, opaque, dark };`,
    css,
    index,
  );
}

// Text edges may come partly transparent; the rest of the slide is painted whole.
const painted = (pic: Picture) => pic.width > 0 && pic.opaque > 0.97 * pic.width * pic.height && pic.dark > 0;

const counter = (p: Program) => p.session.execute<string | null>("const n = document.querySelector('.slideshow-num'); return n ? n.textContent : null;");

const windowState = (p: Program) =>
  p.session.execute<{ innerW: number; innerH: number; outerW: number; outerH: number; screenW: number; screenH: number }>(
    "return { innerW: innerWidth, innerH: innerHeight, outerW: outerWidth, outerH: outerHeight, screenW: screen.width, screenH: screen.height };",
  );

const KEY = { F5: "\uE035", RIGHT: "\uE014", LEFT: "\uE012", ESCAPE: "\uE00C", CONTROL: "\uE009" };

describe("a presentation", () => {
  test("the slide panel shows three painted 320 × 180 pictures and switches to the one clicked", async () => {
    program = await Program.start({ args: ["--app", "present", deck] });
    await viewReady(program, "presentation");
    const thumbs = `${SHOWN} .slide-panel .thumb`;
    await program.waitFor(`${SHOWN} .slide-panel button:nth-child(3) .num`, "3");
    const pictures = [];
    for (let i = 0; i < 3; i++) pictures.push(await until(program, `vignette ${i + 1}`, () => picture(program!, thumbs, i), painted));
    expect(pictures.map((p) => [p.width, p.height])).toEqual([[320, 180], [320, 180], [320, 180]]);
    // Each slide has its own word, so its own picture.
    expect(new Set(pictures.map((p) => p.dark)).size).toBe(3);
    const buttons = () =>
      program!.session.execute<string[]>(
        "return [...document.querySelectorAll(arguments[0])].map((b) => (b.classList.contains('active') ? '*' : '') + b.title)",
        `${SHOWN} .slide-panel button`,
      );
    const same = (want: string[]) => (b: string[]) => JSON.stringify(b) === JSON.stringify(want);
    await until(program, "vignettes", buttons, same(["*Diapo 1", "Diapo 2", "Diapo 3"]));
    await settled(program);
    await program.screenshot("slides-panel");
    await click(program, `${SHOWN} .slide-panel button:nth-child(3)`);
    await until(program, "position", () => statusPosition(program!), (t) => t === "Diapositive 3 sur 3");
    await until(program, "vignette active", buttons, same(["Diapo 1", "Diapo 2", "*Diapo 3"]));
  });

  test("F5 plays the show full screen, the arrows move through the slides and Escape gives the window back", async () => {
    program = await Program.start({ args: ["--app", "present", deck] });
    await viewReady(program, "presentation");
    await settled(program);
    const before = await windowState(program);
    const focused = () => program!.session.execute<string>("return document.activeElement.className");
    await until(program, "clavier dans le document", focused, (c) => c === "ime");

    await typeKeys(program, KEY.F5);
    await program.waitFor(".slideshow .slideshow-num", "1 / 3");
    // Full screen, without the menu bar: the page has the whole screen.
    const full = await until(program, "plein écran", () => windowState(program!), (w) => w.innerW === w.screenW && w.innerH === w.screenH);
    // The shell learns the window's new state from the window manager, in its own time too.
    expect(await until(program, "plein écran du shell", () => program!.call("shell/window/is_fullscreen"), (f) => f === true)).toBe(true);
    const slide = ".slideshow canvas";
    const first = await until(program, "diapositive 1", () => picture(program!, slide), (p) => painted(p) && p.width === full.innerW);
    expect([first.width, first.height]).toEqual([1920, 1080]);
    await program.screenshot("slides-show-1");

    await typeKeys(program, KEY.RIGHT);
    await program.waitFor(".slideshow-num", "2 / 3");
    const second = await until(program, "diapositive 2", () => picture(program!, slide), (p) => painted(p) && p.dark !== first.dark);
    await program.screenshot("slides-show-2");
    // Neither F5 nor the shortcut that closes the document acts under the show.
    await typeKeys(program, KEY.F5);
    await program.session.actions([
      { type: "key", id: "clavier", actions: [{ type: "keyDown", value: KEY.CONTROL }, { type: "keyDown", value: "w" }, { type: "keyUp", value: "w" }, { type: "keyUp", value: KEY.CONTROL }] },
    ]);
    await program.session.releaseActions();
    expect(await counter(program)).toBe("2 / 3");
    await typeKeys(program, KEY.RIGHT);
    await program.waitFor(".slideshow-num", "3 / 3");
    await typeKeys(program, KEY.RIGHT);
    await program.waitFor(".slideshow-end", "Fin du diaporama");
    await until(program, "compteur effacé", () => counter(program!), (c) => c === "");
    await program.screenshot("slides-show-end");
    await typeKeys(program, KEY.LEFT);
    await program.waitFor(".slideshow-num", "3 / 3");
    await typeKeys(program, KEY.LEFT);
    await program.waitFor(".slideshow-num", "2 / 3");
    await until(program, "diapositive 2 de nouveau", () => picture(program!, slide), (p) => painted(p) && p.dark === second.dark);

    await typeKeys(program, KEY.ESCAPE);
    expect(await program.poll("!document.querySelector('.slideshow')", 10_000)).toBe(true);
    // The window gets its size back, then the menu bar its place above the page: each in the
    // window manager's own time.
    const back = (w: Awaited<ReturnType<typeof windowState>>) =>
      w.outerW === before.outerW && w.outerH === before.outerH && w.innerH === before.innerH;
    const after = await until(program, "fenêtre rendue", () => windowState(program!), back);
    expect(after.innerW).toBe(before.innerW);
    expect(await until(program, "fin du plein écran", () => program!.call("shell/window/is_fullscreen"), (f) => f === false)).toBe(false);
    expect(await tabs(program)).toEqual(["Accueil", "*trois.pptx"]);
    await until(program, "clavier rendu au document", focused, (c) => c === "ime");
    await settled(program);
    await program.screenshot("slides-after-show");
  });
});

// A presentation in the real window with real LibreOffice: the slide panel's pictures and the
// slide show in full screen under a window manager, moved through with the keys; what the
// show, the pictures and the slide look like on the display, read back from the X server.
import { rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { click, drawn, settled, tabs } from "./pages";
import { Program, tempDir } from "./program";
import { readPng, shownPage, Snapshot, type Rgb } from "./screen";
import { chord, convertedFlat, docCall, statusPosition, typeKeys, until, viewReady, zoomText } from "./view";
import { startWindowManager } from "./windowManager";

let program: Program | null = null;
let folder = "";
let deck = "";
let coloured = "";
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

// Three 4:3 slides, each of its own background colour: the first has the title and text
// placeholders of its layout, both empty; the second a text box with white words.
const GREEN: Rgb = { r: 0x2a, g: 0x6f, b: 0x4e };
const BLUE: Rgb = { r: 0x2b, g: 0x4c, b: 0x9a };
const RED: Rgb = { r: 0xa8, g: 0x32, b: 0x2d };
const hex = (c: Rgb) => `#${[c.r, c.g, c.b].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
const COLOURED = `<office:styles>
<style:presentation-page-layout style:name="AL1T1">
<presentation:placeholder presentation:object="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"/>
<presentation:placeholder presentation:object="outline" svg:x="2cm" svg:y="5.5cm" svg:width="24cm" svg:height="13cm"/>
</style:presentation-page-layout>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"
 fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" style:print-orientation="landscape"/></style:page-layout>
${[GREEN, BLUE, RED]
  .map((c, i) => `<style:style style:name="dp${i + 1}" style:family="drawing-page"><style:drawing-page-properties draw:fill="solid" draw:fill-color="${hex(c)}"
 presentation:background-visible="true" presentation:background-objects-visible="true"/></style:style>`)
  .join("\n")}
<style:style style:name="pr1" style:family="presentation"><style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>
<style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>
<style:style style:name="P1" style:family="paragraph"><style:text-properties fo:font-size="54pt" fo:font-weight="bold" fo:color="#ffffff"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
<draw:page draw:name="Titre" draw:style-name="dp1" draw:master-page-name="Standard" presentation:presentation-page-layout-name="AL1T1">
<draw:frame presentation:style-name="pr1" draw:layer="layout" presentation:class="title" presentation:placeholder="true" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box/></draw:frame>
<draw:frame presentation:style-name="pr1" draw:layer="layout" presentation:class="outline" presentation:placeholder="true" svg:x="2cm" svg:y="5.5cm" svg:width="24cm" svg:height="13cm"><draw:text-box/></draw:frame>
</draw:page>
<draw:page draw:name="Texte" draw:style-name="dp2" draw:master-page-name="Standard">
<draw:frame draw:style-name="gr1" svg:x="3cm" svg:y="6cm" svg:width="22cm" svg:height="5cm"><draw:text-box><text:p text:style-name="P1">Deux mots</text:p></draw:text-box></draw:frame>
</draw:page>
<draw:page draw:name="Fin" draw:style-name="dp3" draw:master-page-name="Standard">
<draw:frame draw:style-name="gr1" svg:x="3cm" svg:y="12cm" svg:width="22cm" svg:height="5cm"><draw:text-box><text:p text:style-name="P1">Trois</text:p></draw:text-box></draw:frame>
</draw:page>
</office:presentation></office:body>`;

beforeAll(async () => {
  stopWindowManager = await startWindowManager();
  folder = tempDir("ulvo-e2e-slides-");
  const maker = await Program.start({ args: ["--app", "present"] });
  try {
    deck = await convertedFlat(maker, folder, "trois.pptx", "presentation", THREE);
    coloured = await convertedFlat(maker, folder, "couleurs.odp", "presentation", COLOURED);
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

const KEY = { F5: "\uE035", RIGHT: "\uE014", LEFT: "\uE012", ESCAPE: "\uE00C", CONTROL: "\uE009", END: "\uE010" };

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

// ---- What the show, the pictures and the slide look like on the display ----------------------

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const near = (c: Rgb, want: Rgb, tolerance = 24) => Math.abs(c.r - want.r) + Math.abs(c.g - want.g) + Math.abs(c.b - want.b) <= tolerance;

// Where the elements are in the page (CSS pixels, the window's ratio is 1).
const boxes = (p: Program, css: string) =>
  p.session.execute<Box[]>(
    "return [...document.querySelectorAll(arguments[0])].map((e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });",
    css,
  );

// The share of each picture of the slide panel that the display shows in its slide's colour.
// The display as the last of these checks saw it, saved as the screenshot of what it found.
let seen: Snapshot | null = null;

async function shownThumbnails(p: Program): Promise<number[]> {
  const [page, places] = [await shownPage(p), await boxes(p, `${SHOWN} .slide-panel .thumb`)];
  seen = page;
  return places.map((b, i) => page.share(b.x + 2, b.y + 2, b.w - 4, b.h - 4, (c) => near(c, [GREEN, BLUE, RED][i])));
}

// The share of the pixels of two pictures of one size that match, channel by channel within
// `tolerance` in all.
function matching(a: Snapshot, b: Snapshot, tolerance = 24): number {
  if (a.width !== b.width || a.height !== b.height) return 0;
  let same = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    const d = Math.abs(a.rgba[i] - b.rgba[i]) + Math.abs(a.rgba[i + 1] - b.rgba[i + 1]) + Math.abs(a.rgba[i + 2] - b.rgba[i + 2]);
    if (d <= tolerance) same++;
  }
  return same / (a.width * a.height);
}

// What a canvas holds, for comparing states of the document: its pixels in the page.
function canvasPixels(p: Program, css: string, index = 0): Promise<{ width: number; height: number; data: number[] }> {
  return p.session.execute(
    `const c = document.querySelectorAll(arguments[0])[arguments[1]];
     return { width: c.width, height: c.height, data: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data) };`,
    css,
    index,
  );
}

async function canvasSnapshot(p: Program, css: string, index = 0): Promise<Snapshot> {
  const { width, height, data } = await canvasPixels(p, css, index);
  return new Snapshot(width, height, Uint8Array.from(data));
}

// Records, in the page, the part of every slide picture whose paint has been answered.
async function watchThumbnailPaints(p: Program): Promise<void> {
  await p.session.execute(`window.__thumbs = []; const fetch0 = window.fetch;
    window.fetch = function (url, init) { const answer = fetch0.apply(this, arguments);
      if (String(url).endsWith('doc_paint')) { const req = JSON.parse(init.body).req;
        if (req.px_w === 320) answer.then(() => __thumbs.push(req.part)); }
      return answer; };`);
}

const thumbnailsPainted = (p: Program) => p.session.execute<number[]>("return window.__thumbs.splice(0)");

// Waits until no slide picture has been painted for a second and a half: the pictures are
// painted again only once something changes.
async function thumbnailsQuiet(p: Program): Promise<void> {
  let quietSince = Date.now();
  await until(
    p,
    "vignettes au repos",
    async () => {
      if ((await thumbnailsPainted(p)).length > 0) quietSince = Date.now();
      return Date.now() - quietSince;
    },
    (quiet) => quiet >= 1500,
  );
}

// The share of the shown slide's pixels that are ink: its words.
const inkInSlide = async (p: Program) => (await canvasSnapshot(p, `${SHOWN} .doc-canvas`)).share(0, 0, 1e9, 1e9, (c) => c.a === 255 && c.r < 80 && c.g < 80 && c.b < 80);

describe("a presentation as it is shown", () => {
  test("the show looks like the office's image of the slide: no placeholder texts, no frames", async () => {
    program = await Program.start({ args: ["--app", "present", coloured] });
    await viewReady(program, "presentation");
    await settled(program);
    // The edit view shows the empty placeholders, their texts and dashed frames.
    const edited = await shownPage(program);
    const [slide] = await boxes(program, `${SHOWN} .doc-canvas`);
    expect(edited.share(slide.x, slide.y, slide.w, slide.h, (c) => c.r < 60 && c.g < 60 && c.b < 60)).toBeGreaterThan(0.002);

    await typeKeys(program, KEY.F5);
    await program.waitFor(".slideshow .slideshow-num", "1 / 3");
    const shown = await until(
      program,
      "diapositive en plein écran",
      async () => {
        const [c] = await boxes(program!, ".slideshow canvas");
        const size = await program!.session.execute<{ w: number; h: number }>("const c = document.querySelector('.slideshow canvas'); return { w: c.width, h: c.height };");
        return { ...c, ...size, green: c ? (await shownPage(program!)).share(c.x, c.y, c.w, c.h, (px) => near(px, GREEN)) : 0 };
      },
      (s) => s.w === 1440 && s.h === 1080 && s.green > 0.5,
    );
    const screen = (await shownPage(program)).crop(shown.x, shown.y, shown.w, shown.h);
    screen.save("slides-show-clean");
    // The office's own image of the slide, at the size of the show.
    const reference = join(folder, "reference.png");
    const pixels = JSON.stringify({ PixelWidth: { type: "long", value: String(shown.w) }, PixelHeight: { type: "long", value: String(shown.h) } });
    await docCall(program, 1, { cmd: "save", path: reference, format: "png", filter: pixels });
    const office = readPng(reference);
    office.save("slides-show-office-image");
    expect([office.width, office.height]).toEqual([1440, 1080]);
    // Neither the placeholders' texts nor their frames, nor a line along the slide's edges.
    expect(matching(screen, office)).toBeGreaterThan(0.999);
    for (const [w, h] of [[1440, 1], [1, 1080]]) expect(matching(screen.crop(0, 0, w, h), office.crop(0, 0, w, h))).toBeGreaterThan(0.99);
    await typeKeys(program, KEY.ESCAPE);
    expect(await program.poll("!document.querySelector('.slideshow')", 10_000)).toBe(true);
  });

  test("the slide pictures are shown again when the presentation's tab comes back", async () => {
    program = await Program.start({ args: ["--app", "present", coloured] });
    await viewReady(program, "presentation");
    await settled(program);
    const ink = (shares: number[]) => shares.every((s) => s > 0.5);
    await watchThumbnailPaints(program);
    await until(program, "vignettes affichées", () => shownThumbnails(program!), ink);
    await thumbnailsQuiet(program);
    await click(program, ".tabbar .tab-home");
    expect(await program.poll(`!document.querySelector("${SHOWN}.type-presentation")`)).toBe(true);
    await thumbnailsQuiet(program);
    await click(program, ".tabbar .tab.doc");
    await viewReady(program, "presentation");
    // The pictures' canvases keep their pixels meanwhile; the display must show them again.
    await until(program, "vignettes affichées au retour", () => shownThumbnails(program!), ink, 15_000);
    seen!.save("slides-thumbnails-back");
  });

  test("a fitted slide is fitted again when the ribbon above it changes height", async () => {
    program = await Program.start({ args: ["--app", "present", coloured] });
    await viewReady(program, "presentation");
    await settled(program);
    // Where the slide is on the display, in the view, under the ribbon tab
    // shown (read first: the display read after it shows that tab or a later one).
    const slideBottom = async () => {
      const tab = await program!.session.execute<string>(`return document.querySelector("${SHOWN} .ribbon-tabs .active").textContent`);
      const ribbon = (await boxes(program!, `${SHOWN} .ribbon`))[0].h;
      const [view] = await boxes(program!, `${SHOWN} .scroller`);
      const page = await shownPage(program!);
      const zoom = await zoomText(program!);
      seen = page;
      let [top, bottom] = [-1, -1];
      for (let y = Math.floor(view.y); y < view.y + view.h; y++) {
        if (page.share(view.x, y, view.w, 1, (c) => near(c, GREEN)) <= 0.3) continue;
        if (top < 0) top = y;
        bottom = y;
      }
      return { tab, ribbon, zoom, top: top - Math.ceil(view.y), bottom, room: Math.floor(view.y + view.h) - 1 - bottom };
    };
    type Fit = Awaited<ReturnType<typeof slideBottom>>;
    // Fitted: the slide's top and bottom edges shown, its bottom within the view's margin of
    // the view's bottom.
    const fits = (s: Fit) => s.top >= 8 && s.bottom >= 0 && s.room >= 8 && s.room < 40;
    // The same reading twice, half a second apart: the view has settled.
    let last: Fit | null = null;
    const steady = async () => {
      await program!.poll("false", 500);
      const now = await slideBottom();
      const same = last !== null && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return { ...now, same };
    };
    const start = await until(program, "diapositive ajustée", steady, (s) => s.same && s.tab === "Accueil" && fits(s));
    for (const tab of ["Insertion", "Accueil"]) {
      await program.session.execute(`[...document.querySelectorAll("${SHOWN} .ribbon-tabs button")].find((b) => b.textContent === arguments[0]).click()`, tab);
      // A taller ribbon, a smaller zoom; the first ribbon again, the first zoom.
      const again = tab === "Accueil";
      await until(
        program,
        `diapositive ajustée sous « ${tab} »`,
        slideBottom,
        (s) => s.tab === tab && fits(s) && (again ? s.zoom === start.zoom && s.ribbon === start.ribbon : s.zoom !== start.zoom && s.ribbon > start.ribbon),
      );
      seen!.save(`slides-fitted-${tab === "Accueil" ? "home" : "insert"}`);
    }
  });

  test("editing a text box changes its own slide's picture alone; undo and redo show the slide as it is", async () => {
    program = await Program.start({ args: ["--app", "present", deck] });
    await viewReady(program, "presentation");
    await settled(program);
    await click(program, `${SHOWN} .slide-panel button:nth-child(2)`);
    await until(program, "position", () => statusPosition(program!), (t) => t === "Diapositive 2 sur 3");
    const thumbs = `${SHOWN} .slide-panel .thumb`;
    for (let i = 0; i < 3; i++) await until(program, `vignette ${i + 1}`, () => picture(program!, thumbs, i), painted);
    const thumb = (i: number) => canvasSnapshot(program!, thumbs, i);
    const before = await Promise.all([0, 1, 2].map(thumb));
    const words = await until(program, "texte de la diapositive", () => inkInSlide(program!), (w) => w > 0.005);

    // Into the text box: a double click on its words, then to the end of its line.
    const [canvas] = await boxes(program, `${SHOWN} .doc-canvas`);
    const at = await program.session.execute<{ x: number; y: number }>(
      `const c = document.querySelector("${SHOWN} .doc-canvas"); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
       let n = 0, sx = 0, sy = 0;
       for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) { const i = (y * c.width + x) * 4;
         if (d[i + 3] === 255 && d[i] < 80 && d[i + 1] < 80 && d[i + 2] < 80) { n++; sx += x; sy += y; } }
       return { x: sx / n, y: sy / n };`,
    );
    const point = { x: Math.round(canvas.x + at.x), y: Math.round(canvas.y + at.y) };
    await program.session.actions([
      {
        type: "pointer",
        id: "souris",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", x: point.x, y: point.y, origin: "viewport" },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
    await program.session.releaseActions();
    await until(program, "édition du texte", () => program!.session.execute<string>("return document.activeElement.className"), (c) => c === "ime");
    await watchThumbnailPaints(program);
    await typeKeys(program, KEY.END);
    await typeKeys(program, " et encore des mots");
    await until(program, "texte tapé", () => inkInSlide(program!), (w) => w > words * 1.3);
    // Every picture painted again since the typing, its own slide's with the new words.
    const seen = new Set<number>();
    await until(
      program,
      "vignettes repeintes",
      async () => {
        for (const part of await thumbnailsPainted(program!)) seen.add(part);
        return { seen: [...seen].sort(), changed: matching(await thumb(1), before[1], 0) < 0.99 };
      },
      (s) => s.seen.length === 3 && s.changed,
    );
    (await shownPage(program)).save("slides-thumbnails-editing");
    // The slide with all its words: its pictures are painted after the last of them, and the
    // slide shows the same ink twice, a moment apart.
    let previous = -1;
    const { ink: typed } = await until(
      program,
      "texte tapé peint",
      async () => {
        const ink = await inkInSlide(program!);
        const steady = ink === previous;
        previous = ink;
        return { ink, steady };
      },
      (s) => s.steady,
    );
    // The other slides' pictures show their slides, not the box being edited.
    for (const i of [0, 2]) expect(matching(await thumb(i), before[i], 0)).toBeGreaterThan(0.995);

    await typeKeys(program, KEY.ESCAPE);
    await typeKeys(program, KEY.ESCAPE);
    await chord(program, KEY.CONTROL, "z");
    await until(program, "diapositive après annulation", () => inkInSlide(program!), (w) => Math.abs(w - words) < words * 0.05, 15_000);
    await until(program, "vignette après annulation", async () => matching(await thumb(1), before[1]), (m) => m > 0.995, 15_000);
    (await shownPage(program)).save("slides-undone");
    await chord(program, KEY.CONTROL, "y");
    await until(program, "diapositive après rétablissement", () => inkInSlide(program!), (w) => Math.abs(w - typed) < typed * 0.05, 15_000);
    await until(program, "vignette après rétablissement", async () => matching(await thumb(1), before[1]), (m) => m < 0.99, 15_000);
    (await shownPage(program)).save("slides-redone");
  });
});

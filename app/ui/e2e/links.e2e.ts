// Links in a document stay unresolved when it opens in the real window with real
// LibreOffice: a picture or a video named by an HTTP address and one named by a file outside
// the document's folder are neither fetched nor shown, and the document opens and paints its
// own text.
import { createServer, type Server } from "node:http";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { tabs } from "./pages";
import { flatOdf } from "./fixtures";
import { Program, tempDir } from "./program";
import { canvasSample, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let server: Server | null = null;
const requests: string[] = [];

// A square PNG of one colour.
function solidPng(size: number, rgb: [number, number, number]): Buffer {
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: size }, () => rgb).flat())]);
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from("\x89PNG\r\n\x1a\n", "latin1"),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(Array.from({ length: size }, () => row)))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Both pictures are green; the painted page must show none of it.
const GREEN = solidPng(64, [0, 200, 0]);

beforeAll(async () => {
  folder = tempDir("ulvo-e2e-links-");
  // Every request is recorded, with its User-Agent, and answered with the picture.
  server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url} (${req.headers["user-agent"] ?? ""})`);
    res.writeHead(200, { "Content-Type": "image/png", "Content-Length": GREEN.length });
    res.end(req.method === "HEAD" ? undefined : GREEN);
  });
  await new Promise<void>((resolve) => server!.listen(0, "127.0.0.1", resolve));
});

afterAll(async () => {
  await new Promise((resolve) => server?.close(resolve));
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

function picture(href: string): string {
  return `<draw:frame text:anchor-type="as-char" svg:width="6cm" svg:height="6cm"><draw:image
 xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="${href}" xlink:type="simple" xlink:show="embed"
 xlink:actuate="onLoad"/></draw:frame>`;
}

// The shown canvas: its pixels of the pictures' green, and the lines of dark red in which the
// office writes the address of a picture it does not show (one per picture, apart).
function pictureArea(p: Program): Promise<{ green: number; unresolved: number }> {
  return p.session.execute<{ green: number; unresolved: number }>(`
    const c = document.querySelector(".docview:not([style*='none']) .doc-canvas");
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let green = 0, unresolved = 0, lastRed = -100;
    for (let y = 0; y < c.height; y++) {
      let red = 0;
      for (let i = y * c.width * 4; i < (y + 1) * c.width * 4; i += 4) {
        if (d[i] < 40 && d[i + 1] > 160 && d[i + 2] < 40) green++;
        if (d[i] > 90 && d[i + 1] < 40 && d[i + 2] < 40) red++;
      }
      if (red > 3) { if (y - lastRed > 40) unresolved++; lastRed = y; }
    }
    return { green, unresolved };`);
}

function video(href: string, x: number): string {
  return `<draw:frame svg:x="${x}cm" svg:y="5cm" svg:width="8cm" svg:height="6cm"><draw:plugin
 xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="${href}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"
 draw:mime-type="application/vnd.sun.star.media"/></draw:frame>`;
}

// The shown slide: its dark pixels of text, its pixels of the videos' green, and the office's
// marks of a video it has no picture for (blue notes, one per video, apart from each other).
function videoArea(p: Program): Promise<{ dark: number; green: number; marks: number }> {
  return p.session.execute<{ dark: number; green: number; marks: number }>(`
    const c = document.querySelector(".docview:not([style*='none']) .doc-canvas");
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let dark = 0, green = 0, marks = 0, lastMark = -100;
    const column = new Array(c.width).fill(0);
    for (let i = 0; i < d.length; i += 4) {
      const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
      if (r < 60 && g < 60 && b < 60) dark++;
      if (r < 40 && g > 160 && b < 40) green++;
      if (r < 70 && g > 110 && g < 170 && b > 180) column[(i / 4) % c.width]++;
    }
    for (let x = 0; x < c.width; x++) if (column[x] > 3) { if (x - lastMark > 40) marks++; lastMark = x; }
    return { dark, green, marks };`);
}

describe("a document whose pictures are links", () => {
  test("opens and paints its text without fetching the address or reading the file outside", async () => {
    const outside = join(folder, "dehors");
    const documents = join(folder, "documents");
    mkdirSync(outside);
    mkdirSync(documents);
    writeFileSync(join(outside, "secret.png"), GREEN);
    const { port } = server!.address() as AddressInfo;
    const path = join(documents, "liens.fodt");
    writeFileSync(
      path,
      flatOdf(
        "text",
        `<office:body><office:text>
<text:p>Texte visible du document.</text:p>
<text:p>${picture(`http://127.0.0.1:${port}/image.png`)}</text:p>
<text:p>${picture(`file://${encodeURI(join(outside, "secret.png"))}`)}</text:p>
</office:text></office:body>`,
      ),
    );

    program = await Program.start({ args: ["--app", "writer", path] });
    await viewReady(program, "text");
    expect(await tabs(program)).toEqual(["Accueil", "*liens.fodt"]);
    // The page's first line of text painted, and the pictures' places: each shows either
    // the picture or the office's mark of one it does not show.
    await until(program, "texte peint", () => canvasSample(program!), (s) => s.darkInFirstLine > 20);
    const area = await until(program, "images", () => pictureArea(program!), (a) => a.green > 0 || a.unresolved >= 2);
    await program.screenshot("links-blocked");
    expect(area.green).toBe(0);
    expect(requests).toEqual([]);
  });

  test("a slide opens and paints its text without fetching its video's address or reading the one outside", async () => {
    const outside = join(folder, "dehors-videos");
    const documents = join(folder, "diapos");
    mkdirSync(outside);
    mkdirSync(documents);
    // The media framework would show a one-frame video of the picture.
    writeFileSync(join(outside, "video.mp4"), GREEN);
    const { port } = server!.address() as AddressInfo;
    const path = join(documents, "videos.fodp");
    writeFileSync(
      path,
      flatOdf(
        "presentation",
        `<office:body><office:presentation><draw:page draw:name="Vidéos">
<draw:frame svg:x="2cm" svg:y="1cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Texte visible de la diapositive</text:p></draw:text-box></draw:frame>
${video(`http://127.0.0.1:${port}/video.mp4`, 2)}
${video(`file://${encodeURI(join(outside, "video.mp4"))}`, 14)}
</draw:page></office:presentation></office:body>`,
      ),
    );

    program = await Program.start({ args: ["--app", "present", path] });
    await viewReady(program, "presentation");
    // The slide's text painted, and each video's place shows its picture or the office's mark.
    const area = await until(program, "vidéos", () => videoArea(program!), (a) => a.dark > 200 && (a.green > 0 || a.marks >= 2));
    await program.screenshot("links-videos-blocked");
    expect(area.green).toBe(0);
    expect(requests).toEqual([]);
  });
});

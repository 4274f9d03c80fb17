// What the program's window shows on the display, read back from the X server (xwd): the
// pixels people see, not a fresh rendering of the page as WebDriver's screenshot makes it.
// Such a picture is saved as PNG in the screenshots folder and sampled by the tests.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { decodePng } from "./png";
import { x } from "./xkeys";
import { processesOf, type Program } from "./program";

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export interface Rgba extends Rgb {
  a: number;
}

/** A picture of straight RGBA pixels, rows from the top. */
export class Snapshot {
  constructor(
    readonly width: number,
    readonly height: number,
    readonly rgba: Uint8Array,
  ) {}

  at(px: number, py: number): Rgba {
    const i = (Math.floor(py) * this.width + Math.floor(px)) * 4;
    return { r: this.rgba[i], g: this.rgba[i + 1], b: this.rgba[i + 2], a: this.rgba[i + 3] };
  }

  /** The part of the picture inside (x, y, w, h), limited to the picture. */
  crop(cx: number, cy: number, w: number, h: number): Snapshot {
    const x0 = Math.max(0, Math.floor(cx));
    const y0 = Math.max(0, Math.floor(cy));
    const cw = Math.max(0, Math.min(this.width - x0, Math.floor(w)));
    const ch = Math.max(0, Math.min(this.height - y0, Math.floor(h)));
    const out = new Uint8Array(cw * ch * 4);
    for (let row = 0; row < ch; row++) {
      const from = ((y0 + row) * this.width + x0) * 4;
      out.set(this.rgba.subarray(from, from + cw * 4), row * cw * 4);
    }
    return new Snapshot(cw, ch, out);
  }

  /** The share of the pixels inside (x, y, w, h) that `test` accepts. */
  share(cx: number, cy: number, w: number, h: number, test: (c: Rgba) => boolean): number {
    const part = this.crop(cx, cy, w, h);
    let n = 0;
    for (let py = 0; py < part.height; py++) for (let px = 0; px < part.width; px++) if (test(part.at(px, py))) n++;
    return part.width * part.height === 0 ? 0 : n / (part.width * part.height);
  }

  /** Saves the picture as `name`.png in the screenshots folder; answers its path. */
  save(name: string): string {
    const folder = process.env.ULVO_E2E_OUT ?? join(tmpdir(), "ulvo-screenshots");
    mkdirSync(folder, { recursive: true });
    const path = join(folder, `${name}.png`);
    writeFileSync(path, encodePng(this));
    return path;
  }
}

// ---- PNG ------------------------------------------------------------------------------------

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function encodePng(p: Snapshot): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(p.width, 0);
  ihdr.writeUInt32BE(p.height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(p.height * (p.width * 4 + 1));
  for (let row = 0; row < p.height; row++) raw.set(p.rgba.subarray(row * p.width * 4, (row + 1) * p.width * 4), row * (p.width * 4 + 1) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw, { level: 1 })), chunk("IEND", new Uint8Array())]);
}

/** A PNG file (8-bit RGB or RGBA, not interlaced: what the office's image export writes). */
export function readPng(path: string): Snapshot {
  const { width, height, rgba } = decodePng(readFileSync(path));
  return new Snapshot(width, height, rgba);
}

// ---- The window on the display --------------------------------------------------------------

// An xwd dump of a 24-bit true-colour window: its header (big-endian words), the window's
// name, the colour map, then the pixels.
function decodeXwd(dump: Buffer): Snapshot {
  const word = (i: number) => dump.readUInt32BE(i * 4);
  const headerSize = word(0);
  const width = word(4);
  const height = word(5);
  const byteOrder = word(7);
  const bitsPerPixel = word(11);
  const bytesPerLine = word(12);
  const masks = [word(14), word(15), word(16)];
  const colours = word(19);
  if (bitsPerPixel !== 32) throw new Error(`xwd : ${bitsPerPixel} bits par pixel`);
  const start = headerSize + colours * 12;
  const shift = (m: number) => 31 - Math.clz32(m & -m);
  const [rs, gs, bs] = masks.map(shift);
  const rgba = new Uint8Array(width * height * 4);
  for (let row = 0; row < height; row++) {
    for (let col = 0; col < width; col++) {
      const at = start + row * bytesPerLine + col * 4;
      const v = byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at);
      const j = (row * width + col) * 4;
      rgba[j] = (v >>> rs) & 0xff;
      rgba[j + 1] = (v >>> gs) & 0xff;
      rgba[j + 2] = (v >>> bs) & 0xff;
      rgba[j + 3] = 255;
    }
  }
  return new Snapshot(width, height, rgba);
}

// The X window of the program's main window: the visible one of its ulvooffice process.
function programWindow(p: Program): string {
  const pid = processesOf(p.home).find((id) => {
    try {
      return readFileSync(`/proc/${id}/comm`, "utf8").trim() === "ulvooffice";
    } catch {
      return false;
    }
  });
  if (pid === undefined) throw new Error("processus ulvooffice introuvable");
  return x("xdotool", "search", "--onlyvisible", "--pid", String(pid)).split("\n")[0];
}

/** What the page shows on the display: the program's window read back from the X server,
 *  cut to the web view (below the native menu bar), so that its pixels sit at the page's CSS
 *  coordinates (the window has a pixel ratio of 1). */
export async function shownPage(p: Program): Promise<Snapshot> {
  const id = programWindow(p);
  const dump = execFileSync("xwd", ["-silent", "-id", id], { maxBuffer: 64 << 20, env: process.env });
  const win = decodeXwd(dump);
  const size = await p.session.execute<{ w: number; h: number }>("return { w: innerWidth, h: innerHeight };");
  // The menu bar, when there is one, takes the top of the window; the page fills the rest.
  return win.crop(0, win.height - size.h, size.w, size.h);
}

// The pixels of a screenshot: a PNG as WebKitWebDriver writes it (8-bit RGB or RGBA, not
// interlaced) decoded into straight RGBA bytes, and the ink of a region of it.
import { inflateSync } from "node:zlib";

export interface Picture {
  readonly width: number;
  readonly height: number;
  // Straight RGBA, four bytes a pixel, rows from the top.
  readonly rgba: Uint8Array;
}

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function decodePng(png: Buffer): Picture {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error("pas une image PNG");
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data: Buffer[] = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = colour === 6 ? 4 : colour === 2 ? 3 : 0;
      if (depth !== 8 || channels === 0 || interlace !== 0) throw new Error(`PNG non pris en charge (${depth} bits, couleur ${colour}, entrelacement ${interlace})`);
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const predicted = filter === 1 ? a : filter === 2 ? b : filter === 3 ? (a + b) >> 1 : filter === 4 ? paeth(a, b, c) : 0;
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgba[i * 4] = rows[i * channels];
    rgba[i * 4 + 1] = rows[i * channels + 1];
    rgba[i * 4 + 2] = rows[i * channels + 2];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

export interface Box {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

// Whether the pixel is ink: much darker than the light panels and pages around it.
function inked(p: Picture, x: number, y: number, darkest: number): boolean {
  const i = (y * p.width + x) * 4;
  return (p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2]) / 3 < darkest;
}

// For each column of the box (whole pixels inside the picture), whether it holds ink.
export function inkColumns(p: Picture, box: Box, darkest = 150): boolean[] {
  const x0 = Math.max(0, Math.ceil(box.x));
  const x1 = Math.min(p.width, Math.floor(box.x + box.width));
  const y0 = Math.max(0, Math.ceil(box.y));
  const y1 = Math.min(p.height, Math.floor(box.y + box.height));
  const columns: boolean[] = [];
  for (let x = x0; x < x1; x++) {
    let ink = false;
    for (let y = y0; y < y1 && !ink; y++) ink = inked(p, x, y, darkest);
    columns.push(ink);
  }
  return columns;
}

// How many pixels of the box are ink.
export function inkCount(p: Picture, box: Box, darkest = 150): number {
  let n = 0;
  for (let y = Math.max(0, Math.ceil(box.y)); y < Math.min(p.height, Math.floor(box.y + box.height)); y++)
    for (let x = Math.max(0, Math.ceil(box.x)); x < Math.min(p.width, Math.floor(box.x + box.width)); x++) if (inked(p, x, y, darkest)) n++;
  return n;
}

// The runs of ink columns, as [first, last] column indexes, ink closer than `gap` blank
// columns joined into one run.
export function inkRuns(columns: readonly boolean[], gap = 3): [number, number][] {
  const runs: [number, number][] = [];
  let blank = Infinity;
  columns.forEach((ink, x) => {
    if (!ink) {
      blank++;
      return;
    }
    if (blank < gap && runs.length > 0) runs[runs.length - 1][1] = x;
    else runs.push([x, x]);
    blank = 0;
  });
  return runs;
}

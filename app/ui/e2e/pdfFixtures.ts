// PDF files for the PDF view's end-to-end tests, made at test time: flat ODF text exported to
// PDF by the program's own engine, then encrypted, restricted or cut with qpdf.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { flatOdf } from "./fixtures";
import type { Program } from "./program";

export type Block =
  | { readonly p: string }
  | { readonly h: 1 | 2; readonly text: string }
  | { readonly link: string; readonly text: string }
  | "\f";

const escape = (t: string) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

function block(b: Block): string {
  if (b === "\f") return '<text:p text:style-name="Saut"/>';
  if ("p" in b) return `<text:p>${escape(b.p)}</text:p>`;
  if ("h" in b) return `<text:h text:style-name="Heading_20_${b.h}" text:outline-level="${b.h}">${escape(b.text)}</text:h>`;
  return `<text:p><text:a xmlns:xlink="http://www.w3.org/1999/xlink" xlink:type="simple" xlink:href="${escape(b.link)}">${escape(b.text)}</text:a></text:p>`;
}

// A flat ODF text of these blocks; "\f" starts a new page.
export function textSource(folder: string, name: string, blocks: readonly Block[]): string {
  const styles = `<office:automatic-styles><style:style style:name="Saut" style:family="paragraph">
<style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>`;
  const path = join(folder, name);
  writeFileSync(path, flatOdf("text", `${styles}<office:body><office:text>\n${blocks.map(block).join("\n")}\n</office:text></office:body>`));
  return path;
}

function failed(answer: unknown): answer is { error: string } {
  return typeof answer === "object" && answer !== null && "error" in answer;
}

async function must<T>(p: Program, command: string, args: Record<string, unknown>): Promise<T> {
  const out = await p.call<T>(command, args);
  if (failed(out)) throw new Error(`${command} : ${out.error}`);
  return out;
}

// A PDF exported by the program's engine from these blocks: its path.
export async function exportedPdf(p: Program, folder: string, name: string, blocks: readonly Block[]): Promise<string> {
  const source = textSource(folder, `${name}.source.fodt`, blocks);
  const target = join(folder, name);
  const info = await must<{ doc: number }>(p, "doc_open", { path: source, ignoreLock: false, password: null });
  await must(p, "doc_call", { doc: info.doc, req: { cmd: "save", path: target, format: "pdf" } });
  await must(p, "doc_close", { doc: info.doc });
  if (!readFileSync(target).subarray(0, 5).equals(Buffer.from("%PDF-"))) throw new Error(`${target} n'est pas un PDF`);
  return target;
}

export function qpdf(...args: string[]): void {
  execFileSync("qpdf", args, { stdio: ["ignore", "ignore", "pipe"] });
}

// A copy of `source` that opens with `user` only.
export function withPassword(source: string, target: string, user: string): string {
  qpdf("--encrypt", user, `${user}-proprietaire`, "256", "--", source, target);
  return target;
}

// A copy of `source` that opens without a password but forbids every change.
export function forbiddingChanges(source: string, target: string): string {
  qpdf("--encrypt", "", "proprietaire", "256", "--modify=none", "--annotate=n", "--form=n", "--extract=y", "--print=full", "--", source, target);
  return target;
}

// The first `fraction` of a file's bytes.
export function truncated(source: string, target: string, fraction: number): string {
  const bytes = readFileSync(source);
  writeFileSync(target, bytes.subarray(0, Math.floor(bytes.length * fraction)));
  return target;
}

// Page count as poppler reads it.
export function pdfPages(path: string): number {
  const out = execFileSync("pdfinfo", [path], { encoding: "utf8" });
  return Number(/^Pages:\s+(\d+)/m.exec(out)?.[1] ?? NaN);
}

// A one-page PDF with a fillable text field "Nom", written object by object (the office
// exports no form fields from flat ODF), then checked and rewritten by qpdf.
export function formPdf(folder: string, name: string): string {
  const content = "BT /F1 14 Tf 100 760 Td (Nom du demandeur :) Tj ET";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Nom) /Rect [100 700 400 730] /F 4 /P 3 0 R /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let text = "%PDF-1.7\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(text.length);
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) text += `${String(at).padStart(10, "0")} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  const source = join(folder, `${name}.source.pdf`);
  writeFileSync(source, text, "latin1");
  const target = join(folder, name);
  qpdf(source, target);
  return target;
}

// A PDF of `pages` pages, each filled by one picture of width × height pixels of random noise
// stored uncompressed, so the file weighs about pages × width × height × 3 bytes and every
// page costs its viewer a large decoded image. Written object by object.
export function noisePdf(folder: string, name: string, pages: number, width: number, height: number): string {
  const parts: Buffer[] = [Buffer.from("%PDF-1.7\n")];
  let length = parts[0].length;
  const offsets: number[] = [];
  const add = (...chunks: (string | Buffer)[]) => {
    offsets.push(length);
    for (const c of chunks) {
      const b = typeof c === "string" ? Buffer.from(c, "latin1") : c;
      parts.push(b);
      length += b.length;
    }
  };
  // Objects: 1 the catalogue, 2 the page tree, then per page its page, content and image.
  const page = (i: number) => 3 + 3 * i;
  add(`1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n`);
  const kids = Array.from({ length: pages }, (_, i) => `${page(i)} 0 R`).join(" ");
  add(`2 0 obj\n<< /Type /Pages /Kids [${kids}] /Count ${pages} >>\nendobj\n`);
  for (let i = 0; i < pages; i++) {
    const n = page(i);
    const content = `q 595 0 0 842 0 0 cm /Im Do Q`;
    add(`${n} 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${n + 1} 0 R /Resources << /XObject << /Im ${n + 2} 0 R >> >> >>\nendobj\n`);
    add(`${n + 1} 0 obj\n<< /Length ${content.length} >>\nstream\n${content}\nendstream\nendobj\n`);
    const pixels = randomBytes(width * height * 3);
    add(
      `${n + 2} 0 obj\n<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length ${pixels.length} >>\nstream\n`,
      pixels,
      "\nendstream\nendobj\n",
    );
  }
  const count = offsets.length + 1;
  let tail = `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (const at of offsets) tail += `${String(at).padStart(10, "0")} 00000 n \n`;
  tail += `trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${length}\n%%EOF\n`;
  parts.push(Buffer.from(tail, "latin1"));
  const target = join(folder, name);
  writeFileSync(target, Buffer.concat(parts));
  return target;
}

// PDF files for the PDF view's end-to-end tests, made at test time: flat ODF text exported to
// PDF by the program's own engine, then encrypted, restricted or cut with qpdf.
import { execFileSync } from "node:child_process";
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

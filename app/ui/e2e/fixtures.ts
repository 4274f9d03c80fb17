// Fixture documents made at test time: flat ODF written as text.
import { writeFileSync } from "node:fs";
import { join } from "node:path";

const HEAD = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.`;

const escape = (t: string) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// A whole flat ODF document of `kind` with `inner` (styles and body).
export function flatOdf(kind: "text" | "spreadsheet" | "presentation" | "graphics", inner: string): string {
  return `${HEAD}${kind}">\n${inner}\n</office:document>\n`;
}

// A text document of these paragraphs; a paragraph "\f" starts a new page.
export function textDocument(folder: string, name: string, paragraphs: string[]): string {
  const body = paragraphs
    .map((p) => (p === "\f" ? '<text:p text:style-name="Saut"/>' : `<text:p>${escape(p)}</text:p>`))
    .join("\n");
  const styles = `<office:automatic-styles><style:style style:name="Saut" style:family="paragraph">
<style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>`;
  const path = join(folder, name);
  writeFileSync(path, flatOdf("text", `${styles}<office:body><office:text>\n${body}\n</office:text></office:body>`));
  return path;
}

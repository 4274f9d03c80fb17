// The documents the benchmarks measure with.

// Sixty pages of 28 lines, a page break between pages: the paragraphs of the long text
// document both document-view benchmarks scroll.
export function sixtyPages(): string[] {
  const paragraphs: string[] = [];
  for (let page = 1; page <= 60; page++) {
    for (let line = 1; line <= 28; line++)
      paragraphs.push(`Page ${page}, ligne ${line} : le texte suit son cours, une ligne après l'autre, jusqu'au bas de la page.`);
    if (page < 60) paragraphs.push("\f");
  }
  return paragraphs;
}

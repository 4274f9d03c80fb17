// Names of the icon set, in set order. The icon drawer holds one path per name; everything
// else that shows an icon names it from this list.

export const iconNames = [
  "save", "pdf", "undo", "redo", "alignLeft", "alignCenter", "alignRight", "justify", "bullets",
  "numbering", "table", "image", "pagebreak", "track", "sum", "currency", "percent", "wrap",
  "merge", "sort", "filter", "rowAdd", "colAdd", "freeze", "slideAdd", "slideDup", "slideDel",
  "fit", "zoomIn", "zoomOut", "open", "print", "omega", "qr", "brush", "pivot", "lock",
  "printarea", "rect", "ellipse", "lineShape", "arrow", "play", "ulvocorrect", "search", "clear",
  "font", "paragraph", "link", "comment", "chart", "page", "columns", "bookmark", "footnote",
  "pagenumber", "toc", "indentMore", "indentLess", "spell", "thesaurus", "count", "changes",
  "pilcrow", "cell", "condformat", "sheetAdd", "function", "validity", "master", "textbox",
  "headerfooter", "transform", "layers", "pointer", "roundRect", "triangle", "star", "callout",
  "diamond", "arrowLine", "connector", "curve", "polygon", "freehand", "measure", "group",
  "ungroup", "objLeft", "objCenter", "objRight", "objTop", "objMiddle", "objBottom", "flipH",
  "flipV", "rotate", "grid", "highlight", "sidebar", "rotateRight", "rotateLeft", "prev", "next",
  "present",
] as const;

export type IconName = (typeof iconNames)[number];

const known: ReadonlySet<string> = new Set(iconNames);

// True exactly for a non-empty name that the set holds.
export function isIconName(name: string | undefined | null): name is IconName {
  return !!name && known.has(name);
}

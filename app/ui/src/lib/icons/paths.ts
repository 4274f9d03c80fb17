import { type IconName, isIconName } from "../commands/iconNames";

// Outline drawings on a 20 x 20 grid, origin at the top left, one path each. They are
// stroked (width 1.6, round caps and joins) and never filled, so every shape stays open
// inside.

// A dot: a circle of radius 0.5 that the stroke turns into a disc about 2.6 units wide.
function dot(x: number, y: number): string {
  return `M${x - 0.5} ${y}a.5.5 0 1 0 1 0a.5.5 0 1 0-1 0z`;
}

export const ICON_PATHS: Readonly<Record<IconName, string>> = {
  save: "M4 3h10l3 3v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M6.5 3v4h6V3 M6 17v-5.5h8V17",
  pdf:
    "M4 8V3.5a1 1 0 0 1 1-1h7l4 4V8 M12 2.5v4h4 M4 16.5v-5h1.5a1.5 1.5 0 0 1 0 3H4" +
    " M8.5 11.5v5h1a2.5 2.5 0 0 0 0-5z M14 16.5v-5h2.5 M14 14h2",
  undo: "M7 4.5 3.5 8 7 11.5 M3.5 8H12a4.5 4.5 0 0 1 0 9H8.5",
  redo: "M13 4.5 16.5 8 13 11.5 M16.5 8H8a4.5 4.5 0 0 0 0 9h3.5",
  alignLeft: "M3 4h14 M3 8h9 M3 12h14 M3 16h9",
  alignCenter: "M3 4h14 M5.5 8h9 M3 12h14 M5.5 16h9",
  alignRight: "M3 4h14 M8 8h9 M3 12h14 M8 16h9",
  justify: "M3 4h14 M3 8h14 M3 12h14 M3 16h14",
  bullets: `M8 5h9 M8 10h9 M8 15h9 ${dot(4, 5)} ${dot(4, 10)} ${dot(4, 15)}`,
  numbering:
    "M9 4.5h8 M9 10h8 M9 15.5h8 M3.2 3.2 4.5 2.5v4" +
    " M3 9a1.3 1.3 0 1 1 2.3.9L3 12h2.6 M3 14.2h2.4l-1.3 1.4a1.2 1.2 0 1 1-1.1 1.8",
  table:
    "M4 3h12a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M3 7.5h14 M3 12.2h14" +
    " M7.7 7.5V17 M12.3 7.5V17",
  image:
    "M4 4h12a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z M3 14l4.5-4.5L11 13l2-2 4 4" +
    " M14.3 7.8a1.3 1.3 0 1 1-2.6 0a1.3 1.3 0 1 1 2.6 0z",
  pagebreak:
    "M4 2v4a1 1 0 0 0 1 1h10a1 1 0 0 0 1-1V2 M4 18v-4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v4" +
    " M3.6 10h.8 M7.6 10h.8 M11.6 10h.8 M15.6 10h.8",
  track: "M4 14.5V12l8.5-8.5 2.5 2.5-8.5 8.5z M10.5 5.5 13 8 M3 17.5h14",
  sum: "M15 5.5V3H5l5.5 7L5 17h10v-2.5",
  currency: "M15 5.8A5.5 5.5 0 1 0 15 14.2 M3.5 8.5h7.5 M3.5 11.5h7.5",
  percent: "M15.5 4.5 4.5 15.5 M7.5 6a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0z M15.5 14a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0z",
  wrap: "M3 5h14 M3 10h11a2.5 2.5 0 0 1 0 5H10 M12 13l-2 2 2 2 M3 15h4",
  merge: "M3 4v12 M17 4v12 M5.5 10h3.5 M7.5 8l2 2-2 2 M14.5 10H11 M12.5 8l-2 2 2 2",
  sort: "M6 3v14 M3 14l3 3 3-3 M11 5h2 M11 9.5h4 M11 14h6",
  filter: "M3 4h14l-5.5 6.5v5l-3 1.5v-6.5z",
  rowAdd: "M3 9h14v8H3z M3 13h14 M8 9v8 M12 9v8 M10 1.5v5 M7.5 4h5",
  colAdd: "M9 3h8v14H9z M13 3v14 M9 8h8 M9 12h8 M1.5 10h5 M4 7.5v5",
  freeze:
    "M4 3h12a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M3 8h14 M8 3v14",
  slideAdd: "M3.5 3h9a1 1 0 0 1 1 1v6.5a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M15.5 12.5v5 M13 15h5",
  slideDup:
    "M7.5 7.5h9a1 1 0 0 1 1 1V15a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1V8.5a1 1 0 0 1 1-1z" +
    " M2.5 11.5V5a1 1 0 0 1 1-1h9a1 1 0 0 1 1 1",
  slideDel:
    "M3.5 3h9a1 1 0 0 1 1 1v6.5a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M13.5 13.5l4 4 M17.5 13.5l-4 4",
  fit: "M3 10h14 M6 7l-3 3 3 3 M14 7l3 3-3 3",
  zoomIn: "M14 8.5a5.5 5.5 0 1 1-11 0a5.5 5.5 0 1 1 11 0z M12.5 12.5 17 17 M8.5 6v5 M6 8.5h5",
  zoomOut: "M14 8.5a5.5 5.5 0 1 1-11 0a5.5 5.5 0 1 1 11 0z M12.5 12.5 17 17 M6 8.5h5",
  open: "M3 16V5a1 1 0 0 1 1-1h4l2 2h5a1 1 0 0 1 1 1v2 M3 16l2.5-7H18l-2.5 7z",
  print:
    "M6 7V3h8v4 M6 14H4a1 1 0 0 1-1-1V8a1 1 0 0 1 1-1h12a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1h-2 M6 11h8v6H6z",
  omega: "M3.5 17h4v-2A6.5 6.5 0 1 1 12.5 15v2h4",
  qr: `M3 3h5v5H3z M12 3h5v5h-5z M3 12h5v5H3z M12 12v2.5 M14.5 12H17 M15 14.5v2.5 ${dot(12, 17)} ${dot(17, 17)}`,
  brush:
    "M17 3 10.5 9.5 M9 8.5l2.5 2.5 M9.8 11.8c-1.3-1.3-3.3-1.1-4.3.4-.8 1.2-.5 2.7-2.5 4.3 2.6.6 5.2 0 6.5-1.6 1-1.1 1-2.4.3-3.1z",
  pivot:
    "M4 3h12a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M3 6.5h14 M6.5 3v14" +
    " M9.5 10h2.5a2 2 0 0 1 2 2v2.5 M12.5 13l1.5 1.5 1.5-1.5 M11 8.5 9.5 10l1.5 1.5",
  lock: "M5 9h10a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1v-6a1 1 0 0 1 1-1z M7 9V6.5a3 3 0 0 1 6 0V9 M10 12.2v1.6",
  printarea: "M3 3h14v14H3z M7 7h6v6H7z",
  rect: "M3 5h14v10H3z",
  ellipse: "M17 10a7 5 0 1 1-14 0a7 5 0 1 1 14 0z",
  lineShape: "M4 16 16 4",
  arrow: "M3 7.5h8V4l6 6-6 6v-3.5H3z",
  play: "M6 4v12l10-6z",
  ulvocorrect: "M2.5 14 6 3.5 9.5 14 M3.7 10.5h4.6 M11 9.5l2.2 2.3 4.3-5.3 M2.5 17.5h15",
  search: "M14 8.5a5.5 5.5 0 1 1-11 0a5.5 5.5 0 1 1 11 0z M12.5 12.5 17 17",
  clear:
    "M7 17 3.5 13.5a1.5 1.5 0 0 1 0-2.1L11 4a1.5 1.5 0 0 1 2.1 0l3.4 3.4a1.5 1.5 0 0 1 0 2.1L9 17z" +
    " M7.5 7.5l5 5 M7 17h10",
  font: "M2.5 17 7 4l4.5 13 M4 12.5h6 M16.8 11.5V17 M16.8 14.5a2.2 2.2 0 1 1-4.4 0a2.2 2.2 0 1 1 4.4 0z",
  paragraph: "M9 4h8 M9 8h8 M9 12h8 M9 16h5 M5 3v14 M3 5l2-2 2 2 M3 15l2 2 2-2",
  link:
    "M8.5 11.5a3 3 0 0 0 4.2 0l3-3a3 3 0 0 0-4.2-4.2l-1 1 M11.5 8.5a3 3 0 0 0-4.2 0l-3 3a3 3 0 0 0 4.2 4.2l1-1",
  comment:
    "M4 3.5h12a1 1 0 0 1 1 1V13a1 1 0 0 1-1 1H9l-4 3v-3H4a1 1 0 0 1-1-1V4.5a1 1 0 0 1 1-1z M6.5 7h7 M6.5 10.5h4.5",
  chart: "M3 3v14h14 M7 14v-4 M11 14V6 M15 14V8",
  page: "M12 2.5H5.5a1 1 0 0 0-1 1v13a1 1 0 0 0 1 1h9a1 1 0 0 0 1-1V6z M12 2.5V6h3.5",
  columns: "M3 4.5h6 M3 8h6 M3 11.5h6 M3 15h6 M11 4.5h6 M11 8h6 M11 11.5h6 M11 15h4",
  bookmark: "M5.5 3h9v14l-4.5-3.5L5.5 17z",
  footnote: "M3 5h9 M14.3 3.2l1.2-.7v4 M3 9h14 M3 13h4 M3 16.5h11",
  pagenumber:
    "M5 2.5h10a1 1 0 0 1 1 1v13a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1v-13a1 1 0 0 1 1-1z M8.6 8.2 10.5 7v6.5 M8.5 13.5h4",
  toc: "M3 4.5h9 M15 4.5h2 M5.5 8.5h6.5 M15 8.5h2 M5.5 12.5h6.5 M15 12.5h2 M3 16.5h9 M15 16.5h2",
  indentMore: "M3 4h14 M9 8h8 M9 12h8 M3 16h14 M3 7.5 6 10l-3 2.5",
  indentLess: "M3 4h14 M9 8h8 M9 12h8 M3 16h14 M6 7.5 3 10l3 2.5",
  spell: "M2.5 15.5 6 5l3.5 10.5 M3.7 12h4.6 M11 11l2.2 2.3 4.3-5.3",
  thesaurus: "M10 5.5C8.5 4 6 3.5 3 3.5v11c3 0 5.5.5 7 2 1.5-1.5 4-2 7-2v-11c-3 0-5.5.5-7 2z M10 5.5v11",
  count: "M8.5 3 7 17 M13.5 3 12 17 M3.5 7.5h13 M3 12.5h13",
  changes:
    "M4 3h12a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M6.5 10l2.5 2.5 4.5-5",
  pilcrow: "M16 3H8a3.75 3.75 0 0 0 0 7.5h2 M10 3v14 M14 3v14",
  cell: "M4 3h12a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M3 10h14 M10 3v14",
  condformat: "M3 3h14v14H3z M10 3v14 M3 10h14 M5.5 5.5h2v2h-2z",
  sheetAdd: "M3 3h10v10H3z M3 6.5h10 M3 10h10 M6.5 3v10 M10 3v10 M15.5 12.5v5 M13 15h5",
  function: "M11.5 3.5c-2 0-2.6 1-2.9 3L7.3 14c-.3 2-1 2.5-3 2.5 M5.5 8h5 M12 10.5l4.5 5.5 M16.5 10.5 12 16",
  validity: "M10 2.5l6 2.5v4.5c0 4-2.6 6.8-6 8-3.4-1.2-6-4-6-8V5z M7.2 10l2 2 3.8-4",
  master: "M3 3.5h14v10H3z M6 7h8 M6 16.5h8",
  textbox: "M3 4h14v12H3z M6.5 7.5h7 M10 7.5v6",
  headerfooter:
    "M4 2.5h12a1 1 0 0 1 1 1v13a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1v-13a1 1 0 0 1 1-1z M3 6h14 M3 14h14",
  transform: "M6.5 6.5h7v7h-7z M6.5 6.5l-3-3 M13.5 6.5l3-3 M13.5 13.5l3 3 M6.5 13.5l-3 3",
  layers: "M10 3l7 4-7 4-7-4z M3 10.5l7 4 7-4 M3 14l7 4 7-4",
  pointer: "M5 3v13l3.5-3.5 2.5 5.5 2-1-2.5-5.5H15z",
  roundRect: "M6 5h8a3 3 0 0 1 3 3v4a3 3 0 0 1-3 3H6a3 3 0 0 1-3-3V8a3 3 0 0 1 3-3z",
  triangle: "M10 3.5l7 13H3z",
  star: "M10 3l1.9 5 5.3.3-4.2 3.3 1.5 5.1-4.5-2.9-4.5 2.9 1.5-5.1-4.2-3.3 5.3-.3z",
  callout: "M6 3h8a3 3 0 0 1 3 3v4a3 3 0 0 1-3 3H8.5L4 17l1-4.3A3 3 0 0 1 3 10V6a3 3 0 0 1 3-3z",
  diamond: "M10 2.5l7.5 7.5-7.5 7.5L2.5 10z",
  arrowLine: "M4 16 16 4 M9.5 4H16v6.5",
  connector: "M3 3h5v5H3z M12 12h5v5h-5z M5.5 8v6.5H12",
  curve: "M3 15c2-8 5-10 7-5s5 3 7-5",
  polygon: "M4 6l6-3 7 5-3 9H5z",
  freehand: "M3 14c1.5-3 3-7 5-7s0 6 2 6 2.5-5 4.5-5 1.5 3 2.5 4",
  measure: "M3 5v10 M17 5v10 M3 10h14 M5.5 8 3 10l2.5 2 M14.5 8l2.5 2-2.5 2",
  group: "M3 6V3h3 M14 3h3v3 M17 14v3h-3 M6 17H3v-3 M6 6h5v5H6z M9 11v3h5V9h-3",
  ungroup: "M3 3h6v6H3z M11 11h6v6h-6z",
  objLeft: "M3 3v14 M6 5.5h10v3H6z M6 11.5h6v3H6z",
  objCenter: "M10 3v14 M5 5.5h10v3H5z M7 11.5h6v3H7z",
  objRight: "M17 3v14 M4 5.5h10v3H4z M8 11.5h6v3H8z",
  objTop: "M3 3h14 M5.5 6h3v10h-3z M11.5 6h3v6h-3z",
  objMiddle: "M3 10h14 M5.5 5h3v10h-3z M11.5 7h3v6h-3z",
  objBottom: "M3 17h14 M5.5 4h3v10h-3z M11.5 8h3v6h-3z",
  flipH: "M10 2.5v2 M10 9v2 M10 15.5v2 M8 5 3 15h5z M12 5l5 10h-5z",
  flipV: "M2.5 10h2 M9 10h2 M15.5 10h2 M5 8l10-5v5z M5 12l10 5v-5z",
  rotate: "M3.5 10a6.5 6.5 0 0 1 11.1-4.6 M14.6 1.9v3.5h-3.5 M16.5 10a6.5 6.5 0 0 1-11.1 4.6 M5.4 18.1v-3.5h3.5",
  grid: [4, 8, 12, 16].flatMap((y) => [4, 8, 12, 16].map((x) => dot(x, y))).join(" "),
  highlight: "M11.5 3 17 8.5 11 14.5 5.5 9z M5.5 9 4 13l3 3 4-1.5 M3 18h6",
  sidebar:
    "M4 3.5h12a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1v-11a1 1 0 0 1 1-1z M7.5 3.5v13",
  rotateRight: "M5.8 14.7A6 6 0 1 1 15.2 7.5 M15.2 3.5v4h-4",
  rotateLeft: "M14.2 14.7A6 6 0 1 0 4.8 7.5 M4.8 3.5v4h4",
  prev: "M12.5 4.5 7 10l5.5 5.5",
  next: "M7.5 4.5 13 10l-5.5 5.5",
  present: "M3 3.5h14v9.5H3z M10 13v3.5 M6.5 17h7",
};

// The path data of an icon; the empty text, which draws nothing, for a name outside the set.
export function iconPath(name: string): string {
  return isIconName(name) ? ICON_PATHS[name] : "";
}

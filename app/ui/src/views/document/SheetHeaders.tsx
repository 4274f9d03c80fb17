// The corner and the two header strips of the spreadsheet editor. The boxes come from the
// engine's header edges; the strips are drawn again on every scroll of the document, so the
// boxes follow it at once, before the engine's new edges arrive.

import { placeColumn, placeRow, type SheetHeaders as Headers } from "../../lib/document/sheet";

export interface SheetHeadersProps {
  headers: Headers;
  /** Scroll offsets and the document's left edge, read when the strips are shown: the view
   *  shows the strips again on every scroll. */
  scrollLeft: number;
  scrollTop: number;
  originX: number;
}

// Boxes are known by their label, so a box keeps its element as the document scrolls; a label
// seen twice gets its rank.
function keys(boxes: Headers["columns"]): string[] {
  const seen = new Map<string, number>();
  return boxes.map((b) => {
    const n = seen.get(b.text) ?? 0;
    seen.set(b.text, n + 1);
    return n === 0 ? b.text : `${b.text}#${n}`;
  });
}

export function SheetHeaders({ headers, scrollLeft, scrollTop, originX }: SheetHeadersProps) {
  const columnKeys = keys(headers.columns);
  const rowKeys = keys(headers.rows);
  return (
    <>
      <div className="corner" />
      <div className="col-headers">
        {headers.columns.map((box, i) => {
          const { left, width } = placeColumn(box, scrollLeft, originX);
          return (
            <div key={columnKeys[i]} style={{ left, width }}>
              {box.text}
            </div>
          );
        })}
      </div>
      <div className="row-headers">
        {headers.rows.map((box, i) => {
          const { top, height } = placeRow(box, scrollTop);
          return (
            <div key={rowKeys[i]} style={{ top, height }}>
              {box.text}
            </div>
          );
        })}
      </div>
    </>
  );
}

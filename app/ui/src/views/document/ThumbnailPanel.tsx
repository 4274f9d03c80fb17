// The column of slide or page pictures beside a presentation or a drawing. Each picture is one
// whole part painted by the engine, 320 pixels wide; the scheduler decides what is painted
// and when (two paints at most, the pictures in view first). A click switches to that part.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { putPixels } from "../../lib/document/dialogHost";
import { ThumbnailScheduler, thumbnailSize } from "../../lib/document/thumbnails";
import { useBridge } from "../bridgeContext";
import { useCanvasList } from "../common/canvasRelease";

export interface ThumbnailPanelProps {
  doc: number;
  names: readonly string[];
  hashes: readonly string[];
  current: number;
  /** Every change repaints every picture. */
  version: number;
  /** The part size in twips. */
  width: number;
  height: number;
  onSelect(index: number): void;
}

export function ThumbnailPanel({ doc, names, hashes, current, version, width, height, onSelect }: ThumbnailPanelProps) {
  const bridge = useBridge();
  const panel = useRef<HTMLDivElement>(null);
  const canvases = useRef<(HTMLCanvasElement | null)[]>([]);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const [scheduler, setScheduler] = useState<ThumbnailScheduler | null>(null);
  const count = names.length;
  // Pictures of slides that went, and all of them once the panel goes, give their pixels back.
  const kept = useCanvasList([count]);

  useEffect(() => {
    const s = new ThumbnailScheduler({
      // The document's first view is painted first.
      paint: async (req) => {
        await bridge.released(doc);
        return bridge.doc_paint({ doc, req });
      },
      onPicture: ({ part, px_w, px_h, pixels }) => {
        const canvas = canvases.current[part];
        if (!canvas) return;
        canvas.width = px_w;
        canvas.height = px_h;
        putPixels(canvas, pixels, px_w, px_h, 0, 0);
      },
    });
    setScheduler(s);
    return () => s.dispose();
  }, [bridge, doc]);

  // The parts first: the scheduler ignores the view of pictures it does not know yet.
  const hashKey = hashes.join("\n");
  useLayoutEffect(() => scheduler?.setParts(count, hashes), [scheduler, count, hashKey]);
  useLayoutEffect(() => scheduler?.setSize(width, height), [scheduler, width, height]);
  useLayoutEffect(() => scheduler?.setVersion(version), [scheduler, version]);
  useLayoutEffect(() => scheduler?.setCurrent(current), [scheduler, current]);

  // Which pictures are in the panel's view; a hidden view shows none.
  useEffect(() => {
    const root = panel.current;
    if (!scheduler || !root) return;
    const targets = buttons.current.slice(0, count);
    if (typeof IntersectionObserver === "undefined") {
      targets.forEach((_, i) => scheduler.setVisible(i, true));
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) scheduler.setVisible(targets.indexOf(entry.target as HTMLButtonElement), entry.isIntersecting);
      },
      { root },
    );
    for (const t of targets) if (t) observer.observe(t);
    return () => observer.disconnect();
  }, [scheduler, count]);

  const size = thumbnailSize(width, height);
  return (
    <div ref={panel} className="slide-panel">
      {names.map((name, i) => (
        <button
          key={i}
          ref={(b) => void (buttons.current[i] = b)}
          type="button"
          className={i === current ? "active" : undefined}
          title={name}
          onClick={() => onSelect(i)}
        >
          <span className="num">{i + 1}</span>
          <canvas
            ref={(c) => {
              canvases.current[i] = c;
              kept(c);
            }}
            className="thumb" width={size.px_w} height={size.px_h} />
        </button>
      ))}
    </div>
  );
}

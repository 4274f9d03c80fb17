// The slide show: a black layer over the whole window, in full screen, showing one slide at a
// time painted by the engine to fill the window. It owns the keyboard while it runs: every key
// press is its own before anything else in the page sees it.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { putPixels } from "../../lib/document/dialogHost";
import {
  FullScreenGuard,
  SHOW_END_TEXT,
  SlidePainter,
  showCounter,
  showKeyMove,
  showMove,
  showStart,
  type ShowMove,
  type ShowState,
} from "../../lib/document/slideShow";
import { useBridge } from "../bridgeContext";
import { useCanvasRelease } from "../common/canvasRelease";
import { usePageShell } from "../shell/pageShell";

export interface SlideShowProps {
  doc: number;
  count: number;
  start: number;
  /** The slide size in twips (the document's size when it was opened). */
  width: number;
  height: number;
  onClose(): void;
}

export function SlideShow({ doc, count, start, width, height, onClose }: SlideShowProps) {
  const bridge = useBridge();
  const { fullScreen } = usePageShell();
  const layer = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [state, setState] = useState<ShowState>(() => showStart(start, count));
  // The slide drawn at the screen's size is given back at the end of the show.
  useCanvasRelease(canvas, [state.ended]);

  // Moves read the latest state and count, so key presses that come faster than the display
  // each count.
  const live = useRef({ state, count, onClose });
  live.current.count = count;
  live.current.onClose = onClose;
  const move = useCallback((m: ShowMove) => {
    const next = showMove(live.current.state, m, live.current.count);
    if (next === "close") {
      live.current.onClose();
      return;
    }
    live.current.state = next;
    setState(next);
  }, []);

  useEffect(() => {
    layer.current?.focus({ preventScroll: true });
    if (!fullScreen) return;
    const guard = new FullScreenGuard(fullScreen);
    void guard.enter();
    return () => guard.leave();
  }, [fullScreen]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const m = showKeyMove(e.key);
      if (m) move(m);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [move]);

  const painter = useMemo(
    () =>
      new SlidePainter({
        paint: (req) => bridge.doc_paint({ doc, req }),
        width,
        height,
        onImage: ({ fit, pixels }) => {
          const c = canvas.current;
          if (!c) return;
          c.width = fit.px_w;
          c.height = fit.px_h;
          c.style.width = `${fit.cssW}px`;
          c.style.height = `${fit.cssH}px`;
          putPixels(c, pixels, fit.px_w, fit.px_h, 0, 0);
        },
        // The slide before must not stay on screen under the new counter: the canvas goes
        // black and the show goes on. The failure itself reaches the page's error report.
        onFailure: (_slide, error) => {
          const c = canvas.current;
          c?.getContext("2d")?.clearRect(0, 0, c.width, c.height);
          void Promise.reject(error);
        },
      }),
    [bridge, doc, width, height],
  );

  useEffect(() => {
    if (state.ended) {
      painter.stop();
      return;
    }
    const paint = () => painter.paint(state.current, window.innerWidth, window.innerHeight, window.devicePixelRatio);
    paint();
    window.addEventListener("resize", paint);
    return () => {
      window.removeEventListener("resize", paint);
      painter.stop();
    };
  }, [painter, state.current, state.ended]);

  return (
    <div
      ref={layer}
      className="slideshow"
      tabIndex={-1}
      onClick={() => move("next")}
      onContextMenu={(e) => {
        e.preventDefault();
        move("previous");
      }}
    >
      {state.ended ? <div className="slideshow-end">{SHOW_END_TEXT}</div> : <canvas ref={canvas} />}
      <div className="slideshow-num">{showCounter(state, count)}</div>
    </div>
  );
}

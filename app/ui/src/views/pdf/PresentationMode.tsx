// The presentation mode of a PDF view: one page at a time over the whole screen, drawn at
// the window's size. It takes every key while it runs.

import { useEffect, useRef, useState } from "react";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { FullScreenGuard } from "../../lib/document/slideShow";
import { presentationHint, presentationKeyPlan } from "../../lib/pdf/keys";
import { clampPage } from "../../lib/pdf/pages";
import { drawPresentationPage, type RenderJob } from "../../lib/pdf/render";
import { useCanvasRelease } from "../common/canvasRelease";
import { usePdfHost } from "./pdfHost";

export interface PresentationModeProps {
  pdf: Pick<PDFDocumentProxy, "numPages" | "getPage">;
  /** The page shown first, from 1. */
  start: number;
  /** The view's rotation of all pages when the mode started, in degrees. */
  rotation: number;
  /** The mode ends (Escape) on this page. */
  onClose(page: number): void;
}

export function PresentationMode({ pdf, start, rotation, onClose }: PresentationModeProps) {
  const host = usePdfHost();
  const count = pdf.numPages;
  const [page, setPage] = useState(() => clampPage(start, count));
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const pageRef = useRef(page);
  pageRef.current = page;
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Full screen while the mode runs, given back only when the mode switched it on.
  useEffect(() => {
    const guard = new FullScreenGuard(host.window);
    void guard.enter();
    return () => guard.leave();
  }, [host]);

  // The page drawn at the screen's size is given back when the mode ends.
  useCanvasRelease(canvasRef);

  useEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  // One drawing at a time: a page that arrives after the mode moved on is not drawn.
  useEffect(() => {
    let stale = false;
    let job: RenderJob | null = null;
    pdf.getPage(page).then(
      (p) => {
        const canvas = canvasRef.current;
        if (stale || !canvas) return;
        job = drawPresentationPage(p, canvas, rotation, size.width, size.height, window.devicePixelRatio);
      },
      () => {},
    );
    return () => {
      stale = true;
      job?.cancel();
    };
  }, [pdf, page, rotation, size]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const plan = presentationKeyPlan(e.key, pageRef.current, count);
      if (plan?.kind === "close") closeRef.current(pageRef.current);
      else if (plan) setPage(plan.page);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [count]);

  return (
    <div
      className="slideshow pdf-show"
      onClick={() => setPage((n) => clampPage(n + 1, count))}
      onContextMenu={(e) => {
        e.preventDefault();
        setPage((n) => clampPage(n - 1, count));
      }}
    >
      <canvas ref={canvasRef} />
      <div className="show-hint">{presentationHint(page, count)}</div>
    </div>
  );
}

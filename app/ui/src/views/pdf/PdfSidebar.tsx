// The side panel of the PDF view: page thumbnails, drawn only once they come into view, and
// the document outline.

import { useEffect, useRef, useState } from "react";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { hasChildren, SIDEBAR_TEXTS, thumbTitle, twisty, type OutlineItem } from "../../lib/pdf/outline";
import { drawThumbnail, THUMB_PLACEHOLDER, type RenderJob } from "../../lib/pdf/render";
import { useCanvasRelease } from "../common/canvasRelease";

export type SidePanel = "thumbs" | "outline";

/** The document as the panel reads it. */
export type PanelDocument = Pick<PDFDocumentProxy, "numPages" | "getPage">;

function Thumb({ pdf, page, active, onGo }: { pdf: PanelDocument; page: number; active: boolean; onGo(page: number): void }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || typeof IntersectionObserver === "undefined") return;
    let gone = false;
    let job: RenderJob | null = null;
    // Drawn once, the first time the canvas shows; pages never scrolled to are never drawn.
    const observer = new IntersectionObserver((entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      observer.disconnect();
      pdf.getPage(page).then(
        (p) => {
          if (!gone) job = drawThumbnail(p, canvas, window.devicePixelRatio);
        },
        () => {},
      );
    });
    observer.observe(canvas);
    return () => {
      gone = true;
      observer.disconnect();
      job?.cancel();
    };
  }, [pdf, page]);
  // A thumbnail that goes (the tab closed, the outline shown) gives its pixels back at once.
  useCanvasRelease(canvasRef);
  return (
    <button type="button" data-page={page} className={active ? "active" : undefined} title={thumbTitle(page)} onClick={() => onGo(page)}>
      <canvas ref={canvasRef} className="thumb" width={THUMB_PLACEHOLDER.width} height={THUMB_PLACEHOLDER.height} />
      <span className="num">{page}</span>
    </button>
  );
}

function Thumbnails({ pdf, current, onGo }: { pdf: PanelDocument; current: number; onGo(page: number): void }) {
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const button = listRef.current?.querySelector(`[data-page="${current}"]`);
    button?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [current]);
  const pages = Array.from({ length: pdf.numPages }, (_, i) => i + 1);
  return (
    <div className="pdf-thumbs" ref={listRef}>
      {pages.map((n) => (
        <Thumb key={n} pdf={pdf} page={n} active={n === current} onGo={onGo} />
      ))}
    </div>
  );
}

function OutlineEntry({ item, onChoose }: { item: OutlineItem; onChoose(item: OutlineItem): void }) {
  const [expanded, setExpanded] = useState(false);
  const children = hasChildren(item);
  const toggle = twisty(expanded);
  return (
    <li>
      <div className="row">
        {children ? (
          <button type="button" className="twisty" aria-label={toggle.label} aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
            {toggle.sign}
          </button>
        ) : (
          <span className="twisty" />
        )}
        <button type="button" className="title" onClick={() => onChoose(item)}>
          {item.title}
        </button>
      </div>
      {expanded && children && <OutlineList items={item.items ?? []} onChoose={onChoose} />}
    </li>
  );
}

function OutlineList({ items, onChoose, className }: { items: readonly OutlineItem[]; onChoose(item: OutlineItem): void; className?: string }) {
  return (
    <ul className={className}>
      {items.map((item, i) => (
        <OutlineEntry key={i} item={item} onChoose={onChoose} />
      ))}
    </ul>
  );
}

export interface PdfSidebarProps {
  panel: SidePanel;
  pdf: PanelDocument;
  outline: readonly OutlineItem[];
  current: number;
  onPanel(panel: SidePanel): void;
  onGo(page: number): void;
  onOutline(item: OutlineItem): void;
}

export function PdfSidebar(p: PdfSidebarProps) {
  const noOutline = p.outline.length === 0;
  return (
    <div className="pdf-sidebar">
      <div className="pdf-sidebar-tabs">
        <button type="button" className={p.panel === "thumbs" ? "active" : undefined} onClick={() => p.onPanel("thumbs")}>
          {SIDEBAR_TEXTS.pages}
        </button>
        <button
          type="button"
          className={p.panel === "outline" ? "active" : undefined}
          disabled={noOutline}
          title={noOutline ? SIDEBAR_TEXTS.noOutline : undefined}
          onClick={() => p.onPanel("outline")}
        >
          {SIDEBAR_TEXTS.outline}
        </button>
      </div>
      {p.panel === "thumbs" ? (
        <Thumbnails pdf={p.pdf} current={p.current} onGo={p.onGo} />
      ) : (
        <OutlineList className="pdf-outline" items={p.outline} onChoose={p.onOutline} />
      )}
    </div>
  );
}

// The scrolling page viewer of a PDF view, made from pdf.js's viewer components, and the
// viewer events the view follows.

import type { PDFDocumentProxy } from "pdfjs-dist";
import type { EventBus, PDFFindController, PDFLinkService, PDFViewer } from "pdfjs-dist/web/pdf_viewer.mjs";
import { FIND_NOT_FOUND, type MatchCounts } from "./find";
import type { PdfLibrary } from "./library";
import { zoomValueOf } from "./zoom";

/** One page canvas holds at most this many pixels; beyond, the viewer draws at a lower
 *  resolution and stretches. */
export const MAX_CANVAS_PIXELS = 2 ** 25;

/** What the view hears from its viewer. */
export interface ViewerListener {
  pageChanged(page: number): void;
  /** The scale and the zoom value to select (a preset, or the scale as a decimal text). */
  scaleChanged(scale: number, zoomValue: string): void;
  matchesCounted(counts: MatchCounts): void;
  findStateChanged(notFound: boolean, counts: MatchCounts | null): void;
  editorModeChanged(mode: number): void;
}

export interface ViewerParts {
  readonly eventBus: EventBus;
  readonly linkService: PDFLinkService;
  readonly findController: PDFFindController;
  readonly viewer: PDFViewer;
}

/** Makes the viewer in `container` (which must be absolutely positioned, with its own
 *  scrolling) around `inner` (class "pdfViewer"): annotation editing available with no tool
 *  chosen, web addresses written in pages made links, no scripting. */
export function createViewer(
  library: PdfLibrary,
  container: HTMLDivElement,
  inner: HTMLDivElement,
  listener: ViewerListener,
): ViewerParts {
  const { viewer: components, lib } = library;
  const eventBus = new components.EventBus();
  const linkService = new components.PDFLinkService({ eventBus });
  const findController = new components.PDFFindController({ eventBus, linkService });
  const viewer = new components.PDFViewer({
    container,
    viewer: inner,
    eventBus,
    linkService,
    findController,
    annotationEditorMode: lib.AnnotationEditorType.NONE,
    enableAutoLinking: true,
    maxCanvasPixels: MAX_CANVAS_PIXELS,
  });
  linkService.setViewer(viewer);

  eventBus.on("pagesinit", () => {
    viewer.currentScaleValue = "auto";
  });
  eventBus.on("pagechanging", (e: { pageNumber: number }) => listener.pageChanged(e.pageNumber));
  eventBus.on("scalechanging", (e: { scale: number; presetValue?: string }) =>
    listener.scaleChanged(e.scale, zoomValueOf(e.scale, e.presetValue)),
  );
  eventBus.on("updatefindmatchescount", (e: { matchesCount: MatchCounts }) => listener.matchesCounted(e.matchesCount));
  eventBus.on("updatefindcontrolstate", (e: { state: number; matchesCount?: MatchCounts }) =>
    listener.findStateChanged(e.state === FIND_NOT_FOUND, e.matchesCount ?? null),
  );
  eventBus.on("annotationeditormodechanged", (e: { mode: number }) => listener.editorModeChanged(e.mode));
  return { eventBus, linkService, findController, viewer };
}

/** Gives the loaded document to the viewer, the link service and the find controller. */
export function showDocument(parts: ViewerParts, doc: PDFDocumentProxy): void {
  parts.viewer.setDocument(doc);
  parts.linkService.setDocument(doc);
  parts.findController.setDocument(doc);
}

/** Takes the document away from the viewer when the view goes. */
export function releaseViewer(parts: ViewerParts): void {
  parts.viewer.setDocument(null);
}

// The scrolling page viewer of a PDF view, made from pdf.js's viewer components, and the
// viewer events the view follows.

import type { PDFDocumentProxy } from "pdfjs-dist";
import type { EventBus, GenericL10n, PDFFindController, PDFLinkService, PDFViewer } from "pdfjs-dist/web/pdf_viewer.mjs";
import { FIND_NOT_FOUND, type MatchCounts } from "./find";
import type { PdfLibrary } from "./library";
import { zoomValueOf } from "./zoom";

/** One page canvas holds at most this many pixels; beyond, the viewer draws at a lower
 *  resolution and stretches. */
export const MAX_CANVAS_PIXELS = 2 ** 25;

/** The highlighter's colours, by name, as pdf.js's own viewer offers them: the first is the
 *  one a new highlight takes; the "_HCM" ones serve the high-contrast page colours. The
 *  highlight editor cannot name or save a colour without this list. */
export const HIGHLIGHT_COLORS =
  "yellow=#FFFF98,green=#53FFBC,blue=#80EBFF,pink=#FFCBE6,red=#FF4F5F," +
  "yellow_HCM=#FFFFCC,green_HCM=#53FFBC,blue_HCM=#80EBFF,pink_HCM=#F6B8FF,red_HCM=#C50043";

/** True while an element is laid out with a size (not in a hidden tab). */
export function hasSize(el: { clientWidth: number; clientHeight: number }): boolean {
  return el.clientWidth > 0 && el.clientHeight > 0;
}

/** What the view hears from its viewer. */
export interface ViewerListener {
  pageChanged(page: number): void;
  /** The scale and the zoom value to select (a preset, or the scale as a decimal text). */
  scaleChanged(scale: number, zoomValue: string): void;
  matchesCounted(counts: MatchCounts): void;
  findStateChanged(notFound: boolean, counts: MatchCounts | null): void;
  editorModeChanged(mode: number): void;
  /** The viewer made its manager of annotation editors (once the document is shown). */
  editorManagerMade(manager: EditorManager): void;
}

/** The part of pdf.js's manager of annotation editors the view uses: it ends the editing
 *  under way (a note being typed, a drawing of several strokes), so that the document
 *  holds it. */
export interface EditorManager {
  endCurrentEditing(): void;
}

export interface ViewerParts {
  readonly eventBus: EventBus;
  readonly linkService: PDFLinkService;
  readonly findController: PDFFindController;
  readonly viewer: PDFViewer;
  /** The viewer's French texts. */
  readonly l10n: GenericL10n;
  /** Ends the view's own listeners on the event bus. */
  readonly listening: AbortController;
}

/** The language of the viewer's own texts. */
export const VIEWER_LANGUAGE = "fr";

/** Makes the viewer in `container` (which must be absolutely positioned, with its own
 *  scrolling) around `inner` (class "pdfViewer"): annotation editing available with no tool
 *  chosen and the highlighter's colours, web addresses written in pages made links, no
 *  scripting, its texts in French. */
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
  const l10n = new components.GenericL10n(VIEWER_LANGUAGE);
  const viewer = new components.PDFViewer({
    container,
    viewer: inner,
    eventBus,
    linkService,
    findController,
    annotationEditorMode: lib.AnnotationEditorType.NONE,
    annotationEditorHighlightColors: HIGHLIGHT_COLORS,
    enableAutoLinking: true,
    maxCanvasPixels: MAX_CANVAS_PIXELS,
    l10n,
  });
  linkService.setViewer(viewer);
  // Given its texts, the viewer leaves translating its elements to its owner.
  void l10n.translate(container);

  const listening = new AbortController();
  const on = <E>(name: string, fn: (e: E) => void) => eventBus.on(name, fn, { signal: listening.signal });
  on("pagesinit", () => {
    // A tab loaded while hidden has no size to fit the pages to (pdf.js would make the scale
    // negative): its view fits them once the tab is shown.
    if (hasSize(container)) viewer.currentScaleValue = "auto";
  });
  on("pagechanging", (e: { pageNumber: number }) => listener.pageChanged(e.pageNumber));
  on("scalechanging", (e: { scale: number; presetValue?: string }) => listener.scaleChanged(e.scale, zoomValueOf(e.scale, e.presetValue)));
  on("updatefindmatchescount", (e: { matchesCount: MatchCounts }) => listener.matchesCounted(e.matchesCount));
  on("updatefindcontrolstate", (e: { state: number; matchesCount?: MatchCounts }) =>
    listener.findStateChanged(e.state === FIND_NOT_FOUND, e.matchesCount ?? null),
  );
  on("annotationeditormodechanged", (e: { mode: number }) => listener.editorModeChanged(e.mode));
  on("annotationeditoruimanager", (e: { uiManager: EditorManager }) => listener.editorManagerMade(e.uiManager));
  return { eventBus, linkService, findController, viewer, l10n, listening };
}

/** Gives the loaded document to the viewer, the link service and the find controller. */
export function showDocument(parts: ViewerParts, doc: PDFDocumentProxy): void {
  parts.viewer.setDocument(doc);
  parts.linkService.setDocument(doc);
  parts.findController.setDocument(doc);
}

/** What the view gives back when it goes: every page view destroyed first (its canvases
 *  sized to nothing, its layers cancelled, its page's resources cleaned up: the web view frees
 *  a canvas's pixels at once when it is emptied, a canvas merely dropped only at the next
 *  garbage collection), then the document taken from the viewer (which takes it from the find
 *  controller) and the link service, and the view's listeners ended. The document itself is destroyed by its
 *  loading task. */
export function releaseViewer(parts: ViewerParts): void {
  const { viewer } = parts;
  for (let i = 0; i < viewer.pagesCount; i++) (viewer.getPageView(i) as { destroy(): void } | undefined)?.destroy();
  viewer.setDocument(null);
  parts.linkService.setDocument(null);
  parts.listening.abort();
  void parts.l10n.destroy();
}

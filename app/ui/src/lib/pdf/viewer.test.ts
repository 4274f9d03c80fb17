import { describe, expect, it } from "vitest";
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { PdfLibrary } from "./library";
import { HIGHLIGHT_COLORS, MAX_CANVAS_PIXELS, createViewer, releaseViewer, showDocument, type ViewerListener } from "./viewer";

// Viewer components that record what they are made with and given, and an event bus that
// can be fired.
function stubComponents() {
  const calls: string[] = [];
  class EventBus {
    handlers = new Map<string, (e: unknown) => void>();
    on(name: string, fn: (e: unknown) => void, options?: { signal?: AbortSignal }) {
      this.handlers.set(name, fn);
      options?.signal?.addEventListener("abort", () => this.handlers.delete(name));
    }
    fire(name: string, e: unknown = {}) {
      this.handlers.get(name)?.(e);
    }
  }
  class PDFLinkService {
    constructor(readonly options: unknown) {}
    viewer: unknown = null;
    setViewer(v: unknown) {
      this.viewer = v;
    }
    setDocument(d: unknown) {
      calls.push(`link ${String(d)}`);
    }
  }
  class PDFFindController {
    constructor(readonly options: unknown) {}
    setDocument(d: unknown) {
      calls.push(`find ${String(d)}`);
    }
  }
  class PDFViewer {
    currentScaleValue = "";
    pages: { destroy(): void }[] = [];
    constructor(readonly options: Record<string, unknown>) {}
    setDocument(d: unknown) {
      calls.push(`viewer ${String(d)}`);
      this.pages = d ? [1, 2].map((n) => ({ destroy: () => void calls.push(`page ${n} destroyed`) })) : [];
    }
    get pagesCount() {
      return this.pages.length;
    }
    getPageView(i: number) {
      return this.pages[i];
    }
  }
  class GenericL10n {
    constructor(readonly lang: string) {}
    async translate(root: unknown) {
      calls.push(`translate ${root === undefined ? "" : "container"} ${this.lang}`);
    }
    async destroy() {
      calls.push("l10n destroyed");
    }
  }
  const library = {
    lib: { AnnotationEditorType: { NONE: 0 } },
    viewer: { EventBus, PDFLinkService, PDFFindController, PDFViewer, GenericL10n },
  } as unknown as PdfLibrary;
  return { library, calls };
}

function recorder() {
  const heard: unknown[][] = [];
  const listener: ViewerListener = {
    pageChanged: (...a) => heard.push(["page", ...a]),
    scaleChanged: (...a) => heard.push(["scale", ...a]),
    matchesCounted: (...a) => heard.push(["matches", ...a]),
    findStateChanged: (...a) => heard.push(["state", ...a]),
    editorModeChanged: (...a) => heard.push(["mode", ...a]),
    editorManagerMade: (...a) => heard.push(["editors", ...a]),
  };
  return { heard, listener };
}

describe("viewer", () => {
  it("is made with the view's elements and options, and knows its link service", () => {
    const { library } = stubComponents();
    const container = {} as HTMLDivElement;
    const inner = {} as HTMLDivElement;
    const parts = createViewer(library, container, inner, recorder().listener);
    const options = (parts.viewer as unknown as { options: Record<string, unknown> }).options;
    expect(options).toEqual({
      container,
      viewer: inner,
      eventBus: parts.eventBus,
      linkService: parts.linkService,
      findController: parts.findController,
      annotationEditorMode: 0,
      annotationEditorHighlightColors: HIGHLIGHT_COLORS,
      enableAutoLinking: true,
      maxCanvasPixels: 33554432,
      l10n: parts.l10n,
    });
    expect((parts.l10n as unknown as { lang: string }).lang).toBe("fr");
    expect(MAX_CANVAS_PIXELS).toBe(2 ** 25);
    expect("scriptingManager" in options).toBe(false);
    expect((parts.linkService as unknown as { viewer: unknown }).viewer).toBe(parts.viewer);
    expect((parts.linkService as unknown as { options: unknown }).options).toEqual({ eventBus: parts.eventBus });
    expect((parts.findController as unknown as { options: unknown }).options).toEqual({
      eventBus: parts.eventBus,
      linkService: parts.linkService,
    });
  });

  it("gives the highlighter each colour by name, with its high-contrast twin, yellow first", () => {
    // Read as pdf.js reads the option: name=colour pairs between commas.
    const pairs = HIGHLIGHT_COLORS.split(",").map((pair) => pair.split("=").map((x) => x.trim()));
    expect(pairs.every((p) => p.length === 2 && /^#[0-9A-F]{6}$/.test(p[1]))).toBe(true);
    const names = pairs.map(([name]) => name);
    const plain = names.filter((n) => !n.endsWith("_HCM"));
    expect(plain[0]).toBe("yellow");
    expect(names.filter((n) => n.endsWith("_HCM"))).toEqual(plain.map((n) => `${n}_HCM`));
  });

  it("fits the pages automatically at first, unless the tab is hidden", () => {
    const { library } = stubComponents();
    const shown = createViewer(library, { clientWidth: 800, clientHeight: 600 } as HTMLDivElement, {} as HTMLDivElement, recorder().listener);
    const hidden = createViewer(library, { clientWidth: 0, clientHeight: 0 } as HTMLDivElement, {} as HTMLDivElement, recorder().listener);
    for (const parts of [shown, hidden]) (parts.eventBus as unknown as { fire(name: string): void }).fire("pagesinit");
    expect(shown.viewer.currentScaleValue).toBe("auto");
    expect(hidden.viewer.currentScaleValue).toBe("");
  });

  it("passes the viewer's events on", () => {
    const { library } = stubComponents();
    const { heard, listener } = recorder();
    const parts = createViewer(library, { clientWidth: 800, clientHeight: 600 } as HTMLDivElement, {} as HTMLDivElement, listener);
    const bus = parts.eventBus as unknown as { fire(name: string, e?: unknown): void };
    bus.fire("pagesinit");
    expect(parts.viewer.currentScaleValue).toBe("auto");
    bus.fire("pagechanging", { pageNumber: 4 });
    bus.fire("scalechanging", { scale: 1.2 });
    bus.fire("scalechanging", { scale: 0.87, presetValue: "page-fit" });
    bus.fire("updatefindmatchescount", { matchesCount: { current: 1, total: 7 } });
    bus.fire("updatefindcontrolstate", { state: 1 });
    bus.fire("updatefindcontrolstate", { state: 0, matchesCount: { current: 2, total: 7 } });
    bus.fire("annotationeditormodechanged", { mode: 15 });
    bus.fire("annotationeditoruimanager", { source: parts.viewer, uiManager: "gestionnaire" });
    expect(heard).toEqual([
      ["page", 4],
      ["scale", 1.2, "1.2"],
      ["scale", 0.87, "page-fit"],
      ["matches", { current: 1, total: 7 }],
      ["state", true, null],
      ["state", false, { current: 2, total: 7 }],
      ["mode", 15],
      ["editors", "gestionnaire"],
    ]);
  });

  it("gives the document to the viewer, the link service and the find controller, and takes it back after the pages are destroyed", () => {
    const { library, calls } = stubComponents();
    const { heard, listener } = recorder();
    const parts = createViewer(library, {} as HTMLDivElement, {} as HTMLDivElement, listener);
    showDocument(parts, "doc" as unknown as PDFDocumentProxy);
    releaseViewer(parts);
    expect(calls).toEqual([
      "translate container fr",
      "viewer doc",
      "link doc",
      "find doc",
      "page 1 destroyed",
      "page 2 destroyed",
      "viewer null",
      "link null",
      "l10n destroyed",
    ]);
    // The view hears nothing more of its viewer.
    (parts.eventBus as unknown as { fire(name: string, e?: unknown): void }).fire("pagechanging", { pageNumber: 2 });
    expect(heard).toEqual([]);
  });
});

// A stand-in for pdf.js in the PDF view's component tests (pdf.js itself does not run under
// Node 20): the display library's loading task and constants, the viewer components with the
// events the view follows and their editor manager, and documents with pages, permissions,
// outline, metadata and an annotation storage that reports its changes as pdf.js's does.

import type { PdfLibrary } from "../../../lib/pdf/library";
import type { OutlineItem } from "../../../lib/pdf/outline";
import { StubStorage } from "../../../lib/pdf/testing";
import { SharedWorker } from "../../../lib/pdf/worker";

// The values of pdf.js 6.4.
export const EDITOR = { NONE: 0, FREETEXT: 3, HIGHLIGHT: 9, STAMP: 13, INK: 15 } as const;
export const PERMISSION = { PRINT: 0x04, MODIFY_CONTENTS: 0x08, COPY: 0x10, MODIFY_ANNOTATIONS: 0x20, FILL_INTERACTIVE_FORMS: 0x100 } as const;
const INCORRECT_PASSWORD = 2;
const NEED_PASSWORD = 1;

/** Scales the fake viewer gives its fitted zoom values. */
export const PRESET_SCALES: Readonly<Record<string, number>> = { auto: 1.25, "page-fit": 0.8, "page-width": 1.5, "page-actual": 1 };

export class FakeEventBus {
  readonly handlers = new Map<string, Array<(e: any) => void>>();
  readonly sent: Array<[string, any]> = [];
  /** As pdf.js's, a listener given a signal is removed once the signal is aborted. */
  on(name: string, fn: (e: any) => void, options?: { signal?: AbortSignal }) {
    this.handlers.set(name, [...(this.handlers.get(name) ?? []), fn]);
    options?.signal?.addEventListener("abort", () => this.off(name, fn));
  }
  off(name: string, fn: (e: any) => void) {
    this.handlers.set(name, (this.handlers.get(name) ?? []).filter((h) => h !== fn));
  }
  /** Listeners still registered, all events together. */
  listeners(): number {
    return [...this.handlers.values()].reduce((n, hs) => n + hs.length, 0);
  }
  dispatch(name: string, payload: any = {}) {
    this.sent.push([name, payload]);
    for (const fn of this.handlers.get(name) ?? []) fn(payload);
  }
  /** The "find" events sent so far. */
  finds() {
    return this.sent.filter(([n]) => n === "find").map(([, e]) => e);
  }
}

export class FakePage {
  readonly rendered: Array<{ width: number; height: number }> = [];
  cancelled = 0;
  constructor(
    readonly pageNumber: number,
    readonly view: number[] = [0, 0, 595.28, 841.89],
    readonly rotate = 0,
  ) {}
  getViewport({ scale, rotation = this.rotate }: { scale: number; rotation?: number }) {
    const [w, h] = [this.view[2] - this.view[0], this.view[3] - this.view[1]];
    const turned = rotation % 180 !== 0;
    return { width: (turned ? h : w) * scale, height: (turned ? w : h) * scale, scale, rotation };
  }
  render({ viewport }: { viewport: { width: number; height: number } }) {
    this.rendered.push({ width: viewport.width, height: viewport.height });
    return { promise: Promise.resolve(), cancel: () => void this.cancelled++ };
  }
}

export interface FakeDocumentOptions {
  pages?: number;
  permissions?: Set<number> | null;
  outline?: OutlineItem[] | null;
  info?: Record<string, unknown>;
  view?: number[];
}

export class FakeDocument {
  readonly annotationStorage = new StubStorage();
  readonly numPages: number;
  readonly pages: FakePage[];
  saves = 0;
  /** Saves wait for `finishSave` while false. */
  autoFinish = true;
  private pending: Array<() => void> = [];
  outlineFails = false;
  permissionsFail = false;
  pageRequests: number[] = [];

  constructor(readonly options: FakeDocumentOptions = {}) {
    this.numPages = options.pages ?? 2;
    this.pages = Array.from({ length: this.numPages }, (_, i) => new FakePage(i + 1, options.view));
  }
  async getPermissions() {
    if (this.permissionsFail) throw new Error("no permissions");
    return this.options.permissions ?? null;
  }
  async getOutline() {
    if (this.outlineFails) throw new Error("no outline");
    return this.options.outline ?? null;
  }
  async getMetadata() {
    return { info: this.options.info ?? {}, metadata: null };
  }
  async getPage(n: number) {
    this.pageRequests.push(n);
    return this.pages[n - 1];
  }
  saveDocument(): Promise<Uint8Array> {
    this.saves++;
    const n = this.saves;
    const result = new Promise<Uint8Array>((resolve) => {
      const finish = () => resolve(new TextEncoder().encode(`%PDF-1.7 enregistrement ${n}`));
      if (this.autoFinish) queueMicrotask(finish);
      else this.pending.push(finish);
    });
    // pdf.js resets the storage's modified state once the bytes are made.
    return result.finally(() => this.annotationStorage.resetModified());
  }
  finishSave() {
    this.pending.shift()?.();
  }
}

/** A page view of the viewer: the real one's `destroy` empties its canvases. */
export class FakePageView {
  destroyed = false;
  constructor(readonly id: number) {}
  destroy() {
    this.destroyed = true;
  }
}

/** pdf.js's manager of annotation editors, as the viewer makes it for a document: ending the
 *  editing under way hands a note or a drawing to the document (`onEnd`). */
export class FakeEditorManager {
  ended = 0;
  onEnd: (() => void) | null = null;
  endCurrentEditing() {
    this.ended++;
    this.onEnd?.();
  }
}

export class FakeViewer {
  readonly bus: FakeEventBus;
  /** The page views of the document shown; as pdf.js's, they are dropped, not destroyed, when
   *  the document is taken away. */
  pageViews: FakePageView[] = [];
  /** Every page view the viewer made, for looking at after the document went. */
  readonly madePageViews: FakePageView[] = [];
  pagesRotation = 0;
  scrollMode = 0;
  spreadMode = 0;
  document: FakeDocument | null = null;
  modeFailure: Error | null = null;
  private scale = 1;
  private scaleValue = "auto";
  private page = 1;
  private mode = 0;

  constructor(
    readonly options: Record<string, any>,
    private readonly editors: FakeEditorManager = new FakeEditorManager(),
  ) {
    this.bus = options.eventBus;
    const container = options.container as HTMLElement;
    if (container.className !== "pdf-container") throw new Error("The `container` must be absolutely positioned.");
  }
  setDocument(doc: FakeDocument | null) {
    this.document = doc;
    this.pageViews = Array.from({ length: doc?.numPages ?? 0 }, (_, i) => new FakePageView(i + 1));
    this.madePageViews.push(...this.pageViews);
    if (doc) {
      this.bus.dispatch("annotationeditoruimanager", { source: this, uiManager: this.editors });
      queueMicrotask(() => this.bus.dispatch("pagesinit", {}));
    }
  }
  get pagesCount() {
    return this.pageViews.length;
  }
  getPageView(index: number) {
    return this.pageViews[index];
  }
  get currentScale() {
    return this.scale;
  }
  set currentScale(scale: number) {
    this.scale = scale;
    this.scaleValue = String(scale);
    this.bus.dispatch("scalechanging", { scale });
  }
  get currentScaleValue() {
    return this.scaleValue;
  }
  set currentScaleValue(value: string) {
    const preset = Object.hasOwn(PRESET_SCALES, value);
    this.scale = preset ? PRESET_SCALES[value] : Number(value);
    this.scaleValue = value;
    this.bus.dispatch("scalechanging", { scale: this.scale, presetValue: preset ? value : undefined });
  }
  get currentPageNumber() {
    return this.page;
  }
  set currentPageNumber(n: number) {
    if (n < 1 || n > this.pagesCount || n === this.page) return;
    this.page = n;
    this.bus.dispatch("pagechanging", { pageNumber: n });
  }
  nextPage() {
    this.currentPageNumber = this.page + 1;
  }
  previousPage() {
    this.currentPageNumber = this.page - 1;
  }
  get annotationEditorMode(): number {
    return this.mode;
  }
  set annotationEditorMode({ mode }: { mode: number } | any) {
    if (this.modeFailure) throw this.modeFailure;
    this.mode = mode;
    this.bus.dispatch("annotationeditormodechanged", { mode });
  }
}

/** What a test sets up and looks at: the documents opened, the viewer made, the prompts. */
export class FakePdfjs {
  readonly viewers: FakeViewer[] = [];
  readonly loadings: Array<{ options: any; destroyed: boolean }> = [];
  readonly passwords: string[] = [];
  readonly destinations: unknown[] = [];
  readonly translated: unknown[] = [];
  /** The editor manager of the viewers made. */
  readonly editors = new FakeEditorManager();
  /** The document the next loading delivers, or the failure it ends with. */
  next: FakeDocument | Error = new FakeDocument();
  /** The password the next document wants, if any. */
  password: string | null = null;
  /** The page's worker while documents hold it; as the page's, it ends when the last one
   *  gives it back. */
  readonly workers = new SharedWorker(() => ({ shared: true, destroyed: false, destroy() { this.destroyed = true; } }));

  get viewer(): FakeViewer {
    const v = this.viewers.at(-1);
    if (!v) throw new Error("pas de visionneuse");
    return v;
  }

  library(): PdfLibrary {
    const fake = this;
    class EventBus extends FakeEventBus {}
    class PDFLinkService {
      constructor(readonly options: unknown) {}
      setViewer() {}
      setDocument() {}
      async goToDestination(dest: unknown) {
        fake.destinations.push(dest);
      }
    }
    class PDFFindController {
      constructor(readonly options: unknown) {}
      setDocument() {}
    }
    class PDFViewer extends FakeViewer {
      constructor(options: Record<string, any>) {
        super(options, fake.editors);
        fake.viewers.push(this);
      }
    }
    class GenericL10n {
      constructor(readonly lang: string) {}
      async translate(root: unknown) {
        fake.translated.push(root);
      }
      async destroy() {}
    }
    const lib = {
      AnnotationEditorType: EDITOR,
      PermissionFlag: PERMISSION,
      PasswordResponses: { NEED_PASSWORD, INCORRECT_PASSWORD },
      getDocument(options: any) {
        const loading = { options, destroyed: false };
        fake.loadings.push(loading);
        const result = fake.next;
        const wanted = fake.password;
        let settle!: { resolve(d: unknown): void; reject(e: unknown): void };
        const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
        const task = {
          onPassword: null as null | ((update: (p: string) => void, reason: number) => void),
          promise,
          destroy: async () => {
            loading.destroyed = true;
            settle.reject(Object.assign(new Error("Worker was destroyed"), { name: "AbortException" }));
          },
        };
        const ask = (reason: number) =>
          task.onPassword?.((given) => {
            fake.passwords.push(given);
            if (given === wanted) settle.resolve(result);
            else queueMicrotask(() => ask(INCORRECT_PASSWORD));
          }, reason);
        queueMicrotask(() => {
          if (wanted !== null) ask(NEED_PASSWORD);
          else if (result instanceof Error) settle.reject(result);
          else settle.resolve(result);
        });
        return task;
      },
    };
    const viewer = { EventBus, PDFLinkService, PDFFindController, PDFViewer, GenericL10n };
    const folders = {
      cMapUrl: "ulvo://localhost/pdfjs/cmaps/",
      standardFontDataUrl: "ulvo://localhost/pdfjs/standard_fonts/",
      wasmUrl: "ulvo://localhost/pdfjs/wasm/",
      iccUrl: "ulvo://localhost/pdfjs/iccs/",
    };
    return { lib, viewer, folders, workers: fake.workers } as unknown as PdfLibrary;
  }
}

/** An observer of elements the test drives; each kind keeps its own list of instances. */
class FakeObserver<E> {
  readonly targets = new Set<Element>();
  constructor(readonly callback: (entries: E[]) => void) {}
  observe(el: Element) {
    this.targets.add(el);
  }
  unobserve(el: Element) {
    this.targets.delete(el);
  }
  disconnect() {
    this.targets.clear();
  }
}

/** An intersection observer: `show(element)` reports it in view. */
export class FakeIntersectionObserver extends FakeObserver<{ target: Element; isIntersecting: boolean }> {
  static all: FakeIntersectionObserver[] = [];
  constructor(callback: (entries: Array<{ target: Element; isIntersecting: boolean }>) => void) {
    super(callback);
    FakeIntersectionObserver.all.push(this);
  }
  static show(el: Element) {
    for (const o of [...FakeIntersectionObserver.all]) if (o.targets.has(el)) o.callback([{ target: el, isIntersecting: true }]);
  }
  static watched(): number {
    return FakeIntersectionObserver.all.reduce((n, o) => n + o.targets.size, 0);
  }
}

/** A resize observer: `resized()` reports every observed element. */
export class FakeResizeObserver extends FakeObserver<{ target: Element }> {
  static all: FakeResizeObserver[] = [];
  constructor(callback: (entries: Array<{ target: Element }>) => void) {
    super(callback);
    FakeResizeObserver.all.push(this);
  }
  static resized() {
    for (const o of [...FakeResizeObserver.all]) if (o.targets.size > 0) o.callback([...o.targets].map((target) => ({ target })));
  }
}

/** Element sizes as a shown tab lays them out (jsdom lays nothing out): 800 by 600, none
 *  inside a hidden tab. */
export function layOut(): void {
  const size = (n: number) =>
    function (this: HTMLElement) {
      return this.closest('.pdfview[style*="none"]') ? 0 : n;
    };
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: size(800) });
  Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: size(600) });
}

export function unLayOut(): void {
  delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
}

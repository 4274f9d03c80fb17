// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bridge, DocumentInfo } from "../../lib/bridge";
import type { Entry } from "../../lib/commands/catalogue";
import { pdfCommand } from "../../lib/commands/catalogue";
import { BridgeContext } from "../bridgeContext";
import type { PdfViewProps, PdfViewRegistration } from "../shell/hosted";
import { PageShellContext } from "../shell/pageShell";
import { fakePageShell } from "../shell/testing/fakes";
import { PdfHostContext, type PdfHost } from "./pdfHost";
import { PdfView } from "./PdfView";
import {
  EDITOR,
  FakeDocument,
  FakeIntersectionObserver,
  FakePdfjs,
  FakeResizeObserver,
  layOut,
  PERMISSION,
  unLayOut,
  type FakeDocumentOptions,
} from "./testing/fakePdfjs";
import { StubEditor } from "../../lib/pdf/testing";

const PATH = "/home/ana/Rapports/bilan.pdf";

interface Options {
  doc?: FakeDocumentOptions | Error;
  password?: string;
  info?: Partial<DocumentInfo>;
  readFails?: unknown;
  writeFails?: unknown;
  holdWrites?: boolean;
}

// One PDF view over a fake pdf.js, a bridge that answers the four commands the view uses,
// and the page shell's fake dialogs; everything the view hands back is recorded.
function mount(opts: Options = {}) {
  const pdfjs = new FakePdfjs();
  const doc = opts.doc instanceof Error ? null : new FakeDocument(opts.doc);
  pdfjs.next = opts.doc instanceof Error ? opts.doc : doc!;
  pdfjs.password = opts.password ?? null;
  const page = fakePageShell();
  const writes: Array<{ text: string; target: unknown; release?: () => void }> = [];
  const bridge = {
    pdf_read: vi.fn(async () => {
      if (opts.readFails !== undefined) throw opts.readFails;
      return new TextEncoder().encode("%PDF-1.7");
    }),
    pdf_write: vi.fn(async (bytes: Uint8Array, target: { path: string } | { temp: string }) => {
      const write: (typeof writes)[number] = { text: new TextDecoder().decode(bytes), target };
      writes.push(write);
      if (opts.holdWrites) await new Promise<void>((r) => (write.release = r));
      if (opts.writeFails !== undefined) throw opts.writeFails;
      return "path" in target ? target.path : `/tmp/UlvoOffice/impression-1/${target.temp}`;
    }),
    open_url: vi.fn(async () => null),
    launch_app: vi.fn(async () => null),
    log: vi.fn(),
  };
  const fullscreen = { on: false, calls: [] as boolean[] };
  const host: PdfHost = {
    loadLibrary: async () => pdfjs.library(),
    window: {
      isFullscreen: async () => fullscreen.on,
      setFullscreen: async (on: boolean) => {
        fullscreen.calls.push(on);
        fullscreen.on = on;
      },
    },
  };
  const heard = { modified: [] as boolean[], notices: [] as Array<[string, string | undefined]>, actions: [] as string[] };
  let registration: PdfViewRegistration | null = null;
  const info: DocumentInfo = {
    doc: 7,
    path: PATH,
    type: "pdf",
    parts: 0,
    part: 0,
    part_names: [],
    width: 0,
    height: 0,
    read_only: false,
    locked_by: null,
    size: 1536,
    ...opts.info,
  };
  let props: PdfViewProps = {
    info,
    path: PATH,
    active: true,
    onModified: (flag) => heard.modified.push(flag),
    onMessage: (text, kind) => heard.notices.push([text, kind]),
    register: (r) => (registration = r),
    onAppAction: (name) => heard.actions.push(name),
  };
  const ui = () => (
    <BridgeContext.Provider value={bridge as unknown as Bridge}>
      <PageShellContext.Provider value={page.shell}>
        <PdfHostContext.Provider value={host}>
          <PdfView {...props} />
        </PdfHostContext.Provider>
      </PageShellContext.Provider>
    </BridgeContext.Provider>
  );
  const view = render(ui());
  const $ = (css: string) => view.container.querySelector(css) as HTMLElement | null;
  const $$ = (css: string) => [...view.container.querySelectorAll(css)] as HTMLElement[];
  return {
    pdfjs,
    info,
    doc: doc!,
    bridge,
    page,
    host,
    fullscreen,
    heard,
    writes,
    view,
    $,
    $$,
    registration: () => {
      if (!registration) throw new Error("pas d'inscription");
      return registration;
    },
    update(change: Partial<PdfViewProps>) {
      props = { ...props, ...change };
      view.rerender(ui());
    },
    run: (cmd: string) => act(() => registration!.run(pdfCommand(cmd, cmd) as Entry)),
    // The file flows' save dialog, as the root view hands it: what it was given, and the
    // answers it gives in turn (nothing when none is left).
    chosen: [] as string[],
    answers: [] as string[],
    save(asNew: boolean) {
      return registration!.save(asNew, async (filters, proposed) => {
        this.chosen.push(`${filters.map((f) => f.name).join()} : ${proposed}`);
        return this.answers.shift() ?? null;
      });
    },
    // A value typed into a form field, looked at by the view once the page's handlers ran.
    async type(value: string) {
      act(() => doc!.annotationStorage.setField("nom", value));
      await act(() => new Promise((r) => setTimeout(r, 0)));
    },
    button: (title: string) => {
      const b = view.container.querySelector(`button[title="${title}"]`) as HTMLButtonElement | null;
      if (!b) throw new Error(`pas de bouton « ${title} »`);
      return b;
    },
    text: (css: string) => view.container.querySelector(css)?.textContent ?? null,
  };
}

type Mounted = ReturnType<typeof mount>;

async function loaded(m: Mounted) {
  await waitFor(() => expect(m.$(".pdf-loading")).toBeNull());
  await act(async () => {});
}

const key = (init: KeyboardEventInit, target: EventTarget = window) =>
  act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));

beforeEach(() => {
  FakeIntersectionObserver.all = [];
  FakeResizeObserver.all = [];
  vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  layOut();
  // jsdom draws nothing; the pages' render calls are what the tests look at.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as CanvasRenderingContext2D);
});

afterEach(() => {
  cleanup();
  unLayOut();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("loading", () => {
  it("reads the file, shows its pages in the viewer, and opens the thumbnails for two pages or more", async () => {
    const m = mount();
    expect(m.text(".pdf-loading")).toBe("Ouverture du document…");
    expect(m.text(".pdf-page-count")).toBe("sur …");
    await loaded(m);
    expect(m.bridge.pdf_read).toHaveBeenCalledWith({ path: PATH });
    expect(m.pdfjs.loadings[0].options).toMatchObject({ cMapPacked: true, enableXfa: true, cMapUrl: "ulvo://localhost/pdfjs/cmaps/" });
    // Parsed in the page's worker, lent to this document while it is open.
    expect(m.pdfjs.loadings[0].options.worker).toMatchObject({ shared: true, destroyed: false });
    expect(m.pdfjs.workers.holders).toBe(1);
    const root = m.$(".pdfview")!;
    expect(root.className).toBe("pdfview docview");
    expect(root.dataset.doc).toBe("7");
    expect(m.pdfjs.viewer.document).toBe(m.doc);
    expect(m.pdfjs.viewer.options.container).toBe(m.$(".pdf-container"));
    expect(m.pdfjs.translated).toEqual([m.$(".pdf-container")]);
    expect(m.text(".pdf-page-count")).toBe("sur 2");
    expect(m.text(".statusbar span")).toBe("Page 1 sur 2");
    // The viewer fits the first pages automatically.
    expect(m.text(".statusbar .zoomval")).toBe("125 %");
    expect((m.$(".pdf-zoom") as HTMLSelectElement).value).toBe("auto");
    expect(m.$$(".pdf-thumbs button").map((b) => b.title)).toEqual(["Page 1", "Page 2"]);
    expect(m.$$(".pdf-toolbar .group").map((g) => g.querySelectorAll(".tb").length)).toEqual([3, 2, 4, 5, 2]);
  });

  it("opens a one-page file without side panel", async () => {
    const m = mount({ doc: { pages: 1 } });
    await loaded(m);
    expect(m.$(".pdf-sidebar")).toBeNull();
    expect(m.button("Page suivante").disabled).toBe(true);
    expect(m.button("Page précédente").disabled).toBe(true);
  });

  it.each([
    ["a back-end failure, as it is", { readFails: "seuls les fichiers PDF sont lus" }, "seuls les fichiers PDF sont lus", false],
    [
      "a damaged file, in French",
      { doc: Object.assign(new Error("Invalid PDF structure."), { name: "InvalidPDFException" }) },
      "Ce fichier PDF est invalide ou endommagé.",
      true,
    ],
  ])("shows %s in the failure panel and keeps the tab", async (_what, opts: Options, text, logged) => {
    const m = mount(opts);
    await waitFor(() => expect(m.$(".lost")).not.toBeNull());
    expect(m.text(".lost h2")).toBe("Impossible d'afficher ce PDF.");
    expect(m.text(".lost p")).toBe(text);
    expect(m.$(".pdf-loading")).toBeNull();
    expect(m.$(".pdf-container")).toBeNull();
    expect(m.bridge.log).toHaveBeenCalledTimes(logged ? 1 : 0);
    if (logged) expect(m.bridge.log.mock.calls[0][0]).toBe(`PDF illisible (${PATH}) : Invalid PDF structure.`);
  });

  it("stops quietly when the tab closes while the file loads", async () => {
    const m = mount();
    m.view.unmount();
    await act(async () => {});
    await act(async () => {});
    expect(m.pdfjs.viewers).toEqual([]);
    expect(m.heard.notices).toEqual([]);
  });

  it("gives the document up at unmount and leaves pdf.js's work to end", async () => {
    const m = mount();
    await loaded(m);
    const viewer = m.pdfjs.viewer;
    m.view.unmount();
    expect(viewer.document).toBeNull();
    expect(m.pdfjs.loadings[0].destroyed).toBe(true);
    expect(m.doc.annotationStorage.onSetModified).toBeNull();
    // Every page view gave its canvases back, and the view no longer hears the viewer.
    expect(viewer.madePageViews.map((v) => v.destroyed)).toEqual([true, true]);
    expect(viewer.bus.listeners()).toBe(0);
    // Once the document is destroyed the worker, which nobody else holds, ends.
    const worker = m.pdfjs.loadings[0].options.worker;
    await waitFor(() => expect(worker.destroyed).toBe(true));
    expect(m.pdfjs.workers.running).toBe(false);
  });
});

describe("fitted zoom", () => {
  it("fits a tab loaded while hidden once it is shown, and leaves a hidden tab as it is", async () => {
    const m = mount({ info: {} });
    m.update({ active: false });
    await loaded(m);
    // No size to fit to: the viewer keeps its first scale.
    expect(m.pdfjs.viewer.currentScaleValue).toBe("auto");
    expect(m.pdfjs.viewer.currentScale).toBe(1);
    expect(m.text(".statusbar .zoomval")).toBe("100 %");
    m.update({ active: true });
    act(() => FakeResizeObserver.resized());
    expect(m.pdfjs.viewer.currentScale).toBe(1.25);
    expect(m.text(".statusbar .zoomval")).toBe("125 %");
    fireEvent.change(m.$(".pdf-zoom")!, { target: { value: "page-width" } });
    m.update({ active: false });
    act(() => FakeResizeObserver.resized());
    expect(m.pdfjs.viewer.currentScale).toBe(1.5);
    // A chosen scale is not fitted again.
    m.update({ active: true });
    fireEvent.change(m.$(".pdf-zoom")!, { target: { value: "2" } });
    const dispatched = m.pdfjs.viewer.bus.sent.length;
    act(() => FakeResizeObserver.resized());
    expect(m.pdfjs.viewer.bus.sent.length).toBe(dispatched);
  });
});

describe("password", () => {
  it("asks, asks again with an empty field after a wrong password, and opens with the right one", async () => {
    const m = mount({ password: "sésame" });
    await waitFor(() => expect(m.$(".pdf-dialog")).not.toBeNull());
    expect(m.text(".pdf-dialog h2")).toBe("Document protégé");
    expect(m.text(".pdf-dialog p")).toBe("Ce document PDF est protégé par un mot de passe.");
    const field = () => m.$('.pdf-dialog input[type="password"]') as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(field()));
    // The backdrop does not close it.
    fireEvent.click(m.$(".dialog-backdrop")!);
    expect(m.$(".pdf-dialog")).not.toBeNull();
    for (const wrong of ["faux", ""]) {
      fireEvent.change(field(), { target: { value: wrong } });
      fireEvent.submit(m.$(".pdf-dialog")!);
      await waitFor(() => expect(m.text(".pdf-dialog p")).toBe("Mot de passe incorrect. Réessayez."));
      expect(field().value).toBe("");
    }
    fireEvent.change(field(), { target: { value: "sésame" } });
    expect(m.text(".pdf-dialog .primary")).toBe("Ouvrir");
    fireEvent.click(m.$(".pdf-dialog .primary")!);
    await loaded(m);
    expect(m.$(".pdf-dialog")).toBeNull();
    expect(m.pdfjs.passwords).toEqual(["faux", "", "sésame"]);
  });

  it.each([
    ["Annuler", (m: Mounted) => fireEvent.click(m.$(".pdf-dialog .secondary")!)],
    ["Escape", (m: Mounted) => fireEvent.keyDown(m.$('.pdf-dialog input[type="password"]')!, { key: "Escape" })],
  ])("%s ends in the failure panel", async (_what, cancel) => {
    const m = mount({ password: "sésame" });
    await waitFor(() => expect(m.$(".pdf-dialog")).not.toBeNull());
    cancel(m);
    await waitFor(() => expect(m.text(".lost p")).toBe("Ce document est protégé par un mot de passe."));
    expect(m.$(".pdf-dialog")).toBeNull();
  });

  it("keeps the keys from the view while it asks", async () => {
    const m = mount({ password: "sésame" });
    await waitFor(() => expect(m.$(".pdf-dialog")).not.toBeNull());
    await key({ key: "s", ctrlKey: true });
    expect(m.heard.actions).toEqual([]);
  });
});

describe("zoom, pages and rotation", () => {
  it("zooms in three times from 100 % to 120 %, 144 % and 173 %, then heads the list with 173 %", async () => {
    const m = mount();
    await loaded(m);
    fireEvent.change(m.$(".pdf-zoom")!, { target: { value: "1" } });
    expect(m.text(".statusbar .zoomval")).toBe("100 %");
    const shown: string[] = [];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(m.button("Zoom avant (Ctrl++)"));
      shown.push(m.text(".statusbar .zoomval")!);
    }
    expect(shown).toEqual(["120 %", "144 %", "173 %"]);
    expect(m.pdfjs.viewer.currentScale).toBe(1.73);
    const select = m.$(".pdf-zoom") as HTMLSelectElement;
    expect([select.options[0].textContent, select.options[0].value, select.selectedIndex]).toEqual(["173 %", "1.73", 0]);
    expect(select.options).toHaveLength(13);
  });

  it("keeps a fitted value selected and stops at 10 % and 1000 %", async () => {
    const m = mount();
    await loaded(m);
    fireEvent.change(m.$(".pdf-zoom")!, { target: { value: "page-fit" } });
    expect((m.$(".pdf-zoom") as HTMLSelectElement).value).toBe("page-fit");
    expect(m.$$(".pdf-zoom option")).toHaveLength(12);
    for (let i = 0; i < 30; i++) m.run("zoomOut");
    expect(m.pdfjs.viewer.currentScale).toBe(0.1);
    for (let i = 0; i < 40; i++) m.run("zoomIn");
    expect(m.pdfjs.viewer.currentScale).toBe(10);
    expect(m.text(".statusbar .zoomval")).toBe("1000 %");
  });

  it("zooms with the wheel only while the control key is held", async () => {
    const m = mount();
    await loaded(m);
    m.run("actual");
    const area = m.$(".pdf-area")!;
    const wheel = (init: WheelEventInit) => {
      const e = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
      act(() => void area.dispatchEvent(e));
      return e.defaultPrevented;
    };
    expect(wheel({ deltaY: 40 })).toBe(false);
    expect(m.pdfjs.viewer.currentScale).toBe(1);
    expect(wheel({ deltaY: -40, ctrlKey: true })).toBe(true);
    expect(m.pdfjs.viewer.currentScale).toBe(1.1);
    wheel({ deltaY: 40, ctrlKey: true });
    expect(m.pdfjs.viewer.currentScale).toBe(1);
  });

  it.each([
    ["0", 1, "1"],
    ["999", 12, "12"],
    ["  +7b", 7, "7"],
    ["abc", 3, "3"],
  ])("reads %j in the page field as page %i", async (typed, page, field) => {
    const m = mount({ doc: { pages: 12 } });
    await loaded(m);
    act(() => void (m.pdfjs.viewer.currentPageNumber = 3));
    const input = m.$(".pdf-page-input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(m.pdfjs.viewer.currentPageNumber).toBe(page);
    expect(input.value).toBe(field);
    expect(document.activeElement).toBe(m.$(".pdf-container"));
  });

  it("puts the current page back on Escape, and `goto` selects the field", async () => {
    const m = mount({ doc: { pages: 12 } });
    await loaded(m);
    const input = m.$(".pdf-page-input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "9" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(input.value).toBe("1");
    m.run("goto");
    expect(document.activeElement).toBe(input);
  });

  it("runs the page, rotation, scroll and spread commands on the viewer", async () => {
    const m = mount({ doc: { pages: 12 } });
    await loaded(m);
    const v = m.pdfjs.viewer;
    const seen: unknown[] = [];
    for (const cmd of ["last", "prev", "first", "next", "rotateLeft", "rotateLeft", "rotateRight", "scrollPage", "spreadOdd"]) {
      m.run(cmd);
      seen.push([cmd, v.currentPageNumber, v.pagesRotation, v.scrollMode, v.spreadMode]);
    }
    expect(seen).toEqual([
      ["last", 12, 0, 0, 0],
      ["prev", 11, 0, 0, 0],
      ["first", 1, 0, 0, 0],
      ["next", 2, 0, 0, 0],
      ["rotateLeft", 2, 270, 0, 0],
      ["rotateLeft", 2, 180, 0, 0],
      ["rotateRight", 2, 270, 0, 0],
      ["scrollPage", 2, 270, 3, 0],
      ["spreadOdd", 2, 270, 3, 1],
    ]);
    expect(m.text(".statusbar span")).toBe("Page 2 sur 12");
    expect(m.$(".pdf-thumbs .active")?.dataset.page).toBe("2");
  });
});

describe("commands and keys", () => {
  it("hands application entries to the root view and ignores commands it does not know", async () => {
    const m = mount();
    await loaded(m);
    act(() => m.registration().run({ label: "Imprimer", app: "print" }));
    act(() => m.registration().run({ label: "Gras", uno: ".uno:Bold" }));
    m.run("nothing");
    expect(m.heard.actions).toEqual(["print"]);
    fireEvent.click(m.button("Enregistrer (Ctrl+S)"));
    fireEvent.click(m.button("Imprimer (Ctrl+P)"));
    expect(m.heard.actions).toEqual(["print", "save", "print"]);
  });

  it.each([
    [{ key: "s", ctrlKey: true }, ["save"]],
    [{ key: "S", ctrlKey: true, shiftKey: true }, ["saveAs"]],
    [{ key: "p", ctrlKey: true }, ["print"]],
    [{ key: "s", ctrlKey: true, altKey: true }, []],
  ])("turns %j into the actions %j", async (init, actions) => {
    const m = mount();
    await loaded(m);
    await key(init);
    expect(m.heard.actions).toEqual(actions);
  });

  it("listens to the window only while shown", async () => {
    const m = mount();
    await loaded(m);
    m.update({ active: false });
    expect(m.$(".pdfview")!.style.display).toBe("none");
    await key({ key: "s", ctrlKey: true });
    await key({ key: "F5" });
    expect(m.heard.actions).toEqual([]);
    expect(m.$(".pdf-show")).toBeNull();
    m.update({ active: true });
    await key({ key: "s", ctrlKey: true });
    expect(m.heard.actions).toEqual(["save"]);
  });

  it("goes to the next page with the arrow keys, not while typing in a field", async () => {
    const m = mount();
    await loaded(m);
    await key({ key: "ArrowRight" });
    expect(m.pdfjs.viewer.currentPageNumber).toBe(2);
    await key({ key: "ArrowLeft" }, m.$(".pdf-page-input")!);
    expect(m.pdfjs.viewer.currentPageNumber).toBe(2);
    await key({ key: "ArrowLeft" });
    expect(m.pdfjs.viewer.currentPageNumber).toBe(1);
  });

  it("switches the side panel with its button and the command", async () => {
    const m = mount();
    await loaded(m);
    expect(m.button("Panneau latéral (F4)").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(m.button("Panneau latéral (F4)"));
    expect(m.$(".pdf-sidebar")).toBeNull();
    expect(m.button("Panneau latéral (F4)").className).toBe("tb");
    m.run("sidebar");
    expect(m.$(".pdf-sidebar .pdf-thumbs")).not.toBeNull();
  });
});

describe("search", () => {
  it("sends each search to the find controller and shows its counts", async () => {
    const m = mount();
    await loaded(m);
    const bus = m.pdfjs.viewer.bus;
    // F3 without a query opens the bar instead of searching.
    await key({ key: "F3" });
    expect(m.$(".pdf-findbar")).not.toBeNull();
    await act(() => new Promise((r) => setTimeout(r, 0)));
    const field = m.$(".pdf-findbar input") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.placeholder, field.getAttribute("aria-label")]).toEqual(["Rechercher dans le document", "Texte à rechercher"]);
    fireEvent.change(field, { target: { value: "girafe" } });
    act(() => bus.dispatch("updatefindmatchescount", { matchesCount: { current: 1, total: 7 } }));
    expect(m.text(".pdf-findbar .muted")).toBe("1 sur 7");
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.keyDown(field, { key: "Enter", shiftKey: true });
    fireEvent.click(m.$(".pdf-findbar label input")!);
    fireEvent.click(m.$$(".pdf-findbar label input")[1]);
    const base = { source: null, highlightAll: true, matchDiacritics: false, query: "girafe" };
    expect(bus.finds()).toEqual([
      { ...base, type: "", caseSensitive: false, entireWord: false, findPrevious: false },
      { ...base, type: "again", caseSensitive: false, entireWord: false, findPrevious: false },
      { ...base, type: "again", caseSensitive: false, entireWord: false, findPrevious: true },
      { ...base, type: "casesensitivitychange", caseSensitive: true, entireWord: false, findPrevious: false },
      { ...base, type: "entirewordchange", caseSensitive: true, entireWord: true, findPrevious: false },
    ]);
    act(() => bus.dispatch("updatefindcontrolstate", { state: 1 }));
    expect(m.text(".pdf-findbar .muted")).toBe("Introuvable");
    expect(field.className).toBe("not-found");
    fireEvent.change(field, { target: { value: "" } });
    expect(m.text(".pdf-findbar .muted")).toBe("");
    expect(field.className).toBe("");
  });

  it("closes with Escape, clears the highlights and keeps the query for next time", async () => {
    const m = mount();
    await loaded(m);
    fireEvent.click(m.button("Rechercher (Ctrl+F)"));
    fireEvent.change(m.$(".pdf-findbar input")!, { target: { value: "savane" } });
    fireEvent.keyDown(m.$(".pdf-findbar input")!, { key: "Escape" });
    expect(m.$(".pdf-findbar")).toBeNull();
    expect(m.pdfjs.viewer.bus.sent.at(-1)).toEqual(["findbarclose", { source: null }]);
    expect(document.activeElement).toBe(m.$(".pdf-container"));
    m.run("findNext");
    expect(m.pdfjs.viewer.bus.finds().at(-1)).toMatchObject({ type: "again", query: "savane" });
    m.run("find");
    expect((m.$(".pdf-findbar input") as HTMLInputElement).value).toBe("savane");
  });
});

describe("annotation tools", () => {
  it("switches a tool on and off as the viewer reports it, and Escape goes back to reading", async () => {
    const m = mount();
    await loaded(m);
    const highlight = m.button("Surligner");
    fireEvent.click(highlight);
    expect(m.pdfjs.viewer.annotationEditorMode).toBe(EDITOR.HIGHLIGHT);
    expect(highlight.className).toBe("tb on");
    expect(m.button("Lecture (aucun outil)").className).toBe("tb");
    fireEvent.click(highlight);
    expect(m.pdfjs.viewer.annotationEditorMode).toBe(EDITOR.NONE);
    m.run("editInk");
    m.run("editInk");
    expect(m.button("Dessin à main levée").className).toBe("tb on");
    await key({ key: "Escape" });
    expect(m.pdfjs.viewer.annotationEditorMode).toBe(EDITOR.NONE);
  });

  it("tells why a tool the viewer refuses is not there", async () => {
    const m = mount();
    await loaded(m);
    m.pdfjs.viewer.modeFailure = new Error("The AnnotationEditor is not enabled.");
    m.run("editStamp");
    expect(m.heard.notices).toEqual([["Outil indisponible : The AnnotationEditor is not enabled.", "error"]]);
    expect(m.button("Ajouter une image").className).toBe("tb");
  });

  it.each([
    ["forbids every change", new Set([PERMISSION.PRINT, PERMISSION.COPY]), false],
    ["allows filling forms", new Set([PERMISSION.FILL_INTERACTIVE_FORMS]), true],
  ])("a document that %s", async (_what, permissions, allowed) => {
    const m = mount({ doc: { permissions } });
    await loaded(m);
    const tools = m.$$(".pdf-toolbar .group")[3].querySelectorAll("button");
    expect([...tools].map((b) => [b.title, b.disabled])).toEqual([
      ["Lecture (aucun outil)", false],
      ["Surligner", !allowed],
      ["Ajouter du texte", !allowed],
      ["Dessin à main levée", !allowed],
      ["Ajouter une image", !allowed],
    ]);
    m.run("editText");
    expect(m.heard.notices).toEqual(allowed ? [] : [["Ce document n'autorise pas l'ajout d'annotations.", "error"]]);
    expect(m.pdfjs.viewer.annotationEditorMode).toBe(allowed ? EDITOR.FREETEXT : EDITOR.NONE);
  });

  it("allows annotating when the permission request fails", async () => {
    const m = mount();
    m.doc.permissionsFail = true;
    m.doc.outlineFails = true;
    await loaded(m);
    expect(m.button("Surligner").disabled).toBe(false);
    expect(m.$(".pdf-sidebar-tabs button:nth-child(2)")!.title).toBe("Ce document n'a pas de signets");
  });
});

describe("saving", () => {
  it("marks the tab modified from the document's content, writes in place and clears the mark", async () => {
    const m = mount();
    await loaded(m);
    await m.type("Ana");
    expect(m.heard.modified).toEqual([true]);
    let written: string | null | undefined;
    await act(async () => void (written = await m.save(false)));
    expect(written).toBe(PATH);
    expect(m.writes).toEqual([{ text: "%PDF-1.7 enregistrement 1", target: { path: PATH } }]);
    expect(m.heard.modified).toEqual([true, false]);
    expect(m.heard.notices).toEqual([["Document enregistré.", undefined]]);
  });

  it("marks the tab again when a saved annotation is changed, moved or deleted, which pdf.js does not tell", async () => {
    const m = mount();
    await loaded(m);
    const note = new StubEditor("pdfjs_internal_editor_0", "Note du lundi");
    act(() => m.doc.annotationStorage.addEditor(note));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    await act(async () => void (await m.save(false)));
    expect(m.heard.modified).toEqual([true, false]);
    // The user's release of the note, once pdf.js has moved it.
    const released = async () => {
      act(() => void m.$(".pdf-container")!.dispatchEvent(new MouseEvent("pointerup", { bubbles: true })));
      await act(() => new Promise((r) => setTimeout(r, 0)));
    };
    note.rect = [50, 50, 150, 70];
    await released();
    expect(m.heard.modified).toEqual([true, false, true]);
    await act(async () => void (await m.save(false)));
    m.doc.annotationStorage.remove(note.id);
    await released();
    expect(m.heard.modified).toEqual([true, false, true, false, true]);
    // A hidden tab follows none of the page's events.
    act(() => m.doc.annotationStorage.addEditor(note));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    await act(async () => void (await m.save(false)));
    expect(m.heard.modified.slice(-2)).toEqual([true, false]);
    m.update({ active: false });
    note.text = "Autre";
    await released();
    expect(m.heard.modified.at(-1)).toBe(false);
    m.update({ active: true });
    await released();
    expect(m.heard.modified.at(-1)).toBe(true);
  });

  it("ends the editing under way before it decides and takes the bytes", async () => {
    const m = mount();
    await loaded(m);
    // A drawing of a few strokes becomes an annotation when pdf.js's editing ends.
    m.pdfjs.editors.onEnd = () => m.doc.annotationStorage.addEditor(new StubEditor("pdfjs_internal_editor_1", "trait"));
    await act(async () => void (await m.save(false)));
    expect(m.writes).toHaveLength(1);
    expect(m.heard.notices).toEqual([["Document enregistré.", undefined]]);
  });

  it("writes nothing without modifications, and a copy anyway under the name the dialog settled", async () => {
    const m = mount();
    await loaded(m);
    await act(async () => void (await m.save(false)));
    expect(m.writes).toEqual([]);
    expect(m.heard.notices).toEqual([["Aucune modification à enregistrer.", undefined]]);
    m.answers.push("/home/ana/copie.PDF");
    let written: string | null | undefined;
    await act(async () => void (written = await m.save(true)));
    expect(m.chosen).toEqual(["Document PDF : bilan.pdf"]);
    expect(written).toBe("/home/ana/copie.PDF");
    expect(m.heard.notices.at(-1)).toEqual(["Copie enregistrée.", undefined]);
  });

  it("asks for a name for a read-only file, then writes the next saves to the new file", async () => {
    const m = mount({ info: { read_only: true } });
    await loaded(m);
    expect(m.text(".statusbar")).toContain("Lecture seule");
    await m.type("Ana");
    m.answers.push("/home/ana/rapport.pdf");
    let written: string | null | undefined;
    await act(async () => void (written = await m.save(false)));
    expect(written).toBe("/home/ana/rapport.pdf");
    expect(m.heard.notices.at(-1)).toEqual(["Document enregistré.", undefined]);
    // The host records the new path and clears read_only.
    m.update({ path: "/home/ana/rapport.pdf", info: { ...m.info, path: "/home/ana/rapport.pdf", read_only: false } });
    expect(m.text(".statusbar")).not.toContain("Lecture seule");
    await m.type("Ana Martin");
    await act(async () => void (await m.save(false)));
    expect(m.writes.map((w) => w.target)).toEqual([{ path: "/home/ana/rapport.pdf" }, { path: "/home/ana/rapport.pdf" }]);
    expect(m.chosen).toHaveLength(1);
  });

  it("reports a failed write and stays modified", async () => {
    const m = mount({ writeFails: "/home/ana/Rapports/bilan.pdf : Permission non accordée" });
    await loaded(m);
    await m.type("Ana");
    await act(async () => void (await m.save(false)));
    expect(m.heard.notices).toEqual([["L'enregistrement a échoué : /home/ana/Rapports/bilan.pdf : Permission non accordée", "error"]]);
    expect(m.heard.modified).toEqual([true]);
  });

  it("runs one save at a time: a second waits until the first has written", async () => {
    const m = mount({ holdWrites: true });
    await loaded(m);
    await m.type("Ana");
    let first: Promise<unknown> = Promise.resolve();
    let second: Promise<unknown> = Promise.resolve();
    act(() => {
      first = m.save(false);
      second = m.registration().printable();
    });
    await waitFor(() => expect(m.writes).toHaveLength(1));
    await act(async () => {});
    expect(m.writes).toHaveLength(1);
    await act(async () => m.writes[0].release!());
    await act(async () => void (await first));
    // The save wrote every change: the print reads the file itself.
    await act(async () => void (await second));
    await expect(second).resolves.toBe(PATH);
    expect(m.writes).toHaveLength(1);
  });

  it("prints a modified document from a copy, leaving it modified", async () => {
    const m = mount();
    await loaded(m);
    await expect(m.registration().printable()).resolves.toBe(PATH);
    await m.type("Ana");
    let copy: string | undefined;
    await act(async () => void (copy = await m.registration().printable()));
    expect(copy).toBe("/tmp/UlvoOffice/impression-1/bilan.pdf");
    expect(m.writes.map((w) => w.target)).toEqual([{ temp: "bilan.pdf" }]);
    expect(m.heard.modified).toEqual([true]);
  });

  it("opens the file as saved in the drawing application", async () => {
    const m = mount();
    await loaded(m);
    m.run("openInDraw");
    await act(async () => {});
    expect(m.bridge.launch_app).toHaveBeenCalledWith({ kind: "draw", files: [PATH], newDoc: false });
    expect(m.heard.notices).toEqual([["Ouverture dans UlvoDraw…", undefined]]);
  });
});

describe("side panel", () => {
  it("draws a thumbnail only once it comes into view, 120 pixels wide, and goes to its page", async () => {
    const m = mount({ doc: { pages: 200 } });
    await loaded(m);
    const canvases = m.$$(".pdf-thumbs canvas.thumb") as HTMLCanvasElement[];
    expect(canvases).toHaveLength(200);
    expect([canvases[0].width, canvases[0].height]).toEqual([120, 155]);
    expect(m.doc.pageRequests).toEqual([]);
    await act(async () => {
      FakeIntersectionObserver.show(canvases[0]);
      FakeIntersectionObserver.show(canvases[1]);
    });
    expect(m.doc.pageRequests).toEqual([1, 2]);
    expect([canvases[0].width, canvases[0].height, canvases[0].style.width]).toEqual([120, 170, "120px"]);
    expect(m.doc.pages[0].rendered).toEqual([{ width: 120, height: 841.89 * (120 / 595.28) }]);
    // Drawn once: seen again, it is not drawn again.
    await act(async () => FakeIntersectionObserver.show(canvases[0]));
    expect(m.doc.pageRequests).toEqual([1, 2]);
    expect(FakeIntersectionObserver.watched()).toBe(198);
    fireEvent.click(m.$('.pdf-thumbs button[data-page="150"]')!);
    expect(m.pdfjs.viewer.currentPageNumber).toBe(150);
    expect(m.$(".pdf-thumbs .active")?.dataset.page).toBe("150");
    // Closing the panel drops every observer and empties the thumbnails' canvases.
    m.run("sidebar");
    expect(FakeIntersectionObserver.watched()).toBe(0);
    expect(canvases.filter((c) => c.width * c.height > 0)).toEqual([]);
  });

  it("unfolds the outline, goes to destinations and opens web addresses", async () => {
    const outline = [
      { title: "Introduction", dest: "intro", items: [{ title: "Contexte", dest: [3, { name: "XYZ" }], items: [] }] },
      { title: "Site", dest: null, url: "https://exemple.fr", items: [] },
      { title: "Local", dest: null, url: "file:///etc/passwd", items: [] },
    ];
    const m = mount({ doc: { outline } });
    await loaded(m);
    const tab = m.$(".pdf-sidebar-tabs button:nth-child(2)") as HTMLButtonElement;
    expect([tab.disabled, tab.title]).toEqual([false, ""]);
    fireEvent.click(tab);
    expect(tab.className).toBe("active");
    expect(m.$(".pdf-thumbs")).toBeNull();
    const twisty = m.$(".pdf-outline .twisty") as HTMLButtonElement;
    expect([twisty.textContent, twisty.getAttribute("aria-label")]).toEqual(["▸", "Déplier"]);
    expect(m.text(".pdf-outline ul")).toBeNull();
    fireEvent.click(twisty);
    expect([twisty.textContent, twisty.getAttribute("aria-label")]).toEqual(["▾", "Replier"]);
    expect(m.$$(".pdf-outline .title").map((t) => t.textContent)).toEqual(["Introduction", "Contexte", "Site", "Local"]);
    for (const t of m.$$(".pdf-outline .title")) fireEvent.click(t);
    await act(async () => {});
    expect(m.pdfjs.destinations).toEqual(["intro", [3, { name: "XYZ" }]]);
    expect(m.bridge.open_url.mock.calls).toEqual([[{ url: "https://exemple.fr" }]]);
  });
});

describe("properties", () => {
  it("lists the file, its metadata and page 1's size, and closes by Escape or beside the box", async () => {
    const m = mount({
      doc: { info: { Title: "Bilan 2024", Author: 42, CreationDate: "D:20240131143005+01'00'", IsLinearized: true }, view: [0, 0, 612, 792], pages: 3 },
    });
    await loaded(m);
    m.run("properties");
    await waitFor(() => expect(m.$(".pdf-props")).not.toBeNull());
    const rows = m.$$(".pdf-props tr").map((r) => [r.querySelector("th")!.textContent, r.querySelector("td")!.textContent]);
    expect(rows).toEqual([
      ["Fichier", "bilan.pdf"],
      ["Dossier", "/home/ana/Rapports/"],
      ["Taille", "1,5 Ko"],
      ["Titre", "Bilan 2024"],
      ["Création", "2024-01-31 14:30"],
      ["Pages", "3"],
      ["Taille de page", "216 × 279 mm (8,5 × 11 po) — Lettre US"],
      ["Affichage rapide (Web)", "Oui"],
      ["Formulaire", "Non"],
    ]);
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Fermer"));
    fireEvent.click(m.$(".pdf-props")!);
    expect(m.$(".pdf-props")).not.toBeNull();
    fireEvent.keyDown(m.$(".pdf-dialog")!, { key: "Escape" });
    expect(m.$(".pdf-props")).toBeNull();
    m.run("properties");
    await waitFor(() => expect(m.$(".pdf-props")).not.toBeNull());
    fireEvent.click(m.$(".dialog-backdrop")!);
    expect(m.$(".pdf-props")).toBeNull();
  });
});

describe("presentation", () => {
  it("starts at the current page in full screen, takes every key, and ends on the page shown last", async () => {
    const m = mount({ doc: { pages: 10 } });
    await loaded(m);
    act(() => void (m.pdfjs.viewer.currentPageNumber = 4));
    await key({ key: "F5" });
    expect(m.text(".pdf-show .show-hint")).toBe("4 / 10 — Échap pour quitter");
    await waitFor(() => expect(m.fullscreen.calls).toEqual([true]));
    for (const k of [" ", " "]) await key({ key: k });
    // Keys stop there: Ctrl+S does not reach the view.
    await key({ key: "s", ctrlKey: true });
    expect(m.heard.actions).toEqual([]);
    expect(m.text(".pdf-show .show-hint")).toBe("6 / 10 — Échap pour quitter");
    fireEvent.click(m.$(".pdf-show")!);
    fireEvent.contextMenu(m.$(".pdf-show")!);
    fireEvent.contextMenu(m.$(".pdf-show")!);
    expect(m.text(".pdf-show .show-hint")).toBe("5 / 10 — Échap pour quitter");
    await key({ key: "End" });
    await key({ key: "ArrowRight" });
    expect(m.text(".pdf-show .show-hint")).toBe("10 / 10 — Échap pour quitter");
    const canvas = m.$(".pdf-show canvas") as HTMLCanvasElement;
    await waitFor(() => expect(canvas.width).toBeGreaterThan(0));
    await key({ key: "Escape" });
    expect(m.$(".pdf-show")).toBeNull();
    // The page drawn at the screen's size is given back.
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
    expect(m.pdfjs.viewer.currentPageNumber).toBe(10);
    expect(m.fullscreen.calls).toEqual([true, false]);
  });

  it("leaves a window that was full screen as it was", async () => {
    const m = mount();
    await loaded(m);
    m.fullscreen.on = true;
    m.run("present");
    await act(async () => {});
    await key({ key: "Escape" });
    expect(m.fullscreen.calls).toEqual([]);
  });
});

describe("links", () => {
  it("keeps every link from the web view and hands web addresses to open_url", async () => {
    const m = mount();
    await loaded(m);
    const inner = m.$(".pdfViewer")!;
    const links = ["https://exemple.fr/a", "file:///etc/passwd", "javascript:alert(1)", "#page=2"].map((href) => {
      const a = document.createElement("a");
      a.href = href;
      a.append(document.createElement("span"));
      inner.append(a);
      return a;
    });
    const clicked = links.map((a) => {
      const e = new MouseEvent("click", { bubbles: true, cancelable: true });
      a.firstChild!.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(clicked).toEqual([true, true, true, false]);
    expect(m.bridge.open_url.mock.calls).toEqual([[{ url: "https://exemple.fr/a" }]]);
    m.bridge.open_url.mockRejectedValueOnce("ouverture impossible (1)");
    await act(async () => void links[0].dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true })));
    expect(m.heard.notices).toEqual([["ouverture impossible (1)", "error"]]);
  });
});

describe("selection", () => {
  it("selects the text of every drawn page and copies it with the web view's copy, or else writes it", async () => {
    const m = mount();
    await loaded(m);
    const inner = m.$(".pdfViewer")!;
    inner.append(Object.assign(document.createElement("span"), { textContent: "La girafe" }));
    const written: string[] = [];
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async (t: string) => void written.push(t) } });
    m.run("copy");
    await act(async () => {});
    expect(m.page.copies).toEqual([]);
    m.run("selectAll");
    expect(window.getSelection()?.toString()).toBe("La girafe");
    m.run("copy");
    await act(async () => {});
    expect(m.page.copies).toEqual(["La girafe"]);
    expect(written).toEqual([]);
    // The shell could not: the page writes the text; neither could: the user is told.
    m.page.shell.copy = async () => Promise.reject("opération non autorisée : webview/copy");
    m.run("copy");
    await act(async () => {});
    expect(written).toEqual(["La girafe"]);
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async () => Promise.reject(new Error("refusé")) } });
    m.run("copy");
    await act(async () => {});
    expect(m.heard.notices).toEqual([["opération non autorisée : webview/copy", "error"]]);
  });
});

describe("two views", () => {
  it("keep their own zoom and only the active one takes the keys", async () => {
    const a = mount();
    await loaded(a);
    const b = mount({ info: { doc: 8 } });
    await loaded(b);
    b.update({ active: false });
    await key({ key: "=", ctrlKey: true });
    expect(a.pdfjs.viewer.currentScale).toBe(1.5);
    expect(b.pdfjs.viewer.currentScale).toBe(1.25);
  });
});

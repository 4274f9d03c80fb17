// One PDF file in a document tab, shown, searched, annotated and saved in the page with
// pdf.js: the bytes come from `pdf_read`, new bytes go to `pdf_write`; no engine takes part.
// The view stays mounted while its tab is open, hidden when another tab is shown.

import { useEffect, useRef, useState } from "react";
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { Entry } from "../../lib/commands/catalogue";
import { runInPdf } from "../../lib/commands/run";
import { pdfAction, type PdfAction } from "../../lib/pdf/commands";
import { loadFailureText, openDocument, type DocumentLibrary, type OpenedDocument, type PasswordRequest } from "../../lib/pdf/document";
import { findEvent, findStatusText, type FindSettings, type FindType, type MatchCounts } from "../../lib/pdf/find";
import { failureText } from "../../lib/pdf/format";
import { isTextField, pdfKeyPlan, scrollsSideways } from "../../lib/pdf/keys";
import type { PdfLibrary } from "../../lib/pdf/library";
import { guardLinks } from "../../lib/pdf/links";
import { followEdits, ModifiedTracker, type SavableDocument } from "../../lib/pdf/modified";
import { outlinePlan, readOutline, type OutlineItem } from "../../lib/pdf/outline";
import { clampPage, pageFieldEnter, pageStatusText, turnRotation } from "../../lib/pdf/pages";
import { readProperties, type PropertyRow } from "../../lib/pdf/properties";
import { openInDraw, PdfSaver } from "../../lib/pdf/save";
import { VIEW_TEXTS } from "../../lib/pdf/toolbar";
import { readAnnotationsAllowed, setEditorMode, type EditorTypes } from "../../lib/pdf/tools";
import { createViewer, hasSize, releaseViewer, showDocument, type EditorManager, type ViewerListener, type ViewerParts } from "../../lib/pdf/viewer";
import { percentText, setZoom, wheelFactor, zoomStep } from "../../lib/pdf/zoom";
import { useBridge } from "../bridgeContext";
import type { PdfViewProps } from "../shell/hosted";
import { usePageShell } from "../shell/pageShell";
import { FindBar } from "./FindBar";
import { PasswordDialog, PropertiesDialog } from "./PdfDialogs";
import { PdfSidebar, type SidePanel } from "./PdfSidebar";
import { PdfToolbar } from "./PdfToolbar";
import { usePdfHost } from "./pdfHost";
import { PresentationMode } from "./PresentationMode";

/** Zoom values the viewer fits to its container; they are fitted again when it resizes. */
const FITTED = new Set(["auto", "page-fit", "page-width", "page-actual"]);

type Notify = (text: string, kind?: "error") => void;

export function PdfView(props: PdfViewProps) {
  const { info, active } = props;
  const doc = info.doc;
  const bridge = useBridge();
  const host = usePdfHost();
  const shell = usePageShell();

  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [library, setLibrary] = useState<PdfLibrary | null>(null);
  const [pdf, setPdf] = useState<PDFDocumentProxy | null>(null);
  const [pageCount, setPageCount] = useState(0);
  const [page, setPage] = useState(1);
  const [pageField, setPageField] = useState("1");
  const [scale, setScale] = useState(1);
  const [zoomValue, setZoomValue] = useState("auto");
  const [panel, setPanel] = useState<SidePanel | null>(null);
  const [outline, setOutline] = useState<readonly OutlineItem[]>([]);
  const [findShown, setFindShown] = useState(false);
  const [find, setFind] = useState<FindSettings>({ query: "", caseSensitive: false, entireWord: false });
  const [counts, setCounts] = useState<MatchCounts>({ current: 0, total: 0 });
  const [notFound, setNotFound] = useState(false);
  const [editorMode, setEditorModeShown] = useState(0);
  const [allowed, setAllowed] = useState(true);
  const [properties, setProperties] = useState<readonly PropertyRow[] | null>(null);
  const [presentation, setPresentation] = useState<{ start: number; rotation: number } | null>(null);
  const [password, setPassword] = useState<{ request: PasswordRequest; key: number } | null>(null);

  const areaRef = useRef<HTMLDivElement>(null);
  const containerRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  const findRef = useRef<HTMLInputElement>(null);
  const pageFieldRef = useRef<HTMLInputElement>(null);
  const partsRef = useRef<ViewerParts | null>(null);
  // The latest properties: the path may change after a save under a new name.
  const propsRef = useRef(props);
  propsRef.current = props;
  const mountPath = useRef(props.path).current;

  const notify: Notify = (text, kind) => propsRef.current.onMessage(text, kind);

  // pdf.js's manager of this document's annotation editors, once the viewer has made it.
  const editorsRef = useRef<EditorManager | null>(null);

  // The modified flag and the saves of this tab, for its whole life. Before the document's
  // bytes are taken, the editing under way is ended and the focused field left, so that the
  // document holds them.
  const [session] = useState(() => {
    const handOver = () => {
      editorsRef.current?.endCurrentEditing();
      (document.activeElement as HTMLElement | null)?.blur?.();
    };
    const tracker = new ModifiedTracker((flag) => propsRef.current.onModified(flag), handOver);
    const saver = new PdfSaver(
      {
        path: () => propsRef.current.path,
        readOnly: () => propsRef.current.info.read_only,
        write: (bytes, target) => bridge.pdf_write(bytes, target),
        notify: (text, kind) => propsRef.current.onMessage(text, kind),
      },
      tracker,
    );
    return { tracker, saver };
  });

  const viewer = () => partsRef.current?.viewer ?? null;
  const editorTypes = library ? (library.lib.AnnotationEditorType as unknown as EditorTypes) : null;

  // ---- What the view does, read afresh at each call through `latest` ----

  function goToPage(n: number) {
    const v = viewer();
    if (v) v.currentPageNumber = clampPage(n, v.pagesCount);
  }

  function search(type: FindType, change: Partial<FindSettings & { findPrevious: boolean }> = {}) {
    partsRef.current?.eventBus.dispatch("find", findEvent(find, type, change));
  }

  // A new query or option, searched at once.
  function changeFind(type: FindType, change: Partial<FindSettings>) {
    setFind({ ...find, ...change });
    search(type, change);
  }

  // The field takes the focus once the bar is drawn: a command from the native menu arrives
  // outside the page's own events, and the bar may not be drawn yet after a timer.
  const [findAsked, setFindAsked] = useState(0);
  useEffect(() => {
    if (findAsked === 0) return;
    findRef.current?.focus();
    findRef.current?.select();
  }, [findAsked]);

  function openFind() {
    setFindShown(true);
    setFindAsked((n) => n + 1);
  }

  function closeFind() {
    setFindShown(false);
    partsRef.current?.eventBus.dispatch("findbarclose", { source: null });
    containerRef.current?.focus();
  }

  function selectAll() {
    const inner = innerRef.current;
    const selection = window.getSelection();
    if (!inner || !selection) return;
    const range = document.createRange();
    range.selectNodeContents(inner);
    selection.removeAllRanges();
    selection.addRange(range);
  }

  // The web view's own copy, as Ctrl+C makes it: a copy chosen in the menu bar comes without
  // a gesture of the user in the page, which the page's clipboard writing may need. Should
  // the shell fail it, the page writes the text itself.
  function copySelection() {
    const text = window.getSelection()?.toString() ?? "";
    if (text === "") return;
    shell.copy().catch((failure: unknown) => {
      if (!navigator.clipboard?.writeText) return notify(failureText(failure), "error");
      navigator.clipboard.writeText(text).catch(() => notify(failureText(failure), "error"));
    });
  }

  function changeEditorMode(mode: number) {
    if (!editorTypes) return;
    setEditorMode(viewer(), mode, editorTypes.NONE, allowed, (text) => notify(text, "error"));
  }

  function showProperties() {
    if (!pdf) return;
    // A page that cannot be read ends here, in the page's handler of unexpected failures.
    void readProperties(pdf, propsRef.current.path, propsRef.current.info.size).then((rows) => setProperties(rows));
  }

  function perform(action: PdfAction) {
    const v = viewer();
    switch (action.kind) {
      case "openFind":
        return openFind();
      case "findAgain":
        return search("again", { findPrevious: action.previous });
      case "selectAll":
        return selectAll();
      case "copy":
        return copySelection();
      case "zoomStep":
        if (v) zoomStep(v, action.factor);
        return;
      case "zoom":
        if (v) setZoom(v, action.value);
        return;
      case "rotate":
        if (v) v.pagesRotation = turnRotation(v.pagesRotation, action.step);
        return;
      case "sidebar":
        setPanel((shown) => (shown ? null : "thumbs"));
        return;
      case "present":
        setPresentation({ start: v?.currentPageNumber ?? 1, rotation: v?.pagesRotation ?? 0 });
        return;
      case "scrollMode":
        if (v) v.scrollMode = action.mode;
        return;
      case "spreadMode":
        if (v) v.spreadMode = action.mode;
        return;
      case "page":
        if (action.to === "first") goToPage(1);
        else if (action.to === "last") goToPage(pageCount);
        else if (action.to === "next") v?.nextPage();
        else v?.previousPage();
        return;
      case "goto":
        pageFieldRef.current?.focus();
        pageFieldRef.current?.select();
        return;
      case "editor":
        if (editorTypes) changeEditorMode(editorTypes[action.type]);
        return;
      case "properties":
        return showProperties();
      case "openInDraw":
        void openInDraw(propsRef.current.path, (args) => bridge.launch_app(args), notify);
        return;
    }
  }

  function runCommand(cmd: string) {
    const action = pdfAction(cmd, find.query);
    if (action) perform(action);
  }

  function run(entry: Entry) {
    runInPdf(entry, { pdf: runCommand, app: (name) => propsRef.current.onAppAction(name) });
  }

  const latest = useRef({ run, runCommand, editorMode, zoomValue });
  latest.current = { run, runCommand, editorMode, zoomValue };

  // ---- Loading, once at mount ----

  useEffect(() => {
    let alive = true;
    let opened: OpenedDocument<PDFDocumentProxy> | null = null;
    let asked = 0;
    const listener: ViewerListener = {
      pageChanged: (n) => {
        setPage(n);
        setPageField(String(n));
      },
      scaleChanged: (s, value) => {
        setScale(s);
        setZoomValue(value);
      },
      matchesCounted: setCounts,
      findStateChanged: (missing, c) => {
        setNotFound(missing);
        if (c) setCounts(c);
      },
      editorModeChanged: setEditorModeShown,
      editorManagerMade: (manager) => (editorsRef.current = manager),
    };
    (async () => {
      const [lib, bytes] = await Promise.all([host.loadLibrary(), bridge.pdf_read({ path: mountPath })]);
      if (!alive) return;
      setLibrary(lib);
      opened = openDocument(
        lib.lib as unknown as DocumentLibrary<PDFDocumentProxy>,
        bytes,
        lib.folders,
        (request) => {
          if (alive) setPassword(request ? { request, key: ++asked } : null);
        },
        lib.workers.lend(),
      );
      const document = await opened.document;
      const container = containerRef.current;
      const inner = innerRef.current;
      if (!alive || !container || !inner) return;
      const parts = createViewer(lib, container, inner, listener);
      partsRef.current = parts;
      session.tracker.attach(document as unknown as SavableDocument);
      showDocument(parts, document);
      setPdf(document);
      setPageCount(document.numPages);
      setPanel(document.numPages > 1 ? "thumbs" : null);
      const mayAnnotate = await readAnnotationsAllowed(document, lib.lib.PermissionFlag);
      if (!alive) return;
      setAllowed(mayAnnotate);
      const items = await readOutline(document as unknown as { getOutline(): Promise<readonly OutlineItem[] | null> });
      if (!alive) return;
      setOutline(items);
      setLoaded(true);
    })().catch((e: unknown) => {
      if (!alive) return;
      const text = loadFailureText(e);
      // pdf.js's own words stay in the log, for whoever looks into the file.
      if (text !== failureText(e)) bridge.log(`PDF illisible (${mountPath}) : ${failureText(e)}`);
      setError(text);
    });
    return () => {
      alive = false;
      session.tracker.detach();
      editorsRef.current = null;
      if (partsRef.current) releaseViewer(partsRef.current);
      partsRef.current = null;
      opened?.destroy().catch(() => {});
    };
    // Once for the view's life: the path loaded is the one given at mount.
  }, []);

  // The root view reaches this tab's commands, saves and printing here.
  useEffect(() => {
    propsRef.current.register({
      run: (entry) => latest.current.run(entry),
      save: (saveAs, choose) => session.saver.save(saveAs, choose),
      printable: () => session.saver.printable(),
    });
  }, [doc]);

  // While the tab is shown, the user's presses and keys may change its annotations.
  useEffect(() => {
    if (!active) return;
    return followEdits(window, session.tracker);
  }, [active]);

  // Links in the pages: within the document the viewer's, web and mail addresses the
  // desktop's, anything else nothing.
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    return guardLinks(
      container,
      (url) => bridge.open_url({ url }),
      (text) => notify(text, "error"),
    );
  }, [error === null]);

  // The wheel with the control or command key zooms; it must be able to stop the scrolling.
  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      const v = viewer();
      if (v) zoomStep(v, wheelFactor(e.deltaY));
    };
    area.addEventListener("wheel", onWheel, { passive: false });
    return () => area.removeEventListener("wheel", onWheel);
  }, []);

  // A fitted zoom follows the page area's size (the window, the side panel, a tab shown).
  useEffect(() => {
    const area = areaRef.current;
    if (!area || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const v = viewer();
      const value = latest.current.zoomValue;
      // A hidden tab has no size: it keeps its pages as they are until it is shown again.
      if (v && v.pagesCount > 0 && hasSize(area) && FITTED.has(value)) v.currentScaleValue = value;
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, []);

  // Keys of the window while this tab is shown, unless the presentation or the password
  // dialog has them.
  const presenting = presentation !== null && pdf !== null;
  const asking = password !== null;
  // Read by the listener itself: the dialog is on screen before the effect below has run again.
  const askingNow = useRef(asking);
  askingNow.current = asking;
  useEffect(() => {
    if (!active || presenting || asking) return;
    const onKey = (e: KeyboardEvent) => {
      if (askingNow.current) return;
      const container = containerRef.current;
      const plan = pdfKeyPlan(e, {
        mac: shell.mac,
        inTextField: isTextField(e.target),
        editorMode: latest.current.editorMode,
        scrollsSideways: container ? scrollsSideways(container) : false,
      });
      if (!plan) return;
      if (plan.prevent) e.preventDefault();
      if (plan.kind === "app") propsRef.current.onAppAction(plan.name);
      else latest.current.runCommand(plan.cmd);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, presenting, asking]);

  const onPageFieldKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      const next = pageFieldEnter(pageField, pageCount);
      if ("page" in next) {
        setPageField(String(next.page));
        goToPage(next.page);
      } else {
        setPageField(String(page));
      }
      containerRef.current?.focus();
    } else if (e.key === "Escape") {
      setPageField(String(page));
    }
  };

  const onOutline = (item: OutlineItem) => {
    const plan = outlinePlan(item);
    if (plan?.kind === "dest") void partsRef.current?.linkService.goToDestination(plan.dest as string).catch(() => {});
    else if (plan?.kind === "url") bridge.open_url({ url: plan.url }).catch(() => {});
  };

  return (
    <div className="pdfview docview" data-doc={doc} style={active ? undefined : { display: "none" }}>
      <PdfToolbar
        panelShown={panel !== null}
        page={page}
        pageCount={pageCount}
        pageField={pageField}
        pageFieldRef={pageFieldRef}
        onPageField={setPageField}
        onPageFieldKey={onPageFieldKey}
        zoomValue={zoomValue}
        scale={scale}
        editorTypes={editorTypes}
        editorMode={editorMode}
        annotationsAllowed={allowed}
        findShown={findShown}
        onCommand={runCommand}
        onApp={(name) => props.onAppAction(name)}
        onZoom={(value) => {
          const v = viewer();
          if (v) setZoom(v, value);
        }}
        onEditorMode={changeEditorMode}
        onSearch={() => (findShown ? closeFind() : openFind())}
      />
      {findShown && (
        <FindBar
          inputRef={findRef}
          query={find.query}
          caseSensitive={find.caseSensitive}
          entireWord={find.entireWord}
          notFound={notFound}
          status={findStatusText(find.query, notFound, counts)}
          onQuery={(query) => changeFind("", { query })}
          onAgain={(previous) => search("again", { findPrevious: previous })}
          onCaseSensitive={(caseSensitive) => changeFind("casesensitivitychange", { caseSensitive })}
          onEntireWord={(entireWord) => changeFind("entirewordchange", { entireWord })}
          onClose={closeFind}
        />
      )}
      <div className="workarea">
        {loaded && panel !== null && pdf && (
          <PdfSidebar panel={panel} pdf={pdf} outline={outline} current={page} onPanel={setPanel} onGo={goToPage} onOutline={onOutline} />
        )}
        <div className="pdf-area" ref={areaRef}>
          {error !== null ? (
            <div className="lost">
              <h2>{VIEW_TEXTS.failed}</h2>
              <p>{error}</p>
            </div>
          ) : (
            <div className="pdf-container" ref={containerRef} tabIndex={0}>
              <div className="pdfViewer" ref={innerRef} />
            </div>
          )}
          {!loaded && error === null && <div className="pdf-loading">{VIEW_TEXTS.loading}</div>}
        </div>
      </div>
      <div className="statusbar">
        <span>{pageStatusText(page, pageCount)}</span>
        <span className="spacer-flex" />
        {info.read_only && <span>{VIEW_TEXTS.readOnly}</span>}
        <span className="zoomval">{percentText(scale)}</span>
      </div>
      {password && <PasswordDialog key={password.key} request={password.request} />}
      {properties && <PropertiesDialog rows={properties} onClose={() => setProperties(null)} />}
      {presentation && pdf && (
        <PresentationMode
          pdf={pdf}
          start={presentation.start}
          rotation={presentation.rotation}
          onClose={(n) => {
            setPresentation(null);
            goToPage(n);
          }}
        />
      )}
    </div>
  );
}

// The editing surface of one office document: the engine's tiles on a canvas under a
// transparent scrolling element, the hidden input area that holds the keyboard, and the
// frame around them (ribbon, read-only banner, spreadsheet bars, thumbnails, dialogs, context
// menu, status bar). The behaviour is the document controller's; this view makes its
// elements, hands them over at mount and shows the controller's snapshot.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import type { Entry } from "../../lib/commands/catalogue";
import {
  DocumentController,
  type ClipboardPort,
  type DocumentPorts,
  type DocumentSnapshot,
} from "../../lib/document/controller";
import { presentAgain } from "../../lib/document/canvases";
import { readOnlyBanner, type DocumentType } from "../../lib/document/status";
import { useBridge } from "../bridgeContext";
import type { DocumentViewProps } from "../shell/hosted";
import { usePageShell } from "../shell/pageShell";
import {
  ContextMenu,
  DescribedDialogs,
  EngineDialogs,
  FormulaBar,
  Ribbon,
  SheetHeaders,
  SheetTabs,
  SlideShow,
  ThumbnailPanel,
  type DescribedDialogsHandle,
  type DialogHostHandle,
} from "./companions";
import { Stalled } from "./Stalled";
import { StatusBar } from "./StatusBar";

/** The web view's clipboard: rich items with promised data where it offers them. */
export function pageClipboard(): ClipboardPort {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  const Item = typeof ClipboardItem === "undefined" ? undefined : ClipboardItem;
  const port: ClipboardPort = {
    writeText: async (text) => {
      if (!clipboard) throw new Error("presse-papiers indisponible");
      await clipboard.writeText(text);
    },
  };
  if (clipboard?.write && Item) {
    port.writeItem = (entries) =>
      clipboard.write([
        new Item({
          "text/html": entries["text/html"].then((t) => new Blob([t], { type: "text/html" })),
          "text/plain": entries["text/plain"].then((t) => new Blob([t], { type: "text/plain" })),
        }),
      ]);
  }
  return port;
}

function documentType(type: string): DocumentType {
  return type === "text" || type === "spreadsheet" || type === "presentation" || type === "drawing" ? type : "other";
}

const NO_STATE: DocumentSnapshot | null = null;
const noSubscription = () => () => undefined;

export function DocumentView(props: DocumentViewProps) {
  const bridge = useBridge();
  const pageShell = usePageShell();
  const { info, active } = props;
  const doc = info.doc;
  const type = documentType(info.type);
  const spreadsheet = type === "spreadsheet";
  const partTiles = type === "presentation" || type === "drawing";

  // The latest properties, for the ports the controller keeps from its mount on.
  const latest = useRef(props);
  latest.current = props;

  const root = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const spacer = useRef<HTMLDivElement>(null);
  const ime = useRef<HTMLTextAreaElement>(null);
  const dialogs = useRef<DialogHostHandle>(null);
  const described = useRef<DescribedDialogsHandle>(null);
  const [controller, setController] = useState<DocumentController | null>(null);
  const [scroll, setScroll] = useState({ left: 0, top: 0 });

  useLayoutEffect(() => {
    const ports: DocumentPorts = {
      onEngine: (handler) => bridge.onEngine(doc, handler),
      paint: (req) => bridge.doc_paint({ doc, req }),
      holdRequests: (until) => bridge.hold(doc, until),
      request: (cmd, args) => (bridge.request as (d: number, c: string, a?: object) => Promise<never>)(doc, cmd, args),
      uno: (command, args) => bridge.uno(doc, command, args ?? null),
      correctorStatus: () => bridge.ulvocorrect_status(),
      pickImage: async (filter) => {
        const chosen = await pageShell.dialogs.open({ multiple: false, filters: [{ name: filter.name, extensions: [...filter.extensions] }] });
        return typeof chosen === "string" ? chosen : null;
      },
      clipboard: pageClipboard(),
      onModified: (flag) => latest.current.onModified(flag),
      onEngineLost: () => latest.current.onEngineLost(),
      onMessage: (text, kind) => latest.current.onMessage(text, kind),
      onAppAction: (name) => latest.current.onAppAction(name),
      hasDialog: () => (dialogs.current?.hasDialog() ?? false) || (described.current?.hasDialog() ?? false),
      onWindowEvent: (payload) => dialogs.current?.onWindowEvent(payload),
      onDescribedDialog: (payload) => described.current?.onMessage(payload),
    };
    const c = new DocumentController({
      info,
      elements: { canvas: canvas.current!, scroller: scroller.current!, spacer: spacer.current!, input: ime.current! },
      ports,
      mac: pageShell.mac,
    });
    setController(c);
    return () => c.dispose();
    // One controller for the document's whole life: its id never changes.
  }, [bridge, doc]);

  // The elements' events go to the controller; the wheel and the context menu need listeners
  // that may cancel, the scroll listener stays passive.
  useEffect(() => {
    const c = controller;
    const sc = scroller.current;
    const area = ime.current;
    if (!c || !sc || !area) return;
    // The press that opens the engine's context menu gives up its pointer capture: should
    // its release never arrive, the menu must still take the next click.
    let pressed = -1;
    const listeners: [EventTarget, string, (e: Event) => void, AddEventListenerOptions?][] = [
      [
        sc,
        "pointerdown",
        (e) => {
          pressed = (e as PointerEvent).pointerId;
          c.pointer("down", e as PointerEvent);
        },
      ],
      [sc, "pointermove", (e) => c.pointer("move", e as PointerEvent)],
      [
        sc,
        "pointerup",
        (e) => {
          pressed = -1;
          c.pointer("up", e as PointerEvent);
        },
      ],
      // The release of that press may land on the menu, shown under the pointer before the
      // button came up: the engine still gets it, or the office keeps its button down and
      // opens no other menu.
      [
        window,
        "pointerup",
        (e) => {
          const up = e as PointerEvent;
          if (up.pointerId !== pressed || sc.contains(up.target as Node)) return;
          pressed = -1;
          c.pointer("up", up);
        },
        { capture: true },
      ],
      [sc, "wheel", (e) => c.wheel(e as WheelEvent), { passive: false }],
      [
        sc,
        "contextmenu",
        (e) => {
          e.preventDefault();
          if (sc.hasPointerCapture?.(pressed)) sc.releasePointerCapture(pressed);
        },
      ],
      [area, "keydown", (e) => c.keyDown(e as KeyboardEvent)],
      [area, "input", (e) => c.input(e as InputEvent)],
      [area, "compositionstart", () => c.compositionStart()],
      [area, "compositionupdate", (e) => c.compositionUpdate((e as CompositionEvent).data ?? "")],
      [area, "compositionend", (e) => c.compositionEnd((e as CompositionEvent).data ?? "")],
      [area, "copy", (e) => c.copy(e as ClipboardEvent)],
      [area, "cut", (e) => c.copy(e as ClipboardEvent)],
      [area, "paste", (e) => c.paste(e as ClipboardEvent)],
    ];
    if (spreadsheet) {
      const follow = () => setScroll({ left: sc.scrollLeft, top: sc.scrollTop });
      listeners.push([sc, "scroll", follow, { passive: true }]);
    }
    for (const [target, type, fn, options] of listeners) target.addEventListener(type, fn, options);
    // The view's size: its border box, which scroll bars coming and going leave alone.
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => c.viewResized());
    sizes?.observe(sc, { box: "border-box" });
    return () => {
      sizes?.disconnect();
      for (const [target, type, fn, options] of listeners) target.removeEventListener(type, fn, options);
    };
  }, [controller, spreadsheet]);

  const snap = useSyncExternalStore(controller?.subscribe ?? noSubscription, controller?.getSnapshot ?? (() => NO_STATE));

  // The first display: the registration, the proofreading status, the fit of a slide.
  const shown = useRef<DocumentController | null>(null);
  useEffect(() => {
    if (!controller) return;
    props.register({ run: controller.run, acceptsMenu: controller.acceptsMenu });
  }, [controller]);
  useEffect(() => {
    if (!controller || !active) return;
    if (shown.current !== controller) {
      shown.current = controller;
      controller.firstDisplay();
    }
    controller.activated();
    // The pictures drawn before the view was hidden (slides, dialogs) are shown again.
    if (root.current) presentAgain(root.current.querySelectorAll("canvas"));
  }, [controller, active]);

  // The command state map goes to the menu bar while the view is shown.
  useEffect(() => {
    if (active && snap) props.onStates(snap.states);
  }, [active, snap?.states]);

  const focusReturn = useCallback(() => controller?.focusReturn(), [controller]);
  const notice = useCallback((text: string) => latest.current.onMessage(text, "error"), []);
  const endShow = useCallback(() => controller?.endShow(), [controller]);
  const switchPart = useCallback((p: number) => void controller?.switchPart(p), [controller]);
  const command = useCallback((uno: string, args?: Parameters<DocumentController["command"]>[1]) => controller?.command(uno, args ?? null), [controller]);
  const sendKey = useCallback((char: number, code: number) => controller?.sendKey(char, code), [controller]);
  const run = useCallback((entry: Entry) => controller?.run(entry), [controller]);

  const states = snap?.states ?? new Map<string, string>();
  const part = snap?.part ?? info.part;
  const partNames = snap?.partNames ?? info.part_names;

  return (
    <div ref={root} className={`docview type-${type}`} style={active ? undefined : { display: "none" }}>
      <Ribbon type={type} doc={doc} states={states} command={command} run={run} />
      {snap?.slideShow != null && (
        <SlideShow doc={doc} count={partNames.length} start={snap.slideShow} width={info.width} height={info.height} onClose={endShow} />
      )}
      {info.read_only && <div className="banner">{readOnlyBanner(info.locked_by)}</div>}
      {spreadsheet && (
        <FormulaBar
          nameBox={snap?.nameBox ?? ""}
          formula={snap?.formula ?? ""}
          nameBoxSeq={snap?.nameBoxSeq ?? 0}
          formulaSeq={snap?.formulaSeq ?? 0}
          command={command}
          sendKey={sendKey}
          focusReturn={focusReturn}
        />
      )}
      <div className="workarea">
        {partTiles && (
          <ThumbnailPanel
            doc={doc}
            names={partNames}
            hashes={snap?.partHashes ?? info.part_hashes ?? []}
            current={part}
            version={snap?.thumbnailVersion ?? 0}
            width={info.width}
            height={info.height}
            onSelect={switchPart}
          />
        )}
        <div className="editor">
          {spreadsheet && controller && (
            <SheetHeaders headers={snap!.headers} scrollLeft={scroll.left} scrollTop={scroll.top} originX={controller.renderer.origin.x} />
          )}
          <div className="canvas-area">
            <canvas ref={canvas} className="doc-canvas" />
            <div ref={scroller} className="scroller">
              <div ref={spacer} className="spacer" />
            </div>
            <textarea
              ref={ime}
              className="ime"
              aria-label="Zone d'édition du document"
              autoCapitalize="off"
              autoComplete="off"
              autoCorrect="off"
              spellCheck={false}
            />
          </div>
        </div>
      </div>
      {spreadsheet && <SheetTabs names={partNames} current={part} onSelect={switchPart} />}
      <EngineDialogs ref={dialogs} doc={doc} onClosed={focusReturn} />
      <DescribedDialogs ref={described} doc={doc} onNotice={notice} onClosed={focusReturn} />
      {snap?.stalled && controller && <Stalled onWait={controller.keepWaiting} onStop={() => props.onStop()} />}
      {snap?.contextMenu && (
        <ContextMenu
          x={snap.contextMenu.x}
          y={snap.contextMenu.y}
          items={snap.contextMenu.items}
          onCommand={(c) => controller?.chooseContextEntry(c)}
          onClose={() => controller?.closeContextMenu()}
        />
      )}
      {controller && snap && (
        <StatusBar
          type={type}
          position={snap.position}
          part={snap.part}
          partNames={snap.partNames}
          states={snap.states}
          corrector={snap.corrector}
          zoom={snap.zoom}
          onZoom={controller.setZoom}
          onZoomIn={controller.zoomIn}
          onZoomOut={controller.zoomOut}
          onZoom100={controller.zoom100}
          onFitWidth={controller.fitWidth}
          onBadge={() => props.onAppAction("ulvocorrectOptions")}
        />
      )}
    </div>
  );
}

// The office library's dialogs inside the page: the top dialog of the document, with its
// pop-up windows, in a modal box over the page. Each window is a canvas the engine paints;
// pointer presses, keys and typed text go back to the engine's window. The behaviour is the
// dialog host's; this view makes the box, hands the host its canvases and forwards events.

import {
  forwardRef,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { DialogHost, type DialogHostState, type DialogPointer, type WindowRecord } from "../../lib/document/dialogHost";
import { useBridge } from "../bridgeContext";
import { usePageShell } from "../shell/pageShell";

/** What the view asks of its engine dialog host. */
export interface DialogHostHandle {
  /** True while the host knows a dialog window; the keyboard then stays with it. */
  hasDialog(): boolean;
  /** One `window` callback payload of the document. */
  onWindowEvent(payload: string): void;
}

export interface EngineDialogsProps {
  doc: number;
  /** Called, on a later turn, once the last dialog has gone. */
  onClosed(): void;
}

const EMPTY: DialogHostState = { windows: [], top: null, dragX: 0, dragY: 0 };

function pointerOf(kind: DialogPointer["kind"], e: ReactPointerEvent): DialogPointer {
  return {
    kind,
    clientX: e.clientX,
    clientY: e.clientY,
    button: e.button,
    buttons: e.buttons,
    detail: e.detail,
    timeStamp: e.timeStamp,
    shiftKey: e.shiftKey,
    ctrlKey: e.ctrlKey,
    altKey: e.altKey,
    metaKey: e.metaKey,
  };
}

interface WindowBlockProps {
  host: DialogHost;
  record: WindowRecord;
  windows: readonly WindowRecord[];
}

// One window: its canvas, its caret, and the windows shown inside it, each at its position.
function WindowBlock({ host, record, windows }: WindowBlockProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const id = record.id;

  useLayoutEffect(() => {
    const shown = canvas.current!;
    return () => host.hideCanvas(id, shown);
  }, [host, id]);
  // After every render: the host sizes the canvas when the window's size changed and paints
  // a canvas that is new or was cleared by the resize.
  useLayoutEffect(() => host.showCanvas(id, canvas.current!));

  const pointer = (kind: DialogPointer["kind"]) => (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const target = e.currentTarget;
    if (kind === "down") {
      try {
        target.setPointerCapture(e.pointerId);
      } catch {
        // A pointer the web view no longer tracks cannot be captured; the press still counts.
      }
    }
    const box = target.getBoundingClientRect();
    host.pointer(id, pointerOf(kind, e), box.left, box.top);
  };

  const caret = record.cursorVisible ? record.cursor : null;
  return (
    <div className={`lo-win ${record.type}`} style={record.type === "child" ? { left: record.x, top: record.y } : undefined}>
      <canvas
        ref={canvas}
        style={{ width: record.w, height: record.h }}
        onPointerDown={pointer("down")}
        onPointerMove={pointer("move")}
        onPointerUp={pointer("up")}
        onContextMenu={(e) => e.preventDefault()}
      />
      {caret && <div className="lo-caret" style={{ left: caret.x, top: caret.y, height: caret.h }} />}
      {windows
        .filter((w) => w.parentId === id)
        .map((w) => (
          <WindowBlock key={w.id} host={host} record={w} windows={windows} />
        ))}
    </div>
  );
}

export const EngineDialogs = forwardRef<DialogHostHandle, EngineDialogsProps>(function EngineDialogs({ doc, onClosed }, ref) {
  const bridge = useBridge();
  const { mac } = usePageShell();
  const input = useRef<HTMLTextAreaElement>(null);
  const [host, setHost] = useState<DialogHost | null>(null);
  const [state, setState] = useState<DialogHostState>(EMPTY);
  const closed = useRef(onClosed);
  closed.current = onClosed;
  // The host is made before the document view's own set-up (a child's layout effects run
  // first), so no window callback of the document finds it missing.
  const current = useRef<DialogHost | null>(null);

  useLayoutEffect(() => {
    const h = new DialogHost({
      paint: (req) => bridge.doc_paint({ doc, req }),
      send: (cmd, args) => (bridge.request as (d: number, c: string, a: object) => Promise<unknown>)(doc, cmd, args),
      frames: {
        request: (cb) => window.requestAnimationFrame(cb),
        cancel: (handle) => window.cancelAnimationFrame(handle),
      },
      log: (line) => bridge.log(line),
      onClosed: () => closed.current(),
      devicePixelRatio: () => window.devicePixelRatio,
      now: () => performance.now(),
      later: (fn) => void window.setTimeout(fn, 0),
      focusInput: () => input.current?.focus({ preventScroll: true }),
      onChange: setState,
      mac,
    });
    current.current = h;
    setHost(h);
    return () => {
      h.dispose();
      current.current = null;
    };
  }, [bridge, doc, mac]);

  useImperativeHandle(
    ref,
    () => ({
      hasDialog: () => current.current?.hasDialog() ?? false,
      onWindowEvent: (payload) => current.current?.onWindowEvent(payload),
    }),
    [],
  );

  // A new top dialog takes the keyboard.
  const topId = state.top?.id ?? null;
  useEffect(() => {
    if (topId !== null) input.current?.focus({ preventScroll: true });
  }, [topId]);

  const top = state.top;
  if (!host || !top) return null;

  const titlePointer = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.type === "pointerdown") {
      if ((e.target as Element).closest("button")) return;
      try {
        e.currentTarget.setPointerCapture(e.pointerId);
      } catch {
        // Dragging still follows the pointer while it stays over the title bar.
      }
      host.titlePress(e.clientX, e.clientY);
    } else if (e.type === "pointermove") host.titleMove(e.clientX, e.clientY, e.buttons);
    else host.titleRelease();
  };

  return (
    <div
      className="dialog-backdrop"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) host.backdropPress();
      }}
      // Presses in the overlay never take the keyboard from the dialog's input.
      onMouseDown={(e) => e.preventDefault()}
    >
      {/* While the focus is inside, the dialog has the keyboard: the shell gives every key to
          the page and runs no menu shortcut for it. */}
      <div
        className="lo-dialog"
        role="dialog"
        data-keyboard="dialog"
        aria-label={top.title}
        style={state.dragX || state.dragY ? { transform: `translate(${state.dragX}px, ${state.dragY}px)` } : undefined}
      >
        <div className="lo-title" onPointerDown={titlePointer} onPointerMove={titlePointer} onPointerUp={titlePointer}>
          <span>{top.title}</span>
          <button type="button" title="Fermer" onClick={() => host.closeTop()}>
            ×
          </button>
        </div>
        <WindowBlock key={top.id} host={host} record={top} windows={state.windows} />
        <textarea
          ref={input}
          className="ime"
          aria-label="Saisie dans la boîte de dialogue"
          autoCapitalize="off"
          autoComplete="off"
          autoCorrect="off"
          spellCheck={false}
          onKeyDown={(e) => {
            const key = { key: e.key, code: e.code, shiftKey: e.shiftKey, ctrlKey: e.ctrlKey, altKey: e.altKey, metaKey: e.metaKey };
            if (host.keyDown({ ...key, isComposing: e.nativeEvent.isComposing })) e.preventDefault();
          }}
          onInput={(e) => host.input(e.currentTarget, (e.nativeEvent as InputEvent).isComposing)}
          onCompositionStart={() => host.compositionStart()}
          onCompositionEnd={(e) => host.compositionEnd(e.currentTarget)}
        />
      </div>
    </div>
  );
});

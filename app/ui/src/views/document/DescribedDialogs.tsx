// The office's described dialogs of one document inside the page: the top one in a modal
// box over the page, drawn from its description in the page's own style. The behaviour is
// the described dialogs' library; this view makes the box, draws the widgets and hands the
// user's actions over.
//
// Keys: Escape cancels the dialog, Enter presses its default button (unless the key belongs
// to a button, a list or a multi-line field), Tab moves between its fields. While the dialog
// has the keyboard, no key leaves it.

import {
  forwardRef,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { clickEvent } from "../../lib/described/events";
import { DescribedDialogs as Session, type ShownDialog } from "../../lib/described/session";
import { defaultButton } from "../../lib/described/tree";
import { useBridge } from "../bridgeContext";
import { WidgetList } from "./described/Widgets";

/** What the document view asks of its described dialogs. */
export interface DescribedDialogsHandle {
  /** True while a described dialog is shown; the keyboard then stays with it. */
  hasDialog(): boolean;
  /** One "jsdialog" payload of the document. */
  onMessage(payload: string): void;
}

export interface DescribedDialogsProps {
  doc: number;
  /** A French notice for the user (a dialog that could not be shown). */
  onNotice(text: string): void;
  /** Called, on a later turn, once the last described dialog has gone. */
  onClosed(): void;
}

const NONE: readonly ShownDialog[] = [];

// The fields of a dialog that take the keyboard, in order.
const FOCUSABLE = "input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled]), [tabindex]:not([tabindex='-1'])";

export const DescribedDialogs = forwardRef<DescribedDialogsHandle, DescribedDialogsProps>(function DescribedDialogs({ doc, onNotice, onClosed }, ref) {
  const bridge = useBridge();
  const latest = useRef({ onNotice, onClosed });
  latest.current = { onNotice, onClosed };
  const [dialogs, setDialogs] = useState<readonly ShownDialog[]>(NONE);
  const [session, setSession] = useState<Session | null>(null);
  // Made before the document view's own set-up (a child's layout effects run first), so no
  // message of the document finds it missing.
  const current = useRef<Session | null>(null);

  useLayoutEffect(() => {
    const s: Session = new Session({
      send: (window, event) => bridge.request(doc, "dialog_event", { window, event }),
      notice: (text) => latest.current.onNotice(text),
      log: (line) => bridge.log(line),
      now: () => performance.now(),
      onChange: () => setDialogs(s.dialogs.length > 0 ? s.dialogs : NONE),
    });
    current.current = s;
    setSession(s);
    return () => {
      s.dispose();
      current.current = null;
    };
  }, [bridge, doc]);

  useImperativeHandle(
    ref,
    () => ({ hasDialog: () => current.current?.hasDialog() ?? false, onMessage: (p) => current.current?.onMessage(p) }),
    [],
  );

  // The document gets its keyboard back once the last dialog has gone.
  const hadDialog = useRef(false);
  useEffect(() => {
    const has = dialogs.length > 0;
    if (hadDialog.current && !has) {
      hadDialog.current = false;
      const t = window.setTimeout(() => latest.current.onClosed(), 0);
      return () => window.clearTimeout(t);
    }
    hadDialog.current = has;
  }, [dialogs]);

  const top = dialogs[dialogs.length - 1];
  if (!top || !session) return null;
  return <DialogBox key={top.window} session={session} dialog={top} />;
});

function DialogBox({ session, dialog }: { session: Session; dialog: ShownDialog }) {
  const box = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState({ x: 0, y: 0 });
  const dragStart = useRef<{ px: number; py: number; x: number; y: number } | null>(null);
  const window_ = dialog.window;
  const title = dialog.description.title;

  // The first picture: timed from the office's message to the frame after the one that
  // shows the box.
  useLayoutEffect(() => {
    const frame = requestAnimationFrame(() => setTimeout(() => session.drawn(window_), 0));
    return () => cancelAnimationFrame(frame);
  }, [session, window_]);

  // The keyboard goes to the widget the office names (first the one it starts with), or to
  // the dialog's first field.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const named = dialog.focus ? ([...el.querySelectorAll<HTMLElement>("[data-widget]")].find((n) => n.dataset.widget === dialog.focus) ?? null) : null;
    const target = named?.matches(FOCUSABLE) ? named : (named?.querySelector<HTMLElement>(FOCUSABLE) ?? el.querySelector(".jsd-body")?.querySelector<HTMLElement>(FOCUSABLE));
    (target ?? el).focus({ preventScroll: true });
  }, [dialog.focusSeq, window_]);

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    // No key of the dialog reaches the document or the page's own shortcuts.
    e.stopPropagation();
    if (e.nativeEvent.isComposing) return;
    const target = e.target as HTMLElement;
    if (e.key === "Escape") {
      e.preventDefault();
      void session.close(window_);
      return;
    }
    if (e.key === "Enter" && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      if (target.closest("button, textarea, select, .jsd-tree, .jsd-icons")) return;
      const button = defaultButton(dialog.widgets);
      e.preventDefault();
      if (button) void session.send(window_, clickEvent(dialog.description, button));
      return;
    }
    if (e.key === "Tab") keepTabInside(e, box.current);
  };

  const titlePointer = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.type === "pointerdown") {
      if ((e.target as Element).closest("button")) return;
      try {
        e.currentTarget.setPointerCapture(e.pointerId);
      } catch {
        // Dragging still follows the pointer while it stays over the title bar.
      }
      dragStart.current = { px: e.clientX, py: e.clientY, x: drag.x, y: drag.y };
    } else if (e.type === "pointermove") {
      const s = dragStart.current;
      if (s && e.buttons !== 0) setDrag({ x: s.x + e.clientX - s.px, y: s.y + e.clientY - s.py });
    } else dragStart.current = null;
  };

  return (
    <div
      className="dialog-backdrop"
      // A press beside the box keeps the keyboard in the dialog.
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) e.preventDefault();
      }}
    >
      <div
        ref={box}
        className="lo-dialog jsd"
        role="dialog"
        // The dialog has the keyboard: no menu shortcut acts on the document under it.
        data-keyboard="dialog"
        aria-label={title}
        data-window={window_}
        tabIndex={-1}
        style={drag.x || drag.y ? { transform: `translate(${drag.x}px, ${drag.y}px)` } : undefined}
        onKeyDown={onKeyDown}
      >
        <div className="lo-title" onPointerDown={titlePointer} onPointerMove={titlePointer} onPointerUp={titlePointer}>
          <span>{title}</span>
          <button type="button" title="Fermer" onClick={() => void session.close(window_)}>
            ×
          </button>
        </div>
        <div className="jsd-body">
          <WidgetList ctx={{ session, dialog }} widgets={dialog.widgets} />
        </div>
      </div>
    </div>
  );
}

// Tab and Shift+Tab go round the dialog's fields and never leave the box.
function keepTabInside(e: ReactKeyboardEvent, box: HTMLElement | null): void {
  if (!box) return;
  const fields = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (fields.length === 0) return;
  const at = fields.indexOf(document.activeElement as HTMLElement);
  const last = fields.length - 1;
  if (e.shiftKey && at <= 0) {
    e.preventDefault();
    fields[last].focus();
  } else if (!e.shiftKey && (at === last || at < 0)) {
    e.preventDefault();
    fields[0].focus();
  }
}

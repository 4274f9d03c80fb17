import { useRef, type MouseEvent, type ReactNode } from "react";
import { showError } from "../../errorPanel";
import type { NoticeKind } from "../../lib/shell/flows";

// What the dialogs share: the root view's notice operation, the latest props for sessions
// made once per opening, where failures without a path of their own go, the backdrop and
// the closing row of the proofreading dialogs.

export type Message = (text: string, kind?: NoticeKind) => void;

// A reference that always holds the latest value: a dialog's session lives for the whole
// opening and calls back through it, while the root view hands new operations at each render.
export function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

// A failure the dialog has no path for: it goes to the page's error panel.
export function unhandled(error: unknown): void {
  showError(error);
}

// The full-window backdrop of a modal dialog. A click on the backdrop itself (with
// `onPress`, already the press of a button) closes the dialog; one inside the box does not.
export function Backdrop(props: { onClose(): void; onPress?: boolean; children?: ReactNode }) {
  const onSelf = (e: MouseEvent) => {
    if (e.target === e.currentTarget) props.onClose();
  };
  return (
    <div className="dialog-backdrop" onClick={props.onPress ? undefined : onSelf} onMouseDown={props.onPress ? onSelf : undefined}>
      {props.children}
    </div>
  );
}

// The button row of the proofreading dialogs: what the dialog adds, then "Fermer" at the end.
export function ClosingButtons(props: { onClose(): void; children?: ReactNode }) {
  return (
    <div className="buttons">
      {props.children}
      <span className="spacer-flex" />
      <button type="button" className="primary" onClick={props.onClose}>
        Fermer
      </button>
    </div>
  );
}

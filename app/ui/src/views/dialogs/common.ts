import { useRef } from "react";

// What the dialogs share: the root view's notice operation, the latest props for sessions
// made once per opening, and where failures without a path of their own go.

export type Message = (text: string, kind?: "info" | "error") => void;

// A reference that always holds the latest value: a dialog's session lives for the whole
// opening and calls back through it, while the root view hands new operations at each render.
export function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

// A failure the dialog has no path for: it goes to the page's error panel.
export function unhandled(error: unknown): void {
  void Promise.reject(error);
}

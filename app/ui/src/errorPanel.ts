import { bridge } from "./lib/bridge";

// Uncaught errors and unhandled rejections are shown at the end of the page, one block each,
// and logged. The blocks stand one under the other in a panel at the bottom of the window,
// which scrolls when they are many; each closes with its own button, and the panel goes with
// its last block, so it never hides the document for good. The text is shown as text.

export const ERROR_PANEL_TEXTS = {
  lead: "Erreur de l'interface d'UlvoOffice :",
  close: "Fermer",
} as const;

function panel(): HTMLElement {
  const shown = document.querySelector<HTMLElement>("body > .fatal-panel");
  if (shown) return shown;
  const made = document.createElement("div");
  made.className = "fatal-panel";
  document.body.appendChild(made);
  return made;
}

function report(text: string, log: (message: string) => void = bridge.log) {
  const block = document.createElement("div");
  block.className = "fatal-block";
  const message = document.createElement("pre");
  message.className = "fatal";
  message.textContent = `${ERROR_PANEL_TEXTS.lead}\n${text}`;
  const close = document.createElement("button");
  close.type = "button";
  close.className = "fatal-close";
  close.title = ERROR_PANEL_TEXTS.close;
  close.setAttribute("aria-label", ERROR_PANEL_TEXTS.close);
  close.textContent = "×";
  close.addEventListener("click", () => {
    const holder = block.parentElement;
    block.remove();
    if (holder && holder.childElementCount === 0) holder.remove();
  });
  block.append(message, close);
  panel().appendChild(block);
  log(text);
}

function describe(value: unknown): string {
  if (value instanceof Error) return `${value.message}\n${value.stack ?? ""}`;
  const stack = (value as { stack?: unknown } | null)?.stack;
  return `${String(value)}\n${typeof stack === "string" ? stack : ""}`;
}

// Shows a failure that nothing else can show (the page cannot go on without it), logged
// through `log` (the page's bridge unless told).
export function showError(value: unknown, log?: (message: string) => void) {
  report(describe(value), log);
}

export function installErrorPanel() {
  window.addEventListener("error", (e) => report(describe(e.error ?? e.message)));
  window.addEventListener("unhandledrejection", (e) => report(describe(e.reason)));
}

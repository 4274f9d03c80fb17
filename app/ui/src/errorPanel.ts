import { bridge } from "./lib/bridge";

// Uncaught errors and unhandled rejections are shown at the end of the page, one block each,
// and logged. The text is shown as text.
function report(text: string, log: (message: string) => void = bridge.log) {
  const block = document.createElement("pre");
  block.className = "fatal";
  block.textContent = "Erreur de l'interface d'UlvoOffice :\n" + text;
  document.body.appendChild(block);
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

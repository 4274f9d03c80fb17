import { invoke } from "./bridge/shell";

// Uncaught errors and unhandled rejections are shown at the end of the page and logged.
function report(text: string) {
  const block = document.createElement("pre");
  block.className = "fatal";
  block.textContent = "Erreur de l'interface d'UlvoOffice :\n" + text;
  document.body.appendChild(block);
  invoke("ui_log", { message: text }).catch(() => {});
}

function describe(value: unknown): string {
  if (value instanceof Error) return `${value.message}\n${value.stack ?? ""}`;
  const stack = (value as { stack?: unknown } | null)?.stack;
  return `${String(value)}\n${typeof stack === "string" ? stack : ""}`;
}

export function installErrorPanel() {
  window.addEventListener("error", (e) => report(describe(e.error ?? e.message)));
  window.addEventListener("unhandledrejection", (e) => report(describe(e.reason)));
}

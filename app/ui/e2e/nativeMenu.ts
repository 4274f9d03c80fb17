// The native menu bar as the shell reads it back from its GTK widgets (a test-only query of
// the automation switch), and the activation of one of its items as a click would do it.
import type { Program } from "./program";
import { until } from "./view";

export interface GtkNode {
  type: "submenu" | "separator" | "item" | "check";
  text?: string;
  accelerator?: string | null;
  enabled?: boolean;
  checked?: boolean;
  items?: GtkNode[];
}

function failed(out: unknown): out is { error: string } {
  return typeof out === "object" && out !== null && "error" in out && Object.keys(out).length === 1;
}

// The installed bar; with `activate` (labels from the top menu down), that item is chosen first,
// once the bar holds it (the page installs a document's menus once its first view is drawn).
export async function menus(p: Program, activate?: string[]): Promise<GtkNode[]> {
  if (activate) await barUntil(p, `menu ${activate.join(" › ")}`, (bar) => !!node(bar, ...activate));
  const out = await p.call<{ menus: GtkNode[] }>("shell/automation/menu", activate ? { activate } : {});
  if (failed(out)) throw new Error(out.error);
  return out.menus;
}

// The node reached by its labels, top menu first.
export function node(bar: GtkNode[], ...path: string[]): GtkNode {
  let items = bar;
  let found: GtkNode | undefined;
  for (const text of path) {
    found = items.find((n) => n.text === text);
    if (!found) throw new Error(`pas de « ${path.join(" › ")} » : ${items.map((n) => n.text ?? "-").join(", ")}`);
    items = found.items ?? [];
  }
  return found!;
}

export const titles = (bar: GtkNode[]) => bar.map((n) => n.text);

// Reads the bar until `want` holds for it; answers that reading. A `want` that throws (an item
// not there yet) is read again too.
export function barUntil(p: Program, what: string, want: (bar: GtkNode[]) => boolean): Promise<GtkNode[]> {
  return until(p, what, () => menus(p), (bar) => {
    try {
      return want(bar);
    } catch {
      return false;
    }
  });
}

// The document outline ("Signets") of the side panel.

import { isOpenableLink } from "./links";

/** An outline item as pdf.js gives it (the fields read). */
export interface OutlineItem {
  readonly title: string;
  readonly dest?: unknown;
  readonly url?: string | null;
  readonly items?: readonly OutlineItem[];
}

export type OutlinePlan = { readonly kind: "dest"; readonly dest: unknown } | { readonly kind: "url"; readonly url: string };

/** What a click on an item's title does: go to its destination, else open its web or mail
 *  address; null for an item with neither. */
export function outlinePlan(item: OutlineItem): OutlinePlan | null {
  if (item.dest !== null && item.dest !== undefined) return { kind: "dest", dest: item.dest };
  if (typeof item.url === "string" && isOpenableLink(item.url)) return { kind: "url", url: item.url.trim() };
  return null;
}

export function hasChildren(item: OutlineItem): boolean {
  return (item.items?.length ?? 0) > 0;
}

/** The document's top-level outline; empty when it has none or the request fails. */
export async function readOutline(doc: { getOutline(): Promise<readonly OutlineItem[] | null> }): Promise<readonly OutlineItem[]> {
  try {
    return (await doc.getOutline()) ?? [];
  } catch {
    return [];
  }
}

/** The toggle of an item with children: its sign and accessible label. */
export function twisty(expanded: boolean): { readonly sign: string; readonly label: string } {
  return expanded ? { sign: "▾", label: "Replier" } : { sign: "▸", label: "Déplier" };
}

export const SIDEBAR_TEXTS = {
  pages: "Pages",
  outline: "Signets",
  noOutline: "Ce document n'a pas de signets",
} as const;

/** The tooltip of a thumbnail button. */
export function thumbTitle(page: number): string {
  return `Page ${page}`;
}

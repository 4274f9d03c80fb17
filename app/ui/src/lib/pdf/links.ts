// Links in PDF pages. Links within the document are the viewer's; every other link is kept
// from the web view (no navigation, no new window) and only web and mail addresses are handed
// to the desktop through `open_url`.

import { failureText } from "./format";

const OPENABLE = /^(https?|mailto):/i;

/** True for an address the desktop may open: http, https or mailto, in any letter case,
 *  blanks at both ends aside. */
export function isOpenableLink(href: string): boolean {
  return OPENABLE.test(href.trim());
}

export type LinkPlan =
  | { readonly kind: "internal" }
  | { readonly kind: "open"; readonly url: string }
  | { readonly kind: "ignore" };

/** What a click on a link with this `href` does. The address handed on is trimmed. */
export function linkPlan(href: string): LinkPlan {
  if (href.startsWith("#")) return { kind: "internal" };
  return isOpenableLink(href) ? { kind: "open", url: href.trim() } : { kind: "ignore" };
}

/** The `href` of the link element that is, or holds, the event's target; null elsewhere. */
export function linkHrefAt(target: EventTarget | null): string | null {
  const node = target as { closest?: unknown; parentElement?: Element | null } | null;
  const element = typeof node?.closest === "function" ? (node as Element) : (node?.parentElement ?? null);
  const link = element?.closest("a[href]");
  return link ? link.getAttribute("href") : null;
}

/** Watches clicks on links inside `container` before the viewer sees them (capture phase).
 *  A plain click on a link within the document goes on to the viewer; any other click on a
 *  link is stopped. A plain or middle click on a web or mail address hands it to `open`, whose
 *  failure text goes to `onError`; other buttons (the context button) open nothing. Answers
 *  the removal of the watch. */
export function guardLinks(
  container: EventTarget,
  open: (url: string) => Promise<unknown>,
  onError: (text: string) => void,
): () => void {
  const onClick = (e: Event) => {
    const href = linkHrefAt(e.target);
    if (href === null) return;
    const plan = linkPlan(href);
    const plain = e.type === "click";
    if (plan.kind === "internal" && plain) return;
    e.preventDefault();
    e.stopPropagation();
    const middle = (e as MouseEvent).button === 1;
    if (plan.kind === "open" && (plain || middle)) {
      open(plan.url).catch((failure: unknown) => onError(failureText(failure)));
    }
  };
  container.addEventListener("click", onClick, true);
  container.addEventListener("auxclick", onClick, true);
  return () => {
    container.removeEventListener("click", onClick, true);
    container.removeEventListener("auxclick", onClick, true);
  };
}

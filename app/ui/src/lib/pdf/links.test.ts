// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { guardLinks, isOpenableLink, linkPlan } from "./links";

describe("link test", () => {
  it.each([
    ["http://exemple.fr", true],
    ["https://exemple.fr/a?b=c", true],
    ["HTTPS://EXEMPLE.FR", true],
    ["mailto:ana@exemple.fr", true],
    ["MailTo:ana@exemple.fr", true],
    ["  https://exemple.fr  ", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["JavaScript:alert(1)", false],
    ["data:text/html,x", false],
    ["ftp://exemple.fr", false],
    ["httpx://exemple.fr", false],
    ["www.exemple.fr", false],
    ["", false],
  ])("%j may be opened: %s", (href, want) => {
    expect(isOpenableLink(href)).toBe(want);
  });

  it.each([
    ["#page=3", { kind: "internal" }],
    ["#", { kind: "internal" }],
    [" https://exemple.fr ", { kind: "open", url: "https://exemple.fr" }],
    ["file:///tmp/x", { kind: "ignore" }],
  ])("%j: %j", (href, want) => {
    expect(linkPlan(href)).toEqual(want);
  });
});

describe("link guard", () => {
  let remove = () => {};
  afterEach(() => {
    remove();
    document.body.replaceChildren();
  });

  // A page container with one link holding a span, a listener after the guard standing for
  // the viewer, and the addresses handed to open_url.
  function page(href: string, open: (url: string) => Promise<unknown> = async () => null) {
    const container = document.createElement("div");
    const link = container.appendChild(document.createElement("a"));
    link.setAttribute("href", href);
    const span = link.appendChild(document.createElement("span"));
    span.textContent = "lien";
    const plain = container.appendChild(document.createElement("p"));
    document.body.appendChild(container);
    const opened: string[] = [];
    const errors: string[] = [];
    const reachedViewer: string[] = [];
    container.addEventListener("click", (e) => reachedViewer.push(e.type));
    container.addEventListener("auxclick", (e) => reachedViewer.push(e.type));
    remove = guardLinks(
      container,
      (url) => {
        opened.push(url);
        return open(url);
      },
      (t) => errors.push(t),
    );
    return { container, span, plain, opened, errors, reachedViewer };
  }

  const click = (target: Element, type = "click", button = 0) => {
    const e = new MouseEvent(type, { bubbles: true, cancelable: true, button });
    target.dispatchEvent(e);
    return e.defaultPrevented;
  };

  it("hands web and mail addresses to open_url and keeps the web view from following them", () => {
    for (const href of ["https://exemple.fr", "mailto:ana@exemple.fr"]) {
      const p = page(href);
      expect(click(p.span)).toBe(true);
      expect(p.opened).toEqual([href]);
      expect(p.reachedViewer).toEqual([]);
      remove();
    }
  });

  it.each(["file:///etc/passwd", "javascript:alert(1)", "data:text/html,x"])("does nothing for %s", (href) => {
    const p = page(href);
    expect(click(p.span)).toBe(true);
    expect(p.opened).toEqual([]);
    expect(p.reachedViewer).toEqual([]);
  });

  it("leaves a link within the document to the viewer", () => {
    const p = page("#page=2");
    expect(click(p.span)).toBe(false);
    expect(p.reachedViewer).toEqual(["click"]);
    expect(p.opened).toEqual([]);
  });

  it("opens a middle click through open_url and never lets an auxiliary click navigate", () => {
    const p = page("https://exemple.fr");
    expect(click(p.span, "auxclick", 1)).toBe(true);
    expect(click(p.span, "auxclick", 2)).toBe(true);
    expect(p.opened).toEqual(["https://exemple.fr"]);
    expect(p.reachedViewer).toEqual([]);
    const internal = page("#page=2");
    expect(click(internal.span, "auxclick", 1)).toBe(true);
    expect(internal.reachedViewer).toEqual([]);
  });

  it("leaves clicks outside links alone", () => {
    const p = page("https://exemple.fr");
    expect(click(p.plain)).toBe(false);
    expect(p.reachedViewer).toEqual(["click"]);
  });

  it("reports a refused address with the back end's text", async () => {
    const p = page("https://exemple.fr", () => Promise.reject("ouverture impossible (1)"));
    click(p.span);
    await new Promise((r) => setTimeout(r, 0));
    expect(p.errors).toEqual(["ouverture impossible (1)"]);
  });

  it("stops watching once removed", () => {
    const p = page("https://exemple.fr");
    remove();
    p.container.addEventListener("click", (e) => e.preventDefault()); // jsdom cannot navigate
    click(p.span);
    expect(p.opened).toEqual([]);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { payload } from "../../lib/described/fixtures";
import { cancelledNotice } from "../../lib/described/session";
import { BridgeContext } from "../bridgeContext";
import { fakeBackEnd } from "../shell/testing/fakes";
import { DescribedDialogs, type DescribedDialogsHandle } from "./DescribedDialogs";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function host() {
  const back = fakeBackEnd({ doc_call: () => ({}) });
  const ref = createRef<DescribedDialogsHandle>();
  const notices: string[] = [];
  let closed = 0;
  const view = render(
    <BridgeContext.Provider value={back.bridge}>
      <DescribedDialogs ref={ref} doc={4} onNotice={(t) => notices.push(t)} onClosed={() => closed++} />
    </BridgeContext.Provider>,
  );
  const $ = (css: string) => view.container.querySelector(css) as HTMLElement | null;
  return {
    back,
    view,
    $,
    widget: (id: string) => $(`[data-widget="${id}"]`),
    notices,
    closed: () => closed,
    message: (p: string) => act(() => ref.current!.onMessage(p)),
    hasDialog: () => ref.current!.hasDialog(),
    // The dialog events sent, in order.
    events: () =>
      back
        .sent("doc_call")
        .map((a) => a.req as { cmd: string; window: number; event: Record<string, string> })
        .filter((r) => r.cmd === "dialog_event")
        .map((r) => ({ window: r.window, ...r.event })),
  };
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe("a described dialog in the page", () => {
  it("draws the find dialog from its description, with labels as text and mnemonics removed", () => {
    const h = host();
    h.message(payload("findReplace", "first message"));
    const box = h.$(".dialog-backdrop > .lo-dialog.jsd")!;
    expect(box.getAttribute("role")).toBe("dialog");
    expect(box.getAttribute("aria-label")).toBe("Rechercher & remplacer");
    expect(h.$(".lo-title span")!.textContent).toBe("Rechercher & remplacer");
    expect(h.widget("label4")!.textContent).toBe("Rechercher :");
    expect(h.widget("matchcase")!.textContent).toBe("Respecter la casse");
    expect(h.widget("search")!.textContent).toBe("Rechercher le suivant");
    expect((h.widget("search") as HTMLButtonElement).disabled).toBe(true);
    expect(h.widget("search")!.classList.contains("primary")).toBe(true);
    expect(h.view.container.textContent).not.toContain("~");
    // Hidden widgets and the help button are not drawn; the search field has the keyboard.
    expect(h.widget("searchformatted")).toBeNull();
    expect(h.widget("help")).toBeNull();
    expect(document.activeElement).toBe(h.widget("searchterm"));
    expect(h.hasDialog()).toBe(true);
  });

  it("never puts a text of the office as markup", () => {
    const h = host();
    h.message(`{ "id": "X", "type": "dialog", "children": [{"id": "box", "type": "container", "children": [{"id": "t", "type": "fixedtext", "text": "<img src=x onerror=alert(1)>~Nom"}]}], "title": "<b>T</b>", "id": 8, "jsontype": "dialog"}`);
    expect(h.widget("t")!.textContent).toBe("<img src=x onerror=alert(1)>Nom");
    expect(h.view.container.querySelector("img")).toBeNull();
    expect(h.$(".lo-title span")!.textContent).toBe("<b>T</b>");
  });

  it("sends typed text, ticks and clicks to the dialog's window, and applies the office's answers", async () => {
    const h = host();
    h.message(payload("findReplace", "first message"));
    const field = h.widget("searchterm") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "monde" } });
    fireEvent.click(h.widget("matchcase")!.querySelector("input")!);
    h.message(payload("findReplace", "update: find next enabled"));
    fireEvent.click(h.widget("search")!);
    fireEvent.click(h.widget("close")!);
    await settle();
    expect(h.events()).toEqual([
      { window: 2, id: "searchterm", type: "combobox", cmd: "change", data: "monde" },
      { window: 2, id: "matchcase", type: "checkbox", cmd: "change", data: "true" },
      { window: 2, id: "search", type: "pushbutton", cmd: "click" },
      { window: 2, id: "close", type: "responsebutton", cmd: "click" },
    ]);
    expect(field.value).toBe("monde");
    expect((h.widget("matchcase")!.querySelector("input") as HTMLInputElement).checked).toBe(true);
    h.message(payload("findReplace", "update: the office's not found"));
    expect(h.widget("searchlabel")!.textContent).toBe("Terme recherché introuvable");
  });

  it("takes Enter as the default button and Escape as the cancel; no key leaves the dialog", async () => {
    const h = host();
    const seen: string[] = [];
    const outside = (e: KeyboardEvent) => seen.push(e.key);
    window.addEventListener("keydown", outside);
    try {
      h.message(payload("findReplace", "first message"));
      // Find next is not enabled yet: Enter presses nothing.
      fireEvent.keyDown(h.widget("searchterm")!, { key: "Enter" });
      h.message(payload("findReplace", "update: find next enabled"));
      fireEvent.keyDown(h.widget("searchterm")!, { key: "Enter" });
      fireEvent.keyDown(h.widget("searchterm")!, { key: "s", ctrlKey: true });
      fireEvent.keyDown(h.widget("searchterm")!, { key: "Escape" });
      await settle();
      expect(h.events()).toEqual([
        { window: 2, id: "search", type: "pushbutton", cmd: "click" },
        { window: 2, id: "__DIALOG__", type: "dialog", cmd: "close" },
      ]);
      expect(seen).toEqual([]);
    } finally {
      window.removeEventListener("keydown", outside);
    }
  });

  it("goes when the office closes it, and gives the keyboard back on a later turn", async () => {
    const h = host();
    h.message(payload("findReplace", "first message"));
    h.message(payload("findReplace", "close"));
    expect(h.$(".lo-dialog")).toBeNull();
    expect(h.hasDialog()).toBe(false);
    expect(h.closed()).toBe(0);
    await settle();
    expect(h.closed()).toBe(1);
  });

  it("cancels a dialog it cannot draw through the office and tells the user which one", async () => {
    const h = host();
    h.message('{ "id": "X", "type": "wizard", "children": [], "title": "Assistant étrange", "id": 6, "jsontype": "dialog"}');
    await settle();
    expect(h.$(".lo-dialog")).toBeNull();
    expect(h.events()).toEqual([{ window: 6, id: "__DIALOG__", type: "dialog", cmd: "close" }]);
    expect(h.notices).toEqual([cancelledNotice("Assistant étrange")]);
  });

  it("draws a list's entries, a gallery's pictures and an expander, and sends what is chosen", async () => {
    const h = host();
    h.message(payload("names", "first message: Définir"));
    const scope = h.widget("scope") as HTMLSelectElement;
    expect([...scope.options].map((o) => o.textContent)).toEqual(["Document (global)", "Feuille1"]);
    fireEvent.change(scope, { target: { value: "1" } });
    h.message(payload("names", "close"));
    h.message(payload("fontwork", "first message"));
    const icons = h.widget("ctlFavoriteswin")!.querySelectorAll("button");
    expect(icons).toHaveLength(3);
    expect(icons[0].getAttribute("aria-selected")).toBe("true");
    expect(icons[0].querySelector("img")!.getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    fireEvent.click(icons[2]);
    expect(icons[2].getAttribute("aria-selected")).toBe("true");
    fireEvent.doubleClick(icons[2]);
    await settle();
    expect(h.events()).toEqual([
      { window: 4, id: "scope", type: "combobox", cmd: "selected", data: "1;Feuille1" },
      { window: 2, id: "ctlFavoriteswin", type: "iconview", cmd: "select", data: "2" },
      { window: 2, id: "ctlFavoriteswin", type: "iconview", cmd: "activate", data: "2" },
    ]);
  });

  it("opens an expander through the office and shows what it holds once the office says so", async () => {
    const h = host();
    h.message(payload("names", "first message: Gérer"));
    expect(h.widget("printrange")).toBeNull();
    const toggle = h.widget("more")!.querySelector("button")!;
    expect(toggle.textContent).toBe("▸ Options de la plage");
    fireEvent.click(toggle);
    await settle();
    expect(h.events()).toEqual([{ window: 3, id: "more", type: "expander", cmd: "toggle" }]);
    h.message(payload("names", "update: the options expander"));
    expect(h.widget("more")!.querySelector("button")!.textContent).toBe("▾ Options de la plage");
    expect(h.widget("printrange")).not.toBeNull();
  });

  it("shows a message box's text and its buttons", async () => {
    const h = host();
    h.message(payload("messagebox", "first message"));
    expect(h.$(".jsd-message")!.textContent).toContain("a atteint la fin du document");
    expect([...h.view.container.querySelectorAll(".jsd-buttons button")].map((b) => b.textContent)).toEqual(["Non", "Oui"]);
    expect(document.activeElement).toBe(h.widget("no"));
    fireEvent.click(h.widget("yes")!);
    await settle();
    expect(h.events()).toEqual([{ window: 3, id: "yes", type: "responsebutton", cmd: "click" }]);
  });

  it("selects, activates and drags the rows of its lists as the office takes them", async () => {
    vi.stubGlobal(
      "PointerEvent",
      class extends MouseEvent {
        readonly pointerId: number;
        constructor(type: string, init: PointerEventInit = {}) {
          super(type, init);
          this.pointerId = init.pointerId ?? 1;
        }
      },
    );
    const h = host();
    h.message(payload("pivot", "first message: Mise en page"));
    const rows = () => [...h.widget("listbox-fields")!.querySelectorAll<HTMLElement>(".jsd-row")];
    expect(rows().map((r) => r.textContent)).toEqual(["Nom", "Valeur"]);
    // A press and release in place selects; a double click activates.
    fireEvent.pointerDown(rows()[1], { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerUp(rows()[1], { button: 0, clientX: 10, clientY: 10 });
    expect(rows()[1].classList.contains("selected")).toBe(true);
    fireEvent.doubleClick(rows()[1]);
    // A press moved past a few pixels and released over another list drops the row there.
    const target = h.widget("listbox-data")!;
    // jsdom lays nothing out: the element under the pointer at the release is the data list.
    const under = vi.fn(() => target);
    Object.defineProperty(document, "elementFromPoint", { configurable: true, value: under });
    try {
      fireEvent.pointerDown(rows()[0], { button: 0, clientX: 10, clientY: 10 });
      fireEvent.pointerMove(rows()[0], { button: 0, clientX: 30, clientY: 60 });
      expect(rows()[0].classList.contains("dragging")).toBe(true);
      fireEvent.pointerUp(rows()[0], { button: 0, clientX: 300, clientY: 200 });
    } finally {
      delete (document as { elementFromPoint?: unknown }).elementFromPoint;
      vi.unstubAllGlobals();
    }
    expect(under).toHaveBeenCalledWith(300, 200);
    await settle();
    expect(h.events()).toEqual([
      { window: 4, id: "listbox-fields", type: "treeview", cmd: "select", data: "1" },
      { window: 4, id: "listbox-fields", type: "treeview", cmd: "activate", data: "1" },
      { window: 4, id: "listbox-fields", type: "treeview", cmd: "dragstart", data: "0" },
      { window: 4, id: "listbox-data", type: "treeview", cmd: "dragend", data: "" },
    ]);
  });

  it("shows the page of the chosen tab and tells the office", async () => {
    const h = host();
    h.message(
      `{ "id": "X", "type": "dialog", "children": [{"id": "box", "type": "container", "children": [{"id": "tabs", "type": "tabcontrol", "selected": "0",
        "tabs": [{"text": "~Police", "id": "font"}, {"text": "~Effets", "id": "effects"}],
        "children": [{"id": "font", "type": "container", "children": [{"id": "a", "type": "fixedtext", "text": "Page police"}]},
                     {"id": "effects", "type": "container", "children": [{"id": "b", "type": "fixedtext", "text": "Page effets"}]}]}]}],
        "title": "Onglets", "id": 9, "jsontype": "dialog"}`,
    );
    const tabs = [...h.widget("tabs")!.querySelectorAll("[role=tab]")];
    expect(tabs.map((t) => t.textContent)).toEqual(["Police", "Effets"]);
    expect(h.widget("a")).not.toBeNull();
    fireEvent.click(tabs[1]);
    expect(h.widget("a")).toBeNull();
    expect(h.widget("b")!.textContent).toBe("Page effets");
    await settle();
    expect(h.events()).toEqual([{ window: 9, id: "tabs", type: "tabcontrol", cmd: "selecttab", data: "1" }]);
  });
});

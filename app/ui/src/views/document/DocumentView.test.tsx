// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bridge, BridgeInternals, CorrectorStatus, DocumentInfo } from "../../lib/bridge";
import type { ActionName } from "../../lib/commands/catalogue";
import type { CommandStates } from "../../lib/commands/states";
import { BridgeContext } from "../bridgeContext";
import { PageShellContext } from "../shell/pageShell";
import { blankPaint, fakeBackEnd, fakePageShell, type Handler } from "../shell/testing/fakes";
import type { ViewRegistration } from "../shell/hosted";
import { DocumentView } from "./DocumentView";

const INFO: DocumentInfo = {
  doc: 4,
  path: "/home/léa/rapport.docx",
  type: "text",
  parts: 3,
  part: 0,
  part_names: ["Page 1", "Page 2", "Page 3"],
  width: 12240,
  height: 52000,
  pages: "284, 284, 11906, 16838; 284, 17622, 11906, 16838; 284, 34960, 11906, 16838",
  read_only: false,
  locked_by: null,
};

const ENABLED: Partial<CorrectorStatus> = { enabledForUlvoOffice: true, active: false };

interface Host {
  modified: boolean[];
  lost: number;
  stops: number;
  notices: string[];
  actions: ActionName[];
  states: CommandStates[];
  registration: ViewRegistration | null;
}

function mount(info: Partial<DocumentInfo> = {}, handlers: Record<string, Handler> = {}, strict = false) {
  const back = fakeBackEnd({
    doc_call: ({ req }) => {
      const r = req as { cmd: string };
      if (r.cmd === "info") return { id: 1, ok: true, ...INFO, ...info };
      return { id: 1, ok: true };
    },
    doc_paint: blankPaint,
    ulvocorrect_status: () => ENABLED,
    ...handlers,
  });
  const page = fakePageShell();
  const host: Host = { modified: [], lost: 0, stops: 0, notices: [], actions: [], states: [], registration: null };
  const props = (active: boolean, extra: Partial<DocumentInfo> = {}) => ({
    info: { ...INFO, ...info, ...extra },
    active,
    onModified: (f: boolean) => host.modified.push(f),
    onEngineLost: () => host.lost++,
    onStop: () => host.stops++,
    onMessage: (t: string) => host.notices.push(t),
    register: (r: ViewRegistration) => (host.registration = r),
    onAppAction: (a: ActionName) => host.actions.push(a),
    onStates: (s: CommandStates) => host.states.push(s),
  });
  const tree = (active: boolean, extra: Partial<DocumentInfo> = {}) => {
    const view = (
      <BridgeContext.Provider value={back.bridge}>
        <PageShellContext.Provider value={page.shell}>
          <DocumentView {...props(active, extra)} />
        </PageShellContext.Provider>
      </BridgeContext.Provider>
    );
    return strict ? <StrictMode>{view}</StrictMode> : view;
  };
  const view = render(tree(true));
  const $ = (css: string) => view.container.querySelector(css) as HTMLElement;
  const requests = () => back.sent("doc_call").map((a) => (a.req as { cmd: string }).cmd);
  const engine = async (event: Record<string, unknown>) => {
    act(() => back.emit("engine", { doc: info.doc ?? INFO.doc, ...event }));
    await flush();
  };
  const callback = (name: string, payload: string) => engine({ event: "callback", type: 0, name, payload });
  return { back, page, host, view, $, requests, engine, callback, rerender: (active: boolean, extra?: Partial<DocumentInfo>) => view.rerender(tree(active, extra)) };
}

// Answers already given, then one display frame (the view shows its changes once a frame).
const flush = () => act(() => vi.advanceTimersByTimeAsync(20));

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom draws nothing: the renderer finds no 2D context and paints nothing either.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("an engine that does not answer", () => {
  const notice = (at: (css: string) => HTMLElement) => at(".stalled")?.textContent ?? null;
  const button = (at: (css: string) => HTMLElement, label: string) =>
    [...at(".stalled").querySelectorAll("button")].find((b) => b.textContent === label)!;

  it("is told while its silence lasts, may be waited for, and goes once the engine answers", async () => {
    const { $, engine, host } = mount();
    await flush();
    expect($(".stalled")).toBeNull();
    await engine({ event: "engine_stalled" });
    expect(notice($)).toContain("Le moteur de ce document ne répond pas.");
    expect([...$(".stalled").querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Attendre", "Arrêter le document"]);
    // "Attendre": the notice goes until the engine's next report.
    fireEvent.click(button($, "Attendre"));
    await flush();
    expect($(".stalled")).toBeNull();
    await engine({ event: "engine_stalled" });
    expect($(".stalled")).not.toBeNull();
    await engine({ event: "engine_resumed" });
    expect($(".stalled")).toBeNull();
    expect(host.stops).toBe(0);
    expect(host.lost).toBe(0);
  });

  it("is stopped at the user's word", async () => {
    const { $, engine, host } = mount();
    await flush();
    await engine({ event: "engine_stalled" });
    fireEvent.click(button($, "Arrêter le document"));
    expect(host.stops).toBe(1);
  });
});

describe("layout", () => {
  it("stacks the ribbon, the work area and the status bar, with the canvas under the scrolling element", async () => {
    const { $, view } = mount();
    await flush();
    const root = $(".docview");
    expect(root.className).toBe("docview type-text");
    expect(root.style.display).toBe("");
    expect([...root.children].map((c) => c.className)).toEqual(["ribbon", "workarea", "statusbar"]);
    expect([...$(".canvas-area").children].map((c) => `${c.tagName.toLowerCase()}.${c.className}`)).toEqual([
      "canvas.doc-canvas",
      "div.scroller",
      "textarea.ime",
    ]);
    expect($(".scroller").children[0].className).toBe("spacer");
    const ime = $(".ime") as HTMLTextAreaElement;
    expect(["aria-label", "autocapitalize", "autocomplete", "autocorrect", "spellcheck"].map((a) => ime.getAttribute(a))).toEqual([
      "Zone d'édition du document",
      "off",
      "off",
      "off",
      "false",
    ]);
    // The view keeps the keyboard in its input area.
    expect(document.activeElement).toBe(ime);
    expect(view.container.textContent).not.toContain("Lecture seule");
  });

  it("is hidden while another tab is shown, and keeps its state", async () => {
    const m = mount();
    await flush();
    await m.callback("state_changed", ".uno:StateWordCount=3 mots, 18 caractères");
    m.rerender(false);
    expect(m.$(".docview").style.display).toBe("none");
    await m.callback("state_changed", ".uno:LanguageStatus=Français (France);fr-FR");
    m.rerender(true);
    expect(m.$(".statusbar").textContent).toContain("Français (France)3 mots, 18 caractères");
  });

  it("shows the read-only banner, naming who holds the lock", async () => {
    const m = mount({ read_only: true, locked_by: { user: "marie", host: "poste2", date: "", profile: "" } });
    await flush();
    expect(m.$(".banner").textContent).toBe(
      "Lecture seule — document ouvert par marie (poste2). Utilisez « Enregistrer sous » pour garder vos modifications.",
    );
    // The host replaces the lock after a save as: the banner follows.
    m.rerender(true, { read_only: false, locked_by: null });
    expect(m.$(".banner")).toBeNull();
  });

  it.each([
    ["spreadsheet", "docview type-spreadsheet", ["ribbon", "formula-bar", "workarea", "sheet-tabs", "statusbar"], false],
    ["presentation", "docview type-presentation", ["ribbon", "workarea", "statusbar"], true],
    ["other", "docview type-other", ["ribbon", "workarea", "statusbar"], true],
  ])("lays a %s out with its own classes", async (type, className, rows, fit) => {
    const m = mount({ type: type as DocumentInfo["type"] });
    await flush();
    expect(m.$(".docview").className).toBe(className);
    expect([...m.$(".docview").children].map((c) => c.className)).toEqual(rows);
    expect(!!m.$(".statusbar button[title='Ajuster à la largeur']")).toBe(fit);
    if (type === "spreadsheet") expect([...m.$(".editor").children].map((c) => c.className)).toEqual(["corner", "col-headers", "row-headers", "canvas-area"]);
  });
});

describe("the host", () => {
  it("gets the registration, the states while shown, the modified flag and the engine's end", async () => {
    const m = mount();
    await flush();
    expect(m.host.registration).not.toBeNull();
    await m.callback("state_changed", ".uno:ModifiedStatus=true");
    await m.callback("state_changed", ".uno:ModifiedStatus=true");
    expect(m.host.modified).toEqual([true, true]);
    const last = m.host.states.at(-1) as ReadonlyMap<string, string>;
    expect(last.get(".uno:ModifiedStatus")).toBe("true");
    const handed = m.host.states.length;
    m.rerender(false);
    await m.callback("state_changed", ".uno:Bold=true");
    expect(m.host.states.length).toBe(handed);
    // Shown again, it hands the map over at once.
    m.rerender(true);
    expect((m.host.states.at(-1) as ReadonlyMap<string, string>).get(".uno:Bold")).toBe("true");
    await m.engine({ event: "engine_exited" });
    expect(m.host.lost).toBe(1);
  });

  it("runs catalogue entries: commands on the document's chain, other actions to the host", async () => {
    const m = mount();
    await flush();
    act(() => m.host.registration!.run({ label: "Gras", uno: ".uno:Bold" }));
    act(() => m.host.registration!.run({ label: "Exporter", app: "exportPdf" }));
    await flush();
    expect(m.back.sent("doc_call").map((a) => a.req)).toContainEqual({ cmd: "uno", command: ".uno:Bold", args: null, notify: false });
    expect(m.host.actions).toEqual(["exportPdf"]);
  });

  it("unregisters from the engine's events when it goes", async () => {
    const m = mount();
    await flush();
    const internals = (m.back.bridge as Bridge & { internals: BridgeInternals }).internals;
    expect(internals.handlers.get(INFO.doc)?.length).toBe(1);
    m.view.unmount();
    expect(internals.handlers.has(INFO.doc)).toBe(false);
  });

  it("works the same under StrictMode's second mount", async () => {
    const m = mount({}, {}, true);
    await flush();
    const internals = (m.back.bridge as Bridge & { internals: BridgeInternals }).internals;
    expect(internals.handlers.get(INFO.doc)?.length).toBe(1);
    expect(m.back.sent("ulvocorrect_status").length).toBeGreaterThanOrEqual(1);
    expect(m.$(".uc-badge")).not.toBeNull();
  });
});

describe("keyboard", () => {
  it("sends mapped keys to the engine and keeps Ctrl+S for the host", async () => {
    const m = mount();
    await flush();
    const ime = m.$(".ime");
    fireEvent.keyDown(ime, { key: "Enter", code: "Enter" });
    fireEvent.keyDown(ime, { key: "s", code: "KeyS", ctrlKey: true });
    await flush();
    await flush();
    expect(m.back.sent("doc_call").map((a) => a.req)).toEqual(
      expect.arrayContaining([
        { cmd: "key", char: 13, code: 1280 },
        { cmd: "key", kind: "up", char: 13, code: 1280 },
      ]),
    );
    expect(m.host.actions).toEqual(["save"]);
  });

  it("sends typed text from the input area and empties it", async () => {
    const m = mount();
    await flush();
    const ime = m.$(".ime") as HTMLTextAreaElement;
    ime.value = "Bonjour é";
    fireEvent.input(ime, { inputType: "insertText" });
    await flush();
    expect(m.back.sent("doc_call").map((a) => a.req)).toContainEqual({ cmd: "text", text: "Bonjour é" });
    expect(ime.value).toBe("");
  });

  it("sends the release of a right press to the engine even when it lands on the context menu", async () => {
    const v = mount();
    await flush();
    const sc = v.$(".scroller");
    const mouse = () => v.back.sent("doc_call").map((a) => a.req as { cmd: string; kind?: string }).filter((r) => r.cmd === "mouse").map((r) => r.kind);
    fireEvent.pointerDown(sc, { clientX: 100, clientY: 80, button: 2, buttons: 2, pointerId: 1 });
    fireEvent.contextMenu(sc);
    await v.callback("context_menu", JSON.stringify({ menu: [{ type: "command", text: "~Copier", command: ".uno:Copy", enabled: "true" }] }));
    expect(v.$(".ctx-menu")).not.toBeNull();
    fireEvent.pointerUp(v.$(".ctx-menu"), { clientX: 100, clientY: 80, button: 2, buttons: 0, pointerId: 1 });
    await flush();
    expect(mouse()).toEqual(["down", "up"]);
    // A later click inside the menu was never pressed on the document: nothing more is sent.
    fireEvent.pointerUp(v.$(".ctx-menu"), { clientX: 100, clientY: 80, button: 0, buttons: 0, pointerId: 1 });
    await flush();
    expect(mouse()).toEqual(["down", "up"]);
  });

  it("turns the wheel with Ctrl into zoom, without scrolling the page", async () => {
    const m = mount();
    await flush();
    const wheel = new WheelEvent("wheel", { deltaY: -120, ctrlKey: true, cancelable: true });
    act(() => void m.$(".scroller").dispatchEvent(wheel));
    expect(wheel.defaultPrevented).toBe(true);
    expect(m.$(".zoomval").textContent).toBe("110 %");
    const menu = new MouseEvent("contextmenu", { cancelable: true, bubbles: true });
    m.$(".scroller").dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });
});

describe("status bar", () => {
  it("zooms with its buttons and slider, within 25 … 400 %", async () => {
    const m = mount();
    await flush();
    const zoomIn = m.$(".statusbar button[title='Zoom avant (Ctrl++)']");
    fireEvent.click(zoomIn);
    fireEvent.click(zoomIn);
    expect(m.$(".zoomval").textContent).toBe("121 %");
    fireEvent.click(m.$(".statusbar button[title='Zoom arrière (Ctrl+−)']"));
    expect(m.$(".zoomval").textContent).toBe("110 %");
    fireEvent.change(m.$(".statusbar input[type=range]"), { target: { value: "400" } });
    fireEvent.click(zoomIn);
    expect(m.$(".zoomval").textContent).toBe("400 %");
    expect((m.$(".statusbar input[type=range]") as HTMLInputElement).value).toBe("400");
    fireEvent.click(m.$(".zoomval"));
    expect(m.$(".zoomval").textContent).toBe("100 %");
    expect([m.$(".zoombox input").getAttribute("min"), m.$(".zoombox input").getAttribute("max"), m.$(".zoombox input").getAttribute("aria-label")]).toEqual([
      "25",
      "400",
      "Zoom",
    ]);
  });

  it("shows the page of a text document and the proofreading badge, which opens its options", async () => {
    const m = mount();
    await flush();
    expect(m.$(".statusbar .position").textContent).toBe("Page 1 sur 3");
    const badge = m.$(".uc-badge");
    expect([badge.className, badge.textContent, badge.title]).toEqual(["uc-badge off", "UlvoCorrect désactivé", "Options d'UlvoCorrect"]);
    fireEvent.click(badge);
    expect(m.host.actions).toEqual(["ulvocorrectOptions"]);
  });

  it.each([
    ["a failed status", () => Promise.reject("absent")],
    ["proofreading not enabled for the suite", () => ({ enabledForUlvoOffice: false, active: true })],
  ])("hides the badge after %s", async (_name, status) => {
    const m = mount({}, { ulvocorrect_status: status as Handler });
    await flush();
    expect(m.$(".uc-badge")).toBeNull();
  });

  it("names the slide and the sheet, and never shows the badge outside text documents", async () => {
    const slides = mount({ type: "presentation", part: 1, part_names: ["A", "B"] });
    await flush();
    expect(slides.$(".statusbar .position").textContent).toBe("Diapositive 2 sur 2");
    expect(slides.$(".uc-badge")).toBeNull();
    cleanup();
    const sheet = mount({ type: "spreadsheet", part_names: ["Ventes", "Bilan"] });
    await flush();
    expect(sheet.$(".statusbar .position").textContent).toBe("Ventes");
  });
});

describe("bad input", () => {
  it("asks for no tile of a document of width 0, and still shows its frame", async () => {
    const m = mount({ width: 0, height: 0, pages: "" });
    await flush();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(m.back.sent("doc_paint")).toEqual([]);
    expect(m.$(".statusbar .position").textContent).toBe("");
    fireEvent.click(m.$(".statusbar button[title='Ajuster à la largeur']"));
    expect(m.$(".zoomval").textContent).toBe("100 %");
  });

  it("shows malformed callbacks' effects as nothing, and engine errors as notices", async () => {
    const m = mount();
    await flush();
    for (const [name, payload] of [
      ["invalidate_tiles", "0x10, 12px"],
      ["invalidate_visible_cursor", "{oops"],
      ["state_changed", "{\"state\":1}"],
      ["set_part", "abc"],
      ["context_menu", "pas du JSON"],
      ["mouse_pointer", "url(javascript:x)"],
    ])
      await m.callback(name, payload);
    await m.callback("error", '{"message":""}');
    expect(m.host.notices).toEqual(["Erreur du moteur"]);
    expect(m.$(".scroller").style.cursor).toBe("");
    expect(m.requests().filter((r) => r === "info" || r === "set_part")).toEqual([]);
  });
});

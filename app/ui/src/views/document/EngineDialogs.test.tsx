// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { KEY } from "../../lib/document/keys";
import { BridgeContext } from "../bridgeContext";
import { PageShellContext } from "../shell/pageShell";
import { fakeBackEnd, fakePageShell } from "../shell/testing/fakes";
import { EngineDialogs, type DialogHostHandle } from "./EngineDialogs";

// ---- A page with stepped frames, a recording canvas and a back end that answers ---------

let frames: Map<number, FrameRequestCallback>;
let drawn: { canvas: HTMLCanvasElement; w: number; h: number; dx: number; dy: number }[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  frames = new Map();
  drawn = [];
  let next = 1;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
    frames.set(next, cb);
    return next++;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void frames.delete(id));
  Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 1 });
  // jsdom has no 2D context and no ImageData: these record what is put on the canvas.
  vi.stubGlobal(
    "ImageData",
    class {
      constructor(
        readonly data: Uint8ClampedArray,
        readonly width: number,
        readonly height: number,
      ) {}
    },
  );
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    return { putImageData: (img: ImageData, dx: number, dy: number) => drawn.push({ canvas, w: img.width, h: img.height, dx, dy }) } as never;
  });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => new DOMRect(100, 200, 400, 300));
  // jsdom has no pointer events: a mouse event with the pointer's id stands in.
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
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const frame = () =>
  act(() => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((cb) => cb(0));
  });
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

interface Paint {
  req: Record<string, unknown>;
  resolve(bytes: Uint8Array): void;
  reject(error: string): void;
}

function host() {
  const paints: Paint[] = [];
  const back = fakeBackEnd({
    doc_paint: (a) =>
      new Promise((resolve, reject) => paints.push({ req: a.req as Record<string, unknown>, resolve, reject: (e) => reject(e) })),
    doc_call: (a) => {
      const req = a.req as { cmd: string };
      if (req.cmd === "window_close" && failClose) throw failClose;
      return {};
    },
  });
  let failClose = "";
  let closed = 0;
  const ref = createRef<DialogHostHandle>();
  const view = render(
    <BridgeContext.Provider value={back.bridge}>
      <PageShellContext.Provider value={fakePageShell().shell}>
        <EngineDialogs ref={ref} doc={4} onClosed={() => closed++} />
      </PageShellContext.Provider>
    </BridgeContext.Provider>,
  );
  const $ = (css: string) => view.container.querySelector(css) as HTMLElement | null;
  return {
    back,
    paints,
    view,
    $,
    closed: () => closed,
    failCloseWith: (e: string) => (failClose = e),
    event: (payload: Record<string, unknown> | string) =>
      act(() => ref.current!.onWindowEvent(typeof payload === "string" ? payload : JSON.stringify(payload))),
    hasDialog: () => ref.current!.hasDialog(),
    handle: () => ref.current!,
    // The engine requests sent, without the document id.
    requests: () => back.sent("doc_call").map((a) => a.req as Record<string, unknown>),
    logs: () => back.sent("ui_log").map((a) => a.message),
    input: () => view.getByLabelText("Saisie dans la boîte de dialogue") as HTMLTextAreaElement,
  };
}

const dialog = (id: number, size = "400, 300", title = "Caractère") => ({ id: String(id), action: "created", type: "dialog", size, title });
const image = (w: number, h: number) => new Uint8Array(w * h * 4).fill(40);

// A shown dialog whose first paint has gone out.
async function shownDialog(h = host(), id = 3) {
  h.event(dialog(id));
  await frame();
  await frame();
  await settle();
  return h;
}

describe("showing a dialog", () => {
  it("shows a new dialog in a modal box, paints it whole and draws the answer", async () => {
    Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 2 });
    const h = host();
    expect(h.view.container.childNodes).toHaveLength(0);
    expect(h.hasDialog()).toBe(false);
    h.event(dialog(3));
    expect(h.hasDialog()).toBe(true);

    const box = h.$(".dialog-backdrop > .lo-dialog")!;
    expect(box.getAttribute("role")).toBe("dialog");
    expect(box.getAttribute("aria-label")).toBe("Caractère");
    expect(h.$(".lo-title span")!.textContent).toBe("Caractère");
    expect(h.$('.lo-title button[title="Fermer"]')!.textContent).toBe("×");
    const canvas = h.$(".lo-win.dialog > canvas") as HTMLCanvasElement;
    expect([canvas.style.width, canvas.style.height, canvas.width, canvas.height]).toEqual(["400px", "300px", 800, 600]);
    expect(document.activeElement).toBe(h.input());
    expect(h.input().className).toBe("ime");

    // Painted whole at the first frame once its canvas is shown, and once only.
    expect(h.paints).toHaveLength(0);
    await frame();
    await frame();
    await settle();
    expect(h.paints.map((p) => p.req)).toEqual([{ window: 3, x: 0, y: 0, w: 400, h: 300, scale: 2 }]);
    await act(async () => h.paints[0].resolve(image(800, 600)));
    await settle();
    expect(drawn).toEqual([{ canvas, w: 800, h: 600, dx: 0, dy: 0 }]);
    expect(h.logs()).toEqual([expect.stringMatching(/^boîte 3 : premier rendu 400×300 à l'échelle 2 en \d+ ms, toile 800×600, contenu présent$/)]);
  });

  it("shows child windows at their place inside their dialog, and the caret while it is visible", async () => {
    const h = await shownDialog();
    h.event({ id: 8, action: "created", type: "child", parentId: "3", size: "120, 80", position: "30, 40" });
    const child = h.$(".lo-win.dialog > .lo-win.child")!;
    expect([child.style.left, child.style.top]).toEqual(["30px", "40px"]);
    expect((child.querySelector("canvas") as HTMLCanvasElement).width).toBe(120);

    h.event({ id: 3, action: "cursor_invalidate", rectangle: "12, 30, 1, 17" });
    expect(h.$(".lo-caret")).toBeNull();
    h.event({ id: 3, action: "cursor_visible", visible: "true" });
    const caret = h.$(".lo-win.dialog > .lo-caret")!;
    expect([caret.style.left, caret.style.top, caret.style.height]).toEqual(["12px", "30px", "17px"]);
  });

  it("renders titles as text", () => {
    const h = host();
    h.event(dialog(3, "10, 10", "<img src=x onerror=alert(1)>"));
    expect(h.$(".lo-title span")!.textContent).toBe("<img src=x onerror=alert(1)>");
    expect(h.$(".lo-title img")).toBeNull();
  });

  it("shows nothing for windows of other types and for callbacks it cannot use", async () => {
    const h = host();
    for (const payload of [
      { id: 5, action: "created", type: "tooltip", size: "50, 20" },
      { id: 99, action: "invalidate" },
      { id: 99, action: "size_changed", size: "10, 10" },
      { id: 99, action: "close" },
      "pas du JSON",
      "",
      "{".repeat(100000),
      `{"id":1,"action":"created","type":${"[".repeat(100000)}${"]".repeat(100000)},"size":"10, 10"}`,
    ])
      h.event(payload);
    await frame();
    await frame();
    await settle();
    expect(h.view.container.childNodes).toHaveLength(0);
    expect(h.hasDialog()).toBe(false);
    expect(h.paints).toEqual([]);
    expect(h.requests()).toEqual([]);
  });
});

describe("painting", () => {
  it("logs a failed paint, keeps the dialog and paints its next invalidation", async () => {
    const h = await shownDialog();
    await act(async () => h.paints[0].reject("délai dépassé"));
    await settle();
    expect(h.logs()).toEqual(["boîte 3 : rendu impossible : délai dépassé"]);
    expect(h.$(".lo-dialog")).not.toBeNull();

    h.event({ id: 3, action: "invalidate", rectangle: "10, 10, 5, 5" });
    await frame();
    await settle();
    expect(h.paints[1].req).toEqual({ window: 3, x: 10, y: 10, w: 6, h: 6, scale: 1 });
    await act(async () => h.paints[1].resolve(image(6, 6)));
    await settle();
    expect(drawn.at(-1)).toMatchObject({ w: 6, h: 6, dx: 10, dy: 10 });
  });

  it("removes the dialog when the engine no longer knows the window", async () => {
    const h = await shownDialog();
    await act(async () => h.paints[0].reject("rendu de la fenêtre 3 : Document doesn't support dialog rendering, or window not found."));
    await settle();
    expect(h.$(".lo-dialog")).toBeNull();
    expect(h.closed()).toBe(1);
  });
});

describe("input", () => {
  it("sends presses at their place in the window, captures the pointer and focuses the input after the release", async () => {
    const h = await shownDialog();
    const canvas = h.$(".lo-win.dialog > canvas")!;
    const capture = vi.fn();
    canvas.setPointerCapture = capture;
    fireEvent.pointerDown(canvas, { clientX: 150.4, clientY: 260.6, button: 0, buttons: 1, detail: 1, pointerId: 7 });
    h.input().blur();
    fireEvent.pointerUp(canvas, { clientX: 150, clientY: 260, button: 0, buttons: 0, detail: 1, pointerId: 7 });
    fireEvent.contextMenu(canvas);
    await settle();
    expect(capture).toHaveBeenCalledWith(7);
    expect(h.requests()).toEqual([
      { cmd: "window_mouse", window: 3, kind: "down", x: 50, y: 61, count: 1, buttons: 1, mods: 0 },
      { cmd: "window_mouse", window: 3, kind: "up", x: 50, y: 60, count: 1, buttons: 1, mods: 0 },
    ]);
    expect(document.activeElement).toBe(h.input());
  });

  it("sends keys to the last window, a child pop-up before its dialog", async () => {
    const h = await shownDialog();
    h.event({ id: 8, action: "created", type: "child", parentId: 3, size: "120, 80" });
    const prevented = !fireEvent.keyDown(h.input(), { key: "Escape", code: "Escape" });
    await settle();
    expect(prevented).toBe(true);
    expect(h.requests()).toEqual([
      { cmd: "window_key", window: 8, char: 27, code: KEY.ESCAPE },
      { cmd: "window_key", window: 8, kind: "up", char: 27, code: KEY.ESCAPE },
    ]);
  });

  it("sends typed text without line breaks and empties the input", async () => {
    const h = await shownDialog();
    const input = h.input();
    fireEvent.input(input, { target: { value: "é\n" } });
    await settle();
    expect(input.value).toBe("");
    expect(h.requests()).toEqual([{ cmd: "window_text", window: 3, text: "é" }]);
  });

  // A dead key in this web view: compositionend comes before the committed text is put in the
  // field, the input events of the composition say so.
  it("sends a composed character once, at the end of the composition", async () => {
    const h = await shownDialog();
    const input = h.input();
    fireEvent.compositionStart(input);
    fireEvent.input(input, { target: { value: "^" }, isComposing: true });
    await settle();
    expect(h.requests()).toEqual([]);
    fireEvent.compositionEnd(input, { data: "ê" });
    input.value = "ê";
    await settle();
    expect(h.requests()).toEqual([{ cmd: "window_text", window: 3, text: "ê" }]);
    expect(input.value).toBe("");
  });
});

describe("closing and moving", () => {
  it("asks the engine to close the top dialog, shows the earlier one again when it goes, and calls onClosed once none is left", async () => {
    const h = await shownDialog();
    h.event(dialog(5, "200, 100", "Nombre de mots"));
    expect(h.$(".lo-title span")!.textContent).toBe("Nombre de mots");
    expect(h.view.container.querySelectorAll("canvas")).toHaveLength(1);

    fireEvent.click(h.$('.lo-title button[title="Fermer"]')!);
    await settle();
    expect(h.requests()).toEqual([{ cmd: "window_close", window: 5 }]);
    expect(h.$(".lo-title span")!.textContent).toBe("Nombre de mots");

    h.event({ id: 5, action: "hide", title: "Nombre de mots" });
    h.event({ id: 5, action: "close" });
    expect(h.$(".lo-title span")!.textContent).toBe("Caractère");
    await frame();
    await settle();
    expect(h.paints.at(-1)!.req).toEqual({ window: 3, x: 0, y: 0, w: 400, h: 300, scale: 1 });
    await settle();
    expect(h.closed()).toBe(0);

    h.event({ id: 3, action: "hide" });
    expect(h.$(".dialog-backdrop")).toBeNull();
    expect(h.closed()).toBe(0);
    await settle();
    expect(h.closed()).toBe(1);
  });

  it.each([
    ["keeps the dialog after another failure", "fermeture de la fenêtre 3 : refus", true],
    ["drops a dialog the engine no longer knows", "fermeture de la fenêtre 3 : window not found", false],
  ])("logs a failed close and %s", async (_name, error, stays) => {
    const h = await shownDialog();
    h.failCloseWith(error);
    fireEvent.click(h.$('.lo-title button[title="Fermer"]')!);
    await settle();
    await settle();
    expect(h.logs().at(-1)).toBe(`boîte 3 : fermeture impossible : ${error}`);
    expect(h.$(".lo-dialog") !== null).toBe(stays);
  });

  it("moves the box with the title bar, focuses the input on a press beside the box, and keeps presses from taking the focus", async () => {
    const h = await shownDialog();
    const title = h.$(".lo-title")!;
    title.setPointerCapture = vi.fn();
    fireEvent.pointerDown(title, { clientX: 300, clientY: 210, buttons: 1 });
    fireEvent.pointerMove(title, { clientX: 340, clientY: 190, buttons: 1 });
    fireEvent.pointerUp(title, { clientX: 340, clientY: 190, buttons: 0 });
    fireEvent.pointerMove(title, { clientX: 500, clientY: 500, buttons: 1 });
    expect(h.$(".lo-dialog")!.style.transform).toBe("translate(40px, -20px)");

    // The close button does not start a drag.
    fireEvent.pointerDown(h.$('.lo-title button[title="Fermer"]')!, { clientX: 0, clientY: 0, buttons: 1 });
    fireEvent.pointerMove(title, { clientX: 100, clientY: 100, buttons: 1 });
    expect(h.$(".lo-dialog")!.style.transform).toBe("translate(40px, -20px)");

    h.input().blur();
    fireEvent.pointerDown(h.$(".dialog-backdrop")!);
    expect(document.activeElement).toBe(h.input());
    expect(fireEvent.mouseDown(h.$(".lo-win canvas")!)).toBe(false);
    expect(h.requests()).toEqual([]);

    // A new dialog comes unshifted.
    h.event(dialog(6, "100, 100", "Paragraphe"));
    expect(h.$(".lo-dialog")!.style.transform).toBe("");
  });

  it("stops painting and calling once the view has gone", async () => {
    const h = host();
    h.event(dialog(3));
    const handle = h.handle();
    h.view.unmount();
    await frame();
    await frame();
    await settle();
    expect(h.paints).toEqual([]);
    expect(handle.hasDialog()).toBe(false);
    expect(h.closed()).toBe(0);
  });
});

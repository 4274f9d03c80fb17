import { deferred, settle, type Deferred } from "../testing/deferred";
import { beforeEach, describe, expect, it } from "vitest";
import {
  clampArea,
  DialogHost,
  parseWindowEvent,
  renderScale,
  type DialogCanvas,
  type DialogPointer,
  type WindowPaintRequest,
} from "./dialogHost";
import { KEY } from "./keys";

// ---- A page with stepped frames, deferred paints and recorded requests -------------------

interface PaintCall {
  req: WindowPaintRequest;
  answer: Deferred<ArrayBuffer | ArrayBufferView>;
}

interface Drawn {
  canvas: DialogCanvas;
  pw: number;
  ph: number;
  dx: number;
  dy: number;
}

class Page {
  ratio: number | undefined = 1;
  time = 0;
  frames = new Map<number, () => void>();
  paints: PaintCall[] = [];
  sent: { cmd: string; args: Record<string, unknown> }[] = [];
  /** Answers of sent requests, by position; missing ones succeed. */
  answers = new Map<number, Deferred<unknown>>();
  lines: string[] = [];
  laterQueue: (() => void)[] = [];
  closed = 0;
  focused = 0;
  drawn: Drawn[] = [];
  private next = 1;
  host: DialogHost;

  constructor(mac = false) {
    this.host = new DialogHost({
      paint: (req) => {
        const answer = deferred<ArrayBuffer | ArrayBufferView>();
        this.paints.push({ req, answer });
        return answer.promise;
      },
      send: (cmd, args) => {
        this.sent.push({ cmd, args });
        return this.answers.get(this.sent.length - 1)?.promise ?? Promise.resolve({});
      },
      frames: {
        request: (cb) => {
          const id = this.next++;
          this.frames.set(id, cb);
          return id;
        },
        cancel: (id) => void this.frames.delete(id),
      },
      log: (line) => this.lines.push(line),
      onClosed: () => this.closed++,
      devicePixelRatio: () => this.ratio,
      now: () => this.time,
      later: (fn) => this.laterQueue.push(fn),
      focusInput: () => this.focused++,
      draw: (canvas, pixels, pw, ph, dx, dy) => {
        expect(pixels.length).toBe(pw * ph * 4);
        this.drawn.push({ canvas, pw, ph, dx, dy });
      },
      mac,
    });
  }

  /** Runs the callbacks of the next animation frame. */
  frame() {
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const cb of due) cb();
  }

  runLater() {
    const due = this.laterQueue;
    this.laterQueue = [];
    for (const fn of due) fn();
  }

  event(payload: Record<string, unknown>) {
    this.host.onWindowEvent(JSON.stringify(payload));
  }

  dialog(id: number, size = "400, 300", extra: Record<string, unknown> = {}) {
    this.event({ id: String(id), action: "created", type: "dialog", size, title: "Caractère", ...extra });
  }

  child(id: number, parentId: number, extra: Record<string, unknown> = {}) {
    this.event({ id, action: "created", type: "child", parentId, size: "120, 80", position: "30, 40", ...extra });
  }

  /** Shows a canvas for each window the way a view would after rendering. */
  show(...ids: number[]): DialogCanvas[] {
    return ids.map((id) => {
      const canvas = { width: 0, height: 0 };
      this.host.showCanvas(id, canvas);
      return canvas;
    });
  }
}

function image(pw: number, ph: number, value = 255): Uint8Array {
  return new Uint8Array(pw * ph * 4).fill(value);
}

function pointer(kind: DialogPointer["kind"], extra: Partial<DialogPointer> = {}): DialogPointer {
  return {
    kind,
    clientX: 110.4,
    clientY: 220.6,
    button: 0,
    buttons: kind === "up" ? 0 : 1,
    detail: kind === "move" ? 0 : 1,
    timeStamp: 1000,
    shiftKey: false,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    ...extra,
  };
}

const keyInput = (key: string, code: string, extra: object = {}) => ({
  key,
  code,
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  ...extra,
});

let page: Page;
beforeEach(() => {
  page = new Page();
});

// ---- Reading payloads ------------------------------------------------------------------

describe("parseWindowEvent", () => {
  it("reads a dialog's creation as the office library writes it", () => {
    expect(parseWindowEvent('{"id":"3","action":"created","type":"dialog","size":"452, 371","title":"Caractère","parentId":"0"}')).toEqual({
      id: 3,
      action: "created",
      type: "dialog",
      parentId: null,
      title: "Caractère",
      size: { w: 452, h: 371 },
      position: undefined,
      rectangle: null,
      visible: false,
    });
  });

  it.each([
    ["parentId as a text", { parentId: "7" }, 7],
    ["parentId as a number", { parentId: 7 }, 7],
    ["parentId 0", { parentId: 0 }, null],
    ["parentId empty", { parentId: "" }, null],
    ["parentId null", { parentId: null }, null],
    ["no parentId", {}, null],
  ])("reads %s", (_name, extra, parent) => {
    expect(parseWindowEvent(JSON.stringify({ id: 9, action: "created", ...extra }))?.parentId).toBe(parent);
  });

  it("reads the first rectangle, the position and the visibility", () => {
    const ev = parseWindowEvent('{"id":4,"action":"invalidate","rectangle":"10, 20, 30, 40; 1, 2, 3, 4","position":"5, 6","visible":"true"}')!;
    expect(ev.rectangle).toEqual({ x: 10, y: 20, w: 30, h: 40 });
    expect(ev.position).toEqual({ x: 5, y: 6 });
    expect(ev.visible).toBe(true);
    expect(parseWindowEvent('{"id":4,"action":"invalidate","rectangle":"EMPTY"}')!.rectangle).toBeNull();
  });

  it.each([
    ["not JSON", "{id: 1}"],
    ["a list", "[1]"],
    ["no id", '{"action":"close"}'],
    ["an id that is no number", '{"id":"trois","action":"close"}'],
    ["an empty id", '{"id":"","action":"close"}'],
    ["no action", '{"id":1}'],
  ])("ignores %s", (_name, payload) => {
    expect(parseWindowEvent(payload)).toBeNull();
  });
});

describe("areas and scale", () => {
  it.each([
    ["a fractional rectangle", { x: 10.5, y: 0, w: 20.2, h: 5 }, { x: 10, y: 0, w: 22, h: 6 }],
    ["one past the right edge", { x: 90, y: 10, w: 30, h: 5 }, { x: 90, y: 10, w: 10, h: 6 }],
    ["one above and left of the window", { x: -5, y: -3, w: 10, h: 10 }, { x: 0, y: 0, w: 11, h: 11 }],
    ["one outside the window", { x: 100, y: 0, w: 10, h: 10 }, null],
    ["an empty one at the bottom edge", { x: 0, y: 50, w: 10, h: 0 }, null],
  ])("clamps %s to a window of 100 by 50", (_name, rect, area) => {
    expect(clampArea(rect, 100, 50)).toEqual(area);
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [0.5, 1],
    [1.25, 1.25],
    [2, 2],
    [3, 3],
    [4, 3],
  ])("paints at ratio %s with scale %s", (ratio, scale) => {
    expect(renderScale(ratio)).toBe(scale);
  });
});

// ---- The window list -------------------------------------------------------------------

describe("windows", () => {
  it("shows a new dialog and paints it whole, once, at the device ratio", async () => {
    page.ratio = 2;
    page.dialog(3);
    expect(page.host.hasDialog()).toBe(true);
    expect(page.host.state().top).toMatchObject({ id: 3, type: "dialog", w: 400, h: 300, title: "Caractère", cursor: null, cursorVisible: false });

    // The view renders the box; the canvas gets 800 by 600 pixels for 400 by 300 CSS pixels.
    // The paint goes out at the first frame after both the creation and the new canvas.
    const [canvas] = page.show(3);
    expect(canvas).toEqual({ width: 800, height: 600 });
    expect(page.paints).toEqual([]);
    page.frame();
    expect(page.paints.map((p) => p.req)).toEqual([{ window: 3, x: 0, y: 0, w: 400, h: 300, scale: 2 }]);
    page.frame();
    expect(page.paints).toHaveLength(1);

    page.paints[0].answer.resolve(image(800, 600, 0));
    await settle();
    expect(page.drawn).toEqual([{ canvas, pw: 800, ph: 600, dx: 0, dy: 0 }]);
  });

  it("shows nothing for other window types", () => {
    page.event({ id: 5, action: "created", type: "tooltip", size: "50, 20" });
    page.event({ id: 6, action: "created", size: "50, 20" });
    expect(page.host.hasDialog()).toBe(false);
    expect(page.host.state().top).toBeNull();
    page.frame();
    expect(page.frames.size).toBe(0);
  });

  it("keeps the title, caret and size up to date", () => {
    page.dialog(3);
    page.event({ id: 3, action: "title_changed", title: "Paragraphe" });
    page.event({ id: 3, action: "title_changed" });
    page.event({ id: 3, action: "cursor_invalidate", rectangle: "12, 30, 1, 17" });
    page.event({ id: 3, action: "cursor_visible", visible: "true" });
    page.event({ id: 3, action: "size_changed", size: "500, 320" });
    expect(page.host.state().top).toMatchObject({ title: "Paragraphe", cursor: { x: 12, y: 30, w: 1, h: 17 }, cursorVisible: true, w: 500, h: 320 });
    page.event({ id: 3, action: "cursor_invalidate" });
    page.event({ id: 3, action: "cursor_visible", visible: "false" });
    expect(page.host.state().top).toMatchObject({ cursor: null, cursorVisible: false });
  });

  it("moves a window created again to the end of the list", () => {
    page.dialog(1);
    page.dialog(2);
    page.dialog(1, "200, 100");
    expect(page.host.state().windows.map((w) => w.id)).toEqual([2, 1]);
    expect(page.host.state().top).toMatchObject({ id: 1, w: 200 });
  });

  it("tells the view of every change with a new state", () => {
    const seen: unknown[] = [];
    const host = new DialogHost({
      paint: () => new Promise(() => {}),
      send: () => Promise.resolve({}),
      frames: { request: () => 1, cancel: () => {} },
      log: () => {},
      onClosed: () => {},
      devicePixelRatio: () => 1,
      now: () => 0,
      later: () => {},
      onChange: (state) => seen.push(state),
    });
    host.onWindowEvent('{"id":1,"action":"created","type":"dialog","size":"10, 10"}');
    host.onWindowEvent('{"id":1,"action":"title_changed","title":"A"}');
    expect(seen).toHaveLength(2);
    expect(seen[0]).not.toBe(seen[1]);
    expect(seen[1]).toBe(host.state());
  });

  it("ignores actions for unknown ids, unhandled actions and bad payloads", () => {
    page.dialog(3);
    const before = page.host.state();
    page.event({ id: 99, action: "title_changed", title: "x" });
    page.event({ id: 99, action: "size_changed", size: "10, 10" });
    page.event({ id: 99, action: "invalidate" });
    page.event({ id: 3, action: "deactivate" });
    page.host.onWindowEvent("pas du JSON");
    page.host.onWindowEvent("");
    expect(page.host.state()).toBe(before);
    page.frame();
    page.frame();
    expect(page.paints).toEqual([]);
    expect(page.lines).toEqual([]);
  });

  it("removes a dialog with its child windows on close, and calls onClosed on a later turn", () => {
    page.dialog(1);
    page.child(2, 1);
    page.child(3, 2); // a pop-up of the pop-up
    page.child(4, 99);
    page.event({ id: 1, action: "close" });
    expect(page.host.state().windows.map((w) => w.id)).toEqual([4]);
    expect(page.host.state().top).toBeNull();
    expect(page.closed).toBe(0);
    page.runLater();
    expect(page.closed).toBe(1);
  });

  it("leaves the dialog when its child closes", () => {
    page.dialog(1);
    page.child(2, 1);
    expect(page.host.childrenOf(1).map((w) => w.id)).toEqual([2]);
    page.event({ id: 2, action: "hide" });
    expect(page.host.state().windows.map((w) => w.id)).toEqual([1]);
    page.runLater();
    expect(page.closed).toBe(0);
  });

  it("calls onClosed after a close even for an id it did not know, once no dialog is left", () => {
    page.event({ id: 7, action: "close" });
    page.runLater();
    expect(page.closed).toBe(1);
  });

  it("shows the earlier dialog again, on a new canvas painted whole, when the top one closes", async () => {
    page.dialog(1, "300, 200");
    const [first] = page.show(1);
    page.frame();
    page.frame();
    page.paints[0].answer.resolve(image(300, 200));
    await settle();

    page.dialog(2);
    page.host.hideCanvas(1, first); // only the top dialog is shown
    page.show(2);
    page.frame();
    page.frame();
    page.paints.length = 0;

    page.event({ id: 2, action: "close" });
    expect(page.host.state().top?.id).toBe(1);
    const [again] = page.show(1);
    expect(again).toEqual({ width: 300, height: 200 });
    page.frame();
    expect(page.paints.map((p) => p.req)).toEqual([{ window: 1, x: 0, y: 0, w: 300, h: 200, scale: 1 }]);
    page.runLater();
    expect(page.closed).toBe(0);
  });

  it("brings a hidden dialog back with its child windows when it is shown again", () => {
    page.dialog(1);
    page.child(2, 1);
    page.event({ id: 1, action: "hide" });
    expect(page.host.hasDialog()).toBe(false);
    page.runLater();
    expect(page.closed).toBe(1);

    page.event({ id: 1, action: "show" });
    expect(page.host.state().windows.map((w) => w.id)).toEqual([1, 2]);
    expect(page.host.state().top?.id).toBe(1);
    page.show(1, 2);
    page.frame();
    expect(page.paints.map((p) => p.req.window)).toEqual([1, 2]);

    // Shown again once only; a later "show" of a window never hidden does nothing.
    page.event({ id: 1, action: "close" });
    page.event({ id: 1, action: "show" });
    expect(page.host.hasDialog()).toBe(false);
  });

  it("does not bring back a child window that closed while its dialog was hidden", () => {
    page.dialog(1);
    page.child(2, 1);
    page.child(3, 1);
    page.event({ id: 1, action: "hide" });
    page.event({ id: 2, action: "close" });
    page.event({ id: 1, action: "show" });
    expect(page.host.state().windows.map((w) => w.id)).toEqual([1, 3]);
  });

  it("makes a new record when a hidden dialog is created again", () => {
    page.dialog(1);
    page.event({ id: 1, action: "hide" });
    page.dialog(1, "100, 50");
    page.event({ id: 1, action: "show" });
    expect(page.host.state().windows).toHaveLength(1);
    expect(page.host.state().top).toMatchObject({ w: 100, h: 50 });
  });
});

// ---- Painting --------------------------------------------------------------------------

describe("paint queue", () => {
  beforeEach(async () => {
    page.dialog(3, "100, 50");
    page.show(3);
    page.frame();
    page.frame();
    page.paints[0].answer.resolve(image(100, 50));
    await settle();
    page.paints.length = 0;
    page.lines.length = 0;
  });

  it("sends one paint of the union of a frame's invalidations", () => {
    page.event({ id: 3, action: "invalidate", rectangle: "10, 10, 5, 5" });
    page.event({ id: 3, action: "invalidate", rectangle: "30, 2, 10, 4" });
    page.event({ id: 3, action: "invalidate", rectangle: "12.5, 20, 1, 1" });
    page.frame();
    expect(page.paints.map((p) => p.req)).toEqual([{ window: 3, x: 10, y: 2, w: 31, h: 20, scale: 1 }]);
  });

  it("paints the whole window when one invalidation has no rectangle", () => {
    page.event({ id: 3, action: "invalidate", rectangle: "10, 10, 5, 5" });
    page.event({ id: 3, action: "invalidate" });
    page.event({ id: 3, action: "invalidate", rectangle: "1, 1, 1, 1" });
    page.frame();
    expect(page.paints.map((p) => p.req)).toEqual([{ window: 3, x: 0, y: 0, w: 100, h: 50, scale: 1 }]);
  });

  it("clamps the rectangle and skips what lies outside", () => {
    page.event({ id: 3, action: "invalidate", rectangle: "10.5, 0, 20.2, 5" });
    page.frame();
    page.event({ id: 3, action: "invalidate", rectangle: "200, 0, 10, 10" });
    page.frame();
    expect(page.paints.map((p) => p.req)).toEqual([{ window: 3, x: 10, y: 0, w: 22, h: 6, scale: 1 }]);
  });

  it("sends the paints of all windows of one frame at once, in the order first queued", () => {
    page.child(4, 3);
    page.show(4);
    page.frame(); // the child's first whole paint
    page.paints.length = 0;
    page.event({ id: 4, action: "invalidate", rectangle: "0, 0, 5, 5" });
    page.event({ id: 3, action: "invalidate", rectangle: "0, 0, 5, 5" });
    page.event({ id: 4, action: "invalidate", rectangle: "10, 10, 5, 5" });
    page.frame();
    expect(page.paints.map((p) => [p.req.window, p.req.w])).toEqual([
      [4, 16],
      [3, 6],
    ]);
  });

  it("skips windows without a canvas", () => {
    page.dialog(5);
    page.frame();
    page.frame();
    expect(page.paints).toEqual([]);
  });

  it.each([
    [0.5, 1, 100],
    [1.5, 1.5, 150],
    [4, 3, 300],
  ])("at device ratio %s paints at scale %s into a canvas %s pixels wide", async (ratio, scale, width) => {
    page.ratio = ratio;
    const [canvas] = page.show(3); // a new canvas for the new ratio
    expect(canvas.width).toBe(width);
    page.frame();
    expect(page.paints[0].req.scale).toBe(scale);
    page.paints[0].answer.resolve(image(width, Math.round(50 * scale)));
    await settle();
    expect(page.lines.filter((l) => l.includes("au lieu de"))).toEqual([]);
    expect(page.drawn.at(-1)).toMatchObject({ canvas, pw: width });
  });

  it("draws a rectangle at its device position", async () => {
    page.ratio = 1.5;
    const [canvas] = page.show(3);
    page.frame();
    page.paints[0].answer.resolve(image(150, 75));
    page.event({ id: 3, action: "invalidate", rectangle: "11, 5, 9, 3" });
    page.frame();
    expect(page.paints[1].req).toEqual({ window: 3, x: 11, y: 5, w: 10, h: 4, scale: 1.5 });
    page.paints[1].answer.resolve(image(15, 6));
    await settle();
    expect(page.drawn.at(-1)).toEqual({ canvas, pw: 15, ph: 6, dx: 17, dy: 8 });
  });

  it("logs an answer of the wrong size with both byte counts and draws nothing", async () => {
    const drawn = page.drawn.length;
    page.event({ id: 3, action: "invalidate", rectangle: "0, 0, 9, 9" });
    page.frame();
    page.paints[0].answer.resolve(image(10, 9));
    await settle();
    expect(page.lines).toEqual(["boîte 3 : rendu de 360 octets au lieu de 400 (10×10 à l'échelle 1)"]);
    expect(page.drawn).toHaveLength(drawn);
  });

  it("logs a failed paint and keeps the window, unless the engine says it is gone", async () => {
    page.event({ id: 3, action: "invalidate" });
    page.frame();
    page.paints[0].answer.reject("le moteur s'est arrêté");
    await settle();
    expect(page.lines).toEqual(["boîte 3 : rendu impossible : le moteur s'est arrêté"]);
    expect(page.host.hasDialog()).toBe(true);

    page.child(4, 3);
    page.event({ id: 3, action: "invalidate" });
    page.frame();
    page.paints.at(-1)!.answer.reject("rendu de la fenêtre 3 : window not found");
    await settle();
    expect(page.lines.at(-1)).toBe("boîte 3 : rendu impossible : rendu de la fenêtre 3 : window not found");
    expect(page.host.hasDialog()).toBe(false);
    page.runLater();
    expect(page.closed).toBe(1);
  });

  it("keeps working after a failed paint", async () => {
    page.event({ id: 3, action: "invalidate" });
    page.frame();
    page.paints[0].answer.reject(new Error("délai dépassé ou moteur arrêté"));
    await settle();
    page.event({ id: 3, action: "invalidate", rectangle: "0, 0, 1, 1" });
    page.frame();
    page.paints[1].answer.resolve(image(2, 2));
    await settle();
    expect(page.lines).toEqual(["boîte 3 : rendu impossible : délai dépassé ou moteur arrêté"]);
    expect(page.drawn.at(-1)).toMatchObject({ pw: 2, ph: 2 });
  });

  it("drops the blank image the engine paints for a window that has closed", async () => {
    // The office library answers paints of a closed window with a blank image, no error.
    page.event({ id: 3, action: "invalidate" });
    page.frame();
    page.event({ id: 3, action: "close" });
    const drawn = page.drawn.length;
    page.paints[0].answer.resolve(image(100, 50));
    await settle();
    expect(page.drawn).toHaveLength(drawn);
    expect(page.host.hasDialog()).toBe(false);
    expect(page.lines).toEqual([]);
  });

  it("drops an answer whose canvas is no longer shown", async () => {
    page.dialog(7, "20, 20");
    const [canvas] = page.show(7);
    page.frame();
    page.host.hideCanvas(7, canvas);
    page.frame();
    page.paints[0]?.answer.resolve(image(20, 20));
    await settle();
    expect(page.drawn.some((d) => d.canvas === canvas)).toBe(false);
  });
});

describe("paint log", () => {
  it.each([
    ["a blank image", 255, 250, "IMAGE VIDE"],
    ["an image with content", 240, 20, "contenu présent"],
  ])("logs the first paint of %s once, with its timing", async (_name, value, ms, state) => {
    page.ratio = 1.25;
    page.dialog(3, "8, 4");
    page.show(3);
    page.frame();
    page.time = ms;
    page.paints[0].answer.resolve(image(10, 5, value));
    await settle();
    page.event({ id: 3, action: "invalidate" });
    page.frame();
    page.paints[1].answer.resolve(image(10, 5, value));
    await settle();
    expect(page.lines).toEqual([`boîte 3 : premier rendu 8×4 à l'échelle 1.25 en ${ms} ms, toile 10×5, ${state}`]);
  });

  it("counts only colour bytes as content", async () => {
    page.dialog(3, "1, 1");
    page.show(3);
    page.frame();
    page.frame();
    page.paints[0].answer.resolve(new Uint8Array([255, 255, 255, 0]));
    await settle();
    expect(page.lines[0]).toMatch(/IMAGE VIDE$/);
  });

  it("logs a slow paint, and both lines for a slow first paint", async () => {
    page.dialog(3, "2, 2");
    page.show(3);
    page.frame();
    for (const [i, ms] of [3001, 3500, 3000].entries()) {
      if (i > 0) {
        page.event({ id: 3, action: "invalidate" });
        page.frame();
      }
      const started = page.time;
      expect(page.paints).toHaveLength(i + 1);
      page.paints[i].answer.resolve(image(2, 2));
      page.time = started + ms;
      await settle();
    }
    expect(page.lines).toEqual([
      "boîte 3 : premier rendu 2×2 à l'échelle 1 en 3001 ms, toile 2×2, IMAGE VIDE",
      "boîte 3 : rendu lent (3001 ms)",
      "boîte 3 : rendu lent (3500 ms)",
    ]);
  });
});

// ---- Input -----------------------------------------------------------------------------

describe("pointer", () => {
  beforeEach(() => {
    page.dialog(3);
  });

  it("sends presses and releases at their window position and focuses the input after a release", () => {
    page.host.pointer(3, pointer("down", { detail: 2 }), 100, 200);
    expect(page.focused).toBe(0);
    page.host.pointer(3, pointer("up"), 100, 200);
    expect(page.sent).toEqual([
      { cmd: "window_mouse", args: { window: 3, kind: "down", x: 10, y: 21, count: 2, buttons: 1, mods: 0 } },
      { cmd: "window_mouse", args: { window: 3, kind: "up", x: 10, y: 21, count: 1, buttons: 1, mods: 0 } },
    ]);
    expect(page.focused).toBe(1);
  });

  it.each([
    ["right button pressed", { button: 2, buttons: 2 }, 4],
    ["right button held on a move", { button: -1, buttons: 2 }, 4],
    ["middle button", { button: 1, buttons: 4 }, 1],
    ["left and right held", { button: 0, buttons: 3 }, 1],
  ])("sends buttons for the %s", (_name, extra, buttons) => {
    page.host.pointer(3, pointer("down", extra), 0, 0);
    expect(page.sent[0].args.buttons).toBe(buttons);
  });

  it.each([
    [false, { shiftKey: true, ctrlKey: true, altKey: true, metaKey: true }, 4096 | 8192 | 16384],
    [false, { metaKey: true }, 0],
    [true, { metaKey: true }, 8192],
    [true, { ctrlKey: true }, 0],
  ])("sends the modifiers (macOS %s)", (mac, extra, mods) => {
    const p = new Page(mac);
    p.dialog(3);
    p.host.pointer(3, pointer("down", extra), 0, 0);
    expect(p.sent[0].args.mods).toBe(mods);
  });

  it("drops moves within 30 ms of the last move sent, across windows", () => {
    page.child(4, 3);
    for (const [id, t] of [
      [3, 1000],
      [4, 1020],
      [3, 1030],
      [3, 1050],
      [4, 1061],
    ])
      page.host.pointer(id, pointer("move", { timeStamp: t }), 0, 0);
    page.host.pointer(3, pointer("down", { timeStamp: 1062 }), 0, 0);
    expect(page.sent.map((s) => [s.args.window, s.args.kind])).toEqual([
      [3, "move"],
      [3, "move"],
      [4, "move"],
      [3, "down"],
    ]);
  });
});

describe("keys and text", () => {
  it("sends keys to the last window, press then release once the press is answered", async () => {
    page.dialog(3);
    page.child(4, 3);
    const press = deferred<unknown>();
    page.answers.set(0, press);
    expect(page.host.keyDown(keyInput("Escape", "Escape"))).toBe(true);
    await settle();
    expect(page.sent).toEqual([{ cmd: "window_key", args: { window: 4, char: 27, code: KEY.ESCAPE } }]);
    press.resolve({});
    await settle();
    expect(page.sent[1]).toEqual({ cmd: "window_key", args: { window: 4, kind: "up", char: 27, code: KEY.ESCAPE } });
  });

  it("leaves keys alone without a window, during a composition and for printable text", () => {
    expect(page.host.keyDown(keyInput("Tab", "Tab"))).toBe(false);
    page.dialog(3);
    expect(page.host.keyDown(keyInput("Tab", "Tab", { isComposing: true }))).toBe(false);
    page.host.compositionStart();
    expect(page.host.keyDown(keyInput("Tab", "Tab"))).toBe(false);
    page.host.compositionEnd({ value: "" });
    page.runLater();
    expect(page.host.keyDown(keyInput("é", "Digit2"))).toBe(false);
    expect(page.sent).toEqual([]);
    expect(page.host.keyDown(keyInput("Tab", "Tab", { shiftKey: true }))).toBe(true);
    expect(page.sent[0].args).toEqual({ window: 3, char: 9, code: KEY.TAB | KEY.SHIFT });
  });

  it.each([
    ["é", "é"],
    ["\n", ""],
    ["ligne\r\nsuite\n", "lignesuite"],
    ["a\rb", "a\rb"],
  ])("sends the input's text %j as %j and empties it", (typed, text) => {
    page.dialog(3);
    const field = { value: typed };
    page.host.input(field);
    expect(field.value).toBe("");
    expect(page.sent).toEqual([{ cmd: "window_text", args: { window: 3, text } }]);
  });

  it("empties the input without sending when there is no window", () => {
    const field = { value: "abc" };
    page.host.input(field);
    expect(field.value).toBe("");
    expect(page.sent).toEqual([]);
  });

  // A dead key ("^" then "e") and an input method, with the event orders of both kinds of
  // web view: compositionend after the last input event, or before the committed text.
  it.each([
    [
      "the committed text in the field at compositionend",
      (field: { value: string }) => {
        page.host.compositionStart();
        field.value = "^";
        page.host.input(field, true);
        field.value = "ê";
        page.host.input(field, true);
        page.host.compositionEnd(field);
      },
    ],
    [
      "the committed text inserted after compositionend",
      (field: { value: string }) => {
        page.host.compositionStart();
        field.value = "^";
        page.host.input(field, true);
        page.host.compositionEnd(field);
        field.value = "ê";
        page.host.input(field, false);
      },
    ],
  ])("sends a composed character once, with %s", (_name, type) => {
    page.dialog(3);
    page.child(4, 3);
    const field = { value: "" };
    type(field);
    page.runLater();
    expect(page.sent).toEqual([{ cmd: "window_text", args: { window: 4, text: "ê" } }]);
    expect(field.value).toBe("");
  });

  it("takes nothing while a new composition has begun before the later take", () => {
    page.dialog(3);
    const field = { value: "" };
    page.host.compositionStart();
    page.host.compositionEnd(field);
    page.host.compositionStart();
    field.value = "^";
    page.runLater();
    expect(page.sent).toEqual([]);
    expect(field.value).toBe("^");
  });
});

describe("closing and moving the box", () => {
  it("asks the engine to close the top dialog, which stays until its close arrives", async () => {
    page.dialog(1);
    page.dialog(2);
    page.child(5, 2);
    page.host.closeTop();
    await settle();
    expect(page.sent).toEqual([{ cmd: "window_close", args: { window: 2 } }]);
    expect(page.host.state().top?.id).toBe(2);
  });

  it.each([
    ["a failure", "fermeture de la fenêtre 2 : erreur", true],
    ["window not found", "fermeture de la fenêtre 2 : window not found", false],
  ])("logs %s of the close", async (_name, error, stays) => {
    page.dialog(2);
    page.child(5, 2);
    page.answers.set(0, deferred());
    page.host.closeTop();
    page.answers.get(0)!.reject(error);
    await settle();
    expect(page.lines).toEqual([`boîte 2 : fermeture impossible : ${error}`]);
    expect(page.host.hasDialog()).toBe(stays);
    page.runLater();
    expect(page.closed).toBe(stays ? 0 : 1);
  });

  it("sends nothing for the close button without a dialog", () => {
    page.child(5, 2);
    page.host.closeTop();
    expect(page.sent).toEqual([]);
  });

  it("moves the box while the title bar is dragged, and shows the next dialog unshifted", () => {
    page.dialog(1);
    page.host.titlePress(100, 100);
    page.host.titleMove(130, 90, 1);
    expect(page.host.state()).toMatchObject({ dragX: 30, dragY: -10 });
    page.host.titleRelease();
    page.host.titleMove(200, 200, 1);
    page.host.titlePress(0, 0);
    page.host.titleMove(5, 5, 0);
    expect(page.host.state()).toMatchObject({ dragX: 30, dragY: -10 });
    page.host.titleMove(5, 5, 1);
    expect(page.host.state()).toMatchObject({ dragX: 35, dragY: -5 });
    page.child(3, 1);
    expect(page.host.state()).toMatchObject({ dragX: 35, dragY: -5 });
    page.dialog(2);
    expect(page.host.state()).toMatchObject({ dragX: 0, dragY: 0 });
    expect(page.sent).toEqual([]);
  });

  it("focuses the input on a press on the backdrop and closes nothing", () => {
    page.dialog(1);
    page.host.backdropPress();
    expect(page.focused).toBe(1);
    expect(page.host.hasDialog()).toBe(true);
    expect(page.sent).toEqual([]);
  });
});

describe("dispose", () => {
  it("stops frames, paints and calls once the view has gone", async () => {
    page.dialog(3);
    page.show(3);
    page.frame();
    page.event({ id: 3, action: "invalidate" });
    page.host.dispose();
    expect(page.frames.size).toBe(0);
    page.event({ id: 3, action: "close" });
    page.runLater();
    expect(page.closed).toBe(0);
  });
});

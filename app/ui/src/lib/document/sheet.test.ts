import { describe, expect, it } from "vitest";
import {
  EMPTY_FIELD,
  HEADER_DEBOUNCE_MS,
  HeaderRefresher,
  NO_HEADERS,
  enterFormula,
  fieldReducer,
  goToCell,
  headerBoxes,
  headerArea,
  headerQuery,
  placeColumn,
  placeRow,
  readHeaders,
  readPart,
  type EngineRequest,
  type FieldEvent,
  type FieldState,
  type HeaderSource,
  type SheetHeaders,
} from "./sheet";
import type { Rect } from "./payloads";

// ---- Header answers -------------------------------------------------------------------

const entries = (...pairs: [unknown, unknown][]) => pairs.map(([size, text]) => ({ size, text }));

describe("header answer conversion", () => {
  it.each([
    ["device pixels at ratio 2", entries([0, ""], [160, "A"], [320, "B"]), 2, [[0, 80, "A"], [80, 160, "B"]]],
    ["device pixels at ratio 1", entries([0, ""], [160, "A"], [320, "B"]), 1, [[0, 160, "A"], [160, 320, "B"]]],
    ["a missing ratio counts as 1", entries([0, ""], [85, "A"]), 0, [[0, 85, "A"]]],
    ["sizes in text form", entries([" 12 ", ""], ["97.5", "A"], ["183", "B"]), 1, [[12, 97.5, "A"], [97.5, 183, "B"]]],
    ["the first edge is where the first header starts", entries([-40, ""], [20, "7"], [40, "8"]), 2, [[-20, 10, "7"], [10, 20, "8"]]],
    ["row labels given as numbers", entries([0, null], [34, 1], [68, 2]), 2, [[0, 17, "1"], [17, 34, "2"]]],
    ["a label that is no text", entries([0, ""], [20, { x: 1 }], [40, undefined]), 1, [[0, 20, ""], [20, 40, ""]]],
  ])("%s", (_name, list, ratio, want) => {
    expect(headerBoxes(list, ratio).map((b) => [b.start, b.end, b.text])).toEqual(want);
  });

  it.each([
    ["no list", undefined],
    ["an empty list", []],
    ["one edge only", entries([0, ""])],
    ["a text instead of a list", "A,B"],
    ["an entry that is no object", [{ size: 0, text: "" }, 160]],
    ["a size that is no number", entries([0, ""], ["160px", "A"], [320, "B"])],
    ["a missing size", [{ size: 0, text: "" }, { text: "A" }]],
    ["an empty size text", entries([0, ""], ["", "A"])],
    ["a size that is not finite", entries([0, ""], [Infinity, "A"])],
  ])("%s gives no boxes", (_name, list) => {
    expect(headerBoxes(list, 1)).toEqual([]);
  });

  it.each([
    ["the empty text", ""],
    ["a text", "pas de valeurs"],
    ["null", null],
    ["a list", [1, 2]],
    ["an object without header lists", { commandValues: {} }],
  ])("values that are %s leave both strips empty", (_name, values) => {
    expect(readHeaders(values, 1)).toEqual(NO_HEADERS);
  });

  it("reads each list on its own", () => {
    const headers = readHeaders({ columns: entries([0, ""], [160, "A"]), rows: "x" }, 2);
    expect(headers.columns).toEqual([{ start: 0, end: 80, text: "A" }]);
    expect(headers.rows).toEqual([]);
  });

  it("asks for the area's headers", () => {
    expect(headerQuery({ x: 0, y: 1500, w: 28800, h: 9000 })).toBe(".uno:ViewRowColumnHeaders?x=0&y=1500&width=28800&height=9000");
  });
});

describe("header placement", () => {
  const a = { start: 0, end: 85, text: "A" };
  const b = { start: 85, end: 170, text: "B" };

  it("moves column boxes with the horizontal scroll at once", () => {
    expect([a, b].map((box) => placeColumn(box, 0, 0))).toEqual([{ left: 0, width: 85 }, { left: 85, width: 85 }]);
    expect([a, b].map((box) => placeColumn(box, 100, 0))).toEqual([{ left: -100, width: 85 }, { left: -15, width: 85 }]);
    expect(placeColumn(b, 0, 16).left).toBe(101);
  });

  it("moves row boxes with the vertical scroll", () => {
    expect(placeRow({ start: 17, end: 34, text: "2" }, 10)).toEqual({ top: 7, height: 17 });
  });
});

// ---- Header refresh -------------------------------------------------------------------

interface Pending {
  req: EngineRequest;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** A request chain whose replies the test gives, one request at a time. */
class FakeChain {
  pending: Pending[] = [];
  sent: EngineRequest[] = [];
  call = (req: EngineRequest) =>
    new Promise<unknown>((resolve, reject) => {
      this.sent.push(req);
      this.pending.push({ req, resolve, reject });
    });
  /** Answers the oldest request still waiting and lets the refresh go on. */
  async answer(value: unknown = { ok: true }) {
    const p = this.pending.shift();
    if (!p) throw new Error("no request waiting");
    p.resolve(value);
    await flush();
  }
  async fail(error = new Error("le moteur s'est arrêté")) {
    const p = this.pending.shift();
    if (!p) throw new Error("no request waiting");
    p.reject(error);
    await flush();
  }
  cmds() {
    return this.sent.map((r) => r.cmd);
  }
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0));

class FakeSource implements HeaderSource {
  constructor(
    public tileTwips: number,
    public dpr: number,
    public area: Rect,
  ) {}
  visibleDocRect() {
    return this.area;
  }
}

const answer = (columns: unknown, rows: unknown = []) => ({ ok: true, values: { columns, rows } });

function setup(source: FakeSource | null = new FakeSource(1920, 2, { x: 0, y: 0, w: 9000, h: 6000 })) {
  const chain = new FakeChain();
  const got: SheetHeaders[] = [];
  const refresher = new HeaderRefresher({ call: chain.call, source: () => source, onHeaders: (h) => got.push(h) });
  return { chain, got, refresher, source };
}

describe("header area", () => {
  it.each<[Rect, Rect]>([
    // Scrolled far: a screenful more on each side.
    [{ x: 30000, y: 60000, w: 9000, h: 6000 }, { x: 21000, y: 54000, w: 27000, h: 18000 }],
    // Near the top left corner: from the document's edges.
    [{ x: 0, y: 0, w: 9000, h: 6000 }, { x: 0, y: 0, w: 18000, h: 12000 }],
    [{ x: 4000, y: 2000, w: 9000, h: 6000 }, { x: 0, y: 0, w: 22000, h: 14000 }],
    [{ x: 0, y: 0, w: 0, h: 0 }, { x: 0, y: 0, w: 0, h: 0 }],
  ])("asks the headers of %j as those of %j", (visible, asked) => {
    expect(headerArea(visible)).toEqual(asked);
  });
});

describe("header refresh", () => {
  it("sends the three requests one after the other, each after the previous reply", async () => {
    const { chain, got, refresher, source } = setup();
    const done = refresher.refresh();
    expect(chain.sent).toEqual([{ cmd: "client_zoom", tile_px_w: 256, tile_px_h: 256, tile_twip_w: 1920, tile_twip_h: 1920 }]);
    // The area is read once the tile scale is answered, so a scroll meanwhile is followed.
    source!.area = { x: 3000, y: 450, w: 9000, h: 6000 };
    await chain.answer();
    expect(chain.sent[1]).toEqual({ cmd: "visible_area", x: 3000, y: 450, w: 9000, h: 6000 });
    await chain.answer();
    // The headers of a screenful more on each side, from the document's edges here.
    expect(chain.sent[2]).toEqual({ cmd: "command_values", command: ".uno:ViewRowColumnHeaders?x=0&y=0&width=21000&height=12450" });
    expect(got).toEqual([]);
    await chain.answer(answer(entries([0, ""], [160, "A"], [320, "B"]), entries([0, ""], [34, "1"])));
    await done;
    expect(got).toEqual([{ columns: [{ start: 0, end: 80, text: "A" }, { start: 80, end: 160, text: "B" }], rows: [{ start: 0, end: 17, text: "1" }] }]);
  });

  it.each([0, 1, 2])("stops at a failed request %i and leaves the headers as they were", async (failing) => {
    const { chain, got, refresher } = setup();
    const done = refresher.refresh();
    const failed = expect(done).rejects.toThrow("le moteur s'est arrêté");
    for (let i = 0; i < failing; i++) await chain.answer();
    await chain.fail();
    await failed;
    expect(chain.sent).toHaveLength(failing + 1);
    expect(got).toEqual([]);
  });

  it("gives empty strips for an answer without header lists", async () => {
    const { chain, got, refresher } = setup();
    const done = refresher.refresh();
    await chain.answer();
    await chain.answer();
    await chain.answer({ ok: true, values: "" });
    await done;
    expect(got).toEqual([NO_HEADERS]);
  });

  it("asks nothing without a renderer", async () => {
    const { chain, got, refresher } = setup(null);
    await refresher.refresh();
    expect(chain.sent).toEqual([]);
    expect(got).toEqual([]);
  });

  it("converts at the ratio the tile scale was told at", async () => {
    const { chain, got, refresher, source } = setup();
    const done = refresher.refresh();
    source!.dpr = 1;
    await chain.answer();
    await chain.answer();
    await chain.answer(answer(entries([0, ""], [160, "A"])));
    await done;
    expect(got[0].columns).toEqual([{ start: 0, end: 80, text: "A" }]);
  });

  it("keeps the answer of the refresh started last, whatever order the answers come in", async () => {
    // A chain that answers out of order: each request is answered by the test, in any order.
    const pending: Pending[] = [];
    const got: SheetHeaders[] = [];
    const source = new FakeSource(3840, 1, { x: 0, y: 0, w: 100, h: 100 });
    const refresher = new HeaderRefresher({
      call: (req) => new Promise((resolve, reject) => pending.push({ req, resolve, reject })),
      source: () => source,
      onHeaders: (h) => got.push(h),
    });
    const first = refresher.refresh();
    const second = refresher.refresh();
    for (let step = 0; step < 2; step++) {
      pending.splice(0).forEach((p) => p.resolve({ ok: true }));
      await flush();
    }
    const [older, newer] = pending.splice(0);
    newer.resolve(answer(entries([0, ""], [50, "B"])));
    await second;
    older.resolve(answer(entries([0, ""], [50, "A"])));
    await first;
    expect(got.map((h) => h.columns[0].text)).toEqual(["B"]);
  });
});

describe("header debounce", () => {
  class FakeTimers {
    now = 0;
    timers = new Map<number, { due: number; cb: () => void }>();
    next = 1;
    setTimeout = (cb: () => void, ms: number) => {
      this.timers.set(this.next, { due: this.now + ms, cb });
      return this.next++;
    };
    clearTimeout = (h: unknown) => void this.timers.delete(h as number);
    advance(ms: number) {
      this.now += ms;
      for (const [id, t] of [...this.timers]) {
        // A timer cleared by one that fired before it does not fire, as in the page.
        if (t.due > this.now || !this.timers.has(id)) continue;
        this.timers.delete(id);
        t.cb();
      }
    }
  }

  function debounced() {
    const chain = new FakeChain();
    const timers = new FakeTimers();
    const source = new FakeSource(3840, 1, { x: 0, y: 0, w: 100, h: 100 });
    const got: SheetHeaders[] = [];
    const refresher = new HeaderRefresher({ call: chain.call, source: () => source, onHeaders: (h) => got.push(h), timers });
    return { chain, timers, refresher, got };
  }

  it("refreshes once, 60 ms after the last viewport change", () => {
    const { chain, timers, refresher } = debounced();
    refresher.schedule();
    timers.advance(40);
    refresher.schedule();
    timers.advance(HEADER_DEBOUNCE_MS - 1);
    expect(chain.sent).toEqual([]);
    timers.advance(1);
    expect(chain.cmds()).toEqual(["client_zoom"]);
    timers.advance(1000);
    expect(chain.cmds()).toEqual(["client_zoom"]);
  });

  it("refreshes every 120 ms at the latest while the viewport keeps changing, then once after it stops", () => {
    const { chain, timers, refresher } = debounced();
    // A long wheel scroll: a change every 30 ms for 300 ms.
    const refreshedAt: number[] = [];
    for (let t = 0; t < 300; t += 30) {
      refresher.schedule();
      const before = chain.sent.length;
      timers.advance(30);
      if (chain.sent.length > before) refreshedAt.push(timers.now);
    }
    expect(refreshedAt).toEqual([120, 240]);
    timers.advance(HEADER_DEBOUNCE_MS);
    expect(chain.cmds()).toEqual(["client_zoom", "client_zoom", "client_zoom"]);
    timers.advance(1000);
    expect(chain.cmds()).toHaveLength(3);
  });

  it("after dispose, neither schedules nor goes on with a refresh under way", async () => {
    const { chain, timers, refresher, got } = debounced();
    const done = refresher.refresh();
    refresher.schedule();
    refresher.dispose();
    timers.advance(HEADER_DEBOUNCE_MS);
    await chain.answer();
    await done;
    expect(chain.cmds()).toEqual(["client_zoom"]);
    expect(got).toEqual([]);
  });

  it("drops the answer of a refresh that was waiting for it at dispose", async () => {
    const { chain, refresher, got } = debounced();
    const done = refresher.refresh();
    await chain.answer();
    await chain.answer();
    refresher.dispose();
    await chain.answer(answer(entries([0, ""], [50, "A"])));
    await done;
    expect(got).toEqual([]);
  });
});

// ---- set_part ---------------------------------------------------------------------------

describe("set_part payload", () => {
  it.each([
    ["3", 3],
    [" 2 ", 2],
    ["0", 0],
    ["abc", null],
    ["", null],
    ["  ", null],
    ["1.5", null],
    ["-1", null],
    ["2,1", null],
    ["0x2", null],
  ])("%j reads as %j", (payload, want) => {
    expect(readPart(payload)).toBe(want);
  });
});

// ---- Name box and formula input ---------------------------------------------------------

function run(events: FieldEvent[], from: FieldState = EMPTY_FIELD): FieldState {
  return events.reduce(fieldReducer, from);
}

describe("name box and formula input", () => {
  it.each<[string, FieldEvent[], string]>([
    ["a callback replaces the text", [{ type: "engine", text: "B2" }], "B2"],
    ["a callback replaces it while focused but not typed in", [{ type: "focus" }, { type: "engine", text: "B2" }], "B2"],
    ["typing changes it locally", [{ type: "engine", text: "A1" }, { type: "input", text: "C7" }], "C7"],
    [
      "what the user is typing wins over a callback",
      [{ type: "engine", text: "A1" }, { type: "focus" }, { type: "input", text: "=SOM" }, { type: "engine", text: "A2" }],
      "=SOM",
    ],
    [
      "once the field has lost the focus, a callback replaces the text again",
      [{ type: "focus" }, { type: "input", text: "=1+" }, { type: "blur" }, { type: "engine", text: "A2" }],
      "A2",
    ],
    [
      "after Enter the next callback shows the engine's text",
      [{ type: "focus" }, { type: "input", text: "=2+3" }, { type: "sent" }, { type: "engine", text: "5" }],
      "5",
    ],
    [
      "typed text kept after Escape is still the user's when the field is focused again",
      [{ type: "focus" }, { type: "input", text: "C7" }, { type: "blur" }, { type: "focus" }, { type: "engine", text: "A1" }],
      "C7",
    ],
  ])("%s", (_name, events, text) => {
    expect(run(events).text).toBe(text);
  });

  it("answers the same state when nothing changes", () => {
    const s = run([{ type: "engine", text: "A1" }]);
    expect(fieldReducer(s, { type: "engine", text: "A1" })).toBe(s);
    expect(fieldReducer(s, { type: "blur" })).toBe(s);
    expect(fieldReducer(s, { type: "sent" })).toBe(s);
    const typing = run([{ type: "focus" }, { type: "input", text: "x" }], s);
    expect(fieldReducer(typing, { type: "engine", text: "A2" })).toBe(typing);
    expect(fieldReducer(typing, { type: "focus" })).toBe(typing);
  });

  it("Enter in the name box goes to the cell typed, without the blanks around it", () => {
    const calls: unknown[] = [];
    const sent = goToCell(" C7 ", (c, a) => calls.push([c, a]), () => calls.push("focus"));
    expect(sent).toBe(true);
    expect(calls).toEqual([[".uno:GoToCell", { ToPoint: { type: "string", value: "C7" } }]]);
  });

  it("Enter in an empty name box only gives the focus back", () => {
    const calls: unknown[] = [];
    expect(goToCell("  ", (c, a) => calls.push([c, a]), () => calls.push("focus"))).toBe(false);
    expect(calls).toEqual(["focus"]);
  });

  it("Enter in the formula input enters the text as typed, then presses Return", () => {
    const calls: unknown[] = [];
    enterFormula("=1+1", { command: (c, a) => calls.push([c, a]), sendKey: (ch, code) => calls.push(["key", ch, code]) });
    expect(calls).toEqual([[".uno:EnterString", { StringName: { type: "string", value: "=1+1" } }], ["key", 13, 1280]]);
  });
});

import { describe, expect, it, vi } from "vitest";
import { createBridge, EVENT_BUFFER, VIEW_WAIT_MS, type BridgeShell } from "./bridge";
import type { EngineEvent } from "./generated/engine";

interface Pending {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

// A page shell whose commands wait until the test answers them, in any order.
function fakeShell() {
  const calls: Pending[] = [];
  const raw: { command: string; body: Uint8Array; headers: Record<string, string> }[] = [];
  const listeners = new Map<string, ((e: { payload: unknown }) => void)[]>();
  let listenCount = 0;
  const shell: BridgeShell = {
    invoke<T>(command: string, args: Record<string, unknown> = {}) {
      return new Promise<T>((resolve, reject) => {
        calls.push({ command, args, resolve: resolve as (v: unknown) => void, reject });
      });
    },
    async invokeRaw<T>(command: string, body: Uint8Array, headers: Record<string, string>) {
      raw.push({ command, body, headers });
      return "/écrit.pdf" as T;
    },
    async listen<T>(event: string, handler: (e: { payload: T }) => void) {
      listenCount++;
      const list = listeners.get(event) ?? [];
      const entry = handler as (e: { payload: unknown }) => void;
      list.push(entry);
      listeners.set(event, list);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== entry));
    },
  };
  const emit = (event: string, payload: unknown) => {
    for (const h of [...(listeners.get(event) ?? [])]) h({ payload });
  };
  return {
    shell,
    calls,
    raw,
    emit,
    listeners,
    get listenCount() {
      return listenCount;
    },
    // The chained requests sent so far, by name.
    sent: () => calls.filter((c) => c.command === "doc_call").map((c) => (c.args.req as { cmd: string }).cmd),
    call: (cmd: string) => calls.find((c) => c.command === "doc_call" && (c.args.req as { cmd: string }).cmd === cmd)!,
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the request chain", () => {
  it("sends one document's requests in order, each after the previous answer; a failure stops nothing", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const a = b.request(1, "info");
    const bb = b.request(1, "key", { char: 65, code: 0 });
    const c = b.uno(1, ".uno:Bold");
    await settle();
    expect(f.sent()).toEqual(["info"]);
    f.call("info").resolve({ id: 1, ok: true });
    await settle();
    expect(f.sent()).toEqual(["info", "key"]);
    f.call("key").reject("le moteur s'est arrêté");
    await expect(bb).rejects.toBe("le moteur s'est arrêté");
    await settle();
    expect(f.sent()).toEqual(["info", "key", "uno"]);
    expect(f.call("uno").args).toEqual({ doc: 1, req: { cmd: "uno", command: ".uno:Bold", args: null, notify: false } });
    expect(Object.keys(f.call("key").args.req as object)).toEqual(["cmd", "char", "code"]);
    f.call("uno").resolve({ id: 3, ok: true });
    await expect(a).resolves.toEqual({ id: 1, ok: true });
    await expect(c).resolves.toEqual({ id: 3, ok: true });
    await settle();
    expect(b.internals.chains.size).toBe(0);
  });

  it("lets a save wait for earlier requests without holding later ones", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    b.request(1, "info");
    const saved = b.request(1, "save_in_place");
    b.request(1, "mouse", { x: 1, y: 2 });
    await settle();
    expect(f.sent()).toEqual(["info"]);
    f.call("info").resolve({});
    await settle();
    expect(f.sent()).toEqual(["info", "save_in_place", "mouse"]);
    f.call("mouse").resolve({});
    await settle();
    expect(b.internals.chains.size).toBe(0);
    f.call("save_in_place").resolve({ ok: true });
    await expect(saved).resolves.toEqual({ ok: true });
  });

  it("never keeps an entry for a document that only saved, and keeps documents apart", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    b.request(2, "save", { path: "/tmp/a.pdf", format: "pdf" });
    b.request(2, "save_as_location", { path: "/tmp/a.odt" });
    expect(b.internals.chains.size).toBe(0);
    b.request(3, "info");
    b.request(4, "info");
    await settle();
    expect(f.calls.map((c) => c.args.doc)).toEqual([2, 2, 3, 4]);
  });
});

describe("holding a document's chain", () => {
  it.each([
    ["settles", (release: { resolve(): void; reject(e: unknown): void }) => release.resolve()],
    ["fails", (release: { resolve(): void; reject(e: unknown): void }) => release.reject("tuile en échec")],
  ])("sends what was chained meanwhile once the hold %s, in order, paints and other documents unheld", async (_how, end) => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    let release!: { resolve(): void; reject(e: unknown): void };
    b.hold(1, new Promise<void>((resolve, reject) => (release = { resolve, reject })));
    let free = false;
    void b.released(1).then(() => (free = true));
    const fonts = b.request(1, "command_values", { command: ".uno:CharFontName" });
    b.request(1, "save_in_place");
    b.request(2, "info");
    void b.doc_paint({ doc: 1, req: { px_w: 256, px_h: 256, x: 0, y: 0, w: 3840, h: 3840 } });
    await settle();
    expect(f.calls.map((c) => `${c.command} ${c.args.doc}`).sort()).toEqual(["doc_call 2", "doc_paint 1"]);
    expect(free).toBe(false);
    end(release);
    await settle();
    expect(free).toBe(true);
    expect(f.sent()).toEqual(["info", "command_values"]);
    f.call("command_values").resolve({ values: {} });
    await expect(fonts).resolves.toEqual({ values: {} });
    await settle();
    expect(f.sent()).toEqual(["info", "command_values", "save_in_place"]);
    expect(await b.released(3)).toBeUndefined();
  });

  it("holds behind what was sent before, and holds again while the first is on", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    b.request(1, "info");
    let first!: () => void;
    let second!: () => void;
    b.hold(1, new Promise<void>((r) => (first = r)));
    b.hold(1, new Promise<void>((r) => (second = r)));
    b.request(1, "key", { char: 65, code: 0 });
    first();
    await settle();
    expect(f.sent()).toEqual(["info"]);
    f.call("info").resolve({});
    await settle();
    expect(f.sent()).toEqual(["info"]);
    second();
    await settle();
    expect(f.sent()).toEqual(["info", "key"]);
  });
});

describe("holding the page's commands for a first view", () => {
  it("hands a view's hold to the shell as well, and tells when the view has shown", async () => {
    const f = fakeShell();
    const held: Promise<unknown>[] = [];
    f.shell.holdCommands = (until) => held.push(until);
    const b = createBridge(f.shell);
    let shown = false;
    void b.shown(4).then(() => (shown = true));
    let drawn!: () => void;
    const firstScreen = new Promise<void>((r) => (drawn = r));
    b.hold(4, firstScreen);
    expect(held).toEqual([firstScreen]);
    await settle();
    expect(shown).toBe(false);
    drawn();
    await settle();
    expect(shown).toBe(true);
    // Asked once the hold is on, or over.
    await expect(b.shown(4)).resolves.toBeUndefined();
  });

  it("stops waiting for a view that does not come", async () => {
    vi.useFakeTimers();
    try {
      const b = createBridge(fakeShell().shell);
      let shown = false;
      void b.shown(5).then(() => (shown = true));
      await vi.advanceTimersByTimeAsync(VIEW_WAIT_MS - 1);
      expect(shown).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(shown).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("commands", () => {
  it.each<[string, (b: ReturnType<typeof createBridge>) => Promise<unknown>, string, Record<string, unknown>]>([
    ["doc_open without a password", (b) => b.doc_open({ path: "/a.docx" }), "doc_open", { path: "/a.docx", ignoreLock: false, password: null }],
    [
      "doc_open with one",
      (b) => b.doc_open({ path: "/a.docx", ignoreLock: true, password: "s" }),
      "doc_open",
      { path: "/a.docx", ignoreLock: true, password: "s" },
    ],
    ["recent_files", (b) => b.recent_files(), "recent_files", { add: null }],
    ["launch_app", (b) => b.launch_app({ kind: "sheet" }), "launch_app", { kind: "sheet", files: [], newDoc: false }],
    ["app_info", (b) => b.app_info(), "app_info", {}],
    ["doc_paint", (b) => b.doc_paint({ doc: 4, req: { px_w: 1, px_h: 1, x: 0, y: 0, w: 15, h: 15 } }), "doc_paint", {
      doc: 4,
      req: { px_w: 1, px_h: 1, x: 0, y: 0, w: 15, h: 15 },
    }],
  ])("%s sends its keys exactly", async (_name, run, command, args) => {
    const f = fakeShell();
    void run(createBridge(f.shell));
    expect(f.calls.map((c) => [c.command, c.args])).toEqual([[command, args]]);
  });

  it("hands raw answers on as byte arrays without a copy, and failures unchanged", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const pixels = b.doc_paint({ doc: 1, req: { px_w: 1, px_h: 1, x: 0, y: 0, w: 15, h: 15 } });
    const file = b.pdf_read({ path: "/a.pdf" });
    const failed = b.doc_open({ path: "/a.docx", password: "secret" });
    const bytes = new Uint8Array([1, 2, 3, 4]);
    f.calls[0].resolve(bytes);
    f.calls[1].resolve(new Uint8Array([37, 80]));
    f.calls[2].reject("mot de passe incorrect");
    const p = await pixels;
    expect(p).toBeInstanceOf(Uint8ClampedArray);
    expect(p.buffer).toBe(bytes.buffer);
    expect(await file).toEqual(new Uint8Array([37, 80]));
    await expect(failed).rejects.toBe("mot de passe incorrect");
    // Nothing of the call went to the log.
    expect(f.calls.filter((c) => c.command === "ui_log")).toEqual([]);
  });

  it("percent-encodes the target of pdf_write", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const body = new Uint8Array([37, 80, 68, 70, 45]);
    await b.pdf_write(body, { path: "/home/user/Mes documents/été.pdf" });
    await b.pdf_write(body, { temp: "a+b (1)!~*'.pdf" });
    expect(f.raw.map((r) => [r.command, r.headers])).toEqual([
      ["pdf_write", { "x-path": "%2Fhome%2Fuser%2FMes%20documents%2F%C3%A9t%C3%A9.pdf" }],
      ["pdf_write", { "x-temp": "a%2Bb%20(1)!~*'.pdf" }],
    ]);
    expect(f.raw[0].body).toBe(body);
  });

  it("logs without waiting and swallows a failed log", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    expect(b.log("bonjour")).toBeUndefined();
    f.calls[0].reject("commande inconnue : ui_log");
    await settle();
    expect(f.calls[0].args).toEqual({ message: "bonjour" });
  });
});

const callback = (doc: number, payload: string): EngineEvent => ({ event: "callback", type: 8, name: "state_changed", payload, doc });

describe("engine events", () => {
  it("reaches a document's handlers in registration order, and nobody else", () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const seen: string[] = [];
    const h1 = (e: EngineEvent) => seen.push(`h1 ${e.doc}`);
    const h2 = (e: EngineEvent) => seen.push(`h2 ${e.doc}`);
    const off1 = b.onEngine(7, h1);
    b.onEngine(7, h1);
    const off2 = b.onEngine(7, h2);
    b.onEngine(9, (e) => seen.push(`h9 ${e.doc}`));
    f.emit("engine", callback(7, ".uno:Bold=true"));
    f.emit("engine", callback(9, ".uno:Bold=true"));
    expect(seen).toEqual(["h1 7", "h2 7", "h9 9"]);
    off1();
    off2();
    expect(b.internals.handlers.has(7)).toBe(false);
    // One listener for the page, however many documents register.
    expect(f.listenCount).toBe(1);
    expect(f.listeners.get("engine")).toHaveLength(1);
  });

  it("does not call a handler removed during the dispatch", () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const seen: string[] = [];
    let off2 = () => {};
    b.onEngine(7, () => {
      seen.push("h1");
      off2();
    });
    off2 = b.onEngine(7, () => seen.push("h2"));
    f.emit("engine", callback(7, "x"));
    expect(seen).toEqual(["h1"]);
  });

  it("keeps a loading document's events for its first handler, the last ones when they are many", () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    void b.doc_open({ path: "/d/long.odt" });
    for (let i = 0; i < EVENT_BUFFER + 5; i++) f.emit("engine", callback(5, `n${i}`));
    const first: string[] = [];
    const later: string[] = [];
    b.onEngine(5, (e) => first.push(e.event === "callback" ? e.payload : e.event));
    b.onEngine(5, (e) => later.push(e.event === "callback" ? e.payload : e.event));
    expect(first).toHaveLength(EVENT_BUFFER);
    expect(first[0]).toBe("n5");
    expect(first.at(-1)).toBe(`n${EVENT_BUFFER + 4}`);
    expect(later).toEqual([]);
    expect(b.internals.waiting.size).toBe(0);
    f.emit("engine", callback(5, "après"));
    expect(first.at(-1)).toBe("après");
    expect(later).toEqual(["après"]);
  });

  it("drops events of a document whose handlers went, or that was closed", () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const off = b.onEngine(5, () => {});
    off();
    f.emit("engine", callback(5, "tard"));
    f.emit("engine", callback(6, "avant"));
    void b.doc_close({ doc: 6 });
    f.emit("engine", { event: "engine_exited", doc: 6 });
    expect(b.internals.waiting.size).toBe(0);
    const seen: string[] = [];
    b.onEngine(5, (e) => seen.push(e.event));
    b.onEngine(6, (e) => seen.push(e.event));
    expect(seen).toEqual([]);
  });

  it("keeps only the end of an engine that stopped before anyone registered", () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    void b.doc_open({ path: "/d/a.odt" });
    f.emit("engine", callback(8, "a"));
    f.emit("engine", { event: "engine_exited", doc: 8 });
    const seen: string[] = [];
    b.onEngine(8, (e) => seen.push(e.event));
    expect(seen).toEqual(["engine_exited"]);
  });

  // Steps: "open P" calls doc_open for P; "event D" and "end D" are a callback and the engine's
  // end for document D; "fail P" fails P's opening, "answer P D" answers it with document D.
  // Then each document's first handler registers: what it receives, and what stays waiting.
  it.each<[string, string[], Record<number, string[]>]>([
    ["a failed opening's events go with its failure", ["open a", "event 1", "end 1", "fail a"], { 1: [] }],
    ["its events arriving after the failure go too", ["open a", "fail a", "event 1", "end 1"], { 1: [] }],
    [
      "each password retry's go, the last opening's stay",
      ["open a", "event 1", "end 1", "fail a", "open a", "event 2", "end 2", "fail a", "open a", "event 3", "answer a 3"],
      { 1: [], 2: [], 3: ["callback"] },
    ],
    [
      "while another opening is in flight a failure cannot tell whose they are; its answer can",
      ["open a", "open b", "event 1", "event 2", "end 1", "fail a", "answer b 2"],
      { 1: [], 2: ["callback"] },
    ],
    ["a document answered before its events arrive keeps them", ["open a", "answer a 4", "event 4", "end 4"], { 4: ["engine_exited"] }],
    [
      "an answered document keeps its events through another opening's failure",
      ["open a", "event 5", "answer a 5", "open b", "event 5", "event 6", "fail b"],
      { 5: ["callback", "callback"], 6: [] },
    ],
  ])("%s", async (_, steps, received) => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    const opening = (path: string) => f.calls.filter((c) => c.command === "doc_open" && c.args.path === path).at(-1)!;
    for (const step of steps) {
      const [verb, what, doc] = step.split(" ");
      if (verb === "open") void b.doc_open({ path: what }).catch(() => undefined);
      if (verb === "event") f.emit("engine", callback(Number(what), "x"));
      if (verb === "end") f.emit("engine", { event: "engine_exited", doc: Number(what) });
      if (verb === "fail") opening(what).reject("mot de passe requis");
      if (verb === "answer") opening(what).resolve({ doc: Number(doc) });
      await settle();
    }
    const kept = Object.keys(received).filter((d) => received[Number(d)].length > 0);
    expect([...b.internals.waiting.keys()].map(String).sort()).toEqual(kept.sort());
    for (const [doc, want] of Object.entries(received)) {
      const seen: string[] = [];
      b.onEngine(Number(doc), (e) => seen.push(e.event));
      expect(seen, `document ${doc}`).toEqual(want);
    }
  });

  it("calls back at each launch, without reading the payload, until removed", async () => {
    const f = fakeShell();
    const b = createBridge(f.shell);
    let n = 0;
    const off = await b.onLaunch(() => n++);
    f.emit("launch", null);
    f.emit("launch", { whatever: 1 });
    off();
    f.emit("launch", null);
    expect(n).toBe(2);
  });
});

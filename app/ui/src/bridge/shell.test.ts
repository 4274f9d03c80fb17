import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ask,
  CheckMenuItem,
  currentWindow,
  holdCommands,
  invoke,
  invokeRaw,
  listen,
  Menu,
  MenuItem,
  open,
  PredefinedMenuItem,
  Submenu,
} from "./shell";

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let sent: Sent[] = [];
let answer: (s: Sent) => Response;

const json = (value: unknown) =>
  new Response(JSON.stringify(value), { status: 200, headers: { "content-type": "application/json" } });

beforeEach(() => {
  sent = [];
  answer = () => json(null);
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const s: Sent = {
      url,
      method: String(init.method),
      headers: init.headers as Record<string, string>,
      body: init.body,
    };
    sent.push(s);
    return answer(s);
  });
});
afterEach(() => vi.unstubAllGlobals());

const shell = () => (globalThis as unknown as { __ulvo_shell: { event(n: string, p: unknown): void; closeRequested(): Promise<boolean> } }).__ulvo_shell;

describe("commands", () => {
  it("posts JSON arguments and reads each kind of answer", async () => {
    answer = () => json({ kind: "writer", name: "UlvoWriter" });
    expect(await invoke("app_info")).toEqual({ kind: "writer", name: "UlvoWriter" });
    expect(sent[0]).toMatchObject({
      url: "ipc://localhost/app_info",
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: "{}",
    });

    answer = () => new Response(new Uint8Array([1, 2, 255]), { headers: { "content-type": "application/octet-stream" } });
    const bytes = await invoke("doc_paint", { doc: 1, req: {} });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...(bytes as Uint8Array)]).toEqual([1, 2, 255]);

    answer = () => new Response("document fermé", { status: 400 });
    await expect(invoke("doc_close", { doc: 4 })).rejects.toBe("document fermé");
  });

  it("sends raw bodies with their headers and encodes shell operation names", async () => {
    answer = () => json("/tmp/a b.pdf");
    const body = new Uint8Array([37, 80, 68, 70]);
    await invokeRaw("pdf_write", body, { "x-path": encodeURIComponent("/tmp/a b.pdf") });
    expect(sent[0].headers).toEqual({ "Content-Type": "application/octet-stream", "x-path": "%2Ftmp%2Fa%20b.pdf" });
    expect(sent[0].body).toBe(body);
    await currentWindow.setTitle("Rapport — UlvoWriter");
    expect(sent[1].url).toBe("ipc://localhost/shell%2Fwindow%2Fset_title");
    expect(JSON.parse(String(sent[1].body))).toEqual({ title: "Rapport — UlvoWriter" });
  });

  it("turns a channel that cannot be reached into a French rejection", async () => {
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Load failed");
    });
    await expect(invoke("app_info")).rejects.toMatch(/^le programme ne répond pas \(app_info\)/);
  });
});

describe("held commands", () => {
  it.each(["settles", "fails"])("wait while a hold is on, paints excepted, and go once it %s", async (how) => {
    let end!: { resolve(): void; reject(e: unknown): void };
    holdCommands(new Promise<void>((resolve, reject) => (end = { resolve, reject })));
    const recents = invoke("recent_files", { add: "/tmp/a.odt" });
    const title = invoke("shell/window/set_title", { title: "a.odt" });
    const paint = invoke("doc_paint", { doc: 1, req: {} });
    await new Promise((r) => setTimeout(r, 0));
    expect(sent.map((s) => decodeURIComponent(s.url.slice("ipc://localhost/".length)))).toEqual(["doc_paint"]);
    if (how === "settles") end.resolve();
    else end.reject("tuile en échec");
    await Promise.all([recents, title, paint]);
    expect(sent.map((s) => decodeURIComponent(s.url.slice("ipc://localhost/".length)))).toEqual([
      "doc_paint",
      "recent_files",
      "shell/window/set_title",
    ]);
    // Nothing held any more: a command goes at once.
    sent = [];
    void invoke("app_info");
    expect(sent.length).toBe(1);
  });
});

describe("events", () => {
  it("reaches every listener of its name until it is removed", async () => {
    const got: string[] = [];
    const a = (e: { payload: unknown }) => got.push("a:" + JSON.stringify(e.payload));
    const stopA = await listen("engine", a);
    const stopB = await listen("engine", (e) => got.push("b:" + JSON.stringify(e.payload)));
    await listen("launch", () => got.push("launch"));
    shell().event("engine", { doc: 7 });
    stopA();
    shell().event("engine", { doc: 8 });
    stopB();
    shell().event("engine", { doc: 9 });
    expect(got).toEqual(['a:{"doc":7}', 'b:{"doc":7}', 'b:{"doc":8}']);
  });

  it("does not call a listener removed during the same delivery", async () => {
    const got: string[] = [];
    let stopSecond = () => {};
    await listen("x", () => {
      got.push("first");
      stopSecond();
    });
    stopSecond = await listen("x", () => got.push("second"));
    shell().event("x", null);
    expect(got).toEqual(["first"]);
  });
});

describe("window close", () => {
  it("closes without handlers and follows a handler that refuses", async () => {
    expect(await shell().closeRequested()).toBe(true);
    let refuse = true;
    const stop = await currentWindow.onCloseRequested(async (e) => {
      if (refuse) e.preventDefault();
    });
    expect(await shell().closeRequested()).toBe(false);
    refuse = false;
    expect(await shell().closeRequested()).toBe(true);
    stop();
  });
});

describe("dialogs", () => {
  it("answers one path or all of them, and yes/no from the labels", async () => {
    answer = () => json(["/a.odt", "/b.odt"]);
    expect(await open({ filters: [{ name: "Textes", extensions: ["odt"] }] })).toBe("/a.odt");
    expect(await open({ multiple: true })).toEqual(["/a.odt", "/b.odt"]);
    answer = () => json(null);
    expect(await open()).toBeNull();

    answer = () => json("Quitter");
    expect(await ask("Quitter quand même ?", { okLabel: "Quitter", cancelLabel: "Annuler", kind: "warning" })).toBe(true);
    expect(JSON.parse(String(sent.at(-1)!.body))).toMatchObject({ buttons: ["Quitter", "Annuler"], kind: "warning" });
    answer = () => json("Annuler");
    expect(await ask("Quitter quand même ?", { okLabel: "Quitter", cancelLabel: "Annuler" })).toBe(false);
  });
});

describe("menu bar", () => {
  it("installs the tree, runs the chosen item and moves check marks without running them", async () => {
    const chosen: string[] = [];
    const openItem = await MenuItem.new({ text: "Ouvrir…", accelerator: "CmdOrCtrl+O", action: () => chosen.push("open") });
    const marks = await CheckMenuItem.new({ text: "Marques", action: () => chosen.push("marks") });
    await marks.setChecked(true); // not installed yet: nothing is sent
    expect(sent).toEqual([]);
    const menu = await Menu.new({
      items: [
        await Submenu.new({
          text: "Fichier",
          items: [openItem, await PredefinedMenuItem.new({ item: "separator" }), marks, await PredefinedMenuItem.new({ item: "copy", text: "Copier" })],
        }),
      ],
    });
    await menu.setAsAppMenu();
    expect(sent[0].url).toBe("ipc://localhost/shell%2Fmenu%2Fset_as_app_menu");
    expect(JSON.parse(String(sent[0].body))).toEqual({
      items: [
        {
          type: "submenu",
          text: "Fichier",
          items: [
            { type: "item", id: openItem.id, text: "Ouvrir…", accelerator: "CmdOrCtrl+O", enabled: true },
            { type: "predefined", item: "separator", text: null },
            { type: "check", id: marks.id, text: "Marques", accelerator: null, enabled: true, checked: true },
            { type: "predefined", item: "copy", text: "Copier" },
          ],
        },
      ],
    });
    shell().event("shell:menu", { id: openItem.id });
    shell().event("shell:menu", { id: marks.id, checked: false });
    expect(chosen).toEqual(["open", "marks"]);
    expect(await marks.isChecked()).toBe(false);

    await marks.setChecked(true);
    expect(sent.at(-1)!.url).toBe("ipc://localhost/shell%2Fmenu%2Fset_checked");
    expect(JSON.parse(String(sent.at(-1)!.body))).toEqual({ id: marks.id, checked: true });
    expect(chosen).toEqual(["open", "marks"]);
  });

  it("makes items sensitive or not in place once installed, and in their node before", async () => {
    const font = await MenuItem.new({ text: "Caractère…", action: () => {} });
    const merge = await CheckMenuItem.new({ text: "Fusionner", enabled: false, action: () => {} });
    await font.setEnabled(false); // not installed yet: only the node changes
    expect(sent).toEqual([]);
    await (await Menu.new({ items: [await Submenu.new({ text: "Format", items: [font, merge] })] })).setAsAppMenu();
    expect(JSON.parse(String(sent[0].body)).items[0].items.map((n: { enabled: boolean }) => n.enabled)).toEqual([false, false]);
    await merge.setEnabled(true);
    expect(sent.at(-1)!.url).toBe("ipc://localhost/shell%2Fmenu%2Fset_enabled");
    expect(JSON.parse(String(sent.at(-1)!.body))).toEqual({ id: merge.id, enabled: true });
  });
});

import { describe, expect, it } from "vitest";
import type { DialogEvent } from "../bridge/generated/engine";
import { clickEvent, CLOSE_EVENT, dragEvents, pickEvent, textEvent } from "./events";
import { payload } from "./fixtures";
import { DescribedDialogs, cancelledNotice } from "./session";
import { defaultButton, findWidget } from "./tree";

function harness() {
  const sent: { window: number; event: DialogEvent }[] = [];
  const notices: string[] = [];
  const logs: string[] = [];
  let changes = 0;
  let clock = 1000;
  let fail: unknown = null;
  const session = new DescribedDialogs({
    send: (window, event) => {
      sent.push({ window, event });
      return fail ? Promise.reject(fail) : Promise.resolve({});
    },
    notice: (t) => void notices.push(t),
    log: (l) => void logs.push(l),
    now: () => clock,
    onChange: () => void changes++,
  });
  return {
    session,
    sent,
    notices,
    logs,
    changes: () => changes,
    tick: (ms: number) => void (clock += ms),
    failSends: (e: unknown) => void (fail = e),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the described dialogs of a document", () => {
  it("shows the find dialog, applies the office's actions and updates, and forgets it on close", () => {
    const h = harness();
    h.session.onMessage(payload("findReplace", "first message"));
    const top = h.session.top!;
    expect(top.window).toBe(2);
    expect(top.focus).toBe("searchterm");
    expect(h.session.hasDialog()).toBe(true);
    expect(findWidget(top.widgets, "searchlabel")!.visible).toBe(true);

    h.session.onMessage(payload("findReplace", "action: a widget hidden"));
    expect(findWidget(h.session.top!.widgets, "matchcharwidth")!.visible).toBe(false);
    h.session.onMessage(payload("findReplace", "update: find next enabled"));
    const search = findWidget(h.session.top!.widgets, "search")!;
    expect(search).toMatchObject({ enabled: true, isDefault: true });
    expect(defaultButton(h.session.top!.widgets)?.id).toBe("search");
    h.session.onMessage(payload("findReplace", "update: the office's not found"));
    expect(findWidget(h.session.top!.widgets, "searchlabel")!.text).toBe("Terme recherché introuvable");
    // An update keeps the widget's place in its grid.
    expect(findWidget(h.session.top!.widgets, "searchlabel")!.cell).toEqual({ left: 1, top: 4, width: 1, height: 1 });

    h.session.onMessage(payload("findReplace", "close"));
    expect(h.session.hasDialog()).toBe(false);
    expect(h.sent).toEqual([]);
    expect(h.notices).toEqual([]);
  });

  it("ignores updates and actions of windows it does not show, and changes nothing for an unknown widget", () => {
    const h = harness();
    h.session.onMessage(payload("fontwork", "update for a window the office never described"));
    expect(h.session.hasDialog()).toBe(false);
    h.session.onMessage(payload("findReplace", "first message"));
    const before = h.session.top;
    const changes = h.changes();
    h.session.onMessage('{ "jsontype": "dialog", "action": "update", "id": 2, "control": { "id": "nosuchwidget", "type": "edit", "text": "x"}}');
    h.session.onMessage('{ "jsontype": "dialog", "action": "action", "id": 2, "data": { "control_id": "nosuchwidget", "action_type": "hide"}}');
    expect(h.session.top).toBe(before);
    expect(h.changes()).toBe(changes);
  });

  it("keeps the dialogs in the order they came and shows the last one: the names dialogs chain", () => {
    const h = harness();
    h.session.onMessage(payload("names", "first message: Gérer"));
    h.session.onMessage(payload("names", "close of the list"));
    h.session.onMessage(payload("names", "first message: Définir"));
    expect(h.session.dialogs.map((d) => d.window)).toEqual([4]);
    h.session.onMessage(payload("names", "update: its add button"));
    expect(findWidget(h.session.top!.widgets, "add")).toMatchObject({ enabled: true, text: "~Ajouter" });
    h.session.onMessage(payload("names", "update: the scope list box"));
    expect(findWidget(h.session.top!.widgets, "scope")).toMatchObject({ selected: [1], entries: ["Document (global)", "Feuille1"] });
  });

  it("sends the user's events to the dialog's window, and shows a typed text before the office answers", async () => {
    const h = harness();
    h.session.onMessage(payload("findReplace", "first message"));
    const d = h.session.top!;
    const field = h.session.widget(2, "searchterm")!;
    h.session.patch(2, "searchterm", { text: "monde" });
    await h.session.send(2, textEvent(field, "monde"));
    expect(h.session.widget(2, "searchterm")!.text).toBe("monde");
    await h.session.send(2, clickEvent(d.description, h.session.widget(2, "search")!));
    await h.session.send(2, clickEvent(d.description, h.session.widget(2, "close")!));
    expect(h.sent).toEqual([
      { window: 2, event: { id: "searchterm", type: "combobox", cmd: "change", data: "monde" } },
      { window: 2, event: { id: "search", type: "pushbutton", cmd: "click" } },
      // "close" is one of the dialog's responses.
      { window: 2, event: { id: "close", type: "responsebutton", cmd: "click" } },
    ]);
    // Nothing goes to a dialog that is not shown.
    await h.session.send(9, CLOSE_EVENT);
    expect(h.sent).toHaveLength(3);
  });

  it("logs a refused event and keeps the dialog", async () => {
    const h = harness();
    h.session.onMessage(payload("statistics", "first message"));
    h.failSends("moteur arrêté");
    await h.session.close(3);
    expect(h.logs.some((l) => l.includes("événement close de « __DIALOG__ » refusé : moteur arrêté"))).toBe(true);
    expect(h.session.hasDialog()).toBe(true);
  });

  it("builds the events the office takes for lists, galleries and drags", () => {
    const layout = new DescribedDialogs({ send: () => Promise.resolve(), notice: () => {}, log: () => {}, now: () => 0, onChange: () => {} });
    layout.onMessage(payload("pivot", "first message: Mise en page"));
    const fields = layout.widget(4, "listbox-fields")!;
    const data = layout.widget(4, "listbox-data")!;
    expect(dragEvents(fields, "1", data)).toEqual([
      { id: "listbox-fields", type: "treeview", cmd: "dragstart", data: "1" },
      { id: "listbox-data", type: "treeview", cmd: "dragend", data: "" },
    ]);
    layout.onMessage(payload("names", "first message: Définir"));
    expect(pickEvent(layout.widget(4, "scope")!, 1)).toEqual({ id: "scope", type: "combobox", cmd: "selected", data: "1;Feuille1" });
  });

  it("logs the time from the office's first message to the first picture, once", () => {
    const h = harness();
    h.session.onMessage(payload("findReplace", "first message"));
    h.tick(37);
    h.session.drawn(2);
    h.tick(100);
    h.session.drawn(2);
    expect(h.logs.filter((l) => l.includes("premier rendu"))).toEqual(["boîte décrite 2 « Rechercher & remplacer » : premier rendu en 37 ms"]);
  });
});

describe("never frozen: what cannot be drawn is cancelled through the office", () => {
  it.each([
    ["an unknown dialog kind", '{ "id": "X", "type": "assistant", "children": [], "title": "Assistant", "id": 5, "jsontype": "dialog"}', 5, "Assistant"],
    [
      "an unknown widget kind at its top",
      '{ "id": "X", "type": "dialog", "children": [{"id": "box", "type": "container", "children": [{"id": "w", "type": "calendar"}]}], "title": "Calendrier", "id": 6, "jsontype": "dialog"}',
      6,
      "Calendrier",
    ],
    ["a description that fails to read", payload("findReplace", "first message").slice(0, 3000) + payload("findReplace", "first message").slice(-200), 2, "Rechercher & remplacer"],
  ])("%s: the office closes it and the user is told which dialog it was", async (_name, text, window, title) => {
    const h = harness();
    h.session.onMessage(text);
    await settle();
    expect(h.sent).toEqual([{ window, event: CLOSE_EVENT }]);
    expect(h.notices).toEqual([cancelledNotice(title)]);
    expect(h.notices[0]).toContain(`« ${title} »`);
    expect(h.session.hasDialog()).toBe(false);
  });

  it("draws a dialog whose unknown kinds lie deeper down, leaving them out", () => {
    const h = harness();
    h.session.onMessage(
      '{ "id": "X", "type": "dialog", "children": [{"id": "box", "type": "container", "children": [{"id": "inner", "type": "grid", "children": [{"id": "w", "type": "calendar"}]}, {"id": "ok", "type": "pushbutton", "text": "~OK"}]}], "title": "Date", "id": 7, "jsontype": "dialog"}',
    );
    expect(h.session.top?.window).toBe(7);
    expect(h.sent).toEqual([]);
    expect(h.logs).toContain("boîte décrite « Date » : élément « calendar » laissé de côté");
  });

  it("tells the user even when the text shows no window to close", () => {
    const h = harness();
    h.session.onMessage('{ "id": "X", "type": "dialog", "jsontype": "dialog", "children": [');
    expect(h.sent).toEqual([]);
    expect(h.notices).toEqual([cancelledNotice("")]);
  });

  it("leaves an unreadable update alone: the dialog stays", () => {
    const h = harness();
    h.session.onMessage(payload("findReplace", "first message"));
    h.session.onMessage('{ "jsontype": "dialog", "action": "update", "id": 2, "control": [');
    expect(h.session.hasDialog()).toBe(true);
    expect(h.sent).toEqual([]);
    expect(h.notices).toEqual([]);
  });
});

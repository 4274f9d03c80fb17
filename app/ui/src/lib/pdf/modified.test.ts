// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followEdits, ModifiedTracker, storageFingerprint } from "./modified";
import { StubDocument, StubEditor } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function setup() {
  const doc = new StubDocument();
  const heard: boolean[] = [];
  let handOvers = 0;
  const tracker = new ModifiedTracker(
    (m) => heard.push(m),
    () => handOvers++,
  );
  tracker.attach(doc);
  const storage = doc.annotationStorage;
  // The user did something in the page: the tracker looks once the page's handlers ran.
  const acted = () => {
    tracker.changed();
    vi.runAllTimers();
  };
  const save = async () => {
    const taken = tracker.bytes();
    await vi.runAllTimersAsync();
    const { bytes, fingerprint } = await taken;
    tracker.saved(fingerprint);
    return new TextDecoder().decode(bytes);
  };
  return { doc, storage, heard, tracker, acted, save, handOvers: () => handOvers };
}

describe("modified flag", () => {
  // What the user does, as pdf.js 6.4 records it: an editor goes into the storage once, and
  // changing it afterwards touches the storage not at all.
  type Step = (t: ReturnType<typeof setup>, note: StubEditor) => void | Promise<unknown>;
  const add: Step = (t, note) => t.storage.addEditor(note);
  const retype: Step = (_t, note) => void (note.text = "Note du mardi");
  const move: Step = (_t, note) => void (note.rect = [40, 60, 140, 80]);
  const resize: Step = (_t, note) => void (note.rect = [10, 10, 210, 60]);
  const remove: Step = (t, note) => t.storage.remove(note.id);
  const save: Step = (t) => t.save();

  it.each<[string, boolean, Step[]]>([
    ["a note added", true, [add]],
    ["a note added and saved", false, [add, save]],
    ["a saved note retyped", true, [add, save, retype]],
    ["a saved note moved", true, [add, save, move]],
    ["a saved note resized", true, [add, save, resize]],
    ["a saved note deleted (the storage empties and resets itself)", true, [add, save, remove]],
    ["a note added and deleted before any save", false, [add, remove]],
    ["a saved note moved and saved again", false, [add, save, move, save]],
    ["a saved note moved back where it was saved", false, [add, save, move, (_t, n) => void (n.rect = [10, 10, 110, 30])]],
  ])("%s: modified %s", async (_what, modified, steps) => {
    const t = setup();
    const note = new StubEditor("pdfjs_internal_editor_0", "Note du lundi");
    for (const step of steps) {
      await step(t, note);
      t.acted();
    }
    expect(t.tracker.modified).toBe(modified);
  });

  it("writes each change with the next save, and tells each change of the flag once", async () => {
    const t = setup();
    const note = new StubEditor("pdfjs_internal_editor_0", "Note du lundi");
    t.storage.addEditor(note);
    await vi.runAllTimersAsync();
    expect(await t.save()).toContain("Note du lundi");
    note.text = "Note du mardi";
    t.acted();
    t.acted();
    expect(await t.save()).toContain("Note du mardi");
    t.storage.remove(note.id);
    t.acted();
    expect(await t.save()).toBe("%PDF-1.7 []");
    expect(t.heard).toEqual([true, false, true, false, true, false]);
  });

  it("looks again at the storage's own notices: a form value, and one recorded after the flag cleared", async () => {
    const t = setup();
    t.storage.setField("nom", "Ana");
    await vi.runAllTimersAsync();
    expect(t.tracker.modified).toBe(true);
    // Typed back as it was: the document holds what its file holds.
    t.storage.setField("nom", "Ana Martin");
    t.storage.setField("nom", "Ana");
    await t.save();
    t.storage.setField("nom", "Ana Martin");
    t.acted();
    t.storage.setField("nom", "Ana");
    t.acted();
    expect(t.tracker.modified).toBe(false);
    // pdf.js tells only the first change after a reset: the tracker keeps its state clear.
    t.storage.addEditor(new StubEditor("pdfjs_internal_editor_3", "Image chargée plus tard"));
    vi.runAllTimers();
    expect(t.tracker.modified).toBe(true);
  });

  it("counts a note being typed until its editing ends", () => {
    const t = setup();
    t.tracker.editing(true);
    expect(t.heard).toEqual([true]);
    t.acted();
    expect(t.tracker.modified).toBe(true);
    // The note was left empty: nothing reached the document.
    t.tracker.editing(false);
    vi.runAllTimers();
    expect(t.heard).toEqual([true, false]);
  });

  it("hands the editing under way over before it answers or takes the bytes", async () => {
    const t = setup();
    const note = new StubEditor("pdfjs_internal_editor_0", "");
    t.storage.addEditor(note);
    // The note's text reaches it when its editing ends.
    const tracker = new ModifiedTracker(
      () => {},
      () => {
        note.text = "Rendu en partant";
        t.storage.addEditor(note);
      },
    );
    tracker.attach(t.doc);
    expect(tracker.settle()).toBe(true);
    const taken = tracker.bytes();
    await vi.runAllTimersAsync();
    expect(new TextDecoder().decode((await taken).bytes)).toContain("Rendu en partant");
  });

  it("stays set when pdf.js resets the storage while making the bytes", async () => {
    const t = setup();
    t.storage.setField("nom", "Ana");
    const taken = t.tracker.bytes();
    await vi.runAllTimersAsync();
    const { bytes } = await taken;
    expect(new TextDecoder().decode(bytes)).toBe('%PDF-1.7 [["nom",{"value":"Ana"}]]');
    expect(t.handOvers()).toBe(1);
    expect(t.tracker.modified).toBe(true);
    expect(t.heard).toEqual([true]);
  });

  it("stays set, and says so again, when a change comes while the bytes are made or written", async () => {
    const t = setup();
    t.doc.autoFinish = false;
    t.storage.setField("nom", "Ana");
    const making = t.tracker.bytes();
    t.storage.setField("nom", "Ana Martin"); // typed while pdf.js saves
    t.doc.finishSave();
    const first = await making;
    t.tracker.saved(first.fingerprint);
    expect(t.tracker.modified).toBe(true);
    // The host counts reports of changes to know that the file written lacks one.
    expect(t.heard).toEqual([true, true]);

    t.doc.autoFinish = true;
    const again = t.tracker.bytes();
    await vi.runAllTimersAsync();
    const second = await again;
    t.storage.setField("prénom", "Ana"); // typed while the back end writes
    t.tracker.saved(second.fingerprint);
    expect(t.tracker.modified).toBe(true);

    const last = t.tracker.bytes();
    await vi.runAllTimersAsync();
    t.tracker.saved((await last).fingerprint);
    expect(t.tracker.modified).toBe(false);
  });

  it("keeps the flag when making the bytes fails", async () => {
    const t = setup();
    t.storage.setField("nom", "Ana");
    t.doc.failWith = new Error("échec du worker");
    const taken = t.tracker.bytes();
    const failed = expect(taken).rejects.toThrow("échec du worker");
    await vi.runAllTimersAsync();
    await failed;
    vi.runAllTimers();
    expect(t.tracker.modified).toBe(true);
  });

  it("refuses the bytes before a document is loaded, and after it is let go", async () => {
    const tracker = new ModifiedTracker(() => {});
    await expect(tracker.bytes()).rejects.toThrow("document non chargé");
    const doc = new StubDocument();
    tracker.attach(doc);
    tracker.changed();
    tracker.detach();
    await expect(tracker.bytes()).rejects.toThrow("document non chargé");
    expect(doc.annotationStorage.onSetModified).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("starts clear for each document it follows", () => {
    const t = setup();
    t.storage.setField("nom", "Ana");
    vi.runAllTimers();
    const next = new StubDocument();
    t.tracker.attach(next);
    expect(t.tracker.modified).toBe(false);
    t.storage.setField("nom", "Léa");
    vi.runAllTimers();
    expect(t.tracker.modified).toBe(false);
    next.annotationStorage.setField("nom", "Léa");
    vi.runAllTimers();
    expect(t.tracker.modified).toBe(true);
    expect(t.storage.onResetModified).toBeNull();
  });
});

describe("storage fingerprint", () => {
  const editor = (data: unknown) => ({ serialize: () => data });
  it.each<[string, Array<[string, unknown]>, string]>([
    ["nothing stored", [], "[]"],
    ["a form value as it stands", [["nom", { value: "Ana" }]], '[["nom",{"value":"Ana"}]]'],
    ["an editor as it serializes", [["e0", editor({ rect: [1, 2, 3, 4] })]], '[["e0",{"rect":[1,2,3,4]}]]'],
    ["an editor that writes nothing (empty, or an unchanged annotation of the file)", [["e0", editor(null)]], "[]"],
    ["a value pointing to its page object", [["c1", { contents: "vu", page: { _pageIndex: 0 } }]], '[["c1",{"contents":"vu"}]]'],
  ])("%s", (_what, entries, text) => {
    expect(storageFingerprint(entries)).toBe(text);
  });

  it("takes content that cannot be written out as a change each time", () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(storageFingerprint([["x", loop]])).not.toBe(storageFingerprint([["x", loop]]));
  });
});

describe("following the user's edits", () => {
  function page() {
    const el = (tag: string, className: string, ...children: Element[]) => {
      const made = document.createElement(tag);
      made.className = className;
      made.append(...children);
      return made;
    };
    const note = el("div", "note");
    note.setAttribute("contenteditable", "true");
    document.body.replaceChildren(
      el("div", "annotationEditorLayer inkEditing", el("div", "freeTextEditor", note)),
      el("div", "annotationEditorLayer freetextEditing"),
      el("input", "champ"),
    );
    const calls: string[] = [];
    const stop = followEdits(window, {
      changed: () => calls.push("look"),
      editing: (on) => calls.push(on ? "editing" : "edited"),
    });
    const $ = (css: string) => document.querySelector(css)!;
    return { calls, stop, $ };
  }

  it.each<[string, string, () => Event, string]>([
    ["a release", ".champ", () => new MouseEvent("pointerup", { bubbles: true }), "look"],
    ["a key let go", ".champ", () => new KeyboardEvent("keyup", { bubbles: true }), "look"],
    ["a click", ".champ", () => new MouseEvent("click", { bubbles: true }), "look"],
    ["typing in a field", ".champ", () => new Event("input", { bubbles: true }), "look"],
    ["typing in a note", ".note", () => new Event("input", { bubbles: true }), "editing"],
    ["a press on a drawing layer", ".inkEditing", () => new MouseEvent("pointerdown", { bubbles: true }), "editing"],
    ["a press on a note of a drawing layer", ".freeTextEditor", () => new MouseEvent("pointerdown", { bubbles: true }), ""],
    ["a press on a layer that does not draw", ".freetextEditing", () => new MouseEvent("pointerdown", { bubbles: true }), ""],
    ["the focus leaving a note", ".note", () => new FocusEvent("focusout", { bubbles: true }), "edited"],
    ["the focus leaving a field", ".champ", () => new FocusEvent("focusout", { bubbles: true }), "look"],
  ])("%s", (_what, css, event, heard) => {
    const p = page();
    p.$(css).dispatchEvent(event());
    expect(p.calls.join()).toBe(heard);
    p.stop();
    p.$(css).dispatchEvent(event());
    expect(p.calls.join()).toBe(heard);
  });

  it("hears the event before the page's own handlers stop it", () => {
    const p = page();
    p.$(".freeTextEditor").addEventListener("pointerup", (e) => e.stopPropagation());
    p.$(".note").dispatchEvent(new MouseEvent("pointerup", { bubbles: true }));
    expect(p.calls).toEqual(["look"]);
    p.stop();
  });
});

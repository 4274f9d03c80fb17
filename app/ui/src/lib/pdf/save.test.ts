import { describe, expect, it } from "vitest";
import { ModifiedTracker } from "./modified";
import type { ChooseTarget } from "../shell/flows";
import { OneAtATime, PdfSaver, openInDraw, type PdfSaveHost, type WriteTarget } from "./save";
import { StubDocument } from "./testing";

interface Write {
  text: string;
  target: WriteTarget;
}

// A PDF tab: a document, its tracker, and a host that records dialogs, writes and notices.
function tab(opts: { path?: string; readOnly?: boolean; choose?: string | null; writeFails?: unknown } = {}) {
  const doc = new StubDocument();
  const tracker = new ModifiedTracker(() => {});
  tracker.attach(doc);
  const writes: Write[] = [];
  const dialogs: string[] = [];
  const notices: Array<[string, string | undefined]> = [];
  let path = opts.path ?? "/home/ana/bilan.pdf";
  let release: (() => void) | null = null;
  let holdWrites = false;
  let typed = 0;
  // The file flows' save dialog: the filters and the proposed name it was given.
  const choose: ChooseTarget = async (filters, proposed) => {
    dialogs.push(`${filters.map((f) => `${f.name} (${f.extensions.join()})`).join()} : ${proposed}`);
    return opts.choose === undefined ? null : opts.choose;
  };
  const host: PdfSaveHost = {
    path: () => path,
    readOnly: () => opts.readOnly ?? false,
    write: async (bytes, target) => {
      writes.push({ text: new TextDecoder().decode(bytes), target });
      if (holdWrites) await new Promise<void>((r) => (release = r));
      if (opts.writeFails !== undefined) throw opts.writeFails;
      return "temp" in target ? `/tmp/UlvoOffice/impression-1/${target.temp}` : target.path;
    },
    notify: (text, kind) => notices.push([text, kind]),
  };
  const saver = new PdfSaver(host, tracker);
  return {
    doc,
    tracker,
    saver,
    save: (saveAs: boolean) => saver.save(saveAs, choose),
    // A form value typed into the document, once the tracker has looked at it.
    change: async () => {
      doc.annotationStorage.setField("nom", `Ana ${++typed}`);
      await new Promise((r) => setTimeout(r, 0));
    },
    writes,
    dialogs,
    notices,
    setPath: (p: string) => (path = p),
    holdWrites: () => (holdWrites = true),
    releaseWrite: () => release?.(),
  };
}

describe("save", () => {
  it("writes a modified document in place and clears the flag", async () => {
    const t = tab();
    await t.change();
    expect(await t.save(false)).toBe("/home/ana/bilan.pdf");
    expect(t.writes).toEqual([{ text: '%PDF-1.7 [["nom",{"value":"Ana 1"}]]', target: { path: "/home/ana/bilan.pdf" } }]);
    expect(t.dialogs).toEqual([]);
    expect(t.notices).toEqual([["Document enregistré.", undefined]]);
    expect(t.tracker.modified).toBe(false);
  });

  it("writes nothing for a document without modifications", async () => {
    const t = tab();
    expect(await t.save(false)).toBeUndefined();
    expect(t.writes).toEqual([]);
    expect(t.doc.saves).toBe(0);
    expect(t.notices).toEqual([["Aucune modification à enregistrer.", undefined]]);
  });

  it("writes a copy under the name the dialog settled, even without modifications", async () => {
    const t = tab({ choose: "/home/ana/copie.pdf" });
    expect(await t.save(true)).toBe("/home/ana/copie.pdf");
    expect(t.dialogs).toEqual(["Document PDF (pdf) : bilan.pdf"]);
    expect(t.writes.map((w) => w.target)).toEqual([{ path: "/home/ana/copie.pdf" }]);
    expect(t.notices).toEqual([["Copie enregistrée.", undefined]]);
  });

  it("asks for a name for a read-only file, even for a plain save", async () => {
    const t = tab({ readOnly: true, choose: "/home/ana/rapport.pdf" });
    await t.change();
    expect(await t.save(false)).toBe("/home/ana/rapport.pdf");
    expect(t.dialogs).toEqual(["Document PDF (pdf) : bilan.pdf"]);
    expect(t.notices).toEqual([["Document enregistré.", undefined]]);
  });

  it.each([null, ""])("writes nothing when the dialog answers %j", async (choose) => {
    const t = tab({ choose });
    await t.change();
    expect(await t.save(true)).toBeUndefined();
    expect(t.writes).toEqual([]);
    expect(t.notices).toEqual([]);
    expect(t.tracker.modified).toBe(true);
  });

  it.each([
    ["a back-end failure", "/home/ana/bilan.pdf : Permission non accordée", "/home/ana/bilan.pdf : Permission non accordée"],
    ["a refused body", "seuls des documents PDF sont enregistrés", "seuls des documents PDF sont enregistrés"],
    ["an exception", new Error("réseau"), "réseau"],
  ])("reports %s and stays modified", async (_what, failure, text) => {
    const t = tab({ writeFails: failure });
    await t.change();
    expect(await t.save(false)).toBeUndefined();
    expect(t.notices).toEqual([[`L'enregistrement a échoué : ${text}`, "error"]]);
    expect(t.tracker.modified).toBe(true);
  });

  it("reports a document that is not loaded", async () => {
    const t = tab({ choose: "/tmp/x.pdf" });
    t.tracker.detach();
    expect(await t.save(true)).toBeUndefined();
    expect(t.notices).toEqual([["L'enregistrement a échoué : document non chargé", "error"]]);
  });

  it("hands the target on as it is (the bridge encodes it)", async () => {
    const t = tab({ path: "/home/ana/Été 2024/a+b&c%.pdf" });
    await t.change();
    await t.save(false);
    expect(t.writes[0].target).toEqual({ path: "/home/ana/Été 2024/a+b&c%.pdf" });
  });
});

describe("printable path", () => {
  it("answers the file itself while unmodified", async () => {
    const t = tab();
    expect(await t.saver.printable()).toBe("/home/ana/bilan.pdf");
    expect(t.writes).toEqual([]);
  });

  it("writes a temporary copy of a modified document and leaves it modified", async () => {
    const t = tab({ path: "/home/ana/Été/bilan final.pdf" });
    await t.change();
    expect(await t.saver.printable()).toBe("/tmp/UlvoOffice/impression-1/bilan final.pdf");
    expect(t.writes.map((w) => w.target)).toEqual([{ temp: "bilan final.pdf" }]);
    expect(t.tracker.modified).toBe(true);
  });

  it("passes failures on to the caller", async () => {
    const t = tab({ writeFails: "impossible" });
    await t.change();
    await expect(t.saver.printable()).rejects.toBe("impossible");
    expect(t.tracker.modified).toBe(true);
    expect(t.notices).toEqual([]);
  });
});

describe("one save at a time", () => {
  it("lets a second save wait for the first, which leaves nothing to save", async () => {
    const t = tab();
    await t.change();
    t.holdWrites();
    const first = t.save(false);
    const second = t.save(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(t.writes).toHaveLength(1);
    expect(t.saver.busy).toBe(true);
    t.releaseWrite();
    expect(await first).toBe("/home/ana/bilan.pdf");
    expect(await second).toBeUndefined();
    expect(t.writes).toHaveLength(1);
    expect(t.notices).toEqual([
      ["Document enregistré.", undefined],
      ["Aucune modification à enregistrer.", undefined],
    ]);
    expect(t.saver.busy).toBe(false);
  });

  it("lets a print copy wait for a save", async () => {
    const t = tab();
    await t.change();
    t.holdWrites();
    const saving = t.save(false);
    const printing = t.saver.printable();
    await new Promise((r) => setTimeout(r, 0));
    expect(t.writes).toHaveLength(1);
    t.releaseWrite();
    await saving;
    expect(await printing).toBe("/home/ana/bilan.pdf");
    expect(t.writes).toHaveLength(1);
  });

  it("goes on after a failed task", async () => {
    const queue = new OneAtATime();
    const order: string[] = [];
    const failing = queue.run(async () => {
      order.push("a");
      throw new Error("a");
    });
    const next = queue.run(async () => {
      order.push("b");
      return 2;
    });
    await expect(failing).rejects.toThrow("a");
    expect(await next).toBe(2);
    expect(order).toEqual(["a", "b"]);
    expect(queue.busy).toBe(false);
  });
});

describe("the drawing application", () => {
  it("opens the saved file in UlvoDraw, or says why not", async () => {
    const calls: unknown[] = [];
    const notices: Array<[string, string | undefined]> = [];
    const notify = (t: string, k?: string) => notices.push([t, k]);
    await openInDraw("/a.pdf", async (args) => calls.push(args), notify);
    await openInDraw("/a.pdf", () => Promise.reject("lancement impossible : introuvable"), notify);
    expect(calls).toEqual([{ kind: "draw", files: ["/a.pdf"], newDoc: false }]);
    expect(notices).toEqual([
      ["Ouverture dans UlvoDraw…", undefined],
      ["lancement impossible : introuvable", "error"],
    ]);
  });
});

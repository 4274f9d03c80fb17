import { describe, expect, it } from "vitest";
import { PDF_REOPENED_NOTICE, RESTART_NOTICE, RESTART_NOTICE_EMPTY, restoreEntries, type Held } from "./restore";
import type { FlowInfo } from "./flows";

type Info = FlowInfo & { width: number };
const info = (doc: number, path: string, type = "text"): Info => ({ doc, path, type, read_only: false, locked_by: null, width: 1 });

describe("restoreEntries", () => {
  it("brings back each held document with its mark and says so once after a restart", async () => {
    const cases: { what: string; held: Held<Info> | null; entries: [string, boolean][]; notice: string | null }[] = [
      { what: "an ordinary start", held: { documents: [], restarted: false }, entries: [], notice: null },
      { what: "no answer", held: null, entries: [], notice: null },
      { what: "a restart without documents", held: { documents: [], restarted: true }, entries: [], notice: RESTART_NOTICE_EMPTY },
      {
        what: "office documents",
        held: { documents: [{ info: info(2, "/d/a.odt"), modified: true }, { info: info(4, "/d/b.ods", "spreadsheet"), modified: false }], restarted: true },
        entries: [["/d/a.odt", true], ["/d/b.ods", false]],
        notice: RESTART_NOTICE,
      },
      {
        what: "a PDF file, never marked: what was unsaved ended with the page",
        held: { documents: [{ info: info(3, "/d/c.pdf", "pdf"), modified: true }], restarted: true },
        entries: [["/d/c.pdf", false]],
        notice: `${RESTART_NOTICE} ${PDF_REOPENED_NOTICE}`,
      },
    ];
    for (const c of cases) {
      const got = await restoreEntries(c.held, async () => ({}));
      expect(got.entries.map((e) => [e.path, e.modified]), c.what).toEqual(c.entries);
      expect(got.entries.every((e) => !e.lost), c.what).toBe(true);
      expect(got.notice, c.what).toBe(c.notice);
    }
  });

  it("takes the engine's description of the moment, keeping the id and path, or the one held when it fails", async () => {
    const asked: number[] = [];
    const held: Held<Info> = {
      documents: [{ info: info(2, "/d/a.odt"), modified: false }, { info: info(5, "/d/b.odt"), modified: false }, { info: info(6, "/d/c.pdf", "pdf"), modified: false }],
      restarted: true,
    };
    const got = await restoreEntries(held, async (doc) => {
      asked.push(doc);
      if (doc === 5) throw "moteur indisponible";
      return { width: 900, doc: 42, path: "/ailleurs" };
    });
    expect(asked).toEqual([2, 5]);
    expect(got.entries.map((e) => e.info)).toEqual([{ ...info(2, "/d/a.odt"), width: 900 }, info(5, "/d/b.odt"), info(6, "/d/c.pdf", "pdf")]);
  });
});

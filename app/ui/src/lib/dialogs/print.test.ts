import { deferred, settle, type Deferred } from "../testing/deferred";
import { describe, expect, it } from "vitest";
import {
  clampCopies,
  hasSystemPreview,
  initialPrinter,
  isValidPageRange,
  pagesArgument,
  printerLabel,
  printOptions,
  PrintSession,
  rangeValid,
  SIDES,
  INITIAL_CHOICES,
  type PrintBridge,
  type Printer,
} from "./print";

// ---- Page ranges: the dialog lets through only what both back ends accept -------------------

// The print service's piece rule for a PDF file, and the export's character rule for an
// office document, as the back end applies them; a range the dialog passes must pass both.
function pdfBackEndAccepts(pages: string): boolean {
  const compact = pages.replace(/\s/gu, "").replaceAll(";", ",");
  if (compact === "") return true;
  const number = (s: string) => /^[0-9]+$/.test(s) && Number(s) >= 1 && Number(s) <= 4294967295;
  return compact.split(",").every((piece) => {
    const dash = piece.indexOf("-");
    return dash < 0 ? number(piece) : number(piece.slice(0, dash)) && number(piece.slice(dash + 1));
  });
}
function exportAccepts(pages: string): boolean {
  return /^[0-9 ,\-;]*$/.test(pages.trim());
}

describe("page ranges", () => {
  it.each([
    "1-3, 5",
    "3 - 5",
    "5-3",
    "1;4",
    "7",
    " 2 ",
    "\t2\n",
    "1 ,2 ; 3- 4",
    "4294967295",
    "0001",
    "1-4294967295",
  ])("accepts %j", (text) => {
    expect(isValidPageRange(text)).toBe(true);
    expect(rangeValid(false, text)).toBe(true);
    expect(pdfBackEndAccepts(text)).toBe(true);
    expect(exportAccepts(text)).toBe(true);
  });

  it.each([
    "0",
    "1-0",
    "00",
    "1,,2",
    "1,",
    ",1",
    ";",
    "1-",
    "-3",
    "2-5-7",
    "a",
    "1 2",
    "+3",
    "1.5",
    "4294967296",
    "99999999999999999999",
    "1\t-3", // a tab inside: the export of an office document refuses it
    "1\u00a0-3", // a non-breaking space inside
    "\u00a01", // and around the text
    "１", // a digit that is not ASCII
    "٣",
  ])("refuses %j", (text) => {
    expect(isValidPageRange(text)).toBe(false);
    expect(rangeValid(false, text)).toBe(false);
  });

  it("passes a blank text to the check, but not to the pages choice", () => {
    expect(isValidPageRange("")).toBe(true);
    expect(isValidPageRange("   ")).toBe(true);
    expect(rangeValid(false, "")).toBe(false);
    expect(rangeValid(false, "  ")).toBe(false);
  });

  it("takes anything while all pages are chosen, and sends the field as typed otherwise", () => {
    expect(rangeValid(true, "n'importe quoi")).toBe(true);
    expect(pagesArgument(true, "1-3")).toBe("");
    expect(pagesArgument(false, " 1-3 ; 5 ")).toBe(" 1-3 ; 5 ");
  });
});

describe("copies", () => {
  it.each<[string | number, number]>([
    ["", 1],
    ["0", 1],
    ["-4", 1],
    ["abc", 1],
    ["1", 1],
    ["12", 12],
    [" 7 ", 7],
    ["2.4", 2],
    ["2.5", 3],
    ["0.4", 1],
    ["999", 999],
    ["999.6", 999],
    ["1500", 999],
    ["1e3", 999],
    ["0x10", 1],
    [NaN, 1],
    [Infinity, 999],
    [3.7, 4],
  ])("%j gives %i", (field, copies) => {
    expect(clampCopies(field)).toBe(copies);
  });
});

describe("printers", () => {
  const list: Printer[] = [
    { name: "Bureau_2e_etage", default: false },
    { name: "Accueil", default: true },
  ];

  it("shows underscores as blanks and marks the default", () => {
    expect(list.map(printerLabel)).toEqual(["Bureau 2e etage", "Accueil (par défaut)"]);
  });

  it.each<[Printer[], string]>([
    [list, "Accueil"],
    [[{ name: "A", default: false }, { name: "B", default: false }], "A"],
    [[], ""],
  ])("chooses first the default, else the first, else none", (printers, chosen) => {
    expect(initialPrinter(printers)).toBe(chosen);
  });

  it("offers the system preview to office documents only", () => {
    expect(hasSystemPreview(false)).toBe(true);
    expect(hasSystemPreview(true)).toBe(false);
  });

  it("lists the sides in the drop-down's order", () => {
    expect(SIDES.map((s) => s.value)).toEqual(["one-sided", "two-sided-long-edge", "two-sided-short-edge"]);
  });

  it("sends whole copies in the options", () => {
    expect(printOptions({ ...INITIAL_CHOICES, printer: "P", copies: 2.6 })).toEqual({ printer: "P", copies: 3, sides: "one-sided", monochrome: false });
  });
});

// ---- A print dialog with a fake bridge -----------------------------------------------------

class FakeBridge implements PrintBridge {
  calls: { cmd: string; args: unknown }[] = [];
  printerList = deferred<Printer[]>();
  answers: Deferred<unknown>[] = [];
  private answer(cmd: string, args: unknown) {
    this.calls.push({ cmd, args });
    const d = deferred<unknown>();
    this.answers.push(d);
    return d.promise;
  }
  printers() {
    this.calls.push({ cmd: "printers", args: undefined });
    return this.printerList.promise;
  }
  print_document(args: unknown) {
    return this.answer("print_document", args) as Promise<string>;
  }
  print_file(args: unknown) {
    return this.answer("print_file", args) as Promise<string>;
  }
  print_with_system(args: unknown) {
    return this.answer("print_with_system", args);
  }
}

function session(file?: () => Promise<string>) {
  const bridge = new FakeBridge();
  const messages: [string, string | undefined][] = [];
  let closes = 0;
  const states: unknown[] = [];
  const s = new PrintSession({
    bridge,
    doc: 4,
    title: "Rapport annuel.docx",
    file,
    onClose: () => closes++,
    onMessage: (text, kind) => messages.push([text, kind]),
    onChange: (state) => states.push(state),
  });
  return { s, bridge, messages, closes: () => closes, states };
}

describe("print session", () => {
  it("prints an office document with the chosen pages and options, then closes", async () => {
    const { s, bridge, messages, closes } = session();
    void s.loadPrinters();
    expect(s.state().printers).toBeNull();
    expect(s.canPrint).toBe(false);
    bridge.printerList.resolve([
      { name: "Bureau_2e", default: false },
      { name: "Accueil", default: true },
    ]);
    await settle();
    expect(s.state().choices.printer).toBe("Accueil");

    s.choose({ printer: "Bureau_2e", allPages: false, pagesText: " 2 ", sides: "two-sided-long-edge", monochrome: true });
    s.setCopies("2");
    expect(s.canPrint).toBe(true);
    const done = s.print();
    await settle();
    expect(s.state().busy).toBe(true);
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "print_document",
      args: {
        doc: 4,
        title: "Rapport annuel.docx",
        pages: " 2 ",
        options: { printer: "Bureau_2e", copies: 2, sides: "two-sided-long-edge", monochrome: true },
      },
    });
    bridge.answers[0].resolve("request id is Bureau_2e-12 (1 file(s))");
    expect(await done).toBe(true);
    expect(messages).toEqual([["Impression envoyée (request id is Bureau_2e-12 (1 file(s))).", "info"]]);
    expect(closes()).toBe(1);
    expect(s.state().busy).toBe(false);
  });

  it("says only that the print was sent when the service answers nothing", async () => {
    const { s, bridge, messages } = session();
    void s.loadPrinters();
    bridge.printerList.resolve([{ name: "P", default: false }]);
    await settle();
    const done = s.print();
    await settle();
    bridge.answers[0].resolve("");
    await done;
    expect(messages).toEqual([["Impression envoyée.", "info"]]);
  });

  it("prints a PDF tab's file, fetched first, with the pages as typed", async () => {
    const path = deferred<string>();
    const { s, bridge } = session(() => path.promise);
    expect(s.hasPreview).toBe(false);
    expect(s.canPreview).toBe(false);
    expect(await s.preview()).toBe(false);
    void s.loadPrinters();
    bridge.printerList.resolve([{ name: "P", default: true }]);
    await settle();
    s.choose({ allPages: false, pagesText: "1-3;5" });
    void s.print();
    await settle();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["printers"]);
    path.resolve("/tmp/UlvoOffice/impression-1/Plan.pdf");
    await settle();
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "print_file",
      args: { path: "/tmp/UlvoOffice/impression-1/Plan.pdf", pages: "1-3;5", options: { printer: "P", copies: 1, sides: "one-sided", monochrome: false } },
    });
  });

  it("opens the system preview of an office document without printers", async () => {
    const { s, bridge, messages, closes } = session();
    void s.loadPrinters();
    bridge.printerList.resolve([]);
    await settle();
    expect(s.state().printers).toEqual([]);
    expect(s.canPrint).toBe(false);
    expect(await s.print()).toBe(false);
    expect(s.canPreview).toBe(true);
    const done = s.preview();
    await settle();
    expect(bridge.calls.at(-1)).toEqual({ cmd: "print_with_system", args: { doc: 4, title: "Rapport annuel.docx", pages: "" } });
    bridge.answers[0].resolve(null);
    await done;
    expect(messages).toEqual([["Document ouvert dans l'aperçu du système pour impression.", "info"]]);
    expect(closes()).toBe(1);
  });

  it("stays usable for the system preview when the printer list fails", async () => {
    const { s, bridge } = session();
    const loading = s.loadPrinters();
    bridge.printerList.reject("le programme ne répond pas (printers)");
    await expect(loading).rejects.toBe("le programme ne répond pas (printers)");
    expect(s.state().printers).toBeNull();
    expect(s.canPrint).toBe(false);
    expect(s.canPreview).toBe(true);
  });

  it("refuses to print or preview while the range is not valid", async () => {
    const { s, bridge } = session();
    void s.loadPrinters();
    bridge.printerList.resolve([{ name: "P", default: true }]);
    await settle();
    s.choose({ allPages: false, pagesText: "1-" });
    expect([s.rangeValid, s.canPrint, s.canPreview]).toEqual([false, false, false]);
    expect(await s.print()).toBe(false);
    expect(await s.preview()).toBe(false);
    s.choose({ allPages: true });
    expect(s.canPrint).toBe(true);
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["printers"]);
  });

  it("sends nothing for a second press while a job is being sent", async () => {
    const { s, bridge, messages } = session();
    void s.loadPrinters();
    bridge.printerList.resolve([{ name: "P", default: true }]);
    await settle();
    const first = s.print();
    const second = s.print();
    const preview = s.preview();
    expect(await second).toBe(false);
    expect(await preview).toBe(false);
    expect([s.canPrint, s.canPreview]).toEqual([false, false]);
    await settle();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["printers", "print_document"]);
    bridge.answers[0].resolve("");
    await first;
    expect(messages).toHaveLength(1);
    expect(s.canPrint).toBe(true);
  });

  it.each([
    ["the print", "imprimante invalide", false],
    ["the PDF file", "seuls des documents PDF sont enregistrés", true],
  ])("shows a failure of %s in a notice and keeps the dialog with its choices", async (_name, error, pdf) => {
    const file = pdf ? () => Promise.reject(error) : undefined;
    const { s, bridge, messages, closes } = session(file);
    void s.loadPrinters();
    bridge.printerList.resolve([{ name: "P", default: true }]);
    await settle();
    s.choose({ copies: 3, allPages: false, pagesText: "2" });
    const done = s.print();
    await settle();
    if (!pdf) bridge.answers[0].reject(error);
    await done;
    expect(messages).toEqual([[`Impression impossible : ${error}`, "error"]]);
    expect(closes()).toBe(0);
    expect(s.state()).toMatchObject({ busy: false, choices: { copies: 3, allPages: false, pagesText: "2" } });
    // The user presses again; the dialog does not retry by itself.
    expect(bridge.calls.filter((c) => c.cmd !== "printers")).toHaveLength(pdf ? 0 : 1);
  });

  it("still shows the notice of a job that ends after the dialog was closed, and closes nothing more", async () => {
    const { s, bridge, messages, closes } = session();
    void s.loadPrinters();
    bridge.printerList.resolve([{ name: "P", default: true }]);
    await settle();
    const done = s.print();
    s.close();
    expect(closes()).toBe(1);
    await settle();
    bridge.answers[0].resolve("");
    await done;
    expect(messages).toEqual([["Impression envoyée.", "info"]]);
    expect(closes()).toBe(1);
  });

  it("tells the view of each change", async () => {
    const { s, states } = session();
    s.setCopies("1500");
    expect(states).toHaveLength(1);
    expect(s.state().choices.copies).toBe(999);
    s.choose({ copies: 0 });
    expect(s.state().choices.copies).toBe(1);
    expect(states.at(-1)).toBe(s.state());
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Bridge } from "../../lib/bridge";
import type { Printer } from "../../lib/dialogs/print";
import { deferred, settle, type Deferred } from "../../lib/testing/deferred";
import { BridgeContext } from "../bridgeContext";
import { unhandled } from "./common";
import { PrintDialog } from "./PrintDialog";

vi.mock("./common", async (original) => ({ ...(await original<typeof import("./common")>()), unhandled: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.mocked(unhandled).mockClear();
});

// The print commands, each answered by hand.
function fakeBridge() {
  const printerList = deferred<Printer[]>();
  const calls: { cmd: string; args: unknown; answer: Deferred<unknown> }[] = [];
  const answer = (cmd: string) => (args: unknown) => {
    const d = deferred<unknown>();
    calls.push({ cmd, args, answer: d });
    return d.promise;
  };
  const bridge = {
    printers: vi.fn(() => printerList.promise),
    print_document: answer("print_document"),
    print_file: answer("print_file"),
    print_with_system: answer("print_with_system"),
  };
  return { bridge: bridge as unknown as Bridge, printerList, calls, printers: bridge.printers };
}

const PRINTERS: Printer[] = [
  { name: "Bureau_2e_etage", default: false },
  { name: "Accueil", default: true },
];

function open(options: { file?: () => Promise<string> } = {}) {
  const fake = fakeBridge();
  const onClose = vi.fn();
  const onMessage = vi.fn();
  render(
    <BridgeContext.Provider value={fake.bridge}>
      <PrintDialog doc={7} title="Rapport annuel.odt" file={options.file} onClose={onClose} onMessage={onMessage} />
    </BridgeContext.Provider>,
  );
  return { ...fake, onClose, onMessage };
}

async function withPrinters(list: Printer[] = PRINTERS, options: { file?: () => Promise<string> } = {}) {
  const dialog = open(options);
  await act(async () => dialog.printerList.resolve(list));
  return dialog;
}

const printButton = () => screen.getByRole("button", { name: /^(Imprimer|Préparation…)$/ });
const previewButton = () => screen.queryByRole("button", { name: "Aperçu du système…" });
const rangeField = () => screen.getByPlaceholderText("ex. 1-3, 5") as HTMLInputElement;
const copiesField = () => screen.getByRole("spinbutton") as HTMLInputElement;
const pagesRadio = () => screen.getByRole("radio", { name: "Pages :" }) as HTMLInputElement;

describe("print dialog", () => {
  it("lists the printers once, then prints an office document with the chosen options and closes", async () => {
    const d = open();
    const box = screen.getByRole("dialog", { name: "Imprimer" });
    expect(within(box).getByText("Imprimer — Rapport annuel.odt")).toBeTruthy();
    expect(screen.getByText("Recherche des imprimantes…").className).toBe("muted");
    expect(printButton().hasAttribute("disabled")).toBe(true);
    await act(async () => d.printerList.resolve(PRINTERS));
    expect(d.printers).toHaveBeenCalledTimes(1);

    const select = screen.getByRole("combobox", { name: "Imprimante" }) as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.text])).toEqual([
      ["Bureau_2e_etage", "Bureau 2e etage"],
      ["Accueil", "Accueil (par défaut)"],
    ]);
    expect(select.value).toBe("Accueil");

    fireEvent.change(select, { target: { value: "Bureau_2e_etage" } });
    fireEvent.click(pagesRadio());
    fireEvent.change(rangeField(), { target: { value: " 2 " } });
    fireEvent.change(copiesField(), { target: { value: "2" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Recto verso" }), { target: { value: "two-sided-long-edge" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Couleur" }), { target: { value: "mono" } });
    fireEvent.click(printButton());

    expect(d.calls.map((c) => [c.cmd, c.args])).toEqual([
      [
        "print_document",
        {
          doc: 7,
          title: "Rapport annuel.odt",
          pages: " 2 ",
          options: { printer: "Bureau_2e_etage", copies: 2, sides: "two-sided-long-edge", monochrome: true },
        },
      ],
    ]);
    // Busy: both buttons off, and a second press sends nothing.
    expect(printButton().textContent).toBe("Préparation…");
    expect(printButton().hasAttribute("disabled")).toBe(true);
    expect(previewButton()!.hasAttribute("disabled")).toBe(true);
    fireEvent.click(printButton());
    expect(d.calls).toHaveLength(1);

    await act(async () => d.calls[0].answer.resolve("request id is Bureau_2e_etage-3 (1 file(s))"));
    expect(d.onMessage).toHaveBeenCalledWith("Impression envoyée (request id is Bureau_2e_etage-3 (1 file(s))).", "info");
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it.each(["", "   ", "0", "1-0", "1,,2", "1-", "2-5-7", "a", "1 2", "1\u00a0-3"])(
    "marks the range %j bad and disables both actions",
    async (text) => {
      await withPrinters();
      fireEvent.focus(rangeField());
      expect(pagesRadio().checked).toBe(true);
      fireEvent.change(rangeField(), { target: { value: text } });
      expect(rangeField().className).toBe("range bad");
      expect(printButton().hasAttribute("disabled")).toBe(true);
      expect(previewButton()!.hasAttribute("disabled")).toBe(true);
      // "Toutes" takes anything the field holds.
      fireEvent.click(screen.getByRole("radio", { name: "Toutes" }));
      expect(rangeField().className).toBe("range");
      expect(printButton().hasAttribute("disabled")).toBe(false);
    },
  );

  it.each(["1-3, 5", "3 - 5", "5-3", "1;4"])("accepts the range %j", async (text) => {
    await withPrinters();
    fireEvent.click(pagesRadio());
    fireEvent.change(rangeField(), { target: { value: text } });
    expect(rangeField().className).toBe("range");
    expect(printButton().hasAttribute("disabled")).toBe(false);
    expect(previewButton()!.hasAttribute("disabled")).toBe(false);
  });

  it.each([
    ["", 1],
    ["0", 1],
    ["-4", 1],
    ["1500", 999],
    ["2.6", 3],
  ])("sends the copies field %j as %i", async (text, copies) => {
    const d = await withPrinters();
    fireEvent.change(copiesField(), { target: { value: text } });
    fireEvent.blur(copiesField());
    expect(copiesField().value).toBe(String(copies));
    fireEvent.click(printButton());
    expect((d.calls[0].args as { options: { copies: number } }).options.copies).toBe(copies);
  });

  it("offers only the system preview without printers, and closes after it", async () => {
    const d = await withPrinters([]);
    expect(screen.getByText("Aucune imprimante trouvée : utilisez « Aperçu du système ».").className).toBe("muted");
    expect(printButton().hasAttribute("disabled")).toBe(true);
    const preview = previewButton()!;
    expect(preview.className).toBe("secondary");
    expect(preview.title).toBe("Ouvre le PDF dans l'aperçu du système, avec toutes ses options d'impression");
    fireEvent.click(pagesRadio());
    fireEvent.change(rangeField(), { target: { value: "1-3;5" } });
    fireEvent.click(preview);
    expect(d.calls.map((c) => [c.cmd, c.args])).toEqual([["print_with_system", { doc: 7, title: "Rapport annuel.odt", pages: "1-3;5" }]]);
    expect(printButton().textContent).toBe("Préparation…");
    await act(async () => d.calls[0].answer.resolve(null));
    expect(d.onMessage).toHaveBeenCalledWith("Document ouvert dans l'aperçu du système pour impression.", "info");
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it("stays usable for the system preview when the printer list fails", async () => {
    const d = open();
    await act(async () => d.printerList.reject("liste refusée"));
    expect(unhandled).toHaveBeenCalledWith("liste refusée");
    expect(screen.getByText("Recherche des imprimantes…")).toBeTruthy();
    expect(printButton().hasAttribute("disabled")).toBe(true);
    fireEvent.click(previewButton()!);
    expect(d.calls.map((c) => c.cmd)).toEqual(["print_with_system"]);
  });

  it("prints a PDF tab's file without a system preview", async () => {
    const path = deferred<string>();
    const d = await withPrinters([{ name: "P", default: false }], { file: () => path.promise });
    expect(previewButton()).toBeNull();
    fireEvent.click(printButton());
    await settle();
    expect(d.calls).toEqual([]);
    expect(printButton().textContent).toBe("Préparation…");
    await act(async () => path.resolve("/tmp/UlvoOffice/impression-5/Plan.pdf"));
    expect(d.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["print_file", { path: "/tmp/UlvoOffice/impression-5/Plan.pdf", pages: "", options: { printer: "P", copies: 1, sides: "one-sided", monochrome: false } }],
    ]);
    await act(async () => d.calls[0].answer.resolve(""));
    expect(d.onMessage).toHaveBeenCalledWith("Impression envoyée.", "info");
  });

  it.each([
    ["the print", undefined, "lp: The printer or class does not exist."],
    ["the PDF file", () => Promise.reject("/tmp/UlvoOffice : Aucun espace disponible sur le périphérique"), "/tmp/UlvoOffice : Aucun espace disponible sur le périphérique"],
  ])("shows a failure of %s and keeps the dialog with its choices", async (_name, file, error) => {
    const d = await withPrinters(PRINTERS, { file });
    fireEvent.click(pagesRadio());
    fireEvent.change(rangeField(), { target: { value: "2" } });
    fireEvent.change(copiesField(), { target: { value: "3" } });
    await act(async () => {
      fireEvent.click(printButton());
      await settle();
      d.calls[0]?.answer.reject(error);
    });
    expect(d.onMessage).toHaveBeenCalledWith(`Impression impossible : ${error}`, "error");
    expect(d.onClose).not.toHaveBeenCalled();
    expect(printButton().textContent).toBe("Imprimer");
    expect(printButton().hasAttribute("disabled")).toBe(false);
    expect([rangeField().value, copiesField().value, pagesRadio().checked]).toEqual(["2", "3", true]);
  });

  it("closes from ×, Annuler, Escape inside and a press on the backdrop, not from a press inside", async () => {
    const closers: [string, () => void][] = [
      ["×", () => fireEvent.click(screen.getByTitle("Fermer"))],
      ["Annuler", () => fireEvent.click(screen.getByRole("button", { name: "Annuler" }))],
      ["Escape", () => fireEvent.keyDown(rangeField(), { key: "Escape" })],
      ["backdrop", () => fireEvent.mouseDown(document.querySelector(".dialog-backdrop")!)],
    ];
    for (const [name, closeIt] of closers) {
      const d = await withPrinters();
      fireEvent.mouseDown(screen.getByRole("dialog"));
      fireEvent.mouseDown(rangeField());
      expect(d.onClose, name).not.toHaveBeenCalled();
      closeIt();
      expect(d.onClose, name).toHaveBeenCalledTimes(1);
      cleanup();
    }
  });

  it("still reports a job that ends after the dialog was closed", async () => {
    const d = await withPrinters();
    fireEvent.click(printButton());
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(d.onClose).toHaveBeenCalledTimes(1);
    cleanup();
    await act(async () => d.calls[0].answer.resolve(""));
    expect(d.onMessage).toHaveBeenCalledWith("Impression envoyée.", "info");
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });
});

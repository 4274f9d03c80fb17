// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { catalogue, type Entry } from "../../lib/commands/catalogue";
import type { UnoArgs } from "../../lib/commands/run";
import { toolbarEntries } from "../../lib/commands/toolbar";
import { BridgeContext } from "../bridgeContext";
import { fakeBackEnd } from "../shell/testing/fakes";
import { FormattingToolbar } from "./FormattingToolbar";

afterEach(cleanup);

const FONTS = { commandValues: { "Liberation Serif": [], Éléphant: [], Arial: [], "DejaVu Sans": [] } };
const STYLES = { commandValues: { ParagraphStyles: ["Heading 1", "Zèbre", "Signature", "Standard", "Text body"] } };

// The engine's answers to "command_values", by command; a missing one answers `fallback`.
function engine(values: Record<string, unknown>, fallback: unknown = "") {
  return fakeBackEnd({
    doc_call: (args) => {
      const req = args.req as { cmd: string; command: string };
      return { id: 1, ok: true, values: Object.hasOwn(values, req.command) ? values[req.command] : fallback };
    },
  });
}

function show(type: string, states: Record<string, string> = {}, back = engine({ ".uno:CharFontName": FONTS, ".uno:StyleApply": STYLES })) {
  const command = vi.fn<(command: string, args?: UnoArgs | null) => void>();
  const run = vi.fn<(entry: Entry) => void>();
  const view = render(
    <BridgeContext.Provider value={back.bridge}>
      <FormattingToolbar type={type} doc={7} states={states} command={command} run={run} />
    </BridgeContext.Provider>,
  );
  const rerender = (next: Record<string, string>, nextType = type) =>
    view.rerender(
      <BridgeContext.Provider value={back.bridge}>
        <FormattingToolbar type={nextType} doc={7} states={next} command={command} run={run} />
      </BridgeContext.Provider>,
    );
  return { command, run, back, rerender };
}

const options = (name: string) =>
  [...(screen.getByRole("combobox", { name }) as HTMLSelectElement).options].map((o) => o.textContent);
const valueOf = (name: string) => (screen.getByRole("combobox", { name }) as HTMLSelectElement).value;
const settle = () => act(async () => {});

describe("formatting toolbar lists", () => {
  it("asks the document's engine for its fonts and styles and shows them in order", async () => {
    const { back } = show("text", { ".uno:StyleApply": "Style de paragraphe par défaut", ".uno:CharFontName": "Arial" });
    await settle();
    expect(back.sent("doc_call")).toEqual([
      { doc: 7, req: { cmd: "command_values", command: ".uno:CharFontName" } },
      { doc: 7, req: { cmd: "command_values", command: ".uno:StyleApply" } },
    ]);
    expect(options("Police")).toEqual(["Arial", "DejaVu Sans", "Éléphant", "Liberation Serif"]);
    expect(valueOf("Police")).toBe("Arial");
    // The applied style reported by its French name is the list's "Standard", shown once.
    expect(options("Style de paragraphe")).toEqual(["Style par défaut", "Corps de texte", "Titre 1", "Signature", "Zèbre"]);
    expect(valueOf("Style de paragraphe")).toBe("Standard");
  });

  it("asks no styles outside text documents and has no style list there", async () => {
    const { back } = show("spreadsheet");
    await settle();
    expect(back.sent("doc_call").map((a) => (a.req as { command: string }).command)).toEqual([".uno:CharFontName"]);
    expect(screen.queryByRole("combobox", { name: "Style de paragraphe" })).toBeNull();
  });

  it.each<[string, unknown]>([
    ["a text", "pas du JSON"],
    ["an object without the member", { autre: { Arial: [] } }],
    ["an object whose member is a text", { commandValues: "Arial" }],
    ["a list", [1, 2]],
    ["nothing", null],
  ])("leaves the lists empty when `values` is %s, and the buttons still work", async (_, values) => {
    const { command } = show("text", { ".uno:CharFontName": "Carlito", ".uno:StyleApply": "Titre 2" }, engine({}, values));
    await settle();
    expect(options("Police")).toEqual(["Carlito"]);
    expect(options("Style de paragraphe")).toEqual(["Titre 2"]);
    fireEvent.click(screen.getByRole("button", { name: "Gras (Ctrl+B)" }));
    expect(command).toHaveBeenCalledWith(".uno:Bold", null);
  });
});

describe("formatting toolbar controls", () => {
  it("sends the command of each list choice and colour with its arguments", async () => {
    const { command } = show("text", { ".uno:FontHeight": "13" });
    await settle();
    expect(options("Taille").slice(0, 2)).toEqual(["13", "8"]);
    fireEvent.change(screen.getByRole("combobox", { name: "Taille" }), { target: { value: "10.5" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Police" }), { target: { value: "Éléphant" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Style de paragraphe" }), { target: { value: "Heading 1" } });
    fireEvent.change(screen.getByLabelText("Couleur du texte"), { target: { value: "#0000ff" } });
    fireEvent.change(screen.getByLabelText("Surlignage"), { target: { value: "#ffffff" } });
    expect(command.mock.calls).toEqual([
      [".uno:FontHeight", { "FontHeight.Height": { type: "float", value: 10.5 } }],
      [".uno:CharFontName", { "CharFontName.FamilyName": { type: "string", value: "Éléphant" } }],
      [".uno:StyleApply", { Style: { type: "string", value: "Heading 1" }, FamilyName: { type: "string", value: "ParagraphStyles" } }],
      [".uno:Color", { Color: { type: "long", value: 255 } }],
      [".uno:CharBackColor", { CharBackColor: { type: "long", value: 16777215 } }],
    ]);
    // The colour fields start from their own colours, whatever the document holds.
    expect((screen.getByLabelText("Couleur du texte") as HTMLInputElement).value).toBe("#0000ff");
  });

  it("sends a spacing and shows its placeholder again", () => {
    const { command } = show("presentation");
    const spacing = screen.getByRole("combobox", { name: "Interligne" }) as HTMLSelectElement;
    expect([...spacing.options].map((o) => o.textContent)).toEqual(["Interligne", "Simple", "1,5 ligne", "Double"]);
    fireEvent.change(spacing, { target: { value: ".uno:SpacePara15" } });
    expect(command).toHaveBeenCalledWith(".uno:SpacePara15", null);
    expect(spacing.value).toBe("");
  });

  it("runs the file and dialog buttons' entries and sends the others' commands", () => {
    const { command, run } = show("spreadsheet");
    for (const name of ["Enregistrer (Ctrl+S)", "Imprimer (Ctrl+P)", "Exporter en PDF", "Format des cellules…", "Rechercher et remplacer (Ctrl+H)"])
      fireEvent.click(screen.getByRole("button", { name }));
    for (const name of ["Centrer", "Somme automatique", "Annuler (Ctrl+Z)"]) fireEvent.click(screen.getByRole("button", { name }));
    expect(run.mock.calls.map(([e]) => e)).toEqual([
      toolbarEntries.save,
      toolbarEntries.print,
      toolbarEntries.exportPdf,
      catalogue.cellFormat,
      catalogue.find,
    ]);
    expect(command.mock.calls).toEqual([
      [".uno:AlignHorizontalCenter", null],
      [".uno:AutoSum", null],
      [".uno:Undo", null],
    ]);
  });

  it("follows the state map at each rendering", () => {
    const { rerender } = show("spreadsheet", { ".uno:CenterPara": "true", ".uno:Undo": "false", ".uno:Bold": "false" });
    const button = (name: string) => screen.getByRole("button", { name });
    expect(button("Centrer").getAttribute("aria-pressed")).toBe("true");
    expect(button("Centrer").className).toBe("tb on");
    expect(button("Annuler (Ctrl+Z)")).toHaveProperty("disabled", false);
    expect(button("Gras (Ctrl+B)").getAttribute("aria-pressed")).toBe("false");
    expect(button("Gras (Ctrl+B)").className).toBe("tb b");
    // Buttons without an active state expose none.
    expect(button("Somme automatique").hasAttribute("aria-pressed")).toBe(false);

    rerender({ ".uno:AlignHorizontalCenter": "false", ".uno:Undo": "disabled", ".uno:Bold": "true" });
    expect(button("Centrer").getAttribute("aria-pressed")).toBe("false");
    expect(button("Annuler (Ctrl+Z)")).toHaveProperty("disabled", true);
    expect(button("Gras (Ctrl+B)").className).toBe("tb b on");
  });

  it("gives a document of another type the blocks 1, 3, 4 and 5", () => {
    show("other");
    const groups = [...document.querySelectorAll(".toolbar > .group")];
    expect(groups.map((g) => within(g as HTMLElement).getAllByRole("button")[0].getAttribute("title"))).toEqual([
      "Enregistrer (Ctrl+S)",
      "Gras (Ctrl+B)",
      "Aligner à gauche",
      "Exposant",
    ]);
    expect(screen.getByLabelText("Surlignage")).toBeTruthy();
  });

  it("keeps the focus in the document when a button is pressed, not when a list or colour is", () => {
    show("drawing");
    for (const name of ["Gras (Ctrl+B)", "Rectangle", "Enregistrer (Ctrl+S)"])
      expect(fireEvent.mouseDown(screen.getByRole("button", { name })), name).toBe(false);
    expect(fireEvent.mouseDown(screen.getByRole("combobox", { name: "Police" }))).toBe(true);
    expect(fireEvent.mouseDown(screen.getByLabelText("Couleur de remplissage"))).toBe(true);
  });
});

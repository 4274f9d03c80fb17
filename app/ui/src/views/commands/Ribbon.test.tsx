// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { catalogue, type Entry } from "../../lib/commands/catalogue";
import type { UnoArgs } from "../../lib/commands/run";
import { BridgeContext } from "../bridgeContext";
import { fakeBackEnd } from "../shell/testing/fakes";
import { Ribbon } from "./Ribbon";

afterEach(cleanup);

function show(type: string, states: Record<string, string> = {}) {
  const back = fakeBackEnd({ doc_call: () => ({ id: 1, ok: true, values: { commandValues: { Arial: [] } } }) });
  const command = vi.fn<(command: string, args?: UnoArgs | null) => void>();
  const run = vi.fn<(entry: Entry) => void>();
  const tree = (t: string, s: Record<string, string>) => (
    <BridgeContext.Provider value={back.bridge}>
      <Ribbon type={t} doc={3} states={s} command={command} run={run} />
    </BridgeContext.Provider>
  );
  const view = render(tree(type, states));
  return { back, command, run, rerender: (t: string, s = states) => view.rerender(tree(t, s)) };
}

const tabs = () => screen.getAllByRole("tab");
const tab = (name: string) => screen.getByRole("tab", { name });
const body = () => document.querySelector(".ribbon > [role=toolbar]") as HTMLElement;

describe("ribbon", () => {
  it("opens on the formatting toolbar and shows a tab's groups of buttons when chosen", () => {
    const { run } = show("text");
    expect(tabs().map((t) => t.textContent)).toEqual(["Accueil", "Insertion", "Mise en page", "Révision", "Affichage"]);
    expect(tab("Accueil").getAttribute("aria-selected")).toBe("true");
    expect(tab("Accueil").className).toBe("active");
    expect(body().className).toBe("toolbar");
    expect(screen.getByRole("combobox", { name: "Style de paragraphe" })).toBeTruthy();

    fireEvent.click(tab("Insertion"));
    expect(tab("Insertion").getAttribute("aria-selected")).toBe("true");
    expect(tab("Accueil").getAttribute("aria-selected")).toBe("false");
    expect(body().className).toBe("toolbar ribbon-body");
    const groups = [...body().querySelectorAll(".rgroup")];
    expect(groups.map((g) => g.querySelector(".rgroup-label")?.textContent)).toEqual([
      "Pages",
      "Objets",
      "Symboles",
      "Liens",
      "Notes et champs",
    ]);
    const objects = within(groups[1] as HTMLElement).getAllByRole("button");
    expect(objects.map((b) => b.querySelector(".rb-label")?.textContent)).toEqual([
      "Tableau",
      "Image",
      "Diagramme",
      "Zone de texte",
      "Formule mathématique",
    ]);
    const table = objects[0];
    expect(table.getAttribute("title")).toBe("Tableau…");
    expect(table.className).toBe("rb");
    expect(table.querySelector("svg")?.getAttribute("width")).toBe("22");
    // An entry without an icon keeps the icon's room.
    const section = within(groups[0] as HTMLElement).getByTitle("Section…");
    expect(section.querySelector("svg")).toBeNull();
    expect(section.querySelector(".rb-noicon")).not.toBeNull();

    fireEvent.click(table);
    fireEvent.click(section);
    expect(run.mock.calls.map(([e]) => e)).toEqual([catalogue.table, catalogue.section]);
  });

  it.each<[string, Record<string, string>, boolean, string | null]>([
    ["Enregistrer les modifications", { ".uno:TrackChanges": "true" }, false, "true"],
    ["Enregistrer les modifications", { ".uno:TrackChanges": "false" }, false, "false"],
    ["Enregistrer les modifications", { ".uno:TrackChanges": "disabled" }, true, "false"],
    ["Synonymes…", { ".uno:ThesaurusDialog": "disabled" }, true, null],
    ["Synonymes…", { ".uno:ThesaurusDialog": "true" }, false, null],
  ])("shows %s with the states %j as disabled %s, pressed %s", (title, states, disabled, pressed) => {
    show("text", states);
    fireEvent.click(tab("Révision"));
    const button = screen.getByTitle(title);
    expect(button).toHaveProperty("disabled", disabled);
    expect(button.getAttribute("aria-pressed")).toBe(pressed);
    expect(button.className).toBe(pressed === "true" ? "rb on" : "rb");
  });

  it("never disables an action nor shows it pressed", () => {
    show("text", { print: "disabled", ".uno:Print": "disabled" });
    fireEvent.click(tab("Mise en page"));
    const print = screen.getByTitle(catalogue.print.label);
    expect(print).toHaveProperty("disabled", false);
    expect(print.hasAttribute("aria-pressed")).toBe(false);
  });

  it("keeps the chosen tab across renderings, the last one when the new type has fewer", () => {
    const { rerender } = show("spreadsheet");
    fireEvent.click(tab("Affichage"));
    rerender("spreadsheet", { ".uno:FreezePanes": "true" });
    expect(screen.getByTitle("Figer lignes et colonnes").className).toBe("rb on");
    rerender("text");
    expect(tabs()).toHaveLength(5);
    expect(tab("Affichage").getAttribute("aria-selected")).toBe("true");
    expect(within(body()).getAllByRole("button").map((b) => b.getAttribute("title"))).toEqual([
      "Zoom arrière",
      "Zoom avant",
      "Ajuster à la largeur",
      "Marques de formatage",
    ]);
  });

  it("shows a new toolbar when Accueil is chosen again, which asks for its lists again", async () => {
    const { back } = show("drawing");
    await act(async () => {});
    fireEvent.click(tab("Page"));
    fireEvent.click(tab("Accueil"));
    await act(async () => {});
    expect(back.sent("doc_call")).toEqual([
      { doc: 3, req: { cmd: "command_values", command: ".uno:CharFontName" } },
      { doc: 3, req: { cmd: "command_values", command: ".uno:CharFontName" } },
    ]);
    expect(screen.getByRole("option", { name: "Arial" })).toBeTruthy();
  });

  it("keeps the focus in the document when a tab or a button is pressed", () => {
    show("presentation");
    expect(fireEvent.mouseDown(tab("Diaporama"))).toBe(false);
    fireEvent.click(tab("Diaporama"));
    expect(fireEvent.mouseDown(screen.getByTitle("Lancer le diaporama"))).toBe(false);
  });
});

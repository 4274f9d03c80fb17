// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Bridge } from "../../lib/bridge";
import { NOTES, STATE_TEXTS, type CorrectorStatus, type Options } from "../../lib/dialogs/proofreading";
import { OPTIONS, status } from "../../lib/testing/corrector";
import { deferred, type Deferred } from "../../lib/testing/deferred";
import { BridgeContext } from "../bridgeContext";
import { ProofreadingOptions } from "./ProofreadingOptions";

afterEach(cleanup);

function open() {
  const first = deferred<CorrectorStatus>();
  const sent: { options: Options; answer: Deferred<CorrectorStatus> }[] = [];
  const opened = deferred<null>();
  const bridge = {
    ulvocorrect_status: vi.fn(() => first.promise),
    ulvocorrect_set_options: vi.fn(({ options }: { options: Options }) => {
      const answer = deferred<CorrectorStatus>();
      sent.push({ options, answer });
      return answer.promise;
    }),
    ulvocorrect_open_app: vi.fn(() => opened.promise),
  };
  const onClose = vi.fn();
  const onMessage = vi.fn();
  render(
    <BridgeContext.Provider value={bridge as unknown as Bridge}>
      <ProofreadingOptions onClose={onClose} onMessage={onMessage} />
    </BridgeContext.Provider>,
  );
  return { first, sent, opened, bridge, onClose, onMessage };
}

async function opened(s: CorrectorStatus = status()) {
  const d = open();
  await act(async () => d.first.resolve(s));
  return d;
}

const box = (name: RegExp | string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;
const enabledBox = () => box(/^Corriger le français avec UlvoCorrect/);
const group = () => document.querySelector("fieldset")!;

describe("proofreading options", () => {
  it("shows nothing until the status arrives, then the version and the stored options", async () => {
    const d = open();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(d.bridge.ulvocorrect_status).toHaveBeenCalledTimes(1);
    await act(async () => d.first.resolve(status({ options: { ...OPTIONS, international: true, variant: "1990", style: true } })));
    const heading = screen.getByRole("heading", { level: 2 });
    expect(heading.textContent).toBe("UlvoCorrect 3.1");
    expect(heading.querySelector(".version")!.textContent).toBe("3.1");
    expect(screen.getByRole("dialog", { name: "UlvoCorrect" })).toBeTruthy();
    expect(enabledBox().checked).toBe(true);
    expect((screen.getByRole("radio", { name: "Français international" }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("radio", { name: "Français québécois" }) as HTMLInputElement).checked).toBe(false);
    const variant = screen.getByRole("combobox", { name: "Orthographe" }) as HTMLSelectElement;
    expect([...variant.options].map((o) => [o.value, o.text])).toEqual([
      ["toutes", "Toutes les variantes"],
      ["classique", "Traditionnelle"],
      ["1990", "Rectifiée (1990)"],
    ]);
    expect(variant.value).toBe("1990");
    expect(box(/^Signaler les particularités régionales/).checked).toBe(true);
    expect(box(/^Suggestions de style/).checked).toBe(true);
    expect(screen.getByText(NOTES.usual).className).toBe("note");
  });

  it.each<[string, Partial<CorrectorStatus>, string, string, boolean]>([
    ["not installed", { installed: false, enabledForUlvoOffice: false, version: null, hasApp: false, active: false }, STATE_TEXTS.notInstalled, "uc-state off", true],
    ["not enabled for UlvoOffice", { enabledForUlvoOffice: false, active: false, writerOnly: true }, STATE_TEXTS.notEnabled, "uc-state off", true],
    ["in a window of another kind", { writerOnly: true, active: false }, STATE_TEXTS.writerOnly, "uc-state off", false],
    ["active", {}, STATE_TEXTS.active, "uc-state on", false],
    ["switched off", { active: false, options: { ...OPTIONS, enabled: false } }, STATE_TEXTS.inactive, "uc-state off", false],
  ])("reads %s", async (_name, change, text, className, disabled) => {
    await opened(status(change));
    expect(screen.getByText(text).className).toBe(className);
    expect(group().disabled).toBe(disabled);
  });

  it("disables the controls of a proofreader not enabled for UlvoOffice but shows what is stored", async () => {
    await opened(status({ enabledForUlvoOffice: false, options: { ...OPTIONS, regional: false } }));
    expect(group().disabled).toBe(true);
    expect(box(/^Signaler les particularités régionales/).checked).toBe(false);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("offers to open UlvoCorrect's window only when it has one (%s)", async (hasApp, count) => {
    await opened(status({ installed: false, enabledForUlvoOffice: false, hasApp }));
    expect(screen.queryAllByRole("button", { name: "Ouvrir UlvoCorrect…" })).toHaveLength(count);
  });

  it("sends the whole record when the first box is unticked and shows it once answered", async () => {
    const d = await opened();
    fireEvent.click(enabledBox());
    expect(d.sent.map((s) => s.options)).toEqual([{ ...OPTIONS, enabled: false }]);
    // The box follows the back end's answer, not the click.
    expect(enabledBox().checked).toBe(true);
    expect(screen.getByText(NOTES.enablingChanged)).toBeTruthy();
    await act(async () => d.sent[0].answer.resolve(status({ active: false, options: { ...OPTIONS, enabled: false } })));
    expect(enabledBox().checked).toBe(false);
    expect(screen.getByText(STATE_TEXTS.inactive)).toBeTruthy();
    // The note about reopening documents stays for the rest of the dialog's life.
    fireEvent.click(box(/^Suggestions de style/));
    await act(async () => d.sent[1].answer.resolve(status({ active: false, options: d.sent[1].options })));
    expect(screen.getByText(NOTES.enablingChanged)).toBeTruthy();
  });

  it("keeps both of two quick changes", async () => {
    const d = await opened();
    fireEvent.click(screen.getByRole("radio", { name: "Français international" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Orthographe" }), { target: { value: "classique" } });
    expect(d.sent.map((s) => s.options)).toEqual([
      { ...OPTIONS, international: true },
      { ...OPTIONS, international: true, variant: "classique" },
    ]);
    await act(async () => {
      d.sent[0].answer.resolve(status({ options: d.sent[0].options }));
      d.sent[1].answer.resolve(status({ options: d.sent[1].options }));
    });
    expect((screen.getByRole("radio", { name: "Français international" }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("combobox", { name: "Orthographe" }) as HTMLSelectElement).value).toBe("classique");
  });

  it("shows a refused change as an error notice alone and keeps the controls", async () => {
    const d = await opened();
    fireEvent.click(box(/^Signaler les particularités régionales/));
    await act(async () => d.sent[0].answer.reject("/home/u/.local/share/fr.pelmora.office : Permission non accordée"));
    expect(d.onMessage).toHaveBeenCalledWith("/home/u/.local/share/fr.pelmora.office : Permission non accordée", "error");
    expect(box(/^Signaler les particularités régionales/).checked).toBe(true);
  });

  it("opens UlvoCorrect's window and shows its failure alone, staying open", async () => {
    const d = await opened();
    fireEvent.click(screen.getByRole("button", { name: "Ouvrir UlvoCorrect…" }));
    expect(d.bridge.ulvocorrect_open_app).toHaveBeenCalledTimes(1);
    await act(async () => d.opened.reject("UlvoCorrect n'est pas installé"));
    expect(d.onMessage).toHaveBeenCalledWith("UlvoCorrect n'est pas installé", "error");
    expect(d.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("shows a stored spelling variant the list does not offer as it is", async () => {
    await opened(status({ options: { ...OPTIONS, variant: "ancienne" } }));
    expect((screen.getByRole("combobox", { name: "Orthographe" }) as HTMLSelectElement).value).toBe("ancienne");
  });

  it("closes from Fermer and the backdrop, not from a click inside nor from Escape", async () => {
    const d = await opened();
    fireEvent.click(screen.getByRole("dialog"));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(d.onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector(".dialog-backdrop")!);
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(d.onClose).toHaveBeenCalledTimes(2);
  });
});

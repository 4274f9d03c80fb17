// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { askPassword, PasswordPrompt } from "./PasswordPrompt";

afterEach(cleanup);

function prompt(wrong = false) {
  const answers: (string | null)[] = [];
  const view = render(<PasswordPrompt name="coffre.odt" wrong={wrong} onDone={(p) => answers.push(p)} />);
  const $ = (css: string) => view.container.querySelector(css) as HTMLElement;
  return { answers, $ };
}

describe("the password prompt", () => {
  it("asks with the file name, the field focused, Ouvrir waiting for a password", () => {
    const p = prompt();
    expect(p.$('form[role="dialog"]').getAttribute("aria-label")).toBe("Mot de passe");
    expect(p.$(".lo-title span").textContent).toBe("Document protégé — coffre.odt");
    expect(p.$(".print-body label").textContent).toBe("Ce document est protégé par un mot de passe :");
    expect(document.activeElement).toBe(p.$("input"));
    expect((p.$("input") as HTMLInputElement).type).toBe("password");
    expect((p.$(".primary") as HTMLButtonElement).disabled).toBe(true);
    // Enter on an empty field neither answers nor closes.
    fireEvent.submit(p.$("form"));
    expect(p.answers).toEqual([]);
  });

  it("words the second attempt as a refusal, with an empty field", () => {
    const p = prompt(true);
    expect(p.$(".print-body label").textContent).toBe("Mot de passe incorrect. Essayez de nouveau :");
    expect((p.$("input") as HTMLInputElement).value).toBe("");
  });

  it("answers the typed password", () => {
    const p = prompt();
    fireEvent.change(p.$("input"), { target: { value: "sésame" } });
    expect((p.$(".primary") as HTMLButtonElement).disabled).toBe(false);
    fireEvent.submit(p.$("form"));
    expect(p.answers).toEqual(["sésame"]);
  });

  it.each<[string, (p: ReturnType<typeof prompt>) => void]>([
    ["Annuler", (p) => fireEvent.click(p.$(".secondary"))],
    ["×", (p) => fireEvent.click(p.$('.lo-title button[title="Fermer"]'))],
    ["Escape", (p) => fireEvent.keyDown(p.$("input"), { key: "Escape" })],
    ["the backdrop", (p) => fireEvent.pointerDown(p.$(".dialog-backdrop"))],
  ])("gives up on %s", (_name, act) => {
    const p = prompt();
    fireEvent.change(p.$("input"), { target: { value: "x" } });
    act(p);
    expect(p.answers).toEqual([null]);
  });

  it("does not give up on a press inside the form", () => {
    const p = prompt();
    fireEvent.pointerDown(p.$(".print-body"));
    expect(p.answers).toEqual([]);
  });

  it("lives in a root of its own and leaves nothing behind", async () => {
    const before = document.body.children.length;
    let answer: string | null | undefined;
    await act(async () => {
      void askPassword("coffre.odt", false).then((a) => (answer = a));
    });
    expect(document.body.children.length).toBe(before + 1);
    const input = document.body.querySelector('form[aria-label="Mot de passe"] input')!;
    fireEvent.change(input, { target: { value: "sésame" } });
    await act(async () => {
      fireEvent.submit(input.closest("form")!);
    });
    expect(answer).toBe("sésame");
    expect(document.body.children.length).toBe(before);
  });
});

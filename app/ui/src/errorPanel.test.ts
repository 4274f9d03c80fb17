// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { showError } from "./errorPanel";

afterEach(() => {
  document.body.replaceChildren();
});

const panels = () => [...document.querySelectorAll("body > .fatal-panel")];
const blocks = () => [...document.querySelectorAll(".fatal-panel > .fatal-block")];
const close = (block: Element) => (block.querySelector("button.fatal-close") as HTMLButtonElement).click();

describe("error panel", () => {
  it("stacks one block per failure in one panel, in order, each logged and shown as text", () => {
    const log = vi.fn();
    showError("<b>première</b>", log);
    showError(Object.assign(new Error("seconde"), { stack: "at vue.tsx:12" }), log);
    expect(panels()).toHaveLength(1);
    expect(blocks().map((b) => b.querySelector("pre.fatal")!.textContent)).toEqual([
      "Erreur de l'interface d'UlvoOffice :\n<b>première</b>\n",
      "Erreur de l'interface d'UlvoOffice :\nseconde\nat vue.tsx:12",
    ]);
    expect(document.querySelector("b")).toBeNull();
    expect(log.mock.calls).toEqual([["<b>première</b>\n"], ["seconde\nat vue.tsx:12"]]);
  });

  it("closes each block with its own button, and goes with the last one", () => {
    showError("une", () => {});
    showError("deux", () => {});
    showError("trois", () => {});
    const button = blocks()[1].querySelector("button.fatal-close") as HTMLButtonElement;
    expect([button.type, button.title, button.getAttribute("aria-label"), button.textContent]).toEqual(["button", "Fermer", "Fermer", "×"]);
    close(blocks()[1]);
    expect(blocks().map((b) => b.querySelector("pre")!.textContent!.split("\n")[1])).toEqual(["une", "trois"]);
    close(blocks()[0]);
    close(blocks()[0]);
    expect(panels()).toEqual([]);
    // A later failure opens the panel again.
    showError("quatre", () => {});
    expect(panels()).toHaveLength(1);
    expect(blocks()).toHaveLength(1);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Bridge } from "../../lib/bridge";
import { deferred, type Deferred } from "../../lib/testing/deferred";
import { BridgeContext } from "../bridgeContext";
import { Dictionary } from "./Dictionary";

afterEach(cleanup);

function open(initialWord: string) {
  const calls: { what: string; word: string; answer: Deferred<string> }[] = [];
  const bridge = {
    ulvocorrect_lookup: vi.fn((args: { what: string; word: string }) => {
      const answer = deferred<string>();
      calls.push({ ...args, answer });
      return answer.promise;
    }),
  };
  const onClose = vi.fn();
  render(
    <BridgeContext.Provider value={bridge as unknown as Bridge}>
      <Dictionary initialWord={initialWord} onClose={onClose} />
    </BridgeContext.Provider>,
  );
  return { calls, onClose };
}

const field = () => screen.getByPlaceholderText("Mot ou verbe") as HTMLInputElement;
const result = () => document.querySelector("pre")!;
const tab = (name: string) => screen.getByRole("button", { name });
const asked = (calls: { what: string; word: string }[]) => calls.map((c) => [c.what, c.word]);

describe("dictionary", () => {
  it("looks the first word up at opening and keeps the answer's lines", async () => {
    const d = open("maison");
    expect(screen.getByRole("dialog", { name: "Dictionnaire UlvoCorrect" }).className).toBe("ulvocorrect-dialog dictionary");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Dictionnaire UlvoCorrect");
    expect(document.activeElement).toBe(field());
    expect(field().value).toBe("maison");
    expect(asked(d.calls)).toEqual([["definir", "maison"]]);
    expect([result().className, result().textContent]).toEqual(["result", "Recherche…"]);
    expect(screen.getAllByRole("button").map((b) => [b.textContent, b.className])).toEqual([
      ["Chercher", ""],
      ["Définition", "active"],
      ["Synonymes", ""],
      ["Antonymes", ""],
      ["Conjugaison", ""],
      ["Fermer", "primary"],
    ]);
    const answer = "maison, n. f.\n  1. Bâtiment d'habitation.\n  2. <b>Famille</b>.";
    await act(async () => d.calls[0].answer.resolve(answer));
    expect(result().textContent).toBe(answer);
    expect(result().querySelector("b")).toBeNull();
  });

  it.each(["", "  "])("opens with %j without a look-up", (word) => {
    const d = open(word);
    expect(d.calls).toEqual([]);
    expect(result().textContent).toBe("Saisissez un mot.");
  });

  it("looks the trimmed field up on submit, once per word", async () => {
    const d = open("");
    fireEvent.change(field(), { target: { value: "  courir " } });
    fireEvent.submit(field());
    fireEvent.click(screen.getByRole("button", { name: "Chercher" }));
    expect(asked(d.calls)).toEqual([["definir", "courir"]]);
    fireEvent.change(field(), { target: { value: "" } });
    fireEvent.submit(field());
    expect(d.calls).toHaveLength(1);
    expect(result().textContent).toBe("Saisissez un mot.");
  });

  it("runs one new look-up per other tab and shows only the latest answer", async () => {
    const d = open("beau");
    fireEvent.click(tab("Définition"));
    fireEvent.click(tab("Synonymes"));
    fireEvent.click(tab("Antonymes"));
    expect(asked(d.calls)).toEqual([
      ["definir", "beau"],
      ["synonymes", "beau"],
      ["antonymes", "beau"],
    ]);
    expect(tab("Antonymes").className).toBe("active");
    await act(async () => {
      d.calls[2].answer.resolve("laid");
      d.calls[1].answer.resolve("joli");
      d.calls[0].answer.reject("trop tard");
    });
    expect([result().className, result().textContent]).toEqual(["result", "laid"]);
  });

  it("shows a refused word in the result as an error", async () => {
    const d = open("-v");
    expect(asked(d.calls)).toEqual([["definir", "-v"]]);
    await act(async () => d.calls[0].answer.reject("sélectionnez un mot"));
    expect([result().className, result().textContent]).toEqual(["result error", "sélectionnez un mot"]);
  });

  it("closes from Fermer and the backdrop, and drops a later answer", async () => {
    const d = open("vite");
    fireEvent.click(screen.getByRole("dialog"));
    expect(d.onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector(".dialog-backdrop")!);
    fireEvent.click(tab("Fermer"));
    expect(d.onClose).toHaveBeenCalledTimes(2);
    cleanup();
    await act(async () => d.calls[0].answer.resolve("rapidement"));
  });
});

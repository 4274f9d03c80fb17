// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CorrectorStatus } from "../../lib/bridge";
import type { AppKind } from "../../lib/shell/kinds";
import { BridgeContext } from "../bridgeContext";
import { HomeScreen } from "./HomeScreen";
import { fakeBackEnd, type Handler } from "./testing/fakes";

afterEach(cleanup);

function status(enabledForUlvoOffice: boolean, version: string | null, enabled: boolean): CorrectorStatus {
  return {
    installed: true,
    enabledForUlvoOffice,
    version,
    hasApp: true,
    settingsFile: "",
    running: false,
    active: false,
    writerOnly: false,
    options: { enabled, international: false, variant: "toutes", style: false, regional: true },
  };
}

async function home(app: AppKind, recents: string[] = [], handlers: Record<string, Handler> = {}) {
  const back = fakeBackEnd({ ulvocorrect_status: () => status(false, null, true), ...handlers });
  const calls: string[] = [];
  const view = render(
    <BridgeContext.Provider value={back.bridge}>
      <HomeScreen
        app={app}
        recents={recents}
        onNew={(t) => calls.push(`new ${t}`)}
        onOpen={() => calls.push("open")}
        onOpenPdf={() => calls.push("open pdf")}
        onOpenPath={(p) => calls.push(`path ${p}`)}
        onUlvoCorrect={() => calls.push("ulvocorrect")}
        onMessage={(t, k) => calls.push(`${k} ${t}`)}
      />
    </BridgeContext.Provider>,
  );
  await act(async () => {});
  const $$ = (css: string) => [...view.container.querySelectorAll(css)];
  return { back, calls, view, $$, $: (css: string) => view.container.querySelector(css) };
}

const cards = (h: Awaited<ReturnType<typeof home>>) =>
  h.$$(".new-card").map((c) => `${c.querySelector(".label")!.textContent} / ${c.querySelector(".app")!.textContent}`);

describe("the home screen", () => {
  it.each<[AppKind, string, string[]]>([
    [
      "office",
      "Nouveau",
      [
        "Document texte / UlvoWriter",
        "Classeur / UlvoSheet",
        "Présentation / UlvoPresent",
        "Dessin / UlvoDraw",
        "Lire un PDF / UlvoPDF",
        "Ouvrir un fichier… / Ctrl+O",
      ],
    ],
    ["writer", "Nouveau", ["Document vierge / UlvoWriter", "Ouvrir un fichier… / Ctrl+O"]],
    ["sheet", "Nouveau", ["Classeur vierge / UlvoSheet", "Ouvrir un fichier… / Ctrl+O"]],
    ["pdf", "Ouvrir", ["Ouvrir un PDF… / Ctrl+O"]],
  ])("of the %s kind", async (app, first, expected) => {
    const h = await home(app);
    expect(h.$$("h2").map((e) => e.textContent)).toEqual([first, "Récents"]);
    expect(cards(h)).toEqual(expected);
    expect(h.$(".home")!.className).toBe(`home app-${app}`);
    expect(h.$(".new-card.open .open-icon svg")!.getAttribute("width")).toBe("44");
    expect(h.$(".empty")!.textContent).toBe("Aucun document récent. Les fichiers ouverts apparaîtront ici.");
    expect(Boolean(h.$("footer .link"))).toBe(app !== "pdf");
    for (const card of h.$$(".new-card")) fireEvent.click(card);
    const expectedCalls: Record<AppKind, string[]> = {
      office: ["new text", "new spreadsheet", "new presentation", "new drawing", "open pdf", "open"],
      writer: ["new text", "open"],
      sheet: ["new spreadsheet", "open"],
      present: [],
      draw: [],
      pdf: ["open"],
    };
    expect(h.calls).toEqual(expectedCalls[app]);
  });

  it("lists the kind's recent files with their icon, name and folder as text", async () => {
    const h = await home("writer", ["/a/b.docx", "/a/c.xlsx", "/a/<img src=x onerror=alert(1)>.xyz", "/a/Rapport.DOCX"]);
    const rows = h.$$(".recents button").map((b) => [
      b.getAttribute("title"),
      b.querySelector("img")!.getAttribute("src"),
      b.querySelector(".name")!.textContent,
      b.querySelector(".path")!.textContent,
    ]);
    expect(rows).toEqual([
      ["/a/b.docx", "/icons/mime-document.svg", "b.docx", "/a/"],
      ["/a/<img src=x onerror=alert(1)>.xyz", "/icons/mime-document.svg", "<img src=x onerror=alert(1)>.xyz", "/a/"],
      ["/a/Rapport.DOCX", "/icons/mime-document.svg", "Rapport.DOCX", "/a/"],
    ]);
    expect(h.$(".recents img:not([src^='/icons/'])")).toBeNull();
    fireEvent.click(h.$$(".recents button")[2]);
    expect(h.calls).toEqual(["path /a/Rapport.DOCX"]);
  });

  it.each<[string, Handler, string]>([
    ["enabled, switched off", () => status(true, "1.4", false), "Correction : UlvoCorrect 1.4 (désactivé)"],
    ["enabled", () => status(true, "1.4", true), "Correction : UlvoCorrect 1.4"],
    ["enabled, no version", () => status(true, null, true), "Correction : UlvoCorrect "],
    ["not for the suite", () => status(false, "1.4", true), "Correction : correcteur intégré"],
    [
      "failing",
      () => {
        throw "absent";
      },
      "Correction : correcteur intégré",
    ],
  ])("reads the proofreader's state: %s", async (_name, answer, text) => {
    const h = await home("writer", [], { ulvocorrect_status: answer });
    expect(h.$("footer .link")!.textContent).toBe(text);
    fireEvent.click(h.$("footer .link")!);
    expect(h.calls).toEqual(["ulvocorrect"]);
  });

  it("opens the product's site outside the window, and tells when it cannot", async () => {
    const h = await home("writer", [], {
      open_url: vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce("ouverture impossible (1)"),
    });
    const link = h.$("footer a")!;
    expect(link.getAttribute("rel")).toBe("noreferrer");
    expect(link.textContent).toBe("office.pelmora.fr");
    const first = fireEvent.click(link);
    expect(first).toBe(false);
    fireEvent.click(link);
    await act(async () => {});
    expect(h.back.sent("open_url")).toEqual([{ url: "https://office.pelmora.fr" }, { url: "https://office.pelmora.fr" }]);
    expect(h.calls).toEqual(["error ouverture impossible (1)"]);
  });
});

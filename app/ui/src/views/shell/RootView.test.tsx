// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { DocumentInfo, Launch } from "../../lib/bridge";
import { BridgeContext } from "../bridgeContext";
import { PageShellContext } from "./pageShell";
import { RootView } from "./RootView";
import { fakeCanvas } from "../document/testing/fakes";
import { blankPaint, fakeBackEnd, fakePageShell, type Handler } from "./testing/fakes";

function typeOf(path: string): DocumentInfo["type"] {
  if (path.endsWith(".xlsx")) return "spreadsheet";
  if (path.endsWith(".pdf")) return "pdf";
  if (path.endsWith(".pptx")) return "presentation";
  return "text";
}

function world(kind: string, launches: Launch[][] = [[]], handlers: Record<string, Handler> = {}) {
  let nextDoc = 1;
  const info = (path: string): DocumentInfo => ({
    doc: nextDoc++,
    path,
    type: typeOf(path),
    parts: 1,
    part: 0,
    part_names: [],
    width: 0,
    height: 0,
    read_only: false,
    locked_by: null,
  });
  const back = fakeBackEnd({
    app_info: () => ({ kind, name: "?" }),
    recent_files: (a) => (a.add ? [a.add] : []),
    take_launches: () => launches.shift() ?? [],
    route_files: (a) => a.files,
    doc_open: (a) => info(String(a.path)),
    pdf_open: (a) => info(String(a.path)),
    new_document: (a) => `/tmp/UlvoOffice/Sans titre 17.${a.kind === "spreadsheet" ? "xlsx" : "docx"}`,
    doc_call: () => ({ id: 1, ok: true }),
    ulvocorrect_status: () => {
      throw "absent";
    },
    ...handlers,
  });
  const page = fakePageShell();
  const view = render(
    <BridgeContext.Provider value={back.bridge}>
      <PageShellContext.Provider value={page.shell}>
        <RootView />
      </PageShellContext.Provider>
    </BridgeContext.Provider>,
  );
  return { back, page, view, $: (css: string) => view.container.querySelector(css), $$: (css: string) => [...view.container.querySelectorAll(css)] };
}

// Nothing but the empty page frame.
const emptyPage = (root: HTMLElement) =>
  root.children.length === 1 && root.children[0].className === "app" && root.children[0].childNodes.length === 0;

const flush = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const tabTexts = (w: ReturnType<typeof world>) =>
  w.$$(".tabbar .tab").map((t) => (t.classList.contains("active") ? "*" : "") + (t.querySelector(".name")?.textContent ?? t.textContent));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.querySelectorAll(".fatal-panel").forEach((e) => e.remove());
});

describe("start-up", () => {
  it("learns the kind, shows the home tab, titles the window and warms an engine 800 ms after the launches", async () => {
    const w = world("writer");
    expect(emptyPage(w.view.container)).toBe(true);
    await flush();
    expect(w.$(".app")!.className).toBe("app app-writer");
    expect(tabTexts(w)).toEqual(["*Accueil"]);
    expect(w.$(".home")).not.toBeNull();
    expect(w.page.titles.at(-1)).toBe("UlvoWriter");
    expect(w.back.sent("take_launches")).toHaveLength(1);
    await flush(799);
    expect(w.back.sent("warm_engine")).toHaveLength(0);
    await flush(1);
    expect(w.back.sent("warm_engine")).toHaveLength(1);
    // The home tab's menu bar.
    expect(w.page.installs).toHaveLength(1);
  });

  it.each<[string, Launch[], string[], number | null]>([
    ["writer", [{ files: ["/d/a.docx"], new_doc: false }], ["doc_open /d/a.docx"], 4000],
    ["sheet", [{ files: [], new_doc: true }], ["new_document spreadsheet", "doc_open /tmp/UlvoOffice/Sans titre 17.xlsx"], 4000],
    ["office", [{ files: [], new_doc: true }], [], 4000],
    ["pdf", [{ files: [], new_doc: true }], [], null],
    ["writer", [{ files: ["/d/a.docx"], new_doc: true }], ["doc_open /d/a.docx"], 4000],
  ])("in the %s kind, launches %j", async (kind, launch, sent, warm) => {
    const w = world(kind, [launch]);
    await flush();
    const calls = w.back.calls
      .filter((c) => c.command === "doc_open" || c.command === "new_document")
      .map((c) => `${c.command} ${c.args.path ?? c.args.kind}`);
    expect(calls).toEqual(sent);
    await flush(3999);
    expect(w.back.sent("warm_engine")).toHaveLength(0);
    await flush(1);
    expect(w.back.sent("warm_engine")).toHaveLength(warm === null ? 0 : 1);
  });

  it("takes the launches again at each launch event, one after another", async () => {
    const w = world("writer", [[], [{ files: ["/d/a.docx"], new_doc: false }, { files: ["/d/b.docx"], new_doc: false }]]);
    await flush();
    act(() => w.back.emit("launch", null));
    await flush();
    expect(w.back.sent("doc_open").map((a) => a.path)).toEqual(["/d/a.docx", "/d/b.docx"]);
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "*b.docx"]);
  });

  it("removes a launch listener that answers after the view has gone", async () => {
    const back = fakeBackEnd({ app_info: () => ({ kind: "writer", name: "UlvoWriter" }), take_launches: () => [], recent_files: () => [] });
    const release = back.holdLaunchListener();
    const page = fakePageShell();
    const view = render(
      <StrictMode>
        <BridgeContext.Provider value={back.bridge}>
          <PageShellContext.Provider value={page.shell}>
            <RootView />
          </PageShellContext.Provider>
        </BridgeContext.Provider>
      </StrictMode>,
    );
    await flush();
    view.unmount();
    release();
    await flush();
    expect(back.listenerCount("launch")).toBe(0);
  });

  it("shows a failed app_info in the error panel and leaves the page empty", async () => {
    const w = world("writer", [[]], {
      app_info: () => {
        throw "commande indisponible";
      },
    });
    await flush();
    expect(emptyPage(w.view.container)).toBe(true);
    const panels = [...document.querySelectorAll("pre.fatal")].map((p) => p.textContent);
    expect(panels).toEqual(["Erreur de l'interface d'UlvoOffice :\ncommande indisponible\n"]);
    expect(w.back.sent("ui_log")).toEqual([{ message: "commande indisponible\n" }]);
  });
});

describe("tabs and actions", () => {
  async function threeOpen() {
    const w = world("writer", [[{ files: ["/d/a.docx", "/d/b.docx", "/d/c.docx"], new_doc: false }]]);
    await flush();
    return w;
  }

  it("activates the last tab when the active one closes, and leaves it when another does", async () => {
    const w = await threeOpen();
    fireEvent.click(w.$$(".tab.doc")[1]);
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "*b.docx", "c.docx"]);
    expect(w.page.titles.at(-1)).toBe("b.docx — UlvoWriter");
    fireEvent.click(w.$$(".tab.doc .close")[1]);
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "*c.docx"]);
    fireEvent.click(w.$$(".tab.doc .close")[0]);
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "*c.docx"]);
    fireEvent.click(w.$(".tab.doc .close")!);
    await flush();
    expect(tabTexts(w)).toEqual(["*Accueil"]);
    expect(w.back.sent("doc_close")).toEqual([{ doc: 2 }, { doc: 1 }, { doc: 3 }]);
    expect(w.page.titles.at(-1)).toBe("UlvoWriter");
  });

  it("runs one action once within 400 ms of the last accepted one, per document", async () => {
    const w = await threeOpen();
    const saves = () => w.back.sent("doc_call").filter((a) => (a.req as { cmd: string }).cmd === "save_in_place").length;
    const bar = () => w.page.installs.at(-1)!.map((i) => i.text);
    expect(bar()).toContain("Enregistrer");
    w.page.choose("Enregistrer");
    w.page.advance(399);
    w.page.choose("Enregistrer");
    await flush();
    expect(saves()).toBe(1);
    w.page.advance(1);
    w.page.choose("Enregistrer");
    await flush();
    expect(saves()).toBe(2);
    // Another document's save in the same instant is its own action.
    fireEvent.click(w.$$(".tab.doc")[0]);
    await flush();
    w.page.choose("Enregistrer");
    await flush();
    expect(saves()).toBe(3);
  });

  it("carries out no menu command while a slide show runs, and closes the document after it", async () => {
    fakeCanvas();
    onTestFinished(() => {
      vi.restoreAllMocks();
      vi.unstubAllGlobals();
    });
    const w = world("present", [[{ files: ["/d/bilan.pptx"], new_doc: false }]], {
      doc_paint: blankPaint,
    });
    await flush();
    w.page.choose("Lancer le diaporama");
    await flush();
    expect(w.$(".slideshow")).not.toBeNull();
    w.page.choose("Fermer le document");
    w.page.choose("Lancer le diaporama");
    await flush(1000);
    expect([w.back.sent("doc_close"), tabTexts(w), w.$$(".slideshow").length]).toEqual([[], ["Accueil", "*bilan.pptx"], 1]);
    act(() => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
    await flush();
    expect(w.$(".slideshow")).toBeNull();
    w.page.choose("Fermer le document");
    await flush();
    expect(w.back.sent("doc_close")).toEqual([{ doc: 1 }]);
  });

  it("runs the home tab's menu entries as actions without a document", async () => {
    const w = world("writer");
    await flush();
    w.page.answers.push(["/d/x.docx"]);
    w.page.choose("Ouvrir…");
    await flush();
    expect(w.page.asked.map((a) => a.dialog)).toEqual(["open"]);
    expect(tabTexts(w)).toEqual(["Accueil", "*x.docx"]);
    expect(w.page.installs.length).toBeGreaterThanOrEqual(2);
  });

  it.each<[string, string, string]>([
    ["office", "IMG /logo-light.svg", "Version 1.3.0 bêta 4 — suite bureautique, écosystème Pelmora."],
    ["writer", "UlvoWriter", "Version 1.3.0 bêta 4 — de la suite UlvoOffice, écosystème Pelmora."],
    ["pdf", "UlvoPDF", "Version 1.3.0 bêta 4 — de la suite UlvoOffice, écosystème Pelmora."],
  ])("shows the about box of the %s kind until it is closed", async (kind, head, version) => {
    const w = world(kind);
    await flush();
    w.page.choose(kind === "office" ? "À propos d'UlvoOffice" : `À propos d'${head}`);
    await flush();
    const box = w.$(".dialog-backdrop .about")!;
    const logo = box.querySelector(":scope > img");
    expect(logo ? `IMG ${logo.getAttribute("src")}` : box.querySelector(".app-title")!.textContent).toBe(head);
    const lines = [...box.querySelectorAll("p")].map((p) => p.textContent);
    expect(lines[0]).toBe(version);
    expect(lines[1]).toBe(
      kind === "pdf" ? "Affichage des PDF : PDF.js de Mozilla (licence Apache 2.0)." : "Comprend des logiciels libres, dont LibreOffice (MPL 2.0).",
    );
    fireEvent.click(box);
    expect(w.$(".about")).not.toBeNull();
    fireEvent.click(w.$(".dialog-backdrop")!);
    expect(w.$(".about")).toBeNull();
  });

  it("keeps a notice its full time when an earlier one's timer ends", async () => {
    const w = world("writer", [[]], {
      route_files: (a) => {
        if ((a.files as string[])[0] === "/bad") throw "chemin refusé";
        return [];
      },
    });
    await flush();
    act(() => w.page.drop({ type: "drop", paths: ["/d/a.xlsx"] }));
    await flush();
    expect(w.$(".toast")!.className).toBe("toast info");
    await flush(2000);
    act(() => w.page.drop({ type: "drop", paths: ["/bad"] }));
    await flush();
    expect(w.$(".toast.error")!.textContent).toBe("chemin refusé");
    await flush(3000);
    expect(w.$(".toast.error")).not.toBeNull();
    await flush(4000);
    expect(w.$(".toast")).toBeNull();
  });

  it("shows a save's notice beside the failure of its recent files, each for its own time", async () => {
    const w = world("writer", [[{ files: ["/d/a.docx"], new_doc: false }]], {
      recent_files: (a) => {
        if (a.add === "/d/lettre.docx") throw "/data/recents.json : espace disque insuffisant";
        return a.add ? [a.add] : [];
      },
    });
    await flush();
    w.page.answers.push("/d/lettre.docx");
    w.page.choose("Enregistrer sous…");
    await flush();
    const shown = () => w.$$(".toast").map((t) => `${t.className} | ${t.textContent}`);
    expect(shown()).toEqual([
      "toast error | Liste des documents récents non mise à jour : /data/recents.json : espace disque insuffisant",
      "toast info | Document enregistré.",
    ]);
    await flush(3500);
    expect(shown()).toEqual(["toast error | Liste des documents récents non mise à jour : /data/recents.json : espace disque insuffisant"]);
    await flush(3500);
    expect(shown()).toEqual([]);
  });

  it("shows the same notice once, its time started again, and the newest few at most", async () => {
    const w = world("writer", [[]], {
      route_files: (a) => {
        const [path] = a.files as string[];
        if (path.startsWith("/refus")) throw `${path} : refusé`;
        return [];
      },
    });
    await flush();
    const drop = (path: string) => act(() => w.page.drop({ type: "drop", paths: [path] }));
    const shown = () => w.$$(".toast").map((t) => t.textContent);
    drop("/d/a.xlsx");
    await flush(3000);
    drop("/d/b.xlsx");
    await flush(3000);
    expect(shown()).toEqual(["Document ouvert dans son application."]);
    await flush(500);
    expect(shown()).toEqual([]);
    for (const n of [1, 2, 3, 4, 5]) drop(`/refus${n}`);
    await flush();
    expect(shown()).toEqual([2, 3, 4, 5].map((n) => `/refus${n} : refusé`));
  });

  it("shows the drop zone while files are dragged over, and opens what is dropped", async () => {
    const w = world("writer");
    await flush();
    act(() => w.page.drop({ type: "enter", paths: [] }));
    expect(w.$(".drop-zone")!.textContent).toBe("Déposez le fichier pour l'ouvrir");
    act(() => w.page.drop({ type: "leave", paths: [] }));
    expect(w.$(".drop-zone")).toBeNull();
    act(() => w.page.drop({ type: "drop", paths: ["/d/a.docx"] }));
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "*a.docx"]);
  });
});

const modified = (doc: number, flag: boolean) => ({
  event: "callback",
  type: 8,
  name: "state_changed",
  payload: `.uno:ModifiedStatus=${flag}`,
  doc,
});

describe("documents' reports", () => {
  it("marks a document modified from the events its engine sent while it loaded", async () => {
    let answer!: (info: unknown) => void;
    const w = world("writer", [[{ files: ["/d/a.docx"], new_doc: false }]], {
      doc_open: () => new Promise((r) => (answer = r)),
    });
    await flush();
    act(() => w.back.emit("engine", modified(4, true)));
    answer({ doc: 4, path: "/d/a.docx", type: "text", parts: 1, part: 0, part_names: [], width: 0, height: 0, read_only: false, locked_by: null });
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "*• a.docx"]);
    expect(w.page.titles.at(-1)).toBe("• a.docx — UlvoWriter");
  });

  it("asks before quitting with the count of modified documents that are not lost", async () => {
    const w = world("writer", [[{ files: ["/d/a.docx", "/d/b.docx", "/d/c.docx"], new_doc: false }]]);
    await flush();
    expect(await w.page.requestClose()).toBe(true);
    act(() => {
      w.back.emit("engine", modified(1, true));
      w.back.emit("engine", modified(2, true));
      w.back.emit("engine", { event: "engine_exited", doc: 2 });
    });
    w.page.answers.push(false, true);
    expect(await w.page.requestClose()).toBe(false);
    expect(await w.page.requestClose()).toBe(true);
    expect(w.page.asked.map((a) => [a.text, a.options])).toEqual([
      [
        "1 document(s) contiennent des modifications non enregistrées. Quitter quand même ?",
        { title: "Quitter UlvoWriter", kind: "warning", okLabel: "Quitter", cancelLabel: "Annuler" },
      ],
      [expect.any(String), expect.any(Object)],
    ]);
  });

  it("brings back the documents the back end still holds after the page was loaded again, before any launch", async () => {
    const held = (doc: number, path: string, type: DocumentInfo["type"]): DocumentInfo => ({
      doc, path, type, parts: 1, part: 0, part_names: [], width: 10, height: 10, read_only: false, locked_by: null,
    });
    let answer!: (v: unknown) => void;
    const w = world("writer", [[{ files: ["/d/b.docx"], new_doc: false }]], {
      open_documents: () =>
        new Promise((r) => (answer = r)),
      // The engine describes the document as it is now.
      doc_call: (a) => ({ id: 1, ok: true, ...held(7, "ignoré", "text"), width: 900, height: 1200, doc: 99, req: a.req }),
    });
    await flush();
    // A close request waits for the tabs: the page would count no document before.
    let closed: boolean | null = null;
    void w.page.requestClose().then((c) => (closed = c));
    await flush();
    expect(closed).toBeNull();
    expect(w.back.sent("take_launches")).toEqual([]);
    w.page.answers.push(false);
    answer({
      documents: [
        { info: held(3, "/d/a.pdf", "pdf"), modified: true },
        { info: held(5, "/d/b.docx", "text"), modified: true },
      ],
      restarted: true,
    });
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "a.pdf", "*• b.docx"]);
    expect(closed).toBe(false);
    expect(w.page.asked[0].text).toBe("1 document(s) contiennent des modifications non enregistrées. Quitter quand même ?");
    // The launch of a file already open only shows its tab.
    expect(w.back.sent("take_launches")).toHaveLength(1);
    expect(w.back.sent("doc_open")).toEqual([]);
    expect(w.back.sent("doc_call")[0]).toEqual({ doc: 5, req: { cmd: "info" } });
    expect(w.$(".toast")?.textContent).toBe(
      "L'affichage a redémarré ; vos documents sont restés ouverts. Les fichiers PDF ont été rouverts depuis leur fichier : leurs annotations non enregistrées sont perdues.",
    );
  });

  it("shows the lost view for an ended engine and opens the file afresh from it", async () => {
    const w = world("writer", [[{ files: ["/d/a.docx", "/d/b.docx"], new_doc: false }]]);
    await flush();
    act(() => w.back.emit("engine", { event: "engine_exited", doc: 2 }));
    expect(w.$(".lost h2")!.textContent).toBe("Le moteur de ce document s'est arrêté.");
    expect(w.$$(".docview")).toHaveLength(1);
    fireEvent.click(w.$(".lost button")!);
    await flush();
    expect(w.back.sent("doc_close")).toEqual([]);
    expect(w.back.sent("doc_open").map((a) => a.path)).toEqual(["/d/a.docx", "/d/b.docx", "/d/b.docx"]);
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "*b.docx"]);
    expect(w.$(".lost")).toBeNull();
  });

  it("on a lost tab runs the application's actions and the close, and offers no document command", async () => {
    const w = world("writer", [[{ files: ["/d/a.docx", "/d/b.docx"], new_doc: false }]]);
    await flush();
    act(() => w.back.emit("engine", { event: "engine_exited", doc: 2 }));
    await flush();
    const item = (text: string) => w.page.installs.at(-1)!.find((i) => i.text === text)!;
    const disabled = (texts: string[]) => texts.filter((t) => item(t).disabled);
    const live = ["Document texte", "Classeur", "Ouvrir…", "Fermer le document", "À propos d'UlvoWriter", "Options d'UlvoCorrect…", "Dictionnaire…"];
    const dead = ["Enregistrer", "Enregistrer sous…", "Exporter en PDF…", "Imprimer…", "Annuler", "Gras", "Zoom avant", "Tout sélectionner"];
    expect([disabled(live), disabled(dead)]).toEqual([[], dead]);
    expect((w.$(".file-actions button[title^='Enregistrer sous']") as HTMLButtonElement).disabled).toBe(true);
    expect(w.$$(".lost p")[1].textContent).toContain("rouvrez-le depuis le disque");
    expect(w.$$(".lost p")[1].textContent).toContain("/d/b.docx");

    w.page.choose("À propos d'UlvoWriter");
    await flush();
    expect(w.$(".about")).not.toBeNull();
    fireEvent.click(w.$(".dialog-backdrop")!);
    w.page.choose("Dictionnaire…");
    await flush();
    // No engine to read a word from.
    expect((w.$(".dictionary input") as HTMLInputElement).value).toBe("");
    expect(w.back.sent("doc_call").filter((a) => a.doc === 2 && (a.req as { cmd: string }).cmd === "selection")).toEqual([]);
    w.page.answers.push(["/d/c.docx"]);
    w.page.choose("Ouvrir…");
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "b.docx", "*c.docx"]);
    fireEvent.click(w.$$(".tab.doc")[1]);
    await flush();
    w.page.choose("Fermer le document");
    await flush();
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "*c.docx"]);
    // The live document's bar is back, its commands enabled.
    expect(item("Enregistrer").disabled).toBe(false);
  });

  it("offers to give up an opening that lasts, and tells nothing when it is given up", async () => {
    let answer!: (value: unknown) => void;
    const w = world("writer", [[{ files: ["/d/bombe-paras.docx"], new_doc: false }]], {
      doc_open: () => new Promise((resolve) => (answer = resolve)),
      doc_cancel: () => {
        answer(Promise.reject("ouverture annulée"));
        return null;
      },
    });
    await flush();
    expect(w.$(".busy")!.textContent).toContain("Ouverture de bombe-paras.docx…");
    expect(w.$(".busy button")).toBeNull();
    await flush(3000);
    expect(w.$(".busy button")!.textContent).toBe("Annuler");
    fireEvent.click(w.$(".busy button")!);
    await flush();
    expect(w.back.sent("doc_cancel")).toEqual([{ path: "/d/bombe-paras.docx" }]);
    expect(w.$(".busy")).toBeNull();
    expect(w.page.asked).toEqual([]);
    expect(tabTexts(w)).toEqual(["*Accueil"]);
  });

  it("ends a document whose engine does not answer at the user's word and shows it lost", async () => {
    const w = world("writer", [[{ files: ["/d/a.docx", "/d/b.docx"], new_doc: false }]]);
    await flush();
    act(() => w.back.emit("engine", { event: "engine_stalled", doc: 2 }));
    await flush(20);
    const stop = [...w.$$(".stalled button")].find((b) => b.textContent === "Arrêter le document")!;
    fireEvent.click(stop);
    await flush();
    expect(w.back.sent("doc_close")).toEqual([{ doc: 2 }]);
    expect(w.$(".lost h2")!.textContent).toBe("Le moteur de ce document s'est arrêté.");
    expect(tabTexts(w)).toEqual(["Accueil", "a.docx", "*b.docx"]);
    // The first document is not touched.
    fireEvent.click(w.$$(".tabbar .tab")[1]);
    await flush(20);
    expect(w.$(".docview:not([style*='none'])")).not.toBeNull();
  });

  it("keeps no tab when reopening a lost document fails", async () => {
    let fail = false;
    const w = world("writer", [[{ files: ["/d/a.docx"], new_doc: false }]], {
      doc_open: (a) => {
        if (fail) throw "/d/a.docx : fichier introuvable";
        return { doc: 1, path: a.path, type: "text", parts: 1, part: 0, part_names: [], width: 0, height: 0, read_only: false, locked_by: null };
      },
    });
    await flush();
    act(() => w.back.emit("engine", { event: "engine_exited", doc: 1 }));
    fail = true;
    fireEvent.click(w.$(".lost button")!);
    await flush();
    expect(tabTexts(w)).toEqual(["*Accueil"]);
    expect(w.page.asked.map((a) => a.text)).toEqual(["Impossible d'ouvrir « a.docx ».\n\n/d/a.docx : fichier introuvable"]);
  });

  it("hosts the print dialog of the active document while its tab is open, a PDF printing its view's file", async () => {
    const w = world("writer", [[{ files: ["/d/a.docx", "/d/plan.pdf"], new_doc: false }]], {
      printers: () => [{ name: "P", default: true }],
      print_file: () => "",
    });
    await flush();
    w.page.choose("Imprimer…");
    await flush();
    expect(w.$(".print-dialog .lo-title")!.textContent).toBe("Imprimer — plan.pdf×");
    fireEvent.click(w.$(".print-actions .primary")!);
    await flush();
    expect(w.back.sent("print_file")).toEqual([
      { path: "/d/plan.pdf", pages: "", options: { printer: "P", copies: 1, sides: "one-sided", monochrome: false } },
    ]);
    expect(w.$(".print-dialog")).toBeNull();
    expect(w.$(".toast")!.textContent).toBe("Impression envoyée.");

    fireEvent.click(w.$$(".tab.doc")[0]);
    w.page.choose("Imprimer…");
    await flush();
    expect(w.$(".print-dialog .lo-title")!.textContent).toBe("Imprimer — a.docx×");
    expect(w.$(".print-actions .secondary")!.textContent).toBe("Aperçu du système…");
    fireEvent.click(w.$$(".tab.doc .close")[0]);
    await flush();
    expect(w.$(".print-dialog")).toBeNull();
  });

  it("picks the dictionary's word from the selection, selecting the word at the cursor when there is none", async () => {
    const selections = ["", "« Bonjour ! »"];
    const w = world("writer", [[{ files: ["/d/a.docx"], new_doc: false }]], {
      doc_call: (a) => {
        const req = a.req as { cmd: string };
        return req.cmd === "selection" ? { id: 1, ok: true, type: 1, text: selections.shift() ?? null } : { id: 1, ok: true };
      },
    });
    await flush();
    w.page.choose("Dictionnaire…");
    await flush();
    // The ribbon's lists ask the engine too.
    const asked = w.back.sent("doc_call").map((a) => a.req as { cmd: string });
    expect(asked.filter((r) => r.cmd !== "command_values")).toEqual([
      { cmd: "selection" },
      { cmd: "uno", command: ".uno:SelectWord" },
      { cmd: "selection" },
    ]);
    expect((w.$(".dictionary input") as HTMLInputElement).value).toBe("Bonjour");
    expect(w.back.sent("ulvocorrect_lookup")).toEqual([{ what: "definir", word: "Bonjour" }]);
  });

  it("waits a little for the word selected by the office's posted command, and gives up empty", async () => {
    for (const [selections, word] of [
      [["", "", "", "mot"], "mot"],
      [Array(40).fill(""), ""],
    ] as [string[], string][]) {
      const w = world("writer", [[{ files: ["/d/a.docx"], new_doc: false }]], {
        doc_call: (a) => {
          const req = a.req as { cmd: string };
          return req.cmd === "selection" ? { id: 1, ok: true, type: 1, text: selections.shift() ?? "" } : { id: 1, ok: true };
        },
      });
      await flush();
      w.page.choose("Dictionnaire…");
      await flush(2000);
      expect((w.$(".dictionary input") as HTMLInputElement).value).toBe(word);
      const reads = w.back.sent("doc_call").filter((a) => (a.req as { cmd: string }).cmd === "selection").length;
      expect(reads).toBeLessThanOrEqual(22);
      cleanup();
    }
  });
});

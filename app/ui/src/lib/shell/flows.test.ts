import { describe, expect, it } from "vitest";
import { createFlows, type FlowCommands, type FlowDialogs, type FlowInfo, type OpenEntry, type PdfRegistration } from "./flows";
import type { AppKind } from "./kinds";
import { deferred, settle } from "../testing/deferred";

type Info = FlowInfo & { parts?: number };

function info(doc: number, path: string, type = "text", extra: Partial<Info> = {}): Info {
  return { doc, path, type, read_only: false, locked_by: null, ...extra };
}

// A document description answered by doc_open for a path, by its extension.
function typeOf(path: string): string {
  const ext = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
  if (["xlsx", "ods"].includes(ext)) return "spreadsheet";
  if (["odg", "vsdx"].includes(ext)) return "drawing";
  if (ext === "pdf") return "pdf";
  return "text";
}

interface Answer<T> {
  value?: T;
  error?: string;
  // Answered once this settles (an answer still on its way).
  after?: Promise<unknown>;
}

// Records every command and dialog; answers come from scripted queues, or defaults.
function harness(kind: AppKind = "writer", options: { existing?: string[] } = {}) {
  const log: string[] = [];
  let nextDoc = 1;
  let entries: OpenEntry<Info>[] = [];
  let active = 0;
  let recents: string[] = [];
  const busy: string[] = [];
  // The cancel each busy text offered, in order (undefined when none).
  const cancels: ((() => void) | undefined)[] = [];
  const notices: string[] = [];
  const changes = new Map<number, number>();
  const pdfs = new Map<number, PdfRegistration>();
  const opens: Answer<Partial<Info>>[] = [];
  const requests: Answer<unknown>[] = [];
  const saves: (string | null)[] = [];
  const messages: (string | null)[] = [];
  const asks: (boolean | Promise<boolean>)[] = [];
  const passwords: (string | null)[] = [];
  const openChoices: (string | string[] | null)[] = [];
  let routed: ((files: string[]) => string[]) | Answer<string[]> = (files) => files;
  let recentsFail = false;
  const existing = new Set(options.existing ?? []);

  const answer = async <T>(queue: Answer<T>[], fallback: T): Promise<T> => {
    const a = queue.shift();
    if (a?.after) await a.after;
    if (a?.error !== undefined) throw a.error;
    return a && "value" in a ? (a.value as T) : fallback;
  };

  const commands: FlowCommands<Info> = {
    async docOpen(path, ignoreLock, password) {
      log.push(`doc_open ${path} ${ignoreLock} ${password}`);
      const extra = await answer(opens, {});
      return info(nextDoc++, path, typeOf(path), extra);
    },
    async docClose(doc) {
      log.push(`doc_close ${doc}`);
      return null;
    },
    async docCancel(path) {
      log.push(`doc_cancel ${path}`);
      return null;
    },
    async pdfOpen(path) {
      log.push(`pdf_open ${path}`);
      const extra = await answer(opens, {});
      return info(nextDoc++, path, "pdf", extra);
    },
    async newDocument(type) {
      log.push(`new_document ${type}`);
      return `/tmp/UlvoOffice/Sans titre ${nextDoc}0.${type === "text" ? "docx" : "xlsx"}`;
    },
    async recentFiles(add) {
      log.push(`recent_files ${add}`);
      if (recentsFail) throw "recents.json : Permission non accordée";
      return add ? [add] : [];
    },
    async routeFiles(files) {
      log.push(`route_files ${files.join(",")}`);
      if (typeof routed === "function") return routed(files);
      if (routed.error !== undefined) throw routed.error;
      return routed.value!;
    },
    async launchApp(kind, files, newDoc) {
      log.push(`launch_app ${kind} [${files.join(",")}] ${newDoc}`);
      return null;
    },
    async request(doc, cmd, args) {
      log.push(`request ${doc} ${cmd} ${JSON.stringify(args ?? {})}`);
      return answer(requests, {});
    },
    async exists(path) {
      log.push(`exists ${path}`);
      return existing.has(path);
    },
  };

  const dialogs: FlowDialogs = {
    async open(o) {
      log.push(`open dialog ${o.multiple} ${o.filters.map((f) => f.name).join("|")}`);
      return openChoices.shift() ?? null;
    },
    async save(o) {
      log.push(`save dialog ${o.defaultPath} ${o.filters.map((f) => f.name).join("|")}`);
      return saves.shift() ?? null;
    },
    async message(text, o) {
      log.push(`message ${o.kind} ${o.title}: ${text}${o.buttons ? ` [${o.buttons.join("|")}]` : ""}`);
      return messages.shift() ?? null;
    },
    async ask(text, o) {
      log.push(`ask ${o.title}: ${text} [${o.okLabel}|${o.cancelLabel}]`);
      return asks.shift() ?? false;
    },
    async password(name, wrong) {
      log.push(`password ${name} ${wrong}`);
      return passwords.shift() ?? null;
    },
  };

  const flows = createFlows<Info>({
    commands,
    dialogs,
    state: {
      kind: () => kind,
      entries: () => entries,
      add(entry) {
        entries = [...entries, entry];
        active = entry.info.doc;
      },
      update(doc, change) {
        entries = entries.map((e) => (e.info.doc === doc ? change(e) : e));
      },
      remove(doc) {
        entries = entries.filter((e) => e.info.doc !== doc);
        if (active === doc) active = entries.at(-1)?.info.doc ?? 0;
      },
      activate(doc) {
        active = doc;
      },
      setRecents(list) {
        recents = list;
      },
      busy(text, cancel) {
        busy.push(text);
        cancels.push(cancel);
        return () => {
          busy.push(`-${text}`);
        };
      },
      notice(text, k = "info") {
        notices.push(`${k}: ${text}`);
      },
      pdfRegistration: (doc) => pdfs.get(doc),
      changeCount: (doc) => changes.get(doc) ?? 0,
    },
  });

  return {
    flows,
    log,
    busy,
    cancels,
    notices,
    opens,
    requests,
    saves,
    messages,
    asks,
    passwords,
    openChoices,
    pdfs,
    get entries() {
      return entries;
    },
    set entries(list: OpenEntry<Info>[]) {
      entries = list;
    },
    get active() {
      return active;
    },
    get recents() {
      return recents;
    },
    route(r: typeof routed) {
      routed = r;
    },
    failRecents() {
      recentsFail = true;
    },
    changed(doc: number) {
      changes.set(doc, (changes.get(doc) ?? 0) + 1);
    },
    setKind(k: AppKind) {
      kind = k;
    },
  };
}

function entry(doc: number, path: string, type = "text", extra: Partial<OpenEntry<Info>> = {}, infoExtra: Partial<Info> = {}) {
  return { info: info(doc, path, type, infoExtra), path, modified: false, lost: false, ...extra };
}

describe("opening by path", () => {
  it("opens, adds the tab at the end, makes it active and records the file", async () => {
    const h = harness();
    h.entries = [entry(7, "/docs/a.docx")];
    await h.flows.openPath("/docs/lettre.docx");
    expect(h.log).toEqual(["doc_open /docs/lettre.docx false null", "recent_files /docs/lettre.docx"]);
    expect(h.entries.map((e) => e.path)).toEqual(["/docs/a.docx", "/docs/lettre.docx"]);
    expect(h.active).toBe(1);
    expect(h.recents).toEqual(["/docs/lettre.docx"]);
    expect(h.busy).toEqual(["Ouverture de lettre.docx…", "-Ouverture de lettre.docx…"]);
  });

  it("only switches to a path already open, without any command", async () => {
    const h = harness();
    h.entries = [entry(7, "/docs/a.docx"), entry(8, "/docs/b.docx")];
    await h.flows.openPath("/docs/./a.docx");
    expect(h.log).toEqual([]);
    expect(h.active).toBe(7);
  });

  it("opens a path once when it is asked for twice while the first is in flight", async () => {
    const h = harness();
    h.entries = [entry(7, "/docs/a.docx")];
    const first = h.flows.openPath("/docs/lettre.docx");
    const second = h.flows.openPath("/docs//x/../lettre.docx");
    h.flows.openPath("/docs/a.docx");
    await Promise.all([first, second]);
    expect(h.log.filter((l) => l.startsWith("doc_open"))).toEqual(["doc_open /docs/lettre.docx false null"]);
    expect(h.entries).toHaveLength(2);
    // The second open switched back to the new tab after the third moved away.
    expect(h.active).toBe(1);
  });

  it("asks for the password until it is right, and never when given up", async () => {
    const h = harness();
    h.opens.push({ error: "mot de passe requis\n" }, { error: "mot de passe incorrect" }, {});
    h.passwords.push("faux", "secret");
    await h.flows.openPath("/docs/coffre.docx");
    expect(h.log).toEqual([
      "doc_open /docs/coffre.docx false null",
      "password coffre.docx false",
      "doc_open /docs/coffre.docx false faux",
      "password coffre.docx true",
      "doc_open /docs/coffre.docx false secret",
      "recent_files /docs/coffre.docx",
    ]);
    // The busy text is off while the prompt shows.
    expect(h.busy).toEqual([
      "Ouverture de coffre.docx…",
      "-Ouverture de coffre.docx…",
      "Ouverture de coffre.docx…",
      "-Ouverture de coffre.docx…",
      "Ouverture de coffre.docx…",
      "-Ouverture de coffre.docx…",
    ]);

    const g = harness();
    g.opens.push({ error: "mot de passe requis" });
    await g.flows.openPath("/docs/coffre.docx");
    expect(g.log).toEqual(["doc_open /docs/coffre.docx false null", "password coffre.docx false"]);
    expect(g.entries).toEqual([]);
  });

  it.each<[string, boolean, string[]]>([
    ["Ouvrir en modification", true, ["doc_close 1", "doc_open /docs/verrou.docx true null"]],
    ["Lecture seule", false, []],
  ])("asks about another user's lock: %s", async (_label, edit, after) => {
    const h = harness();
    h.opens.push({ value: { locked_by: { user: "comptable", host: "", date: "12.03.2025 09:14" }, read_only: true } });
    h.asks.push(edit);
    await h.flows.openPath("/docs/verrou.docx");
    expect(h.log).toEqual([
      "doc_open /docs/verrou.docx false null",
      "ask Document verrouillé: Ce document est déjà ouvert par comptable (12.03.2025 09:14).\n\n" +
        "Il est ouvert en lecture seule. Si vous êtes sûr que personne ne l'utilise (par exemple après un arrêt brutal), " +
        "vous pouvez l'ouvrir en modification. [Ouvrir en modification|Lecture seule]",
      ...after,
      "recent_files /docs/verrou.docx",
    ]);
    expect(h.entries.map((e) => e.info.doc)).toEqual([edit ? 2 : 1]);
  });

  it("may be given up while it lasts: the engine ends, nothing is told, and a late answer is closed", async () => {
    for (const late of ["opened", "refused"] as const) {
      const h = harness();
      const arrives = deferred<void>();
      h.opens.push(late === "opened" ? { after: arrives.promise } : { after: arrives.promise, error: "ouverture annulée" });
      const flow = h.flows.openPath("/docs/bombe-paras.docx");
      await settle();
      expect(h.busy).toEqual(["Ouverture de bombe-paras.docx…"]);
      h.cancels[0]!();
      h.cancels[0]!(); // a second click changes nothing
      await flow;
      // The flow ended at once, before doc_open answered.
      expect(h.log).toEqual(["doc_open /docs/bombe-paras.docx false null", "doc_cancel /docs/bombe-paras.docx"]);
      expect(h.busy).toEqual(["Ouverture de bombe-paras.docx…", "-Ouverture de bombe-paras.docx…"]);
      arrives.resolve();
      await settle();
      expect(h.log.slice(2)).toEqual(late === "opened" ? ["doc_close 1"] : []);
      expect(h.entries).toEqual([]);
      // The path can be opened again.
      await h.flows.openPath("/docs/bombe-paras.docx");
      expect(h.entries.map((e) => e.path)).toEqual(["/docs/bombe-paras.docx"]);
    }
  });

  it("may be given up while the lock question is asked: the read-only document is closed", async () => {
    const h = harness();
    const answered = deferred<boolean>();
    h.opens.push({ value: { locked_by: { user: "", host: "", date: "" }, read_only: true } });
    h.asks.push(answered.promise);
    const flow = h.flows.openPath("/docs/verrou.docx");
    await settle();
    h.cancels[0]!();
    answered.resolve(false);
    await flow;
    expect(h.log.filter((l) => !l.startsWith("ask"))).toEqual([
      "doc_open /docs/verrou.docx false null",
      "doc_cancel /docs/verrou.docx",
      "doc_close 1",
    ]);
    expect(h.entries).toEqual([]);
    expect(h.log.some((l) => l.startsWith("message"))).toBe(false);
  });

  it("tells a failure in a message dialog and adds nothing", async () => {
    const h = harness();
    h.entries = [entry(7, "/docs/a.docx")];
    h.opens.push({ error: "/docs/absent.docx : fichier introuvable" });
    await h.flows.openPath("/docs/absent.docx");
    expect(h.log.at(-1)).toBe(
      "message error UlvoWriter: Impossible d'ouvrir « absent.docx ».\n\n/docs/absent.docx : fichier introuvable",
    );
    expect(h.entries.map((e) => e.info.doc)).toEqual([7]);
    expect(h.busy.at(-1)).toBe("-Ouverture de absent.docx…");
  });

  it.each<[AppKind, string, string]>([
    ["office", "/docs/Plan.PDF", "pdf_open /docs/Plan.PDF"],
    ["pdf", "/docs/plan.pdf", "pdf_open /docs/plan.pdf"],
    ["draw", "/docs/Plan.PDF", "doc_open /docs/Plan.PDF false null"],
  ])("in the %s kind %s opens through %s", async (kind, path, first) => {
    const h = harness(kind);
    await h.flows.openPath(path);
    expect(h.log).toEqual([first, `recent_files ${path}`]);
  });

  it("keeps untitled documents out of the recent files, and a failing list only told", async () => {
    const h = harness();
    await h.flows.openPath("/tmp/UlvoOffice-1000/Sans titre 5.docx");
    expect(h.log).toEqual(["doc_open /tmp/UlvoOffice-1000/Sans titre 5.docx false null"]);

    const g = harness();
    g.failRecents();
    await g.flows.openPath("/docs/a.docx");
    expect(g.entries).toHaveLength(1);
    expect(g.notices).toEqual(["error: Liste des documents récents non mise à jour : recents.json : Permission non accordée"]);
  });
});

describe("routing, dialogs and new documents", () => {
  it("opens the kept files one after another and tells when others went elsewhere", async () => {
    const h = harness();
    h.route((files) => files.filter((f) => f.endsWith(".docx")));
    await h.flows.routeAndOpen(["/d/a.docx", "/d/b.xlsx", "/d/c.docx"]);
    expect(h.notices).toEqual(["info: Document ouvert dans son application."]);
    expect(h.log.filter((l) => !l.startsWith("recent"))).toEqual([
      "route_files /d/a.docx,/d/b.xlsx,/d/c.docx",
      "doc_open /d/a.docx false null",
      "doc_open /d/c.docx false null",
    ]);
  });

  it("shows a routing failure as an error notice and opens nothing", async () => {
    const h = harness();
    h.route({ error: "chemin invalide (octet nul)" });
    await h.flows.routeAndOpen(["/d/a\u0000.docx"]);
    expect(h.notices).toEqual(["error: chemin invalide (octet nul)"]);
    expect(h.log).toEqual(["route_files /d/a\u0000.docx"]);
    await h.flows.routeAndOpen([]);
    expect(h.log).toHaveLength(1);
  });

  it("routes what the open dialogs give", async () => {
    const h = harness("draw");
    h.openChoices.push(["/d/a.odg", "/d/b.pdf"], null, "/d/c.pdf");
    await h.flows.openDialog();
    await h.flows.openDialog();
    await h.flows.openPdfDialog();
    expect(h.log.filter((l) => /dialog|route/.test(l))).toEqual([
      "open dialog true Dessins|PDF (à modifier)|Documents pris en charge|Textes|Classeurs|Présentations|Documents PDF|Tous les fichiers",
      "route_files /d/a.odg,/d/b.pdf",
      "open dialog true Dessins|PDF (à modifier)|Documents pris en charge|Textes|Classeurs|Présentations|Documents PDF|Tous les fichiers",
      "open dialog true Documents PDF",
      "route_files /d/c.pdf",
    ]);
  });

  it.each<[AppKind, string, string[], string[]]>([
    ["writer", "spreadsheet", ["launch_app sheet [] true"], ["info: Ouverture d'UlvoSheet…"]],
    ["pdf", "text", ["launch_app writer [] true"], ["info: Ouverture d'UlvoWriter…"]],
    ["office", "spreadsheet", ["new_document spreadsheet", "doc_open /tmp/UlvoOffice/Sans titre 10.xlsx false null"], []],
    ["writer", "text", ["new_document text", "doc_open /tmp/UlvoOffice/Sans titre 10.docx false null"], []],
  ])("in the %s kind a new %s document", async (kind, type, log, notices) => {
    const h = harness(kind);
    await h.flows.newDocument(type);
    expect(h.log).toEqual(log);
    expect(h.notices).toEqual(notices);
  });
});

describe("saving", () => {
  it("saves an untitled document under the chosen name completed with its format", async () => {
    const h = harness();
    h.entries = [entry(3, "/tmp/UlvoOffice/Sans titre 1.docx", "text", { modified: true })];
    h.saves.push("/home/u/lettre");
    expect(await h.flows.save(3, false)).toBe(true);
    expect(h.log).toEqual([
      "save dialog Sans titre.docx Document Word|Document Word avec macros|Texte OpenDocument|Texte enrichi|Word 97-2003|Texte brut",
      "exists /home/u/lettre.docx",
      'request 3 save_as_location {"path":"/home/u/lettre.docx"}',
      "recent_files /home/u/lettre.docx",
    ]);
    expect(h.entries[0]).toMatchObject({
      path: "/home/u/lettre.docx",
      modified: false,
      info: { path: "/home/u/lettre.docx", read_only: false, locked_by: null },
    });
    expect(h.notices).toEqual(["info: Document enregistré."]);
    expect(h.busy).toEqual(["Enregistrement…", "-Enregistrement…"]);
  });

  it("asks before replacing a file that the completed name names; Annuler returns to the dialog", async () => {
    const h = harness("writer", { existing: ["/home/u/lettre.docx"] });
    h.entries = [entry(3, "/tmp/UlvoOffice/Sans titre 1.docx")];
    h.saves.push("/home/u/lettre", "/home/u/lettre");
    h.messages.push("Annuler", "Remplacer");
    expect(await h.flows.save(3, false)).toBe(true);
    const asked = "message warning UlvoWriter: « lettre.docx » existe déjà. Le remplacer ? [Remplacer|Annuler]";
    expect(h.log.filter((l) => !l.startsWith("exists"))).toEqual([
      expect.stringMatching(/^save dialog Sans titre\.docx /),
      asked,
      expect.stringMatching(/^save dialog \/home\/u\/lettre\.docx /),
      asked,
      'request 3 save_as_location {"path":"/home/u/lettre.docx"}',
      "recent_files /home/u/lettre.docx",
    ]);
    // A name chosen whole is the save dialog's own business.
    h.saves.push("/home/u/lettre.docx");
    await h.flows.save(3, true);
    expect(h.log.slice(-3)[0]).toMatch(/^save dialog/);
    expect(h.log.slice(-2)[0]).toBe('request 3 save_as_location {"path":"/home/u/lettre.docx"}');
  });

  it.each<[string, string, Partial<Info>, boolean, string | null]>([
    // path, type, info, as new, the save dialog's default path and filters (null: in place)
    ["/docs/rapport.odt", "text", {}, true, "/docs/rapport.odt Texte OpenDocument|Document Word|Document Word avec macros|Texte enrichi|Word 97-2003|Texte brut"],
    ["/docs/rapport.odt", "text", {}, false, null],
    ["/docs/rapport.odt", "text", { read_only: true }, false, "/docs/rapport.odt Texte OpenDocument|Document Word|Document Word avec macros|Texte enrichi|Word 97-2003|Texte brut"],
    ["/docs/plan.vsdx", "drawing", {}, false, "/docs/plan.odg Dessin OpenDocument|Dessin OpenDocument (XML à plat)"],
    ["/docs/plan.fodg", "drawing", {}, true, "/docs/plan.fodg Dessin OpenDocument (XML à plat)|Dessin OpenDocument"],
    ["/docs/plan.odg", "drawing", {}, false, null],
    ["/docs/plan.OTG", "drawing", {}, false, null],
    ["/docs/calcul.xlsx", "spreadsheet", {}, true, "/docs/calcul.xlsx Classeur Excel|Classeur Excel avec macros|Classeur OpenDocument|CSV|Excel 97-2003"],
    ["/docs/macro.bas", "other", {}, true, "/docs/macro.odt "],
  ])("%s (%s %j, new file %s)", async (path, type, extra, asNew, dialog) => {
    const h = harness();
    h.entries = [entry(4, path, type, { modified: true }, extra)];
    expect(await h.flows.save(4, asNew)).toBe(dialog === null);
    if (dialog === null) {
      expect(h.log).toEqual(["request 4 save_in_place {}"]);
      expect(h.entries[0].modified).toBe(false);
    } else {
      // The dialog was cancelled: nothing said, nothing changed.
      expect(h.log).toEqual([`save dialog ${dialog}`]);
      expect(h.entries[0].modified).toBe(true);
      expect(h.notices).toEqual([]);
    }
  });

  it("keeps the mark when the document changed again while it was being written", async () => {
    const h = harness();
    h.entries = [entry(4, "/docs/a.odt", "text", { modified: true })];
    let answer!: (v: unknown) => void;
    h.requests.push({ value: new Promise((r) => (answer = r)) });
    const saving = h.flows.save(4, false);
    await Promise.resolve();
    h.changed(4);
    answer({});
    expect(await saving).toBe(true);
    expect(h.entries[0].modified).toBe(true);

    h.changed(4);
    await h.flows.save(4, false);
    expect(h.entries[0].modified).toBe(false);
  });

  it("shows a failed save in a message dialog and leaves the entry as it was", async () => {
    const h = harness();
    h.entries = [entry(4, "/docs/a.odt", "text", { modified: true })];
    h.requests.push({ error: "échec de l'enregistrement : 0" });
    expect(await h.flows.save(4, false)).toBe(false);
    expect(h.log.at(-1)).toBe("message error UlvoWriter: L'enregistrement a échoué.\n\néchec de l'enregistrement : 0");
    expect(h.entries[0].modified).toBe(true);
    expect(h.busy).toEqual(["Enregistrement…", "-Enregistrement…"]);
  });

  it("counts a save as done when only the recent files fail", async () => {
    const h = harness();
    h.failRecents();
    h.entries = [entry(4, "/docs/a.odt", "text", { modified: true })];
    h.saves.push("/docs/b.odt");
    expect(await h.flows.save(4, true)).toBe(true);
    expect(h.entries[0]).toMatchObject({ path: "/docs/b.odt", modified: false });
    expect(h.notices).toEqual(["error: Liste des documents récents non mise à jour : recents.json : Permission non accordée", "info: Document enregistré."]);
  });

  it("lets a PDF view save itself and records the path it wrote", async () => {
    const h = harness("pdf");
    h.entries = [entry(5, "/docs/a.pdf", "pdf", { modified: true }, { read_only: true })];
    const asked: boolean[] = [];
    h.pdfs.set(5, { save: async (asNew) => (asked.push(asNew), asNew ? "/docs/b.pdf" : null) });
    expect(await h.flows.save(5, false)).toBe(false);
    expect(await h.flows.save(5, true)).toBe(true);
    expect(asked).toEqual([false, true]);
    expect(h.entries[0]).toMatchObject({ path: "/docs/b.pdf", modified: false, info: { path: "/docs/b.pdf", read_only: false } });
    expect(h.log).toEqual(["recent_files /docs/b.pdf"]);
    expect(h.busy).toEqual([]);
    expect(h.notices).toEqual([]);
  });
});

describe("the PDF view's file", () => {
  // A PDF view that asks for its file the way the PDF view does, and answers what it got.
  const pdfView = (h: ReturnType<typeof harness>, doc: number) =>
    h.pdfs.set(doc, { save: async (_asNew, choose) => choose([{ name: "Document PDF", extensions: ["pdf"] }], "a.pdf") });

  it.each<[string, string]>([
    ["rapport", "/docs/rapport.pdf"],
    ["Rapport.PDF", "/docs/Rapport.PDF"],
    ["a.pdf", "/docs/a.pdf"],
    ["notes.txt", "/docs/notes.txt.pdf"],
    ["archive.pdf.bak", "/docs/archive.pdf.bak.pdf"],
  ])("is the name %s completed as %s", async (chosen, target) => {
    const h = harness("pdf");
    h.entries = [entry(5, "/docs/a.pdf", "pdf")];
    pdfView(h, 5);
    h.saves.push(`/docs/${chosen}`);
    expect(await h.flows.save(5, true)).toBe(true);
    expect(h.entries[0].path).toBe(target);
  });

  it("is asked for again before a file that the added extension names is replaced", async () => {
    const h = harness("pdf", { existing: ["/docs/rapport.pdf"] });
    h.entries = [entry(5, "/docs/a.pdf", "pdf")];
    pdfView(h, 5);
    h.saves.push("/docs/rapport", "/docs/rapport");
    h.messages.push("Annuler", "Remplacer");
    expect(await h.flows.save(5, true)).toBe(true);
    const asked = "message warning UlvoPDF: « rapport.pdf » existe déjà. Le remplacer ? [Remplacer|Annuler]";
    expect(h.log).toEqual([
      "save dialog a.pdf Document PDF",
      "exists /docs/rapport.pdf",
      asked,
      "save dialog /docs/rapport.pdf Document PDF",
      "exists /docs/rapport.pdf",
      asked,
      "recent_files /docs/rapport.pdf",
    ]);
    expect(h.entries[0].path).toBe("/docs/rapport.pdf");
    // Closing the dialog, after the question or at once, writes nothing.
    h.saves.push("/docs/rapport");
    h.messages.push("Annuler");
    expect(await h.flows.save(5, true)).toBe(false);
    expect(h.log.at(-1)).toBe("save dialog /docs/rapport.pdf Document PDF");
  });
});

describe("exports", () => {
  it("exports a PDF beside the document, completing the name", async () => {
    const h = harness("writer", { existing: ["/docs/rapport.pdf"] });
    h.entries = [entry(4, "/docs/rapport.odt")];
    h.saves.push("/docs/rapport");
    h.messages.push("Remplacer");
    await h.flows.exportPdf(4);
    expect(h.log).toEqual([
      "save dialog /docs/rapport.pdf PDF",
      "exists /docs/rapport.pdf",
      "message warning UlvoWriter: « rapport.pdf » existe déjà. Le remplacer ? [Remplacer|Annuler]",
      'request 4 save {"path":"/docs/rapport.pdf","format":"pdf"}',
    ]);
    expect(h.notices).toEqual(["info: PDF exporté."]);
    expect(h.busy).toEqual(["Exportation en PDF…", "-Exportation en PDF…"]);
  });

  it.each<[string, string]>([
    ["/tmp/page.SVG", "svg"],
    ["/tmp/page", "png"],
    ["/tmp/page.png", "png"],
  ])("exports an image to %s as %s, the path unchanged", async (path, format) => {
    const h = harness();
    h.entries = [entry(4, "/tmp/UlvoOffice/Sans titre 2.odg", "drawing")];
    h.saves.push(path);
    await h.flows.exportImage(4);
    expect(h.log).toEqual([
      "save dialog Sans titre.png Image PNG|Image vectorielle SVG",
      `request 4 save ${JSON.stringify({ path, format })}`,
    ]);
    expect(h.notices).toEqual(["info: Image exportée."]);
  });

  it("tells a failed export in an error notice", async () => {
    const h = harness();
    h.entries = [entry(4, "/docs/a.odt")];
    h.saves.push("/docs/a.pdf");
    h.requests.push({ error: "échec de l'enregistrement vers /docs/a.pdf" });
    await h.flows.exportPdf(4);
    expect(h.notices).toEqual(["error: Exportation impossible : échec de l'enregistrement vers /docs/a.pdf"]);
    await h.flows.exportPdf(99);
    expect(h.log).toHaveLength(2);
  });
});

describe("closing", () => {
  const question =
    "message warning Fermer le document: Les modifications de « Sans titre » ne sont pas enregistrées.\n\n" +
    "Voulez-vous les enregistrer avant de fermer ? [Enregistrer|Ne pas enregistrer|Annuler]";

  it.each<[string | null, string[], boolean]>([
    ["Ne pas enregistrer", ["doc_close 3"], false],
    ["No", ["doc_close 3"], false],
    ["Annuler", [], true],
    [null, [], true],
    // Saving an untitled document asks for a file; cancelling it keeps the document.
    ["Enregistrer", [expect.stringMatching(/^save dialog Sans titre\.docx/)], true],
    ["Yes", [expect.stringMatching(/^save dialog Sans titre\.docx/)], true],
  ] as [string | null, string[], boolean][])("answer %j", async (answer, after, stays) => {
    const h = harness();
    h.entries = [entry(2, "/docs/a.docx"), entry(3, "/tmp/UlvoOffice/Sans titre 4.docx", "text", { modified: true })];
    h.messages.push(answer);
    await h.flows.close(3);
    expect(h.log).toEqual([question, ...after]);
    expect(h.entries.map((e) => e.info.doc)).toEqual(stays ? [2, 3] : [2]);
  });

  it("closes an unmodified document, and a lost one, at once", async () => {
    const h = harness();
    h.entries = [entry(2, "/docs/a.docx"), entry(3, "/docs/b.docx", "text", { modified: true, lost: true })];
    await h.flows.close(3);
    await h.flows.close(2);
    await h.flows.close(9);
    expect(h.log).toEqual(["doc_close 3", "doc_close 2"]);
    expect(h.entries).toEqual([]);
    expect(h.active).toBe(0);
  });

  it("closes after a save that the user asked for", async () => {
    const h = harness();
    h.entries = [entry(3, "/docs/b.docx", "text", { modified: true })];
    h.messages.push("Enregistrer");
    await h.flows.close(3);
    expect(h.log.slice(1)).toEqual(["request 3 save_in_place {}", "doc_close 3"]);
    expect(h.entries).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import { catalogue, type Entry } from "./catalogue";
import { MenuBar, isMacPlatform, menuKey, menuTree, type MenuNode, type MenuShell, type SubmenuNode } from "./menuBar";
import type { AppKind } from "./menuModel";

const KINDS: AppKind[] = ["office", "writer", "sheet", "present", "draw", "pdf"];
const TYPES = [null, "text", "spreadsheet", "presentation", "drawing", "pdf", "other"];

// One line per node: "-" for separators, "[Title]" for submenus, predefined items by kind.
function texts(items: readonly MenuNode[]): string[] {
  return items.map((n) => {
    switch (n.type) {
      case "predefined":
        return n.item === "separator" ? "-" : `<${n.item}> ${n.text ?? ""}`;
      case "submenu":
        return `[${n.text}]`;
      case "item":
      case "check":
        return n.accelerator ? `${n.text} (${n.accelerator})` : n.text;
    }
  });
}

function walk(items: readonly MenuNode[], visit: (n: MenuNode) => void) {
  for (const n of items) {
    visit(n);
    if (n.type === "submenu") walk(n.items, visit);
  }
}

function submenu(bar: readonly SubmenuNode[], ...path: string[]): SubmenuNode {
  let items: readonly MenuNode[] = bar;
  let found: SubmenuNode | undefined;
  for (const title of path) {
    found = items.find((n): n is SubmenuNode => n.type === "submenu" && n.text === title);
    if (!found) throw new Error(`no submenu ${path.join(" > ")}`);
    items = found.items;
  }
  return found!;
}

describe("menu tree", () => {
  it.each<[AppKind, string[]]>([
    ["writer", ["Document texte (CmdOrCtrl+N)", "-", "Classeur", "Présentation", "Dessin"]],
    ["sheet", ["Classeur (CmdOrCtrl+N)", "-", "Document texte", "Présentation", "Dessin"]],
    ["present", ["Présentation (CmdOrCtrl+N)", "-", "Document texte", "Classeur", "Dessin"]],
    ["draw", ["Dessin (CmdOrCtrl+N)", "-", "Document texte", "Classeur", "Présentation"]],
    ["office", ["Document texte (CmdOrCtrl+N)", "Classeur", "Présentation", "Dessin"]],
    ["pdf", ["Document texte (CmdOrCtrl+N)", "Classeur", "Présentation", "Dessin"]],
  ])("orders the Nouveau submenu of the kind %s", (kind, expected) => {
    const bar = menuTree("text", kind);
    expect(texts(submenu(bar, "Fichier", "Nouveau").items)).toEqual(expected);
    const actions = submenu(bar, "Fichier", "Nouveau").items.flatMap((n) => (n.type === "item" ? [n.entry.app] : []));
    expect(new Set(actions)).toEqual(new Set(["newText", "newSheet", "newSlides", "newDrawing"]));
  });

  it.each<[AppKind, string | null, string[]]>([
    ["office", null, ["[Fichier]", "[Aide]"]],
    ["writer", "text", ["[Fichier]", "[Édition]", "[Affichage]", "[Insertion]", "[Format]", "[Tableau]", "[Outils]", "[Aide]"]],
    ["sheet", "spreadsheet", ["[Fichier]", "[Édition]", "[Affichage]", "[Insertion]", "[Format]", "[Feuille]", "[Données]", "[Outils]", "[Aide]"]],
    ["draw", "drawing", ["[Fichier]", "[Édition]", "[Affichage]", "[Insertion]", "[Format]", "[Disposition]", "[Page]", "[Outils]", "[Aide]"]],
    ["present", "presentation", ["[Fichier]", "[Édition]", "[Affichage]", "[Insertion]", "[Format]", "[Diapositive]", "[Diaporama]", "[Outils]", "[Aide]"]],
    ["writer", "pdf", ["[Fichier]", "[Édition]", "[Affichage]", "[Aller]", "[Annoter]", "[Aide]"]],
    ["office", "other", ["[Fichier]", "[Aide]"]],
  ])("gives kind %s and type %s the top menus", (kind, type, expected) => {
    expect(texts(menuTree(type, kind))).toEqual(expected);
  });

  it("gives the home tab Nouveau and Ouvrir, and the pdf kind's home tab Ouvrir alone", () => {
    expect(texts(submenu(menuTree(null, "office"), "Fichier").items)).toEqual(["[Nouveau]", "Ouvrir… (CmdOrCtrl+O)"]);
    expect(texts(submenu(menuTree(null, "pdf"), "Fichier").items)).toEqual(["Ouvrir… (CmdOrCtrl+O)"]);
  });

  it("puts the image export in the drawing's Fichier menu only", () => {
    const file = (type: string) => texts(submenu(menuTree(type, "office"), "Fichier").items);
    expect(file("drawing")).toEqual([
      "[Nouveau]", "Ouvrir… (CmdOrCtrl+O)", "-", "Enregistrer (CmdOrCtrl+S)", "Enregistrer sous… (CmdOrCtrl+Shift+S)",
      "Exporter en PDF…", "Exporter en image (PNG, SVG)…", "Imprimer… (CmdOrCtrl+P)", "-", "Propriétés du document…",
      "-", "Fermer le document (CmdOrCtrl+W)",
    ]);
    for (const type of ["text", "spreadsheet", "presentation", "other"]) {
      expect(file(type)).toEqual(file("drawing").filter((t) => !t.startsWith("Exporter en image")));
    }
  });

  it("inserts the shell's clipboard items after the third item of every Édition menu", () => {
    expect(texts(submenu(menuTree("text", "writer"), "Édition").items).slice(0, 11)).toEqual([
      "Annuler", "Rétablir", "-", "<cut> Couper", "<copy> Copier", "<paste> Coller", "Collage spécial…",
      "Tout sélectionner", "-", "Rechercher et remplacer…", "Aller à la page…",
    ]);
    // The PDF menu's own "Copier" copies the view's selection: the shell's is left out.
    expect(texts(submenu(menuTree("pdf", "pdf"), "Édition").items)).toEqual([
      "Copier", "Tout sélectionner", "-", "<cut> Couper", "<paste> Coller",
      "Rechercher… (CmdOrCtrl+F)", "Occurrence suivante (F3)", "Occurrence précédente (Shift+F3)",
    ]);
    for (const kind of KINDS) {
      for (const type of TYPES) {
        const bar = menuTree(type, kind);
        walk(bar, (n) => {
          if (n.type !== "submenu") return;
          const cuts = n.items.filter((i) => i.type === "predefined" && i.item === "cut");
          expect(cuts.length, `${kind}:${type} ${n.text}`).toBe(n.text === "Édition" ? 1 : 0);
          // Each command appears once in its menu.
          const shown = n.items.flatMap((i) => ("text" in i && i.text ? [i.text] : []));
          expect(shown.filter((t, at) => shown.indexOf(t) !== at), `${kind}:${type} ${n.text}`).toEqual([]);
        });
      }
    }
  });

  it("builds the language submenu with both scopes", () => {
    const lang = submenu(menuTree("spreadsheet", "sheet"), "Outils", "Langue");
    expect(texts(lang.items)).toEqual(["[Pour tout le document]", "[Pour le paragraphe]"]);
    expect(texts(submenu(lang.items as SubmenuNode[], "Pour tout le document").items)).toEqual([
      "Français (Canada)", "Français (France)", "Anglais (Canada)", "Anglais (États-Unis)",
    ]);
  });

  it("ends the bar with Aide elsewhere than macOS, and opens it with the product menu on macOS", () => {
    const about = submenu(menuTree("text", "writer"), "Aide").items;
    expect(texts(about)).toEqual(["À propos d'UlvoWriter"]);
    expect(about[0]).toMatchObject({ type: "item", entry: { label: "À propos", app: "about" } });

    const mac = menuTree("text", "writer", { mac: true });
    expect(texts(mac).at(0)).toBe("[UlvoWriter]");
    expect(texts(mac)).not.toContain("[Aide]");
    expect(texts(mac[0].items)).toEqual([
      "À propos d'UlvoWriter", "-", "<hide> Masquer UlvoWriter", "<hideOthers> Masquer les autres", "-",
      "<quit> Quitter UlvoWriter",
    ]);
  });

  it("makes check items of checked entries only, with their marks from the given map", () => {
    const bar = menuTree("text", "writer", { states: { ".uno:Bold": "true", ".uno:Italic": "false", ".uno:Undo": "true" } });
    const checks: Record<string, boolean> = {};
    walk(bar, (n) => {
      if (n.type === "check") {
        expect(n.check).toBe(n.entry.check);
        checks[n.entry.label] = n.checked;
      }
      if (n.type === "item") expect(n.entry.check).toBeUndefined();
    });
    expect(checks).toMatchObject({ Gras: true, Italique: false, "Limites du texte": false });
    expect(Object.keys(checks)).not.toContain("Annuler");
  });

  it("resolves every node and binds each accelerator once per bar", () => {
    for (const mac of [false, true]) {
      for (const kind of KINDS) {
        for (const type of TYPES) {
          const seen = new Map<string, string>();
          walk(menuTree(type, kind, { mac }), (n) => {
            if (n.type === "submenu") expect(n.text.length).toBeGreaterThan(0);
            if (n.type !== "item" && n.type !== "check") return;
            expect(n.entry, `${kind}:${type}`).toBeDefined();
            if (n.entry.app !== "about") expect(n.text).toBe(n.entry.label);
            if (!n.accelerator) return;
            expect(seen.get(n.accelerator), `${kind}:${type} ${n.accelerator} on ${n.text}`).toBeUndefined();
            seen.set(n.accelerator, n.text);
          });
        }
      }
    }
  });

  it.each<[AppKind, string, string[]]>([
    ["writer", "text", ["Ouvrir…", "Fermer le document", "Dictionnaire…", "Options d'UlvoCorrect…", "À propos d'UlvoWriter"]],
    ["office", "spreadsheet", ["Ouvrir…", "Fermer le document", "Dictionnaire…", "Options d'UlvoCorrect…", "À propos d'UlvoOffice"]],
    ["present", "presentation", ["Ouvrir…", "Fermer le document", "Dictionnaire…", "Options d'UlvoCorrect…", "À propos d'UlvoPresent"]],
  ])("keeps only the application's actions and the close enabled for a lost document (%s, %s)", (kind, type, live) => {
    const enabled: string[] = [];
    let disabled = 0;
    walk(menuTree(type, kind, { lost: true }), (n) => {
      if (n.type !== "item" && n.type !== "check") return;
      if (n.enabled === false) disabled++;
      else enabled.push(n.text);
    });
    expect(enabled.filter((t) => !["Document texte", "Classeur", "Présentation", "Dessin"].includes(t))).toEqual(live);
    expect(enabled.filter((t) => ["Document texte", "Classeur", "Présentation", "Dessin"].includes(t)).sort()).toEqual(
      ["Classeur", "Dessin", "Document texte", "Présentation"],
    );
    expect(disabled).toBeGreaterThan(20);
    // A live document's bar disables only what the office lacks.
    const liveDisabled: string[] = [];
    walk(menuTree(type, kind), (n) => void ((n.type === "item" || n.type === "check") && n.enabled === false && liveDisabled.push(n.text)));
    expect(liveDisabled).toEqual(type === "text" ? ["Thème…"] : []);
  });

  it("builds the items of the commands the office disables disabled, and only those", () => {
    const states = { ".uno:FontDialog": "disabled", ".uno:ParagraphDialog": "enabled", ".uno:ToggleMergeCells": "disabled", ".uno:Undo": "false" };
    const off: string[] = [];
    walk(menuTree("spreadsheet", "sheet", { states }), (n) => void ((n.type === "item" || n.type === "check") && n.enabled === false && off.push(n.text)));
    expect(off.sort()).toEqual(["Caractère…", "Fusionner les cellules"]);
  });

  it("keys a bar by kind and type, and tells macOS from its platform text", () => {
    expect(menuKey("writer", "text")).toBe("writer:text");
    expect(menuKey("writer", "text", true)).toBe("writer:text:lost");
    expect(menuKey("office", null)).toBe("office:home");
    expect(menuKey("pdf", undefined)).toBe("pdf:home");
    expect([isMacPlatform("MacIntel"), isMacPlatform("Linux x86_64"), isMacPlatform(""), isMacPlatform(undefined)]).toEqual([
      true, false, false, false,
    ]);
  });
});

// ---- The installer ---------------------------------------------------------------------------

interface FakeNode {
  kind: string;
  id?: number;
  text?: string;
  accelerator?: string;
  enabled?: boolean;
  checked?: boolean;
  items?: FakeNode[];
  action?: () => void;
  setChecked?(checked: boolean): Promise<void>;
}

function deferred() {
  let open!: () => void;
  const gate = new Promise<void>((resolve) => (open = resolve));
  return { gate, open };
}

// A shell that keeps what it made. Items made while `hold` is set wait for that gate, an install
// begun while `holdInstall` is set waits for that one, and `fail` makes an operation reject.
function fakeShell() {
  const state = {
    made: 0,
    installs: [] as FakeNode[][],
    hold: null as Promise<void> | null,
    holdInstall: null as Promise<void> | null,
    fail: null as null | "item" | "install" | "setChecked",
    checkItems: [] as FakeNode[],
    // Each change of an item's sensitivity: its text and the new value.
    sensitivity: [] as string[],
    // The marks of each install's check items as they stood when it was installed.
    marksAtInstall: [] as Record<string, boolean>[],
  };
  const shell: MenuShell<FakeNode> = {
    async item(o) {
      state.made++;
      const hold = state.hold;
      if (hold) await hold;
      if (state.fail === "item") throw "item refusé";
      return { kind: "item", ...o };
    },
    async checkItem(o) {
      state.made++;
      const node: FakeNode = {
        kind: "check",
        ...o,
        async setChecked(checked) {
          if (state.fail === "setChecked") throw "coche refusée";
          node.checked = checked;
        },
      };
      state.checkItems.push(node);
      return node as FakeNode & { setChecked(c: boolean): Promise<void> };
    },
    async predefined(o) {
      state.made++;
      return { kind: o.item, text: o.text };
    },
    async submenu(o) {
      return { kind: "submenu", text: o.text, items: o.items };
    },
    async setEnabled(item, enabled) {
      item.enabled = enabled;
      state.sensitivity.push(`${item.text} ${enabled ? "oui" : "non"}`);
    },
    async install(menus) {
      const hold = state.holdInstall;
      if (hold) await hold;
      if (state.fail === "install") throw "menu refusé";
      state.installs.push(menus);
      const marks: Record<string, boolean> = {};
      const visit = (nodes: FakeNode[]) => {
        for (const n of nodes) {
          if (n.kind === "check") marks[n.text!] = n.checked!;
          if (n.items) visit(n.items);
        }
      };
      visit(menus);
      state.marksAtInstall.push(marks);
    },
  };
  return { shell, state };
}

function find(menus: FakeNode[], text: string): FakeNode | undefined {
  for (const n of menus) {
    if (n.text === text && n.kind !== "submenu") return n;
    const inner = n.items && find(n.items, text);
    if (inner) return inner;
  }
  return undefined;
}

const titles = (menus: FakeNode[] | undefined) => (menus ?? []).map((m) => m.text);
const noop = () => {};

describe("menu bar installer", () => {
  it("installs a bar, then builds nothing for the same key", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    expect(bar.installedKey).toBeNull();
    expect(await bar.build("text", noop, "writer")).toBe("installed");
    expect(bar.installedKey).toBe("writer:text");
    const made = state.made;
    expect(await bar.build("text", noop, "writer")).toBe("unchanged");
    expect(state.made).toBe(made);
    expect(state.installs).toHaveLength(1);
    expect(await bar.build("text", noop, "office")).toBe("installed");
    expect(bar.installedKey).toBe("office:text");
  });

  it("builds a lost document's bar apart, its disabled items made disabled", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("text", noop, "writer");
    expect(await bar.build("text", noop, "writer", true)).toBe("installed");
    expect(bar.installedKey).toBe("writer:text:lost");
    const lost = state.installs[1];
    expect([find(lost, "Enregistrer")!.enabled, find(lost, "Gras")!.enabled, find(lost, "Fermer le document")!.enabled]).toEqual([
      false,
      false,
      undefined,
    ]);
    expect(find(state.installs[0], "Enregistrer")!.enabled).toBeUndefined();
  });

  it("runs chosen items through the handler of the latest request", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    const chosen: string[] = [];
    await bar.build("text", (e: Entry) => chosen.push(`A ${e.label}`), "writer");
    await bar.build("text", (e: Entry) => chosen.push(`B ${e.label}`), "writer");
    find(state.installs[0], "Gras")!.action!();
    find(state.installs[0], "À propos d'UlvoWriter")!.action!();
    expect(chosen).toEqual(["B Gras", "B À propos"]);
  });

  it.each(["item", "install"] as const)("keeps the old bar when %s fails, and builds again on the next request", async (what) => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("text", noop, "writer");
    state.fail = what;
    await expect(bar.build("spreadsheet", noop, "writer")).rejects.toBeDefined();
    expect(bar.installedKey).toBe("writer:text");
    expect(state.installs).toHaveLength(1);
    // The old bar's marks still follow the map.
    await bar.sync({ ".uno:Bold": "true" });
    expect(find(state.installs[0], "Gras")!.checked).toBe(true);
    state.fail = null;
    expect(await bar.build("spreadsheet", noop, "writer")).toBe("installed");
    expect(bar.installedKey).toBe("writer:spreadsheet");
  });

  it("installs only the latest of overlapping builds", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build(null, noop, "office");
    const slow = deferred();
    state.hold = slow.gate;
    const first = bar.build("spreadsheet", noop, "office");
    state.hold = null;
    const second = bar.build("text", noop, "office");
    expect(await second).toBe("installed");
    slow.open();
    expect(await first).toBe("superseded");
    expect(bar.installedKey).toBe("office:text");
    expect(state.installs.map((m) => titles(m).includes("Tableau"))).toEqual([false, true]);
  });

  it("installs overlapping bars in the order they were asked for", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    const slow = deferred();
    state.holdInstall = slow.gate;
    const first = bar.build("spreadsheet", noop, "sheet");
    // Let the first build reach its install.
    await new Promise((r) => setTimeout(r, 0));
    state.holdInstall = null;
    const second = bar.build("text", noop, "sheet");
    await new Promise((r) => setTimeout(r, 0));
    slow.open();
    expect(await first).toBe("installed");
    expect(await second).toBe("installed");
    expect(state.installs.map((m) => titles(m).includes("Tableau"))).toEqual([false, true]);
    expect(bar.installedKey).toBe("sheet:text");
  });

  it("drops a running build when the installed key is asked for again", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("text", noop, "writer");
    const slow = deferred();
    state.hold = slow.gate;
    const other = bar.build("spreadsheet", noop, "writer");
    expect(await bar.build("text", noop, "writer")).toBe("unchanged");
    slow.open();
    expect(await other).toBe("superseded");
    expect(bar.installedKey).toBe("writer:text");
    expect(state.installs).toHaveLength(1);
  });

  it("builds the installed key again when another bar is already going in over it", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("text", noop, "writer");
    const slow = deferred();
    state.holdInstall = slow.gate;
    // The home tab's bar, shown for a moment: it has reached the shell when the document's tab
    // is back.
    const home = bar.build(null, noop, "writer");
    await new Promise((r) => setTimeout(r, 0));
    state.holdInstall = null;
    const back = bar.build("text", noop, "writer");
    slow.open();
    await home;
    await back;
    expect(bar.installedKey).toBe("writer:text");
    expect(titles(state.installs.at(-1))).toContain("Tableau");
  });

  it("joins a request to the running build of the same key", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    const slow = deferred();
    state.hold = slow.gate;
    const a = bar.build("text", noop, "writer");
    const b = bar.build("text", noop, "writer");
    slow.open();
    expect(await a).toBe("installed");
    expect(await b).toBe("installed");
    expect(state.installs).toHaveLength(1);
  });

  it("syncs the marks of a new bar from the last map right after installing it", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.sync({ ".uno:Bold": "true" });
    const slow = deferred();
    state.hold = slow.gate;
    const building = bar.build("text", noop, "writer");
    // The map changes while the bar is being made.
    await bar.sync({ ".uno:Bold": "false", ".uno:ViewBounds": "true" });
    slow.open();
    await building;
    const menus = state.installs[0];
    expect(find(menus, "Gras")!.checked).toBe(false);
    expect(find(menus, "Limites du texte")!.checked).toBe(true);
    expect(find(menus, "Italique")!.checked).toBe(false);
  });

  it("installs a new bar with the marks of the map kept when it goes in, not those it was begun with", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("text", noop, "writer");
    await bar.sync({ ".uno:Bold": "true" });
    // The root view asks for the new type's bar, then syncs the newly active document.
    const building = bar.build("drawing", noop, "writer");
    await bar.sync({ ".uno:GridVisible": "true" });
    await building;
    expect(state.marksAtInstall[1]).toMatchObject({ Gras: false, "Afficher la grille": true });
  });

  it("moves every check item of a key on sync, and clears marks a new map lacks", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("drawing", noop, "draw");
    // Gras stands once in Format; each check item of the key follows it.
    await bar.sync(new Map([[".uno:Bold", "true"], [".uno:GridVisible", "true"]]));
    const checks = state.checkItems;
    const bold = checks.filter((c) => c.text === "Gras");
    expect(bold.length).toBeGreaterThan(0);
    expect(bold.every((c) => c.checked)).toBe(true);
    await bar.sync({});
    expect(checks.every((c) => c.checked === false)).toBe(true);
  });

  it("enables and disables the installed bar's items as the office does, sending only changes", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("spreadsheet", noop, "sheet");
    const fontDialog = () => find(state.installs[0], "Caractère…")!;
    expect(fontDialog().enabled).toBeUndefined();
    expect(state.sensitivity).toEqual([]);
    // The office's first report outside cell editing, then other states changing.
    await bar.sync({ ".uno:FontDialog": "disabled", ".uno:ToggleMergeCells": "disabled" });
    expect(state.sensitivity.sort()).toEqual(["Caractère… non", "Fusionner les cellules non"]);
    expect(fontDialog().enabled).toBe(false);
    state.sensitivity = [];
    await bar.sync({ ".uno:FontDialog": "disabled", ".uno:ToggleMergeCells": "disabled", ".uno:Bold": "true" });
    expect(state.sensitivity).toEqual([]);
    // Cell editing: the dialog can run again; a key absent from the map enables.
    await bar.sync({ ".uno:FontDialog": "enabled" });
    expect(state.sensitivity.sort()).toEqual(["Caractère… oui", "Fusionner les cellules oui"]);
    expect(fontDialog().enabled).toBe(true);
  });

  it("installs a bar with the sensitivity of the map kept when it goes in", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.sync({ ".uno:FontDialog": "disabled" });
    const slow = deferred();
    state.hold = slow.gate;
    const building = bar.build("spreadsheet", noop, "sheet");
    // The map changes while the bar is being made.
    await bar.sync({ ".uno:FontDialog": "enabled", ".uno:SortAscending": "disabled" });
    slow.open();
    await building;
    const menus = state.installs[0];
    expect(find(menus, "Caractère…")!.enabled).toBe(true);
    expect(find(menus, "Tri croissant")!.enabled).toBe(false);
  });

  it("keeps a lost document's items disabled and the theme dialog disabled whatever the map says", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("text", noop, "writer", true);
    await bar.sync({ ".uno:Bold": "enabled", ".uno:FontDialog": "enabled" });
    expect(state.sensitivity).toEqual([]);
    expect(find(state.installs[0], "Caractère…")!.enabled).toBe(false);
    await bar.build("text", noop, "writer");
    expect(find(state.installs[1], "Thème…")!.enabled).toBe(false);
    await bar.sync({ ".uno:ThemeDialog": "enabled" });
    expect(find(state.installs[1], "Thème…")!.enabled).toBe(false);
  });

  it("puts a chosen check item's mark back to the state the engine reported", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    const chosen: string[] = [];
    await bar.build("text", (e: Entry) => chosen.push(e.label), "writer");
    await bar.sync({ ".uno:TrackChanges": "disabled" });
    // GTK moves the mark, then runs the item.
    const choose = (text: string) => {
      const item = find(state.installs[0], text)!;
      item.checked = !item.checked;
      item.action!();
      return item;
    };
    // Refused (disabled), or never reported: no mark.
    const track = choose("Enregistrer les modifications");
    const shadings = choose("Trame de fond des champs");
    expect([track.checked, shadings.checked]).toEqual([false, false]);
    expect(chosen).toEqual(["Enregistrer les modifications", "Trame de fond des champs"]);
    // Carried out: the new state moves the mark; chosen again, it stays until the next one.
    await bar.sync({ ".uno:TrackChanges": "true" });
    expect(track.checked).toBe(true);
    choose("Enregistrer les modifications");
    expect(track.checked).toBe(true);
  });

  it("builds PDF and home bars without check items", async () => {
    const { shell, state } = fakeShell();
    const bar = new MenuBar(shell);
    await bar.build("pdf", noop, "pdf");
    await bar.build(null, noop, "pdf");
    expect(state.checkItems).toEqual([]);
    expect(titles(state.installs[1])).toEqual(["Fichier", "Aide"]);
    expect(catalogue.bold.check).toBe(".uno:Bold");
  });
});

// The document file flows: open by path (password prompt, lock question), route and open,
// the open dialogs, new documents, save in place or under a new name, the PDF and image
// exports and the close question. They work on the root view's state through the ports it
// hands in, read the kind and the open-document list at the moment they run, and change the
// list only through updates applied to the list of that moment.
//
// Flows interleave wherever they wait (dialogs, commands). The busy text each one sets is
// cleared by that flow only while it is still the one shown.

import { closeQuestion, errorText, lockQuestion, openFailed, overwriteQuestion, passwordError, recentsNotKept, saveFailed } from "./texts";
import type { LockOwnerText } from "./texts";
import { imageExportFilters, openFilters, pdfExportFilters, pdfOpenFilter, saveAsFilters, DRAWING_IN_PLACE } from "./filters";
import type { DialogFilter } from "./filters";
import { kindTypes, makerOf, productNames, type AppKind } from "./kinds";
import {
  baseName,
  completeExtension,
  displayName,
  fileName,
  firstExtension,
  isUntitled,
  normalisePath,
  placeInFolder,
  reorderFilters,
} from "./paths";

// What the flows read of a document's description.
export interface FlowInfo {
  readonly doc: number;
  readonly path: string;
  readonly type: string;
  readonly read_only: boolean;
  readonly locked_by: LockOwnerText | null;
}

export interface OpenEntry<I extends FlowInfo = FlowInfo> {
  readonly info: I;
  // The file as opened or last saved.
  readonly path: string;
  readonly modified: boolean;
  // Its engine has ended.
  readonly lost: boolean;
}

// The save dialog as the flows show it, with these filters and this proposed path: answers
// the target (a name completed with an extension that names an existing file is kept only
// when the user says to replace it), or null when nothing was chosen.
export type ChooseTarget = (filters: readonly DialogFilter[], defaultPath: string) => Promise<string | null>;

export interface PdfRegistration {
  // Writes the PDF (as a new file or not), choosing the file with `choose` when it must;
  // answers the path written, or nothing.
  save?(asNew: boolean, choose: ChooseTarget): Promise<string | null | undefined>;
}

export type NoticeKind = "info" | "error";

// The back-end commands the flows use.
export interface FlowCommands<I extends FlowInfo> {
  docOpen(path: string, ignoreLock: boolean, password: string | null): Promise<I>;
  docClose(doc: number): Promise<unknown>;
  // Gives up the openings of the path in flight: their engines end.
  docCancel(path: string): Promise<unknown>;
  pdfOpen(path: string): Promise<I>;
  newDocument(type: string): Promise<string>;
  recentFiles(add: string | null): Promise<string[]>;
  // Settles once an office document's view has drawn its first screenful (or soon without a
  // view): work that can wait is done after it.
  viewShown?(doc: number): Promise<void>;
  routeFiles(files: string[]): Promise<string[]>;
  launchApp(kind: AppKind, files: string[], newDoc: boolean): Promise<unknown>;
  // A chained engine request of the document.
  request(doc: number, cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  // Whether something already stands at the path.
  exists(path: string): Promise<boolean>;
}

export interface FlowDialogs {
  open(options: { multiple: boolean; filters: DialogFilter[] }): Promise<string | string[] | null>;
  save(options: { filters: DialogFilter[]; defaultPath: string }): Promise<string | null>;
  message(text: string, options: { title: string; kind: "error" | "warning"; buttons?: string[] }): Promise<string | null>;
  ask(text: string, options: { title: string; kind: "warning"; okLabel: string; cancelLabel: string }): Promise<boolean>;
  // The password prompt: the typed password, or nothing when the user gives up.
  password(name: string, wrong: boolean): Promise<string | null>;
}

// The root view's state as the flows see it.
export interface FlowState<I extends FlowInfo> {
  kind(): AppKind;
  entries(): readonly OpenEntry<I>[];
  // Adds the entry at the end of the list and makes it the active tab.
  add(entry: OpenEntry<I>): void;
  update(doc: number, change: (entry: OpenEntry<I>) => OpenEntry<I>): void;
  // Removes the entry and its registration; the active tab moves as the root view says.
  remove(doc: number): void;
  activate(doc: number): void;
  setRecents(recents: string[]): void;
  // Shows the busy text; the answer clears it unless another text has replaced it. With
  // `cancel`, the user may give the work up from the busy indicator once it lasts.
  busy(text: string, cancel?: () => void): () => void;
  notice(text: string, kind?: NoticeKind): void;
  pdfRegistration(doc: number): PdfRegistration | undefined;
  // Counts the document's reports of unsaved changes, so a save can tell whether the
  // document changed again while it was being written.
  changeCount(doc: number): number;
}

export interface FlowPorts<I extends FlowInfo> {
  readonly commands: FlowCommands<I>;
  readonly dialogs: FlowDialogs;
  readonly state: FlowState<I>;
}

export interface FileFlows {
  openPath(path: string): Promise<void>;
  routeAndOpen(paths: readonly string[]): Promise<void>;
  openDialog(): Promise<void>;
  openPdfDialog(): Promise<void>;
  newDocument(type: string): Promise<void>;
  save(doc: number, asNew: boolean): Promise<boolean>;
  exportPdf(doc: number): Promise<void>;
  exportImage(doc: number): Promise<void>;
  close(doc: number): Promise<void>;
}

// The password prompt, or the opening itself, was given up: the opening ends without a
// message.
const CANCELLED = Symbol("cancelled");

function asList(chosen: string | string[] | null): string[] {
  if (chosen === null) return [];
  return typeof chosen === "string" ? [chosen] : chosen;
}

export function createFlows<I extends FlowInfo>({ commands, dialogs, state }: FlowPorts<I>): FileFlows {
  // Opens in flight, by normalised path, each settling with the new document id (or none).
  const opening = new Map<string, Promise<number | null>>();

  const product = () => productNames[state.kind()];
  const find = (doc: number) => state.entries().find((e) => e.info.doc === doc);

  async function keepRecents(path: string) {
    try {
      state.setRecents(await commands.recentFiles(path));
    } catch (e) {
      state.notice(`${recentsNotKept}${errorText(e)}`, "error");
    }
  }

  // Clears `modified` after a save unless the document reported a change after it was sent.
  function markSaved(doc: number, countAtSend: number, change: (entry: OpenEntry<I>) => OpenEntry<I>) {
    const unchanged = state.changeCount(doc) === countAtSend;
    state.update(doc, (e) => ({ ...change(e), modified: unchanged ? false : e.modified }));
  }

  async function loadOffice(path: string): Promise<I> {
    let password: string | null = null;
    // The user may give the opening up from the busy indicator: its engine ends and the flow
    // ends at once, without a message; a document that opens all the same is closed.
    let given = false;
    let giveUp = () => {};
    const givenUp = new Promise<never>((_, reject) => {
      giveUp = () => {
        if (given) return;
        given = true;
        commands.docCancel(path).catch(() => undefined);
        reject(CANCELLED);
      };
    });
    givenUp.catch(() => undefined);
    const open = (ignoreLock: boolean): Promise<I> => {
      const answer = commands.docOpen(path, ignoreLock, password);
      answer.then(
        (opened) => {
          if (given) commands.docClose(opened.doc).catch(() => undefined);
        },
        () => undefined,
      );
      return Promise.race([answer, givenUp]);
    };
    const text = `Ouverture de ${fileName(path)}…`;
    let clear = state.busy(text, giveUp);
    try {
      let info: I;
      for (;;) {
        try {
          info = await open(false);
          break;
        } catch (e) {
          const why = passwordError(e);
          if (why === null) throw e;
          clear();
          const answer = await dialogs.password(fileName(path), why === "incorrect");
          if (answer === null) throw CANCELLED;
          password = answer;
          clear = state.busy(text, giveUp);
        }
      }
      if (info.locked_by) {
        const edit = await dialogs.ask(lockQuestion.text(info.locked_by), {
          title: lockQuestion.title,
          kind: "warning",
          okLabel: lockQuestion.edit,
          cancelLabel: lockQuestion.readOnly,
        });
        if (edit || given) commands.docClose(info.doc).catch(() => undefined);
        if (given) throw CANCELLED;
        if (edit) info = await open(true);
      }
      return info;
    } finally {
      clear();
    }
  }

  async function openFresh(path: string): Promise<number | null> {
    const kind = state.kind();
    const pdf = kind === "pdf" || (kind === "office" && path.toLowerCase().endsWith(".pdf"));
    let info: I;
    try {
      if (pdf) {
        const clear = state.busy(`Ouverture de ${fileName(path)}…`);
        try {
          info = await commands.pdfOpen(path);
        } finally {
          clear();
        }
      } else {
        info = await loadOffice(path);
      }
    } catch (e) {
      if (e !== CANCELLED) {
        await dialogs.message(openFailed(fileName(path), errorText(e)), { title: product(), kind: "error" });
      }
      return null;
    }
    state.add({ info, path, modified: false, lost: false });
    // The recent files are written by the window's thread, which hands the first paints'
    // answers to the page: after them.
    if (!pdf) await commands.viewShown?.(info.doc);
    if (pdf || !isUntitled(path)) await keepRecents(path);
    return info.doc;
  }

  async function openPath(path: string): Promise<void> {
    const key = normalisePath(path);
    const open = state.entries().find((e) => normalisePath(e.path) === key);
    if (open) {
      state.activate(open.info.doc);
      return;
    }
    const pending = opening.get(key);
    if (pending) {
      const doc = await pending;
      if (doc !== null && find(doc)) state.activate(doc);
      return;
    }
    const run = openFresh(path);
    opening.set(key, run);
    try {
      await run;
    } finally {
      opening.delete(key);
    }
  }

  async function routeAndOpen(paths: readonly string[]): Promise<void> {
    if (paths.length === 0) return;
    let kept: string[];
    try {
      kept = await commands.routeFiles([...paths]);
    } catch (e) {
      state.notice(errorText(e), "error");
      return;
    }
    if (kept.length < paths.length) state.notice("Document ouvert dans son application.");
    for (const path of kept) await openPath(path);
  }

  async function openWith(filters: DialogFilter[]) {
    const chosen = asList(await dialogs.open({ multiple: true, filters }));
    await routeAndOpen(chosen);
  }

  async function newDocument(type: string): Promise<void> {
    try {
      const kind = state.kind();
      const maker = makerOf(type);
      if (kind !== "office" && kindTypes[kind] !== type && maker !== null) {
        await commands.launchApp(maker, [], true);
        state.notice(`Ouverture d'${productNames[maker]}…`);
        return;
      }
      const path = await commands.newDocument(type);
      await openPath(path);
    } catch (e) {
      state.notice(`Création impossible : ${errorText(e)}`, "error");
    }
  }

  // The save dialog until a target is settled: a name completed with an extension that
  // names an existing file is replaced only when the user says so, else the dialog returns.
  const chooseTarget: ChooseTarget = async (filters, defaultPath) => {
    let start = defaultPath;
    for (;;) {
      const chosen = await dialogs.save({ filters: [...filters], defaultPath: start });
      if (chosen === null || chosen === "") return null;
      const target = completeExtension(chosen, filters);
      if (target === chosen || !(await commands.exists(target))) return target;
      const answer = await dialogs.message(overwriteQuestion.text(fileName(target)), {
        title: product(),
        kind: "warning",
        buttons: [overwriteQuestion.replace, overwriteQuestion.cancel],
      });
      if (answer === overwriteQuestion.replace) return target;
      start = target;
    }
  };

  function mustChooseFile(entry: OpenEntry<I>): { choose: boolean; ownOrder: boolean } {
    const info = entry.info;
    const untitled = isUntitled(entry.path);
    let foreignDrawing = false;
    if (info.type === "drawing") {
      const dot = entry.path.lastIndexOf(".");
      foreignDrawing = !DRAWING_IN_PLACE.has(entry.path.slice(dot + 1).toLowerCase());
    }
    return { choose: untitled || foreignDrawing || info.read_only, ownOrder: untitled || foreignDrawing };
  }

  async function savePdf(entry: OpenEntry<I>, asNew: boolean): Promise<boolean> {
    const doc = entry.info.doc;
    const registration = state.pdfRegistration(doc);
    if (!registration?.save) return false;
    const countAtSend = state.changeCount(doc);
    const path = await registration.save(asNew, chooseTarget);
    if (!path) return false;
    markSaved(doc, countAtSend, (e) => ({ ...e, path, info: { ...e.info, path, read_only: false } }));
    await keepRecents(path);
    return true;
  }

  async function save(doc: number, asNew: boolean): Promise<boolean> {
    const entry = find(doc);
    if (!entry) return false;
    if (entry.info.type === "pdf") {
      try {
        return await savePdf(entry, asNew);
      } catch (e) {
        await dialogs.message(saveFailed(errorText(e)), { title: product(), kind: "error" });
        return false;
      }
    }
    const { choose, ownOrder } = mustChooseFile(entry);
    let clear = () => {};
    try {
      if (asNew || choose) {
        const own = saveAsFilters(entry.info.type);
        const filters = ownOrder ? own : reorderFilters(own, entry.path);
        const name = `${baseName(entry.path)}.${firstExtension(filters)}`;
        const untitled = isUntitled(entry.path);
        const target = await chooseTarget(filters, untitled ? name : placeInFolder(entry.path, name));
        if (target === null) return false;
        clear = state.busy("Enregistrement…");
        const countAtSend = state.changeCount(doc);
        await commands.request(doc, "save_as_location", { path: target });
        markSaved(doc, countAtSend, (e) => ({
          ...e,
          path: target,
          info: { ...e.info, read_only: false, locked_by: null, path: target },
        }));
        // The document is written: a failure of the list is only told.
        await keepRecents(target);
      } else {
        clear = state.busy("Enregistrement…");
        const countAtSend = state.changeCount(doc);
        await commands.request(doc, "save_in_place");
        markSaved(doc, countAtSend, (e) => e);
      }
      state.notice("Document enregistré.");
      return true;
    } catch (e) {
      await dialogs.message(saveFailed(errorText(e)), { title: product(), kind: "error" });
      return false;
    } finally {
      clear();
    }
  }

  async function exportTo(doc: number, path: string, format: string, busyText: string, done: string) {
    const clear = state.busy(busyText);
    try {
      await commands.request(doc, "save", { path, format });
      state.notice(done);
    } catch (e) {
      state.notice(`Exportation impossible : ${errorText(e)}`, "error");
    } finally {
      clear();
    }
  }

  async function exportPdf(doc: number): Promise<void> {
    const entry = find(doc);
    if (!entry) return;
    const name = `${baseName(entry.path)}.pdf`;
    const filters = [...pdfExportFilters];
    const target = await chooseTarget(filters, isUntitled(entry.path) ? name : placeInFolder(entry.path, name));
    if (target === null) return;
    await exportTo(doc, target, "pdf", "Exportation en PDF…", "PDF exporté.");
  }

  async function exportImage(doc: number): Promise<void> {
    const entry = find(doc);
    if (!entry) return;
    const path = await dialogs.save({ filters: [...imageExportFilters], defaultPath: `${baseName(entry.path)}.png` });
    if (path === null) return;
    const format = path.toLowerCase().endsWith(".svg") ? "svg" : "png";
    await exportTo(doc, path, format, "Exportation…", "Image exportée.");
  }

  async function close(doc: number): Promise<void> {
    const entry = find(doc);
    if (!entry) return;
    if (entry.modified && !entry.lost) {
      const answer = await dialogs.message(closeQuestion.text(displayName(entry.path)), {
        title: closeQuestion.title,
        kind: "warning",
        buttons: [closeQuestion.save, closeQuestion.discard, closeQuestion.cancel],
      });
      const choice = answer === "Yes" ? closeQuestion.save : answer === "No" ? closeQuestion.discard : answer;
      if (choice === closeQuestion.save) {
        if (!(await save(doc, false))) return;
      } else if (choice !== closeQuestion.discard) {
        return;
      }
    }
    // The engine ends in the background; the tab goes at once.
    commands.docClose(doc).catch(() => undefined);
    state.remove(doc);
  }

  return {
    openPath,
    routeAndOpen,
    openDialog: () => openWith(openFilters(state.kind())),
    openPdfDialog: () => openWith([pdfOpenFilter]),
    newDocument,
    save,
    exportPdf,
    exportImage,
    close,
  };
}

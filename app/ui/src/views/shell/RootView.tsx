import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ActionName, Entry } from "../../lib/commands/catalogue";
import { MenuBar } from "../../lib/commands/menuBar";
import { ActionGate, runOnLostDocument, runWithoutView } from "../../lib/commands/run";
import type { CommandStates } from "../../lib/commands/states";
import type { DocumentInfo, Launch } from "../../lib/bridge";
import { createFlows, type FileFlows, type NoticeKind, type OpenEntry } from "../../lib/shell/flows";
import { isAppKind, kindIcon, kindTypes, type AppKind } from "../../lib/shell/kinds";
import { displayName, displayPath, isUntitled } from "../../lib/shell/paths";
import { restoreEntries } from "../../lib/shell/restore";
import { dictionaryWord, errorText, quitQuestion, windowTitle } from "../../lib/shell/texts";
import { showError } from "../../errorPanel";
import { useBridge } from "../bridgeContext";
import { AboutBox } from "./AboutBox";
import { HomeScreen } from "./HomeScreen";
import {
  Dictionary,
  DocumentView,
  PdfView,
  PrintDialog,
  ProofreadingOptions,
  type PdfViewRegistration,
  type ViewRegistration,
} from "./hosted";
import { Busy, DropZone, LostDocument, Notices, type NoticeShown } from "./Overlays";
import { usePageShell } from "./pageShell";

type Doc = OpenEntry<DocumentInfo>;
type Registration = ViewRegistration & Partial<PdfViewRegistration>;

const NEW_ACTIONS: Partial<Record<ActionName, string>> = {
  newText: "text",
  newSheet: "spreadsheet",
  newSlides: "presentation",
  newDrawing: "drawing",
};

export const NOTICE_MS: Readonly<Record<NoticeKind, number>> = { info: 3500, error: 7000 };
// Notices shown at once, the newest last; a further one pushes the oldest out.
export const NOTICES_SHOWN = 4;
export const WARM_AFTER_MS = 800;
export const WARM_AFTER_LAUNCH_MS = 4000;

// A state value that the flows also read at the moment they run: the reference changes at
// once, the display follows.
function useLive<T>(initial: T) {
  const ref = useRef(initial);
  const [value, setValue] = useState(initial);
  const set = useCallback((change: (current: T) => T) => {
    ref.current = change(ref.current);
    setValue(ref.current);
  }, []);
  return [value, ref, set] as const;
}

// The whole page of a window: the tab bar with the home tab and one tab per open document,
// the active tab's content, the dialogs, the busy indicator and the notices. It learns its
// kind, takes the launches of the back end, turns application actions into the file flows,
// answers the window's close request and dropped files, and builds the native menu bar.
export function RootView() {
  const bridge = useBridge();
  const shell = usePageShell();

  const [kind, kindRef, setKind] = useLive<AppKind | null>(null);
  const [entries, entriesRef, setEntries] = useLive<Doc[]>([]);
  const [active, activeRef, setActive] = useLive(0);
  const [recents, setRecents] = useState<string[]>([]);
  const [busy, setBusy] = useState<{ token: number; text: string; cancel?: () => void } | null>(null);
  const [notices, setNotices] = useState<readonly NoticeShown[]>([]);
  const [dropping, setDropping] = useState(false);
  const [printDoc, setPrintDoc] = useState<number | null>(null);
  const [proofOptions, setProofOptions] = useState(false);
  const [dictionaryWordShown, setDictionaryWord] = useState<string | null>(null);
  const [about, setAbout] = useState(false);
  const [version, setVersion] = useState("");

  const registrations = useRef(new Map<number, Registration>());
  const changeCounts = useRef(new Map<number, number>());
  const states = useRef(new Map<number, CommandStates>());
  const busyToken = useRef(0);
  const noticeId = useRef(0);
  // Settles once the tabs of the documents the back end still holds are back (a page loaded
  // again after its web process ended); a close request waits for it before it counts.
  const restored = useRef<Promise<void>>(Promise.resolve());
  const gate = useMemo(() => new ActionGate(() => shell.now()), [shell]);
  const menuBar = useMemo(() => new MenuBar(shell.menu, { mac: shell.mac }), [shell]);

  // Notices stack, so one that follows another at once (a save's and its recent files' failure)
  // leaves both readable; each goes after its own time. The same text again restarts its time.
  const showNotice = useCallback((text: string, k: NoticeKind = "info") => {
    const id = ++noticeId.current;
    setNotices((shown) => [...shown.filter((n) => n.text !== text), { id, text, kind: k }].slice(-NOTICES_SHOWN));
    setTimeout(() => setNotices((shown) => shown.filter((n) => n.id !== id)), NOTICE_MS[k]);
  }, []);

  const removeEntry = useCallback(
    (doc: number) => {
      registrations.current.delete(doc);
      changeCounts.current.delete(doc);
      states.current.delete(doc);
      setEntries((list) => list.filter((e) => e.info.doc !== doc));
      if (activeRef.current === doc) setActive(() => entriesRef.current.at(-1)?.info.doc ?? 0);
    },
    [setEntries, setActive, activeRef, entriesRef],
  );

  const flows: FileFlows = useMemo(
    () =>
      createFlows<DocumentInfo>({
        commands: {
          docOpen: (path, ignoreLock, password) => bridge.doc_open({ path, ignoreLock, password }),
          docClose: (doc) => bridge.doc_close({ doc }),
          docCancel: (path) => bridge.doc_cancel({ path }),
          pdfOpen: (path) => bridge.pdf_open({ path }),
          newDocument: (type) => bridge.new_document({ kind: type }),
          recentFiles: (add) => bridge.recent_files({ add }),
          viewShown: (doc) => bridge.shown(doc),
          routeFiles: (files) => bridge.route_files({ files }),
          launchApp: (k, files, newDoc) => bridge.launch_app({ kind: k, files, newDoc }),
          // The flows send "save", "save_as_location" and "save_in_place".
          request: (doc, cmd, args) => (bridge.request as (d: number, c: string, a?: object) => Promise<unknown>)(doc, cmd, args),
          // pdf_open reads only the path's metadata before it looks at the file: a failure
          // naming the path means nothing stands there.
          exists: (path) =>
            bridge.pdf_open({ path }).then(
              (info) => {
                // The id it drew names no tab.
                bridge.doc_close({ doc: info.doc }).catch(() => undefined);
                return true;
              },
              (e) => !(typeof e === "string" && e.startsWith(`${displayPath(path)} : `)),
            ),
        },
        dialogs: shell.dialogs,
        state: {
          kind: () => kindRef.current ?? "office",
          entries: () => entriesRef.current,
          add: (entry) => {
            setEntries((list) => [...list, entry]);
            setActive(() => entry.info.doc);
          },
          update: (doc, change) => setEntries((list) => list.map((e) => (e.info.doc === doc ? change(e) : e))),
          remove: removeEntry,
          activate: (doc) => setActive(() => doc),
          setRecents,
          busy: (text, cancel) => {
            const token = ++busyToken.current;
            setBusy({ token, text, cancel });
            return () => {
              if (busyToken.current === token) setBusy(null);
            };
          },
          notice: showNotice,
          pdfRegistration: (doc) => registrations.current.get(doc),
          changeCount: (doc) => changeCounts.current.get(doc) ?? 0,
        },
      }),
    [bridge, shell, kindRef, entriesRef, setEntries, setActive, removeEntry, showNotice],
  );

  const pickDictionaryWord = useCallback(
    async (doc: number): Promise<string> => {
      // No engine to ask on the home tab or a lost one.
      if (doc === 0 || entriesRef.current.some((e) => e.info.doc === doc && e.lost)) return "";
      try {
        const selected = async () => ((await bridge.request(doc, "selection")).text ?? "").trim();
        let text = await selected();
        if (text === "") {
          // The office runs a posted command on its own loop, after the request answered:
          // the word is read once the selection holds it (a short bounded wait).
          await bridge.request(doc, "uno", { command: ".uno:SelectWord" });
          text = await selected();
          for (let tries = 0; text === "" && tries < 20; tries++) {
            await new Promise((resolve) => setTimeout(resolve, 50));
            text = await selected();
          }
        }
        return dictionaryWord(text);
      } catch {
        return "";
      }
    },
    [bridge, entriesRef],
  );

  const appAction = useCallback(
    (name: ActionName, doc: number) => {
      if (!gate.admit(name, doc)) return;
      const type = NEW_ACTIONS[name];
      if (type) return void flows.newDocument(type);
      switch (name) {
        case "open":
          return void flows.openDialog();
        case "save":
          return void flows.save(doc, false);
        case "saveAs":
          return void flows.save(doc, true);
        case "exportPdf":
          return void flows.exportPdf(doc);
        case "exportImage":
          return void flows.exportImage(doc);
        case "print":
          return setPrintDoc(doc);
        case "close":
          return void flows.close(doc);
        case "ulvocorrectOptions":
          return setProofOptions(true);
        case "ulvocorrectDictionary":
          return void pickDictionaryWord(doc).then(setDictionaryWord);
        case "about":
          return setAbout(true);
      }
    },
    [gate, flows, pickDictionaryWord],
  );

  // ---- Start-up ------------------------------------------------------------------------
  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | null = null;
    let warm: ReturnType<typeof setTimeout> | undefined;
    let launches: Promise<void> = Promise.resolve();
    let restoredNow!: () => void;
    restored.current = new Promise((resolve) => (restoredNow = resolve));

    // The documents still open in the back end come back as tabs, before any launch (one
    // naming an open file then switches to its tab).
    const restore = async () => {
      let held;
      try {
        held = await bridge.open_documents();
      } catch (e) {
        bridge.log(`documents ouverts : ${errorText(e)}`);
        return;
      }
      const back = await restoreEntries<DocumentInfo>(held, (doc) => bridge.request(doc, "info"));
      if (!live) return;
      if (back.entries.length > 0) {
        const docs = new Set(back.entries.map((e) => e.info.doc));
        setEntries((list) => [...back.entries, ...list.filter((e) => !docs.has(e.info.doc))]);
        setActive(() => back.entries[back.entries.length - 1].info.doc);
      }
      if (back.notice) showNotice(back.notice);
    };

    const handle = async (launch: Launch) => {
      await flows.routeAndOpen(launch.files);
      const k = kindRef.current;
      const type = k ? kindTypes[k] : null;
      if (launch.new_doc && launch.files.length === 0 && type !== null && type !== "pdf") await flows.newDocument(type);
    };
    // Launches are handled one after another, in arrival order.
    const take = () => {
      const done = launches.then(async () => {
        const list = await bridge.take_launches();
        for (const launch of list) await handle(launch);
        return list.length;
      });
      launches = done.then(
        () => undefined,
        (e) => showError(e, bridge.log),
      );
      return done;
    };

    (async () => {
      let info;
      try {
        info = await bridge.app_info();
      } catch (e) {
        restoredNow();
        showError(e, bridge.log);
        return;
      }
      if (!live) return;
      const k = isAppKind(info.kind) ? info.kind : "office";
      setKind(() => k);
      bridge.recent_files().then(
        (list) => live && setRecents(list),
        (e) => live && showNotice(errorText(e), "error"),
      );
      shell.version().then(
        (v) => live && setVersion(v),
        () => undefined,
      );
      bridge.onLaunch(() => void take()).then((remove) => {
        // Gone before the listener was in place: remove it at once.
        if (live) unlisten = remove;
        else remove();
      });
      await restore().finally(restoredNow);
      if (!live) return;
      const count = await take().catch(() => 0);
      if (!live || k === "pdf") return;
      warm = setTimeout(
        () => bridge.warm_engine().catch((e) => showError(e, bridge.log)),
        count > 0 ? WARM_AFTER_LAUNCH_MS : WARM_AFTER_MS,
      );
    })();

    return () => {
      live = false;
      unlisten?.();
      clearTimeout(warm);
    };
  }, [bridge, shell, flows, kindRef, setKind, setEntries, setActive, showNotice]);

  // ---- Window title, menu bar, close request, dropped files ---------------------------------
  const activeEntry = entries.find((e) => e.info.doc === active) ?? null;

  const title = kind && windowTitle(kind, activeEntry && { name: displayName(activeEntry.path), modified: activeEntry.modified });
  useEffect(() => {
    if (title) shell.setTitle(title).catch((e) => bridge.log(`titre de la fenêtre : ${errorText(e)}`));
  }, [title, shell, bridge]);

  const activeType = activeEntry?.info.type ?? null;
  const activeLost = activeEntry?.lost ?? false;
  useEffect(() => {
    if (!kind) return;
    const onEntry = (entry: Entry) => {
      const doc = activeRef.current;
      const registration = doc !== 0 ? registrations.current.get(doc) : undefined;
      // A slide show owns the window: no menu command, nor its accelerator, runs under it.
      if (registration?.acceptsMenu && !registration.acceptsMenu()) return;
      if (registration) registration.run(entry);
      else if (entriesRef.current.some((e) => e.info.doc === doc && e.lost)) runOnLostDocument(entry, (name) => appAction(name, doc));
      else runWithoutView(entry, (name) => appAction(name, 0));
    };
    menuBar.build(activeType, onEntry, kind, activeLost).catch((e) => console.error("menus", e));
    menuBar.sync(states.current.get(active) ?? {}).catch((e) => console.error("menus", e));
  }, [kind, activeType, activeLost, active, menuBar, appAction, activeRef, entriesRef]);

  useEffect(() => {
    let live = true;
    const removers: (() => void)[] = [];
    const keep = (p: Promise<() => void>) =>
      p.then((remove) => (live ? removers.push(remove) : remove()), (e) => bridge.log(`fenêtre : ${errorText(e)}`));
    keep(
      shell.onCloseRequested(async (e) => {
        await restored.current;
        const unsaved = entriesRef.current.filter((d) => d.modified && !d.lost).length;
        if (unsaved === 0) return;
        const q = quitQuestion(unsaved, kindRef.current ?? "office");
        const quit = await shell.dialogs.ask(q.text, { title: q.title, kind: "warning", okLabel: q.yes, cancelLabel: q.no });
        if (!quit) e.preventDefault();
      }),
    );
    keep(
      shell.onDrop((e) => {
        if (e.type === "enter" || e.type === "over") return setDropping(true);
        setDropping(false);
        if (e.type === "drop" && e.paths.length > 0) void flows.routeAndOpen(e.paths);
      }),
    );
    return () => {
      live = false;
      for (const remove of removers) remove();
    };
  }, [shell, bridge, flows, entriesRef, kindRef]);

  // ---- What the hosted views report ----------------------------------------------------------
  const onModified = useCallback(
    (doc: number, flag: boolean) => {
      if (flag) changeCounts.current.set(doc, (changeCounts.current.get(doc) ?? 0) + 1);
      setEntries((list) => list.map((e) => (e.info.doc === doc && e.modified !== flag ? { ...e, modified: flag } : e)));
    },
    [setEntries],
  );
  // The view goes with its engine, and so does its registration: the tab's menu then runs the
  // application's actions and its close.
  const onEngineLost = useCallback(
    (doc: number) => {
      registrations.current.delete(doc);
      states.current.delete(doc);
      setEntries((list) => list.map((e) => (e.info.doc === doc ? { ...e, lost: true } : e)));
    },
    [setEntries],
  );
  // The user ends an engine that does not answer: it is killed at once (a close of an engine
  // that does not answer waits for nothing), and the tab shows the lost document.
  const onStop = useCallback(
    (doc: number) => {
      bridge.doc_close({ doc }).catch((e) => bridge.log(`arrêt du document : ${errorText(e)}`));
      onEngineLost(doc);
    },
    [bridge, onEngineLost],
  );
  const onStates = useCallback(
    (doc: number, map: CommandStates) => {
      states.current.set(doc, map);
      if (activeRef.current === doc) menuBar.sync(map).catch((e) => console.error("menus", e));
    },
    [menuBar, activeRef],
  );
  const reopen = useCallback(
    (entry: Doc) => {
      removeEntry(entry.info.doc);
      void flows.openPath(entry.path);
    },
    [removeEntry, flows],
  );

  if (!kind) return <div className="app" />;

  const printEntry = printDoc !== null ? entries.find((e) => e.info.doc === printDoc) : undefined;
  const printRegistration = printEntry ? registrations.current.get(printEntry.info.doc) : undefined;

  return (
    <div className={`app app-${kind}`}>
      <div className="tabbar" role="tablist">
        <div
          className={`tab tab-home${active === 0 ? " active" : ""}`}
          role="tab"
          aria-selected={active === 0}
          tabIndex={0}
          onClick={() => setActive(() => 0)}
        >
          <img src={kindIcon(kind)} alt="" />
          Accueil
        </div>
        {entries.map((e) => {
          const doc = e.info.doc;
          const name = displayName(e.path);
          return (
            <div
              key={doc}
              className={`tab doc kind-${e.info.type}${active === doc ? " active" : ""}`}
              role="tab"
              aria-selected={active === doc}
              tabIndex={0}
              title={displayPath(e.path)}
              onClick={() => setActive(() => doc)}
            >
              <span className="dot" />
              <span className="name">{(e.modified ? "• " : "") + name}</span>
              <button
                type="button"
                className="close"
                title="Fermer (Ctrl+W)"
                onClick={(ev) => {
                  ev.stopPropagation();
                  void flows.close(doc);
                }}
              >
                ×
              </button>
            </div>
          );
        })}
        <div className="tabbar-fill" />
        {active !== 0 && (
          <div className="file-actions">
            <button type="button" title="Ouvrir (Ctrl+O)" onClick={() => void flows.openDialog()}>
              Ouvrir
            </button>
            <button
              type="button"
              title="Enregistrer sous (Ctrl+Maj+S)"
              disabled={activeLost}
              onClick={() => void flows.save(activeRef.current, true)}
            >
              Enregistrer sous
            </button>
          </div>
        )}
      </div>
      <div className="content">
        {active === 0 && (
          <HomeScreen
            app={kind}
            recents={recents}
            onNew={(type) => void flows.newDocument(type)}
            onOpen={() => void flows.openDialog()}
            onOpenPdf={() => void flows.openPdfDialog()}
            onOpenPath={(path) => void flows.routeAndOpen([path])}
            onUlvoCorrect={() => setProofOptions(true)}
            onMessage={showNotice}
          />
        )}
        {entries.map((e) => {
          const doc = e.info.doc;
          const isActive = active === doc;
          if (e.lost) {
            if (!isActive) return null;
            return <LostDocument key={doc} path={displayPath(e.path)} untitled={isUntitled(e.path)} onReopen={() => reopen(e)} />;
          }
          const common = {
            info: e.info,
            active: isActive,
            onModified: (flag: boolean) => onModified(doc, flag),
            onMessage: showNotice,
            onAppAction: (name: ActionName) => appAction(name, doc),
          };
          if (e.info.type === "pdf") {
            return (
              <PdfView
                key={doc}
                {...common}
                path={e.path}
                register={(r: PdfViewRegistration) => void registrations.current.set(doc, r)}
              />
            );
          }
          return (
            <DocumentView
              key={doc}
              {...common}
              onEngineLost={() => onEngineLost(doc)}
              onStop={() => onStop(doc)}
              register={(r: ViewRegistration) => void registrations.current.set(doc, r)}
              onStates={(map: CommandStates) => onStates(doc, map)}
            />
          );
        })}
      </div>
      {dropping && <DropZone />}
      {busy !== null && <Busy key={busy.token} text={busy.text} onCancel={busy.cancel} />}
      <Notices shown={notices} />
      {printEntry && (
        <PrintDialog
          doc={printEntry.info.doc}
          file={printEntry.info.type === "pdf" && printRegistration?.printable ? () => printRegistration.printable!() : undefined}
          title={displayName(printEntry.path)}
          onClose={() => setPrintDoc(null)}
          onMessage={showNotice}
        />
      )}
      {proofOptions && <ProofreadingOptions onClose={() => setProofOptions(false)} onMessage={showNotice} />}
      {dictionaryWordShown !== null && <Dictionary initialWord={dictionaryWordShown} onClose={() => setDictionaryWord(null)} />}
      {about && <AboutBox kind={kind} version={version} onClose={() => setAbout(false)} />}
    </div>
  );
}

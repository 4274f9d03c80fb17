// The one place where the page talks to the back end: an operation per back-end command under
// the command's own name, the request chain through which every engine request of an office
// document travels, the fan-out of the "engine" event to the handlers of each document, and
// the "launch" event.
//
// Request chain: the requests of one document reach the back end one after the other, each
// once the previous non-save request has settled, whatever its outcome. A request whose name
// begins with "save" waits for the requests sent before it but holds none sent after it: the
// engine answers "save_in_place" only once the office has written the file, and the document
// goes on meanwhile. Paints and every other command bypass the chain.
//
// First view: a document view holds its chain while the engine paints its first screenful
// (`hold`), so the engine, which answers one request after the other, paints the first view
// before it lists fonts or styles; paints of other pictures than the view's tiles wait for
// `released`. The page's other commands are held too, by the shell (holdCommands): the
// window's thread hands the paints' answers to the page and is not to be kept busy meanwhile
// (building the menu bar, setting the title). `shown` waits for a document's view to come
// and draw its first view, for work that follows an opening (the recent files).
//
// Events: the "engine" listener is made with the bridge, so the burst of callbacks an engine
// sends while its document loads (before doc_open has answered and a view has registered) is
// kept, in order, up to EVENT_BUFFER events per document, and handed to the first handler of
// that document. Events of a document that has had handlers and has none any more, or that was
// closed, are dropped. Of an engine that ended before anyone registered only its end is kept.
// The events of an opening that failed (a wrong password, a file the office refuses) have no
// one to go to: a document nobody has registered for keeps its events only while an opening
// that may answer with it is in flight, or once one has answered with it.
//
// The bridge adds no time-out, no retry and no wording of its own, and never logs arguments.

import type { CommandAnswers, CommandArgs, CommandName, JsonCommandName } from "./generated/commands";
import type {
  EngineEvent,
  EngineReplyOf,
  EngineRequest,
  EngineRequestArgs,
  EngineRequestName,
  UnoArguments,
} from "./generated/engine";

// The page shell's operations the bridge is made over (src/bridge/shell.ts).
export interface BridgeShell {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  invokeRaw<T = unknown>(command: string, body: Uint8Array, headers: Record<string, string>): Promise<T>;
  listen<T>(event: string, handler: (e: { payload: T }) => void): Promise<() => void>;
  // Commands other than doc_paint sent from now on wait until `until` settles.
  holdCommands?(until: Promise<unknown>): void;
}

export type EngineHandler = (event: EngineEvent) => void;

// Arguments of a request, optional when it has none that are required.
type Optional<A> = {} extends A ? [args?: A] : [args: A];

// Each command as the list gives it: its arguments and its answer.
type Args<C extends JsonCommandName> = CommandArgs[C];
type Answer<C extends CommandName> = Promise<CommandAnswers[C]>;
// Arguments whose keys K the bridge fills in with the back end's defaults when left out.
type Defaulted<A, K extends keyof A> = Omit<A, K> & Partial<Pick<A, K>>;

export interface Bridge {
  doc_open(args: Args<"doc_open">): Answer<"doc_open">;
  doc_close(args: Args<"doc_close">): Answer<"doc_close">;
  // Gives up the openings of a path in flight (their doc_open answers "ouverture annulée").
  doc_cancel(args: Args<"doc_cancel">): Answer<"doc_cancel">;
  // Only through the request chain (request, uno).
  doc_call(args: Args<"doc_call">): Answer<"doc_call">;
  // Straight RGBA pixels of the size asked for.
  doc_paint(args: Args<"doc_paint">): Promise<Uint8ClampedArray>;
  // The documents still open, for a page loaded again after its web process ended.
  open_documents(): Answer<"open_documents">;
  new_document(args: Args<"new_document">): Answer<"new_document">;
  pdf_open(args: Args<"pdf_open">): Answer<"pdf_open">;
  pdf_read(args: Args<"pdf_read">): Promise<Uint8Array>;
  // Writes PDF bytes to a path, or to a copy in a new print folder; answers the path written.
  pdf_write(bytes: Uint8Array, target: { path: string } | { temp: string }): Answer<"pdf_write">;
  print_file(args: Args<"print_file">): Answer<"print_file">;
  open_url(args: Args<"open_url">): Answer<"open_url">;
  recent_files(args?: Args<"recent_files">): Answer<"recent_files">;
  ui_log(args: Args<"ui_log">): Answer<"ui_log">;
  app_info(): Answer<"app_info">;
  take_launches(): Answer<"take_launches">;
  launch_app(args: Defaulted<Args<"launch_app">, "files" | "newDoc">): Answer<"launch_app">;
  route_files(args: Args<"route_files">): Answer<"route_files">;
  printers(): Answer<"printers">;
  print_document(args: Args<"print_document">): Answer<"print_document">;
  print_with_system(args: Args<"print_with_system">): Answer<"print_with_system">;
  warm_engine(): Answer<"warm_engine">;
  ulvocorrect_status(): Answer<"ulvocorrect_status">;
  ulvocorrect_set_options(args: Args<"ulvocorrect_set_options">): Answer<"ulvocorrect_set_options">;
  ulvocorrect_open_app(): Answer<"ulvocorrect_open_app">;
  ulvocorrect_lookup(args: Args<"ulvocorrect_lookup">): Answer<"ulvocorrect_lookup">;

  // A chained engine request of an office document: its reply, or the failure's text.
  request<C extends EngineRequestName>(doc: number, cmd: C, ...args: Optional<EngineRequestArgs[C]>): Promise<EngineReplyOf<C>>;
  // Requests of the document chained from now on wait until `until` settles, whatever its
  // outcome.
  hold(doc: number, until: Promise<unknown>): void;
  // Settles once every hold of the document has.
  released(doc: number): Promise<void>;
  // Settles once the document's view has held its requests and the hold has settled, or
  // VIEW_WAIT_MS after the call when no view holds them by then.
  shown(doc: number): Promise<void>;
  // A chained "uno" request.
  uno(doc: number, command: string, args?: UnoArguments | null, notify?: boolean): Promise<EngineReplyOf<"uno">>;
  // A front-end log line; nothing to wait for, a failure leaves no trace.
  log(message: string): void;
  // Hands each "engine" event of the document to the handler; answers the unregister.
  onEngine(doc: number, handler: EngineHandler): () => void;
  // Calls back at each "launch" event; answers the removal of the listener.
  onLaunch(callback: () => void): Promise<() => void>;
}

export const EVENT_BUFFER = 2000;
// How long `shown` waits for a document's view to hold its requests.
export const VIEW_WAIT_MS = 1000;

// Every byte outside the letters, the digits and - _ . ! ~ * ' ( ) as %XX of its UTF-8 bytes.
export function encodeHeader(text: string): string {
  return encodeURIComponent(text);
}

const nothing = () => undefined;

class RequestChain {
  // Per document, the settling of its last non-save request, while one is outstanding.
  readonly tails = new Map<number, Promise<void>>();
  // Per document, the settling of its holds, while one is outstanding.
  readonly holds = new Map<number, Promise<void>>();

  constructor(private readonly call: (doc: number, req: EngineRequest) => Promise<unknown>) {}

  hold(doc: number, until: Promise<unknown>) {
    const settled = until.then(nothing, nothing);
    this.holds.set(doc, this.after(this.holds, doc, settled));
    this.tails.set(doc, this.after(this.tails, doc, settled));
  }

  // `settled` after what the map holds for the document; removed from the map once settled
  // unless replaced meanwhile.
  private after(map: Map<number, Promise<void>>, doc: number, settled: Promise<void>): Promise<void> {
    const next = Promise.all([map.get(doc), settled]).then(nothing);
    next.then(() => {
      if (map.get(doc) === next) map.delete(doc);
    });
    return next;
  }

  send(doc: number, cmd: EngineRequestName, args: object | undefined): Promise<unknown> {
    const tail = this.tails.get(doc) ?? Promise.resolve();
    const own = tail.then(() => this.call(doc, { cmd, ...args } as EngineRequest));
    if (!cmd.startsWith("save")) {
      const next: Promise<void> = own.then(
        () => undefined,
        () => undefined,
      );
      this.tails.set(doc, next);
      next.then(() => {
        if (this.tails.get(doc) === next) this.tails.delete(doc);
      });
    }
    return own;
  }
}

class EngineFanOut {
  readonly handlers = new Map<number, EngineHandler[]>();
  // Events of documents nobody has registered for yet.
  readonly waiting = new Map<number, EngineEvent[]>();
  // Documents whose events are no longer kept: their handlers went, they were closed, or
  // their opening failed.
  private readonly retired = new Set<number>();
  // Openings in flight (doc_open calls not yet answered), by a number of their own.
  private readonly opening = new Set<number>();
  private lastOpening = 0;
  // Waiting documents no opening has answered with yet: the openings that were in flight at
  // their first event, one of which is theirs.
  private readonly unclaimed = new Map<number, Set<number>>();
  // Documents an opening answered with, until their first handler comes or they close.
  private readonly claimed = new Set<number>();

  dispatch(event: EngineEvent) {
    const doc = event.doc;
    const list = this.handlers.get(doc);
    if (list) {
      for (const handler of [...list]) {
        // A handler removed during this dispatch is not called.
        if (this.handlers.get(doc)?.includes(handler)) handler(event);
      }
      return;
    }
    if (this.retired.has(doc)) return;
    if (!this.claimed.has(doc) && !this.unclaimed.has(doc)) {
      // No opening in flight can answer with it: what remains of one that failed.
      if (this.opening.size === 0) return void this.retired.add(doc);
      this.unclaimed.set(doc, new Set(this.opening));
    }
    if (event.event === "engine_exited") {
      this.waiting.set(doc, [event]);
      return;
    }
    let kept = this.waiting.get(doc);
    if (!kept) this.waiting.set(doc, (kept = []));
    kept.push(event);
    if (kept.length > EVENT_BUFFER) kept.splice(0, kept.length - EVENT_BUFFER);
  }

  // An opening starts; the answer is told with the outcome: the document it answered with, or
  // null when it failed.
  openStarted(): (doc: number | null) => void {
    const id = ++this.lastOpening;
    this.opening.add(id);
    return (opened) => {
      this.opening.delete(id);
      if (opened !== null && !this.retired.has(opened) && !this.handlers.has(opened)) {
        this.claimed.add(opened);
        this.unclaimed.delete(opened);
      }
      for (const [doc, openings] of this.unclaimed) {
        openings.delete(id);
        if (openings.size === 0) this.forget(doc);
      }
    };
  }

  register(doc: number, handler: EngineHandler): () => void {
    this.claimed.delete(doc);
    this.unclaimed.delete(doc);
    let list = this.handlers.get(doc);
    const first = !list;
    if (!list) this.handlers.set(doc, (list = []));
    if (!list.includes(handler)) list.push(handler);
    if (first) {
      const kept = this.waiting.get(doc);
      this.waiting.delete(doc);
      for (const event of kept ?? []) {
        if (!this.handlers.get(doc)?.includes(handler)) break;
        handler(event);
      }
    }
    return () => {
      const current = this.handlers.get(doc);
      if (!current) return;
      const at = current.indexOf(handler);
      if (at >= 0) current.splice(at, 1);
      if (current.length === 0) {
        this.handlers.delete(doc);
        this.retired.add(doc);
      }
    };
  }

  closed(doc: number) {
    this.claimed.delete(doc);
    this.forget(doc);
  }

  private forget(doc: number) {
    this.unclaimed.delete(doc);
    this.waiting.delete(doc);
    this.retired.add(doc);
  }
}

// Internals the tests look at.
export interface BridgeInternals {
  readonly chains: ReadonlyMap<number, Promise<void>>;
  readonly handlers: ReadonlyMap<number, readonly EngineHandler[]>;
  readonly waiting: ReadonlyMap<number, readonly EngineEvent[]>;
}

export function createBridge(shell: BridgeShell): Bridge & { readonly internals: BridgeInternals } {
  const invoke = <C extends JsonCommandName>(name: C, ...args: Optional<Args<C>>) =>
    shell.invoke<CommandAnswers[C]>(name, { ...args[0] });
  const bytes = async (name: "doc_paint" | "pdf_read", args: Args<"doc_paint" | "pdf_read">): Promise<Uint8Array> => {
    const answer = await shell.invoke<unknown>(name, { ...args });
    if (answer instanceof Uint8Array) return answer;
    if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
    throw `réponse inattendue de ${name}`;
  };

  const chain = new RequestChain((doc, req) => invoke("doc_call", { doc, req }));
  // Per document, those waiting in `shown` for its view's hold.
  const awaitingView = new Map<number, ((until: Promise<unknown>) => void)[]>();
  const fanOut = new EngineFanOut();
  void shell.listen<EngineEvent>("engine", ({ payload }) => fanOut.dispatch(payload));

  const bridge: Bridge & { internals: BridgeInternals } = {
    doc_open: ({ path, ignoreLock = false, password = null }) => {
      const answered = fanOut.openStarted();
      const open = invoke("doc_open", { path, ignoreLock, password });
      open.then(
        (info) => answered(typeof info?.doc === "number" ? info.doc : null),
        () => answered(null),
      );
      return open;
    },
    doc_close: ({ doc }) => {
      fanOut.closed(doc);
      return invoke("doc_close", { doc });
    },
    doc_cancel: (args) => invoke("doc_cancel", args),
    doc_call: (args) => invoke("doc_call", args),
    doc_paint: async (args) => {
      const b = await bytes("doc_paint", args);
      return new Uint8ClampedArray(b.buffer, b.byteOffset, b.byteLength);
    },
    open_documents: () => invoke("open_documents"),
    new_document: (args) => invoke("new_document", args),
    pdf_open: (args) => invoke("pdf_open", args),
    pdf_read: (args) => bytes("pdf_read", args),
    pdf_write: (body, target) =>
      shell.invokeRaw<string>(
        "pdf_write",
        body,
        "path" in target ? { "x-path": encodeHeader(target.path) } : { "x-temp": encodeHeader(target.temp) },
      ),
    print_file: (args) => invoke("print_file", args),
    open_url: (args) => invoke("open_url", args),
    recent_files: ({ add = null } = {}) => invoke("recent_files", { add }),
    ui_log: (args) => invoke("ui_log", args),
    app_info: () => invoke("app_info"),
    take_launches: () => invoke("take_launches"),
    launch_app: ({ kind, files = [], newDoc = false }) => invoke("launch_app", { kind, files, newDoc }),
    route_files: (args) => invoke("route_files", args),
    printers: () => invoke("printers"),
    print_document: (args) => invoke("print_document", args),
    print_with_system: (args) => invoke("print_with_system", args),
    warm_engine: () => invoke("warm_engine"),
    ulvocorrect_status: () => invoke("ulvocorrect_status"),
    ulvocorrect_set_options: (args) => invoke("ulvocorrect_set_options", args),
    ulvocorrect_open_app: () => invoke("ulvocorrect_open_app"),
    ulvocorrect_lookup: (args) => invoke("ulvocorrect_lookup", args),

    request: <C extends EngineRequestName>(doc: number, cmd: C, ...args: Optional<EngineRequestArgs[C]>) =>
      chain.send(doc, cmd, args[0]) as Promise<EngineReplyOf<C>>,
    hold: (doc, until) => {
      chain.hold(doc, until);
      shell.holdCommands?.(until);
      for (const waiter of awaitingView.get(doc) ?? []) waiter(until);
      awaitingView.delete(doc);
    },
    released: async (doc) => chain.holds.get(doc),
    shown: (doc) => {
      const held = chain.holds.get(doc);
      if (held) return held;
      return new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, VIEW_WAIT_MS);
        const list = awaitingView.get(doc) ?? [];
        list.push((until) => {
          clearTimeout(timer);
          until.then(() => resolve(), () => resolve());
        });
        awaitingView.set(doc, list);
      });
    },
    uno: (doc, command, args = null, notify = false) => bridge.request(doc, "uno", { command, args, notify }),
    log: (message) => {
      shell.invoke("ui_log", { message }).catch(() => undefined);
    },
    onEngine: (doc, handler) => fanOut.register(doc, handler),
    onLaunch: (callback) => shell.listen<unknown>("launch", () => callback()),

    internals: { chains: chain.tails, handlers: fanOut.handlers, waiting: fanOut.waiting },
  };
  return bridge;
}

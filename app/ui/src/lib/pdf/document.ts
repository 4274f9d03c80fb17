// Opening a PDF held in memory with pdf.js: the loading options, the data folders and the
// password prompt's flow. Scripting is never enabled: the options set none, and the viewer
// is made without a scripting manager.

import type { WorkerLease } from "./worker";

/** Where pdf.js fetches its data files, absolute from the page's own address. */
export interface DataFolders {
  readonly cMapUrl: string;
  readonly standardFontDataUrl: string;
  readonly wasmUrl: string;
  readonly iccUrl: string;
}

export function dataFolders(pageUrl: string): DataFolders {
  const at = (folder: string) => new URL(`/pdfjs/${folder}/`, pageUrl).href;
  return {
    cMapUrl: at("cmaps"),
    standardFontDataUrl: at("standard_fonts"),
    wasmUrl: at("wasm"),
    iccUrl: at("iccs"),
  };
}

/** The options of `getDocument` for a file's bytes; nothing else is set. `worker` is the
 *  page's pdf.js worker, shared by the open documents: without it each document would start
 *  a worker of its own and load its script anew. */
export function documentOptions<W>(data: Uint8Array, folders: DataFolders, worker?: W) {
  return {
    data,
    cMapUrl: folders.cMapUrl,
    cMapPacked: true,
    standardFontDataUrl: folders.standardFontDataUrl,
    wasmUrl: folders.wasmUrl,
    iccUrl: folders.iccUrl,
    enableXfa: true,
    ...(worker === undefined ? {} : { worker }),
  };
}

export type DocumentOptions = ReturnType<typeof documentOptions<unknown>>;

export const PASSWORD_TEXTS = {
  heading: "Document protégé",
  prompt: "Ce document PDF est protégé par un mot de passe.",
  retry: "Mot de passe incorrect. Réessayez.",
  label: "Mot de passe",
  cancel: "Annuler",
  submit: "Ouvrir",
  /** The view's failure text once the prompt is cancelled. */
  cancelled: "Ce document est protégé par un mot de passe.",
} as const;

/** A password prompt while pdf.js waits for one. Only the first of submit and cancel counts. */
export interface PasswordRequest {
  /** The password given before was wrong. */
  readonly retry: boolean;
  submit(password: string): void;
  cancel(): void;
}

/** The pdf.js loading task as used here. */
export interface LoadingTask<D> {
  onPassword: ((update: (password: string) => void, reason: number) => void) | null;
  readonly promise: Promise<D>;
  destroy(): Promise<void>;
}

/** The pdf.js library functions used here. */
export interface DocumentLibrary<D> {
  getDocument(options: DocumentOptions): LoadingTask<D>;
  readonly PasswordResponses: { readonly INCORRECT_PASSWORD: number };
}

export interface OpenedDocument<D> {
  /** The loaded document. Once the password prompt is cancelled it fails with the text
   *  "Ce document est protégé par un mot de passe.", whatever the library says. */
  readonly document: Promise<D>;
  /** Ends the loading, or the loaded document, and the worker's work for it; then gives the
   *  worker back. */
  destroy(): Promise<void>;
}

/** Starts loading `bytes` (handed over to the worker: the array is unusable afterwards) in
 *  the worker lent when given. `onPassword` receives each prompt, and null when it is
 *  answered; the number of attempts is not limited. The lent worker is given back once the
 *  document is destroyed (pdf.js has then ended its work for it), whether that succeeds or
 *  fails. */
export function openDocument<D>(
  lib: DocumentLibrary<D>,
  bytes: Uint8Array,
  folders: DataFolders,
  onPassword: (request: PasswordRequest | null) => void,
  lease?: WorkerLease<unknown>,
): OpenedDocument<D> {
  const task = lib.getDocument(documentOptions(bytes, folders, lease?.worker));
  let cancelled = false;
  task.onPassword = (update, reason) => {
    let answered = false;
    const answer = () => {
      if (answered) return false;
      answered = true;
      onPassword(null);
      return true;
    };
    onPassword({
      retry: reason === lib.PasswordResponses.INCORRECT_PASSWORD,
      submit: (password) => {
        if (answer()) update(password);
      },
      cancel: () => {
        if (!answer()) return;
        cancelled = true;
        task.destroy().catch(() => {});
      },
    });
  };
  const document = task.promise.catch((e: unknown) => {
    throw cancelled ? new Error(PASSWORD_TEXTS.cancelled) : e;
  });
  // A view closed while loading never waits for it: its failure is nobody's.
  document.catch(() => {});
  let ended: Promise<void> | null = null;
  const destroy = () => (ended ??= task.destroy().finally(() => lease?.giveBack()));
  return { document, destroy };
}

/** French texts for the failures pdf.js reports when a file cannot be opened (its own texts
 *  are English), by the failure's name. */
export const LOAD_FAILURES: Readonly<Record<string, string>> = {
  InvalidPDFException: "Ce fichier PDF est invalide ou endommagé.",
  FormatError: "Ce fichier PDF est invalide ou endommagé.",
  ResponseException: "Le contenu du fichier PDF n'a pas pu être lu.",
  PasswordException: PASSWORD_TEXTS.cancelled,
};

/** The text for anything else that stops the loading inside the page. */
export const LOAD_FAILED = "Une erreur s'est produite pendant le chargement du PDF.";

/** The failure panel's text for a failure of the loading: the back end's texts (plain texts)
 *  and this module's own as they are, pdf.js's known failures in French, anything else the
 *  general text. */
export function loadFailureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  const { name, message } = (failure ?? {}) as { name?: unknown; message?: unknown };
  if (message === PASSWORD_TEXTS.cancelled) return PASSWORD_TEXTS.cancelled;
  if (typeof name === "string" && Object.hasOwn(LOAD_FAILURES, name)) return LOAD_FAILURES[name];
  return LOAD_FAILED;
}

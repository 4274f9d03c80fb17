// Loads pdf.js for the page, once: its display library, its worker and its viewer
// components with their style sheet, all served from "/assets/". Nothing of pdf.js is
// fetched before the first PDF view asks for it. The viewer's own texts (page and editor
// labels, the free-text placeholder) come in French from "/pdfjs/locale/".

import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { dataFolders, type DataFolders } from "./document";
import { installStreamIteration } from "./streams";
import { SharedWorker } from "./worker";

export type PdfDisplayLibrary = typeof import("pdfjs-dist");
export type PdfViewerComponents = typeof import("pdfjs-dist/web/pdf_viewer.mjs");
export type PdfWorker = InstanceType<PdfDisplayLibrary["PDFWorker"]>;

export interface PdfLibrary {
  readonly lib: PdfDisplayLibrary;
  readonly viewer: PdfViewerComponents;
  /** The data folders, absolute from the page's address. */
  readonly folders: DataFolders;
  /** The page's pdf.js worker, lent to each document: every open document is parsed there. */
  readonly workers: SharedWorker<PdfWorker>;
}

let loading: Promise<PdfLibrary> | null = null;

/** Where pdf.js's localisation finds its list of text bundles: it looks for this link. */
export const LOCALE_LIST = "/pdfjs/locale/locale.json";

function announceLocale(): void {
  if (document.querySelector('link[type="application/l10n"]')) return;
  const link = document.createElement("link");
  link.rel = "resource";
  link.type = "application/l10n";
  link.href = LOCALE_LIST;
  document.head.append(link);
}

async function load(): Promise<PdfLibrary> {
  installStreamIteration();
  announceLocale();
  // The style sheet needs nothing of the rest: it loads meanwhile.
  const style = import("pdfjs-dist/web/pdf_viewer.css");
  const lib = await import("pdfjs-dist");
  lib.GlobalWorkerOptions.workerSrc = new URL(workerUrl, window.location.href).pathname;
  // Started now, the worker loads its script while the viewer components load.
  const worker = new lib.PDFWorker();
  // The viewer components find the display library on the global object.
  (globalThis as typeof globalThis & { pdfjsLib?: PdfDisplayLibrary }).pdfjsLib = lib;
  const viewer = await import("pdfjs-dist/web/pdf_viewer.mjs");
  await style;
  return { lib, viewer, folders: dataFolders(window.location.href), workers: new SharedWorker(() => new lib.PDFWorker(), worker) };
}

/** The shared loading of pdf.js: every call answers the same promise, also after a failure
 *  (the page's files do not change while it runs). */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  return (loading ??= load());
}

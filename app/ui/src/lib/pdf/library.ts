// Loads pdf.js for the page, once: its display library, its worker and its viewer
// components with their style sheet, all served from "/assets/". Nothing of pdf.js is
// fetched before the first PDF view asks for it.

import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { dataFolders, type DataFolders } from "./document";
import { installStreamIteration } from "./streams";

export type PdfDisplayLibrary = typeof import("pdfjs-dist");
export type PdfViewerComponents = typeof import("pdfjs-dist/web/pdf_viewer.mjs");

export interface PdfLibrary {
  readonly lib: PdfDisplayLibrary;
  readonly viewer: PdfViewerComponents;
  /** The data folders, absolute from the page's address. */
  readonly folders: DataFolders;
}

let loading: Promise<PdfLibrary> | null = null;

async function load(): Promise<PdfLibrary> {
  installStreamIteration();
  const lib = await import("pdfjs-dist");
  lib.GlobalWorkerOptions.workerSrc = new URL(workerUrl, window.location.href).pathname;
  // The viewer components find the display library on the global object.
  (globalThis as typeof globalThis & { pdfjsLib?: PdfDisplayLibrary }).pdfjsLib = lib;
  const viewer = await import("pdfjs-dist/web/pdf_viewer.mjs");
  await import("pdfjs-dist/web/pdf_viewer.css");
  return { lib, viewer, folders: dataFolders(window.location.href) };
}

/** The shared loading of pdf.js: every call answers the same promise, also after a failure
 *  (the page's files do not change while it runs). */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  return (loading ??= load());
}

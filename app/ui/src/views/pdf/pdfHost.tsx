// What the PDF views need of the page besides the bridge and the page shell: pdf.js itself
// and the window's full-screen operations. The page's own come from the library loader and
// the shell; component tests give stand-ins (pdf.js does not run under Node).

import { createContext, useContext } from "react";
import { currentWindow } from "../../bridge/shell";
import type { FullScreenWindow } from "../../lib/document/slideShow";
import { loadPdfLibrary, type PdfLibrary } from "../../lib/pdf/library";

export interface PdfHost {
  /** pdf.js, loaded once for the page. */
  loadLibrary(): Promise<PdfLibrary>;
  readonly window: FullScreenWindow;
}

export const pdfHost: PdfHost = {
  loadLibrary: loadPdfLibrary,
  window: {
    isFullscreen: () => currentWindow.isFullscreen(),
    setFullscreen: (on) => currentWindow.setFullscreen(on),
  },
};

export const PdfHostContext = createContext<PdfHost>(pdfHost);

export function usePdfHost(): PdfHost {
  return useContext(PdfHostContext);
}

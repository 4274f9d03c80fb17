// The print dialog's logic: which page ranges it lets through, the copies count, the printer
// list, the arguments of the print commands and the one print job at a time. An office
// document is printed by the back end (its engine exports it to PDF first); a PDF tab prints
// a file; "Aperçu du système…" hands an office document's PDF to the desktop's own program.

import type { Printer, PrintOptions } from "../bridge/generated/commands";
import { readNumber } from "../document/payloads";
import { errorText } from "../shell/texts";

export type { Printer, PrintOptions };

export type Sides = PrintOptions["sides"];

/** The two-sided choices, in the order of the drop-down. */
export const SIDES: readonly { value: Sides; label: string }[] = [
  { value: "one-sided", label: "Non (recto seul)" },
  { value: "two-sided-long-edge", label: "Oui, reliure bord long" },
  { value: "two-sided-short-edge", label: "Oui, reliure bord court" },
];

/** The colour choices, in the order of the drop-down. */
export const COLOURS: readonly { value: "color" | "mono"; label: string; monochrome: boolean }[] = [
  { value: "color", label: "Couleur", monochrome: false },
  { value: "mono", label: "Noir et blanc", monochrome: true },
];

export const MAX_COPIES = 999;
/** The largest page number the print service takes. */
export const MAX_PAGE = 4294967295;

export const TEXTS = {
  searching: "Recherche des imprimantes…",
  noPrinter: "Aucune imprimante trouvée : utilisez « Aperçu du système ».",
  print: "Imprimer",
  preparing: "Préparation…",
  preview: "Aperçu du système…",
  previewTip: "Ouvre le PDF dans l'aperçu du système, avec toutes ses options d'impression",
  previewDone: "Document ouvert dans l'aperçu du système pour impression.",
  rangePlaceholder: "ex. 1-3, 5",
} as const;

// A page number or a range of two, with spaces around the numbers and the "-". Only the
// plain space is allowed inside: the export of an office document refuses every other
// character, so a tab or a non-breaking space that the dialog let through would fail later.
const PIECE = /^ *([0-9]+) *(?:- *([0-9]+) *)?$/;
// What both back ends trim from the ends of the text.
const ASCII_BLANKS = /^[ \t\n\v\f\r]+|[ \t\n\v\f\r]+$/g;

function pageNumberOk(digits: string): boolean {
  const value = Number(digits);
  return value >= 1 && value <= MAX_PAGE;
}

/** The page-range check: pieces separated by "," or ";", each a page number or two joined by
 *  "-", numbers from 1 to 4294967295 in ASCII digits, spaces around them. The first page of a
 *  range may be the larger, and no page is compared with the document. A blank text passes
 *  (the dialog's own rule refuses an empty field). Everything it passes, both the export of
 *  an office document and the printing of a PDF file accept. */
export function isValidPageRange(text: string): boolean {
  const trimmed = text.replace(ASCII_BLANKS, "");
  if (trimmed === "") return true;
  return trimmed.split(/[,;]/).every((piece) => {
    const m = PIECE.exec(piece);
    return m !== null && pageNumberOk(m[1]) && (m[2] === undefined || pageNumberOk(m[2]));
  });
}

/** Whether the pages choice allows printing: always for all pages, else a field that is not
 *  blank and passes the check. */
export function rangeValid(allPages: boolean, pagesText: string): boolean {
  if (allPages) return true;
  return pagesText.replace(ASCII_BLANKS, "") !== "" && isValidPageRange(pagesText);
}

/** The `pages` argument: empty for all pages, else the field exactly as typed (the back end
 *  trims it). */
export function pagesArgument(allPages: boolean, pagesText: string): string {
  return allPages ? "" : pagesText;
}

/** The copies count for what the field holds: a whole number from 1 to 999. A text that is
 *  not a number, empty, 0 or negative gives 1; fractions are rounded; more than 999 gives 999. */
export function clampCopies(field: string | number): number {
  const value = typeof field === "number" ? field : readNumber(field);
  if (Number.isNaN(value)) return 1;
  return Math.min(MAX_COPIES, Math.max(1, Math.round(value)));
}

/** A printer's label in the drop-down: its name with "_" shown as blanks, and the default
 *  marked. Its value stays the name, unchanged. */
export function printerLabel(p: Printer): string {
  return p.name.replaceAll("_", " ") + (p.default ? " (par défaut)" : "");
}

/** The printer chosen when the list arrives: the default one, else the first, else none (""). */
export function initialPrinter(list: readonly Printer[]): string {
  return (list.find((p) => p.default) ?? list[0])?.name ?? "";
}

/** "Aperçu du système…" exists for office documents only: a PDF tab already is a PDF. */
export function hasSystemPreview(isPdfTab: boolean): boolean {
  return !isPdfTab;
}

/** The dialog's heading. */
export function printHeading(title: string): string {
  return `Imprimer — ${title}`;
}

/** The notice after a print was handed to the print service. */
export function printedNotice(answer: string): string {
  return answer === "" ? "Impression envoyée." : `Impression envoyée (${answer}).`;
}

export function failureNotice(error: unknown): string {
  return `Impression impossible : ${errorText(error)}`;
}

/** The dialog's choices. */
export interface PrintChoices {
  printer: string;
  allPages: boolean;
  pagesText: string;
  copies: number;
  sides: Sides;
  monochrome: boolean;
}

export const INITIAL_CHOICES: PrintChoices = {
  printer: "",
  allPages: true,
  pagesText: "",
  copies: 1,
  sides: "one-sided",
  monochrome: false,
};

export function printOptions(c: PrintChoices): PrintOptions {
  return { printer: c.printer, copies: clampCopies(c.copies), sides: c.sides, monochrome: c.monochrome };
}

export function printDocumentArgs(doc: number, title: string, c: PrintChoices) {
  return { doc, title, pages: pagesArgument(c.allPages, c.pagesText), options: printOptions(c) };
}

export function printFileArgs(path: string, c: PrintChoices) {
  return { path, pages: pagesArgument(c.allPages, c.pagesText), options: printOptions(c) };
}

export function printWithSystemArgs(doc: number, title: string, c: PrintChoices) {
  return { doc, title, pages: pagesArgument(c.allPages, c.pagesText) };
}

/** The back-end commands the dialog uses (the bridge's operations of the same names). */
export interface PrintBridge {
  printers(): Promise<Printer[]>;
  print_document(args: ReturnType<typeof printDocumentArgs>): Promise<string>;
  print_file(args: ReturnType<typeof printFileArgs>): Promise<string>;
  print_with_system(args: ReturnType<typeof printWithSystemArgs>): Promise<unknown>;
}

export interface PrintSessionOptions {
  bridge: PrintBridge;
  doc: number;
  title: string;
  /** For PDF tabs: answers the path of a PDF file holding the document as shown. */
  file?: () => Promise<string>;
  onClose(): void;
  onMessage(text: string, kind?: "info" | "error"): void;
  /** Called with the new state after every change of it. */
  onChange?(state: PrintState): void;
}

/** What the dialog shows. A new object after every change. */
export interface PrintState {
  readonly choices: PrintChoices;
  /** The printers, or null until `printers` has answered. */
  readonly printers: readonly Printer[] | null;
  readonly busy: boolean;
}

/** One opening of the print dialog: its choices, the printer list and the print calls. A
 *  second press while a call runs sends nothing. Closing does not stop a running call; its
 *  notice is still shown when it ends. */
export class PrintSession {
  private current: PrintState = { choices: INITIAL_CHOICES, printers: null, busy: false };
  private closed = false;

  constructor(private readonly opts: PrintSessionOptions) {}

  state(): PrintState {
    return this.current;
  }

  /** Asks for the printer list, once per opening. Its failure has no path of its own: the
   *  list stays absent ("Imprimer" stays disabled, the system preview still works) and the
   *  promise rejects, for the page's handler of unhandled failures. */
  async loadPrinters(): Promise<void> {
    const list = await this.opts.bridge.printers();
    const printers = Array.isArray(list) ? list : [];
    this.set({ printers, choices: { ...this.current.choices, printer: initialPrinter(printers) } });
  }

  /** Changes some choices; the copies count is held to 1..999. */
  choose(change: Partial<PrintChoices>): void {
    const choices = { ...this.current.choices, ...change };
    if (change.copies !== undefined) choices.copies = clampCopies(change.copies);
    this.set({ choices });
  }

  /** An edit of the copies field. */
  setCopies(field: string): void {
    this.choose({ copies: clampCopies(field) });
  }

  get isPdf(): boolean {
    return this.opts.file !== undefined;
  }

  get hasPreview(): boolean {
    return hasSystemPreview(this.isPdf);
  }

  get rangeValid(): boolean {
    return rangeValid(this.current.choices.allPages, this.current.choices.pagesText);
  }

  get canPrint(): boolean {
    return !this.current.busy && this.rangeValid && this.current.choices.printer !== "";
  }

  get canPreview(): boolean {
    return this.hasPreview && !this.current.busy && this.rangeValid;
  }

  /** "Imprimer". Answers false when nothing was sent (busy, or the choices do not allow it). */
  print(): Promise<boolean> {
    if (!this.canPrint) return Promise.resolve(false);
    const choices = this.current.choices;
    return this.run(async () => {
      const { bridge, file, doc, title } = this.opts;
      const answer = file
        ? await bridge.print_file(printFileArgs(await file(), choices))
        : await bridge.print_document(printDocumentArgs(doc, title, choices));
      return printedNotice(typeof answer === "string" ? answer : "");
    });
  }

  /** "Aperçu du système…" (office documents only). */
  preview(): Promise<boolean> {
    if (!this.canPreview) return Promise.resolve(false);
    const choices = this.current.choices;
    return this.run(async () => {
      await this.opts.bridge.print_with_system(printWithSystemArgs(this.opts.doc, this.opts.title, choices));
      return TEXTS.previewDone;
    });
  }

  /** "Annuler", "×", Escape and the backdrop. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.opts.onClose();
  }

  private async run(job: () => Promise<string>): Promise<boolean> {
    this.set({ busy: true });
    try {
      const notice = await job();
      this.opts.onMessage(notice, "info");
      this.close();
    } catch (e) {
      this.opts.onMessage(failureNotice(e), "error");
    } finally {
      this.set({ busy: false });
    }
    return true;
  }

  private set(change: Partial<PrintState>): void {
    this.current = { ...this.current, ...change };
    this.opts.onChange?.(this.current);
  }
}

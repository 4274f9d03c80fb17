// The logic of the two proofreading dialogs: the options dialog (what the proofreader's
// state is, the options record sent on every change) and the dictionary dialog (which
// look-up runs, and which answer is shown when several are under way).

import type { CorrectorStatus, Options } from "../bridge/generated/commands";
import { errorText } from "../shell/texts";

export type { CorrectorStatus, Options };

export const STATE_TEXTS = {
  notInstalled: "UlvoCorrect n'est pas installé : la correction est faite par le correcteur intégré.",
  notEnabled:
    "UlvoCorrect est installé mais pas activé pour UlvoOffice : dans UlvoCorrect, ouvrez Paramètres → Intégration, cochez UlvoOffice, puis redémarrez UlvoWriter.",
  writerOnly:
    "UlvoCorrect souligne les fautes dans UlvoWriter. Ici, le correcteur intégré ne vérifie que l'orthographe ; le dictionnaire d'UlvoCorrect reste disponible.",
  active: "UlvoCorrect corrige le français de vos documents : orthographe, grammaire, typographie et particularités du français québécois.",
  inactive: "UlvoCorrect est désactivé : la correction est faite par le correcteur intégré.",
} as const;

export const NOTES = {
  enablingChanged:
    "Activer ou désactiver UlvoCorrect vaut pour les documents ouverts ensuite : fermez et rouvrez un document ouvert pour l'appliquer.",
  usual:
    "Le profil et les options valent pour les paragraphes vérifiés ensuite. Le dictionnaire personnel et les mots ignorés se règlent dans UlvoCorrect.",
} as const;

/** The spelling variants, in the order of the drop-down. */
export const VARIANTS: readonly { value: string; label: string }[] = [
  { value: "toutes", label: "Toutes les variantes" },
  { value: "classique", label: "Traditionnelle" },
  { value: "1990", label: "Rectifiée (1990)" },
];

/** The paragraph under the heading: the first of these that holds. */
export function stateText(s: CorrectorStatus): string {
  if (!s.installed) return STATE_TEXTS.notInstalled;
  if (!s.enabledForUlvoOffice) return STATE_TEXTS.notEnabled;
  if (s.writerOnly) return STATE_TEXTS.writerOnly;
  if (s.active) return STATE_TEXTS.active;
  return STATE_TEXTS.inactive;
}

/** The classes of the state paragraph. */
export function stateClass(s: CorrectorStatus): string {
  return s.active ? "uc-state on" : "uc-state off";
}

export function noteText(enablingChanged: boolean): string {
  return enablingChanged ? NOTES.enablingChanged : NOTES.usual;
}

/** The option controls can be used only once UlvoCorrect has enabled itself for UlvoOffice. */
export function controlsDisabled(s: CorrectorStatus): boolean {
  return !s.enabledForUlvoOffice;
}

/** A whole record: `base` with one field replaced. */
export function withChange<K extends keyof Options>(base: Options, field: K, value: Options[K]): Options {
  return { ...base, [field]: value };
}

export interface OptionsBridge {
  ulvocorrect_status(): Promise<CorrectorStatus>;
  ulvocorrect_set_options(args: { options: Options }): Promise<CorrectorStatus>;
  ulvocorrect_open_app(): Promise<unknown>;
}

export interface OptionsDialogState {
  /** The last status received; null until the first one arrives (the dialog shows nothing). */
  readonly status: CorrectorStatus | null;
  /** The user changed `enabled` in this dialog. */
  readonly enablingChanged: boolean;
}

/** One opening of the options dialog. A change is built from the last record sent while
 *  earlier changes are still unanswered, so two quick changes both take effect; once every
 *  change is answered it is built from the status the back end answered. A control shows a
 *  change only once the answer arrives. Failures become error notices with the text alone. */
export class OptionsSession {
  private current: OptionsDialogState = { status: null, enablingChanged: false };
  private lastSent: Options | null = null;
  private unanswered = 0;
  private closed = false;

  constructor(
    private readonly bridge: OptionsBridge,
    private readonly onMessage: (text: string, kind: "error") => void,
    private readonly onChange?: (state: OptionsDialogState) => void,
  ) {}

  state(): OptionsDialogState {
    return this.current;
  }

  /** Asks for the status, once at opening. */
  async start(): Promise<void> {
    const status = await this.bridge.ulvocorrect_status();
    if (!this.closed && this.current.status === null) this.set({ status });
  }

  /** A control changed one field. Nothing is sent before the first status has arrived. */
  async change<K extends keyof Options>(field: K, value: Options[K]): Promise<void> {
    const status = this.current.status;
    if (!status || this.closed) return;
    const base = this.unanswered > 0 && this.lastSent ? this.lastSent : status.options;
    const record = withChange(base, field, value);
    if (field === "enabled") this.set({ enablingChanged: true });
    this.lastSent = record;
    this.unanswered++;
    try {
      const answer = await this.bridge.ulvocorrect_set_options({ options: record });
      if (!this.closed) this.set({ status: answer });
    } catch (e) {
      if (!this.closed) this.onMessage(errorText(e), "error");
    } finally {
      this.unanswered--;
    }
  }

  /** "Ouvrir UlvoCorrect…"; the dialog stays open. */
  async openApp(): Promise<void> {
    try {
      await this.bridge.ulvocorrect_open_app();
    } catch (e) {
      this.onMessage(errorText(e), "error");
    }
  }

  /** The dialog goes: later answers change nothing. */
  close(): void {
    this.closed = true;
  }

  private set(change: Partial<OptionsDialogState>): void {
    this.current = { ...this.current, ...change };
    if (!this.closed) this.onChange?.(this.current);
  }
}

export type LookupKind = "definir" | "synonymes" | "antonymes" | "conjuguer";

/** The look-up kinds, in the order of the tab buttons. */
export const LOOKUP_KINDS: readonly { what: LookupKind; label: string }[] = [
  { what: "definir", label: "Définition" },
  { what: "synonymes", label: "Synonymes" },
  { what: "antonymes", label: "Antonymes" },
  { what: "conjuguer", label: "Conjugaison" },
];

export const LOOKUP_TEXTS = {
  searching: "Recherche…",
  empty: "Saisissez un mot.",
  placeholder: "Mot ou verbe",
} as const;

export interface LookupResult {
  text: string;
  error: boolean;
}

export interface LookupDialogState {
  readonly input: string;
  readonly word: string;
  readonly kind: LookupKind;
  /** Null: nothing to show but "Saisissez un mot.". */
  readonly result: LookupResult | null;
}

export type LookupFn = (args: { what: LookupKind; word: string }) => Promise<string>;

/** One opening of the dictionary dialog. A look-up runs at opening and whenever the word or
 *  the kind changes; only the latest one sets the result, and answers arriving after the
 *  dialog closed are dropped. A blank word shows no result and calls nothing. The word goes to
 *  the back end as typed (trimmed); the back end refuses what is not a word. */
export class LookupSession {
  private current: LookupDialogState;
  /** Counts look-ups; an answer for another than the latest is stale. */
  private serial = 0;
  private closed = false;

  constructor(
    private readonly lookup: LookupFn,
    firstWord: string,
    private readonly onChange?: (state: LookupDialogState) => void,
  ) {
    this.current = { input: firstWord, word: firstWord, kind: "definir", result: null };
  }

  state(): LookupDialogState {
    return this.current;
  }

  /** The look-up of the opening. */
  start(): Promise<void> {
    return this.run();
  }

  /** The search field's text changed. */
  setInput(input: string): void {
    this.set({ input });
  }

  /** "Chercher" or Enter: looks the trimmed field up, unless it is the word already shown. */
  submit(): Promise<void> {
    const word = this.current.input.trim();
    if (word === this.current.word) return Promise.resolve();
    this.set({ word });
    return this.run();
  }

  /** A kind tab: looks the current word up again in that kind; the active tab does nothing. */
  choose(kind: LookupKind): Promise<void> {
    if (kind === this.current.kind) return Promise.resolve();
    this.set({ kind });
    return this.run();
  }

  close(): void {
    this.closed = true;
    this.serial++;
  }

  private async run(): Promise<void> {
    if (this.closed) return;
    const serial = ++this.serial;
    const { word, kind } = this.current;
    if (word.trim() === "") {
      this.set({ result: null });
      return;
    }
    this.set({ result: { text: LOOKUP_TEXTS.searching, error: false } });
    let result: LookupResult;
    try {
      const answer = await this.lookup({ what: kind, word });
      result = { text: typeof answer === "string" ? answer : String(answer), error: false };
    } catch (e) {
      result = { text: errorText(e), error: true };
    }
    if (serial === this.serial && !this.closed) this.set({ result });
  }

  private set(change: Partial<LookupDialogState>): void {
    this.current = { ...this.current, ...change };
    if (!this.closed) this.onChange?.(this.current);
  }
}

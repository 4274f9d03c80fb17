import { OPTIONS, status } from "../testing/corrector";
import { deferred, settle, type Deferred } from "../testing/deferred";
import { describe, expect, it } from "vitest";
import {
  controlsDisabled,
  LookupSession,
  noteText,
  NOTES,
  OptionsSession,
  STATE_TEXTS,
  stateClass,
  stateText,
  type CorrectorStatus,
  type LookupKind,
  type Options,
  type OptionsBridge,
} from "./proofreading";

describe("state text", () => {
  // Each row holds with every later one too, so the order of the checks shows.
  it.each<[string, Partial<CorrectorStatus>, string]>([
    ["not installed", { installed: false, enabledForUlvoOffice: false, writerOnly: true, active: true }, STATE_TEXTS.notInstalled],
    ["not enabled for UlvoOffice", { enabledForUlvoOffice: false, writerOnly: true, active: true }, STATE_TEXTS.notEnabled],
    ["in a window that is not a writer one", { writerOnly: true, active: true }, STATE_TEXTS.writerOnly],
    ["active", { active: true }, STATE_TEXTS.active],
    ["switched off", { active: false }, STATE_TEXTS.inactive],
  ])("reads %s", (_name, change, text) => {
    expect(stateText(status(change))).toBe(text);
  });

  it("marks the paragraph on or off, and disables the controls until UlvoCorrect enables itself", () => {
    expect(stateClass(status())).toBe("uc-state on");
    expect(stateClass(status({ active: false }))).toBe("uc-state off");
    expect(controlsDisabled(status({ installed: false, enabledForUlvoOffice: false }))).toBe(true);
    expect(controlsDisabled(status({ writerOnly: true }))).toBe(false);
    expect(noteText(false)).toBe(NOTES.usual);
    expect(noteText(true)).toBe(NOTES.enablingChanged);
  });
});

class FakeOptions implements OptionsBridge {
  statusAnswer = deferred<CorrectorStatus>();
  sent: Options[] = [];
  answers: Deferred<CorrectorStatus>[] = [];
  opened = deferred<unknown>();
  ulvocorrect_status() {
    return this.statusAnswer.promise;
  }
  ulvocorrect_set_options(args: { options: Options }) {
    this.sent.push(args.options);
    const d = deferred<CorrectorStatus>();
    this.answers.push(d);
    return d.promise;
  }
  ulvocorrect_open_app() {
    return this.opened.promise;
  }
}

function optionsDialog() {
  const bridge = new FakeOptions();
  const notices: string[] = [];
  const s = new OptionsSession(bridge, (text, kind) => notices.push(`${kind}: ${text}`));
  return { s, bridge, notices };
}

describe("options dialog", () => {
  it("shows nothing and sends nothing before the status arrives", async () => {
    const { s, bridge } = optionsDialog();
    void s.start();
    expect(s.state().status).toBeNull();
    await s.change("style", true);
    expect(bridge.sent).toEqual([]);
  });

  it("sends the whole record with one field changed and shows the answer", async () => {
    const { s, bridge } = optionsDialog();
    void s.start();
    bridge.statusAnswer.resolve(status());
    await settle();
    const change = s.change("enabled", false);
    expect(bridge.sent).toEqual([{ ...OPTIONS, enabled: false }]);
    expect(s.state()).toMatchObject({ enablingChanged: true, status: { options: OPTIONS } });
    bridge.answers[0].resolve(status({ active: false, options: { ...OPTIONS, enabled: false } }));
    await change;
    expect(s.state().status).toMatchObject({ active: false, options: { enabled: false } });
    expect(s.state().enablingChanged).toBe(true);
  });

  it("keeps both of two quick changes", async () => {
    const { s, bridge } = optionsDialog();
    void s.start();
    bridge.statusAnswer.resolve(status());
    await settle();
    const first = s.change("international", true);
    const second = s.change("variant", "1990");
    expect(bridge.sent).toEqual([
      { ...OPTIONS, international: true },
      { ...OPTIONS, international: true, variant: "1990" },
    ]);
    expect(s.state().enablingChanged).toBe(false);
    bridge.answers[0].resolve(status({ options: bridge.sent[0] }));
    bridge.answers[1].resolve(status({ options: bridge.sent[1] }));
    await Promise.all([first, second]);
    expect(s.state().status?.options).toEqual(bridge.sent[1]);

    // Once everything is answered, a change starts from what the back end holds.
    void s.change("style", true);
    expect(bridge.sent[2]).toEqual({ ...bridge.sent[1], style: true });
  });

  it("shows a failed change as an error notice and builds the next one from the status", async () => {
    const { s, bridge, notices } = optionsDialog();
    void s.start();
    bridge.statusAnswer.resolve(status());
    await settle();
    const change = s.change("regional", false);
    bridge.answers[0].reject("/home/u/.local/share/ulvooffice : Permission non accordée");
    await change;
    expect(notices).toEqual(["error: /home/u/.local/share/ulvooffice : Permission non accordée"]);
    expect(s.state().status?.options).toEqual(OPTIONS);
    void s.change("style", true);
    expect(bridge.sent[1]).toEqual({ ...OPTIONS, style: true });
  });

  it("opens UlvoCorrect, and shows its failure alone", async () => {
    const { s, bridge, notices } = optionsDialog();
    const open = s.openApp();
    bridge.opened.reject("UlvoCorrect n'est pas installé");
    await open;
    expect(notices).toEqual(["error: UlvoCorrect n'est pas installé"]);
  });

  it("changes nothing once closed", async () => {
    const { s, bridge, notices } = optionsDialog();
    void s.start();
    bridge.statusAnswer.resolve(status());
    await settle();
    const change = s.change("style", true);
    s.close();
    bridge.answers[0].reject("erreur");
    await change;
    expect(notices).toEqual([]);
    expect(s.state().status?.options).toEqual(OPTIONS);
  });
});

// ---- The dictionary ----------------------------------------------------------------------

function dictionary(firstWord: string) {
  const calls: { what: LookupKind; word: string; answer: Deferred<string> }[] = [];
  const s = new LookupSession((args) => {
    const answer = deferred<string>();
    calls.push({ ...args, answer });
    return answer.promise;
  }, firstWord);
  return { s, calls };
}

describe("dictionary", () => {
  it("looks the first word up as a definition at opening", async () => {
    const { s, calls } = dictionary("maison");
    const run = s.start();
    expect(s.state().result).toEqual({ text: "Recherche…", error: false });
    expect(calls.map((c) => [c.what, c.word])).toEqual([["definir", "maison"]]);
    calls[0].answer.resolve("maison, n. f. : bâtiment d'habitation.\n  Synonyme : demeure.");
    await run;
    expect(s.state().result).toEqual({ text: "maison, n. f. : bâtiment d'habitation.\n  Synonyme : demeure.", error: false });
  });

  it.each(["", "   "])("opens with %j without a look-up", async (word) => {
    const { s, calls } = dictionary(word);
    await s.start();
    expect(calls).toEqual([]);
    expect(s.state().result).toBeNull();
  });

  it("looks up the trimmed field on submit, but not the same word again", async () => {
    const { s, calls } = dictionary("");
    await s.start();
    s.setInput("  courir ");
    void s.submit();
    expect(s.state().word).toBe("courir");
    void s.submit();
    s.setInput("courir");
    void s.submit();
    expect(calls.map((c) => c.word)).toEqual(["courir"]);
    s.setInput(" ");
    await s.submit();
    expect(calls).toHaveLength(1);
    expect(s.state().result).toBeNull();
  });

  it("looks the current word up again in another kind, not for the active tab", async () => {
    const { s, calls } = dictionary("beau");
    void s.start();
    void s.choose("definir");
    void s.choose("synonymes");
    expect(calls.map((c) => [c.what, c.word])).toEqual([
      ["definir", "beau"],
      ["synonymes", "beau"],
    ]);
  });

  it("drops answers of look-ups that were overtaken", async () => {
    const { s, calls } = dictionary("beau");
    void s.start();
    void s.choose("synonymes");
    void s.choose("antonymes");
    calls[2].answer.resolve("laid");
    calls[0].answer.resolve("définition tardive");
    calls[1].answer.reject("trop tard");
    await settle();
    expect(s.state()).toMatchObject({ kind: "antonymes", result: { text: "laid", error: false } });
  });

  it("keeps showing the search of the latest look-up until it answers", async () => {
    const { s, calls } = dictionary("beau");
    void s.start();
    void s.choose("conjuguer");
    calls[0].answer.resolve("adjectif");
    await settle();
    expect(s.state().result).toEqual({ text: "Recherche…", error: false });
  });

  it.each([
    ["a word the back end refuses", "-v", "sélectionnez un mot"],
    ["a proofreader that is missing", "chat", "UlvoCorrect n'est pas installé ou pas activé pour UlvoOffice"],
  ])("shows the failure of %s in the result as an error", async (_name, word, error) => {
    const { s, calls } = dictionary(word);
    const run = s.start();
    // The word goes as the look-up's own argument, unchanged: the back end refuses it.
    expect(calls[0].word).toBe(word);
    calls[0].answer.reject(error);
    await run;
    expect(s.state().result).toEqual({ text: error, error: true });
  });

  it("drops an answer that arrives after the dialog has closed", async () => {
    const answer = deferred<string>();
    const seen: unknown[] = [];
    const s = new LookupSession(() => answer.promise, "vite", (state) => seen.push(state));
    void s.start();
    expect(seen).toHaveLength(1);
    s.close();
    answer.resolve("rapidement");
    await settle();
    expect(seen).toHaveLength(1);
    expect(s.state().result).toEqual({ text: "Recherche…", error: false });
  });
});

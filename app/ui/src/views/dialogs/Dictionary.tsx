import { useEffect, useReducer, useState } from "react";
import { LOOKUP_KINDS, LOOKUP_TEXTS, LookupSession } from "../../lib/dialogs/proofreading";
import { useBridge } from "../bridgeContext";
import { Backdrop, ClosingButtons, useLatest } from "./common";

export interface DictionaryProps {
  initialWord: string;
  onClose(): void;
}

// UlvoCorrect's dictionary: definition, synonyms, antonyms or conjugation of one word. The
// first word comes from the document; only the latest look-up's answer is shown.
export function Dictionary(props: DictionaryProps) {
  const bridge = useBridge();
  const latest = useLatest(props);
  const [, changed] = useReducer((n: number) => n + 1, 0);
  const [session] = useState(
    () => new LookupSession((args) => bridge.ulvocorrect_lookup(args), props.initialWord, changed),
  );

  useEffect(() => {
    void session.start();
    return () => session.close();
  }, [session]);

  const close = () => latest.current.onClose();
  const { input, kind, result } = session.state();

  return (
    <Backdrop onClose={close}>
      <div className="ulvocorrect-dialog dictionary" role="dialog" aria-label="Dictionnaire UlvoCorrect">
        <h2>Dictionnaire UlvoCorrect</h2>
        <form
          className="row"
          onSubmit={(e) => {
            e.preventDefault();
            void session.submit();
          }}
        >
          <input
            type="text"
            autoFocus
            placeholder={LOOKUP_TEXTS.placeholder}
            value={input}
            onChange={(e) => session.setInput(e.target.value)}
          />
          <button type="submit">Chercher</button>
        </form>
        <div className="tabs">
          {LOOKUP_KINDS.map((k) => (
            <button
              key={k.what}
              type="button"
              className={k.what === kind ? "active" : undefined}
              onClick={() => void session.choose(k.what)}
            >
              {k.label}
            </button>
          ))}
        </div>
        <pre className={result?.error ? "result error" : "result"}>{result ? result.text : LOOKUP_TEXTS.empty}</pre>
        <ClosingButtons onClose={close} />
      </div>
    </Backdrop>
  );
}

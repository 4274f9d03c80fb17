import { useEffect, useReducer, useState } from "react";
import {
  OptionsSession,
  VARIANTS,
  controlsDisabled,
  noteText,
  stateClass,
  stateText,
} from "../../lib/dialogs/proofreading";
import { useBridge } from "../bridgeContext";
import { Backdrop, ClosingButtons, unhandled, useLatest, type Message } from "./common";

export interface ProofreadingOptionsProps {
  onClose(): void;
  onMessage: Message;
}

// The proofreading options: UlvoCorrect's state in this window, the options sent whole on
// every change, and the button that opens UlvoCorrect's own window. Shows nothing until the
// status has arrived; a control shows a change once the back end has answered it.
export function ProofreadingOptions(props: ProofreadingOptionsProps) {
  const bridge = useBridge();
  const latest = useLatest(props);
  const [, changed] = useReducer((n: number) => n + 1, 0);
  const [session] = useState(
    () => new OptionsSession(bridge, (text, kind) => latest.current.onMessage(text, kind), changed),
  );

  useEffect(() => {
    session.start().catch(unhandled);
    return () => session.close();
  }, [session]);

  const close = () => latest.current.onClose();
  const { status, enablingChanged } = session.state();
  if (!status) return <Backdrop onClose={close} />;

  const o = status.options;
  // A spelling variant the file holds but the list does not offer is shown as it is.
  const variants = VARIANTS.some((v) => v.value === o.variant) ? VARIANTS : [...VARIANTS, { value: o.variant, label: o.variant }];

  return (
    <Backdrop onClose={close}>
      <div className="ulvocorrect-dialog" role="dialog" aria-label="UlvoCorrect">
        <h2>
          UlvoCorrect {status.version !== null && <span className="version">{status.version}</span>}
        </h2>
        <p className={stateClass(status)}>{stateText(status)}</p>
        <fieldset disabled={controlsDisabled(status)}>
          <label className="row">
            <input type="checkbox" checked={o.enabled} onChange={(e) => void session.change("enabled", e.target.checked)} />
            Corriger le français avec UlvoCorrect (au lieu du correcteur intégré)
          </label>
          <div className="row">
            <span className="label">Profil</span>
            <label>
              <input
                type="radio"
                name="uc-profil"
                checked={!o.international}
                onChange={() => void session.change("international", false)}
              />{" "}
              Français québécois
            </label>
            <label>
              <input
                type="radio"
                name="uc-profil"
                checked={o.international}
                onChange={() => void session.change("international", true)}
              />{" "}
              Français international
            </label>
          </div>
          <label className="row">
            <span className="label">Orthographe</span>
            <select value={o.variant} onChange={(e) => void session.change("variant", e.target.value)}>
              {variants.map((v) => (
                <option key={v.value} value={v.value}>
                  {v.label}
                </option>
              ))}
            </select>
          </label>
          <label className="row">
            <input type="checkbox" checked={o.regional} onChange={(e) => void session.change("regional", e.target.checked)} />
            Signaler les particularités régionales (anglicismes, registre familier…)
          </label>
          <label className="row">
            <input type="checkbox" checked={o.style} onChange={(e) => void session.change("style", e.target.checked)} />
            Suggestions de style (phrases longues, répétitions…)
          </label>
        </fieldset>
        <p className="note">{noteText(enablingChanged)}</p>
        <ClosingButtons onClose={close}>
          {status.hasApp && (
            <button type="button" onClick={() => void session.openApp()}>
              Ouvrir UlvoCorrect…
            </button>
          )}
        </ClosingButtons>
      </div>
    </Backdrop>
  );
}

import { useState } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { passwordLabel, passwordTitle } from "../../lib/shell/texts";

export interface PasswordPromptProps {
  name: string;
  wrong: boolean;
  // The typed password, or null when the user gives up.
  onDone(password: string | null): void;
}

export function PasswordPrompt({ name, wrong, onDone }: PasswordPromptProps) {
  const [value, setValue] = useState("");
  const cancel = () => onDone(null);
  return (
    <div
      className="dialog-backdrop"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) cancel();
      }}
    >
      <form
        className="print-dialog"
        role="dialog"
        aria-label="Mot de passe"
        onSubmit={(e) => {
          e.preventDefault();
          if (value !== "") onDone(value);
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            cancel();
          }
        }}
      >
        <div className="lo-title">
          <span>{passwordTitle(name)}</span>
          <button type="button" title="Fermer" onClick={cancel}>
            ×
          </button>
        </div>
        <div className="print-body">
          <label>
            {passwordLabel(wrong)}
            <input type="password" aria-label="Mot de passe" autoFocus value={value} onChange={(e) => setValue(e.target.value)} />
          </label>
        </div>
        <div className="print-actions">
          <span className="spacer-flex" />
          <button type="button" className="secondary" onClick={cancel}>
            Annuler
          </button>
          <button type="submit" className="primary" disabled={value === ""}>
            Ouvrir
          </button>
        </div>
      </form>
    </div>
  );
}

// Shows the prompt in a render root of its own at the end of the page, apart from the root
// view's state, and answers the typed password or null. The password is handed to the caller
// only; nothing here keeps it.
export function askPassword(name: string, wrong: boolean): Promise<string | null> {
  return new Promise((resolve) => {
    const host = document.createElement("div");
    document.body.appendChild(host);
    const root = createRoot(host);
    let done = false;
    const finish = (password: string | null) => {
      if (done) return;
      done = true;
      // After the event that ended it has been handled.
      queueMicrotask(() => {
        root.unmount();
        host.remove();
        resolve(password);
      });
    };
    flushSync(() => root.render(<PasswordPrompt name={name} wrong={wrong} onDone={finish} />));
  });
}

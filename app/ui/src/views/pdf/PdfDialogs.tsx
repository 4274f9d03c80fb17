// The PDF view's dialogs: the password asked for while pdf.js opens a protected file, and
// the document properties.

import { useEffect, useRef, useState } from "react";
import { PASSWORD_TEXTS, type PasswordRequest } from "../../lib/pdf/document";
import type { PropertyRow } from "../../lib/pdf/properties";
import { VIEW_TEXTS } from "../../lib/pdf/toolbar";

/** Shown while pdf.js waits for a password; a click beside it does nothing. Each request is
 *  a fresh dialog with an empty field (the view keys it). */
export function PasswordDialog({ request }: { request: PasswordRequest }) {
  const [password, setPassword] = useState("");
  const fieldRef = useRef<HTMLInputElement>(null);
  useEffect(() => fieldRef.current?.focus(), []);
  return (
    <div className="dialog-backdrop">
      <form
        className="about pdf-dialog"
        role="dialog"
        aria-label={PASSWORD_TEXTS.heading}
        onSubmit={(e) => {
          e.preventDefault();
          request.submit(password);
        }}
      >
        <h2>{PASSWORD_TEXTS.heading}</h2>
        <p>{request.retry ? PASSWORD_TEXTS.retry : PASSWORD_TEXTS.prompt}</p>
        <input
          ref={fieldRef}
          type="password"
          autoComplete="off"
          aria-label={PASSWORD_TEXTS.label}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Escape") return;
            e.preventDefault();
            request.cancel();
          }}
        />
        <div className="print-actions">
          <span className="spacer-flex" />
          <button type="button" className="secondary" onClick={() => request.cancel()}>
            {PASSWORD_TEXTS.cancel}
          </button>
          <button type="submit" className="primary">
            {PASSWORD_TEXTS.submit}
          </button>
        </div>
      </form>
    </div>
  );
}

/** The properties collected when the dialog was asked for; a click beside it, Escape or
 *  "Fermer" closes it. */
export function PropertiesDialog({ rows, onClose }: { rows: readonly PropertyRow[]; onClose(): void }) {
  const closeRef = useRef<HTMLButtonElement>(null);
  useEffect(() => closeRef.current?.focus(), []);
  return (
    <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="about pdf-dialog"
        role="dialog"
        aria-label={VIEW_TEXTS.propertiesHeading}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.preventDefault();
          onClose();
        }}
      >
        <h2>{VIEW_TEXTS.propertiesHeading}</h2>
        <table className="pdf-props">
          <tbody>
            {rows.map(([label, value]) => (
              <tr key={label}>
                <th scope="row">{label}</th>
                <td>{value}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="print-actions">
          <span className="spacer-flex" />
          <button ref={closeRef} type="button" className="primary" onClick={onClose}>
            {VIEW_TEXTS.close}
          </button>
        </div>
      </div>
    </div>
  );
}

import { useEffect, useReducer, useRef, useState, type KeyboardEvent } from "react";
import {
  COLOURS,
  PrintSession,
  SIDES,
  TEXTS,
  printHeading,
  printerLabel,
  type Sides,
} from "../../lib/dialogs/print";
import { useBridge } from "../bridgeContext";
import { Backdrop, unhandled, useLatest, type Message } from "./common";

export interface PrintDialogProps {
  doc: number;
  // For a PDF tab: answers the path of a PDF file holding the document as shown.
  file?: () => Promise<string>;
  title: string;
  onClose(): void;
  onMessage: Message;
}

// The print dialog of the active document: printer, pages, copies, sides and colour, then
// "Imprimer" (the print service) or, for office documents, "Aperçu du système…" (the
// desktop's own program). Made afresh at each opening.
export function PrintDialog(props: PrintDialogProps) {
  const bridge = useBridge();
  const latest = useLatest(props);
  const [, changed] = useReducer((n: number) => n + 1, 0);
  const [session] = useState(
    () =>
      new PrintSession({
        bridge,
        doc: props.doc,
        title: props.title,
        file: props.file ? () => latest.current.file!() : undefined,
        onClose: () => latest.current.onClose(),
        onMessage: (text, kind) => latest.current.onMessage(text, kind),
        onChange: changed,
      }),
  );
  const { choices, printers, busy } = session.state();
  // The field's text while it is edited; the count itself is always whole and in range.
  const [copiesText, setCopiesText] = useState(String(choices.copies));
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    box.current?.focus();
    // The list has no failure path of its own in the dialog: it keeps searching.
    session.loadPrinters().catch(unhandled);
  }, [session]);

  const close = () => session.close();
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      close();
    }
  };
  const rangeOk = session.rangeValid;

  let printerField;
  if (printers === null) printerField = <span className="muted">{TEXTS.searching}</span>;
  else if (printers.length === 0) printerField = <span className="muted">{TEXTS.noPrinter}</span>;
  else
    printerField = (
      <select value={choices.printer} onChange={(e) => session.choose({ printer: e.target.value })}>
        {printers.map((p, i) => (
          <option key={`${i}:${p.name}`} value={p.name}>
            {printerLabel(p)}
          </option>
        ))}
      </select>
    );

  return (
    <Backdrop onClose={close} onPress>
      <div className="print-dialog" role="dialog" aria-label="Imprimer" tabIndex={-1} ref={box} onKeyDown={onKey}>
        <div className="lo-title">
          <span>{printHeading(props.title)}</span>
          <button type="button" title="Fermer" onClick={close}>
            ×
          </button>
        </div>
        <div className="print-body">
          <label>
            Imprimante
            {printerField}
          </label>
          <fieldset>
            <legend>Pages</legend>
            <label className="inline">
              <input
                type="radio"
                name="print-pages"
                checked={choices.allPages}
                onChange={() => session.choose({ allPages: true })}
              />{" "}
              Toutes
            </label>
            <label className="inline">
              <input
                type="radio"
                name="print-pages"
                checked={!choices.allPages}
                onChange={() => session.choose({ allPages: false })}
              />{" "}
              Pages :
            </label>
            <input
              type="text"
              className={rangeOk ? "range" : "range bad"}
              placeholder={TEXTS.rangePlaceholder}
              aria-label="Pages à imprimer"
              value={choices.pagesText}
              onFocus={() => session.choose({ allPages: false })}
              onChange={(e) => session.choose({ pagesText: e.target.value })}
            />
          </fieldset>
          <div className="print-row">
            <label>
              Copies
              <input
                type="number"
                min={1}
                max={999}
                step={1}
                value={copiesText}
                onChange={(e) => {
                  setCopiesText(e.target.value);
                  session.setCopies(e.target.value);
                }}
                onBlur={() => setCopiesText(String(session.state().choices.copies))}
              />
            </label>
            <label>
              Recto verso
              <select value={choices.sides} onChange={(e) => session.choose({ sides: e.target.value as Sides })}>
                {SIDES.map((s) => (
                  <option key={s.value} value={s.value}>
                    {s.label}
                  </option>
                ))}
              </select>
            </label>
            <label>
              Couleur
              <select
                value={choices.monochrome ? "mono" : "color"}
                onChange={(e) => session.choose({ monochrome: e.target.value === "mono" })}
              >
                {COLOURS.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </label>
          </div>
        </div>
        <div className="print-actions">
          {session.hasPreview && (
            <button
              type="button"
              className="secondary"
              title={TEXTS.previewTip}
              disabled={!session.canPreview}
              onClick={() => void session.preview()}
            >
              {TEXTS.preview}
            </button>
          )}
          <span className="spacer-flex" />
          <button type="button" className="secondary" onClick={close}>
            Annuler
          </button>
          <button type="button" className="primary" disabled={!session.canPrint} onClick={() => void session.print()}>
            {busy ? TEXTS.preparing : TEXTS.print}
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

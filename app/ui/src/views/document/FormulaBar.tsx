// The spreadsheet's formula bar: the name box (the current cell) and the formula input (its
// content). Engine callbacks replace their texts, except in the field the user is typing in;
// Enter sends what was typed and gives the keyboard back to the document.

import { useEffect, useReducer, type KeyboardEvent } from "react";
import { EMPTY_FIELD, enterFormula, fieldReducer, goToCell } from "../../lib/document/sheet";
import type { ViewCommand } from "./companions";

export interface FormulaBarProps {
  /** The last cell_address and cell_formula payloads. */
  nameBox: string;
  formula: string;
  /** Counts of those callbacks: a callback that repeats the last text still replaces what
   *  the user left in a field without sending it. */
  nameBoxSeq?: number;
  formulaSeq?: number;
  command: ViewCommand;
  /** A key press for the engine, then its release (the Return after a formula). */
  sendKey(char: number, code: number): void;
  focusReturn(): void;
}

// A field whose text follows the engine's unless the user is typing in it.
function useField(engineText: string, seq: number) {
  const [state, dispatch] = useReducer(fieldReducer, EMPTY_FIELD);
  useEffect(() => dispatch({ type: "engine", text: engineText }), [engineText, seq]);
  const handlers = {
    value: state.text,
    onChange: (e: { target: { value: string } }) => dispatch({ type: "input", text: e.target.value }),
    onFocus: () => dispatch({ type: "focus" }),
    onBlur: () => dispatch({ type: "blur" }),
  };
  return { state, dispatch, handlers };
}

// Enter and Escape while an input method composes belong to the composition.
const composing = (e: KeyboardEvent) => e.nativeEvent.isComposing || e.keyCode === 229;

export function FormulaBar(props: FormulaBarProps) {
  const { command, sendKey, focusReturn } = props;
  const name = useField(props.nameBox, props.nameBoxSeq ?? 0);
  const formula = useField(props.formula, props.formulaSeq ?? 0);

  const onNameKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || composing(e)) return;
    e.preventDefault();
    name.dispatch({ type: "sent" });
    goToCell(name.state.text, command, focusReturn);
  };

  const onFormulaKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (composing(e)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      formula.dispatch({ type: "sent" });
      enterFormula(formula.state.text, { command, sendKey });
    } else if (e.key === "Escape") {
      e.preventDefault();
      focusReturn();
    }
  };

  return (
    <div className="formula-bar">
      <input className="namebox" type="text" aria-label="Cellule" spellCheck={false} autoComplete="off" {...name.handlers} onKeyDown={onNameKey} />
      <span className="fx">ƒx</span>
      <input
        className="formula"
        type="text"
        aria-label="Contenu de la cellule"
        spellCheck={false}
        autoComplete="off"
        {...formula.handlers}
        onKeyDown={onFormulaKey}
      />
    </div>
  );
}

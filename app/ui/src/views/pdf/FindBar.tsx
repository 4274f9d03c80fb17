// The find bar of the PDF view: the query, the way through the matches, the two options and
// the status. The view owns the search; this only shows it and reports what the user does.

import { FIND_TEXTS } from "../../lib/pdf/find";
import { Icon } from "../common/Icon";

export interface FindBarProps {
  inputRef: React.Ref<HTMLInputElement>;
  query: string;
  caseSensitive: boolean;
  entireWord: boolean;
  notFound: boolean;
  status: string;
  onQuery(text: string): void;
  onAgain(previous: boolean): void;
  onCaseSensitive(on: boolean): void;
  onEntireWord(on: boolean): void;
  onClose(): void;
}

export function FindBar(p: FindBarProps) {
  return (
    <div className="pdf-findbar">
      <input
        ref={p.inputRef}
        type="text"
        className={p.notFound && p.query !== "" ? "not-found" : undefined}
        placeholder={FIND_TEXTS.placeholder}
        aria-label={FIND_TEXTS.label}
        value={p.query}
        onChange={(e) => p.onQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            p.onAgain(e.shiftKey);
          } else if (e.key === "Escape") {
            e.preventDefault();
            p.onClose();
          }
        }}
      />
      <button type="button" title={FIND_TEXTS.previous} aria-label={FIND_TEXTS.previous} onClick={() => p.onAgain(true)}>
        <Icon name="prev" size={16} />
      </button>
      <button type="button" title={FIND_TEXTS.next} aria-label={FIND_TEXTS.next} onClick={() => p.onAgain(false)}>
        <Icon name="next" size={16} />
      </button>
      <label>
        <input type="checkbox" checked={p.caseSensitive} onChange={(e) => p.onCaseSensitive(e.target.checked)} />
        {FIND_TEXTS.caseSensitive}
      </label>
      <label>
        <input type="checkbox" checked={p.entireWord} onChange={(e) => p.onEntireWord(e.target.checked)} />
        {FIND_TEXTS.entireWord}
      </label>
      <span className="muted">{p.status}</span>
      <span className="spacer-flex" />
      <button type="button" title={FIND_TEXTS.close} aria-label={FIND_TEXTS.close} onClick={p.onClose}>
        ×
      </button>
    </div>
  );
}

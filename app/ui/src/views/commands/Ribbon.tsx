// The ribbon above a document: a strip of tabs for the document type; the first, "Accueil",
// shows the formatting toolbar, the others groups of large buttons made from catalogue
// entries. Buttons show their states from the document's command state map.

import { useState } from "react";
import { caption, type Entry } from "../../lib/commands/catalogue";
import { isIconName } from "../../lib/commands/iconNames";
import { ribbonTabs, shownTab, type RibbonGroup } from "../../lib/commands/ribbon";
import { isChecked, isDisabled, type CommandStates } from "../../lib/commands/states";
import { Icon } from "../common/Icon";
import { FormattingToolbar, keepFocus, type CommandProps } from "./FormattingToolbar";

export type RibbonProps = CommandProps;

export function Ribbon(props: RibbonProps) {
  const tabs = ribbonTabs(props.type);
  // Kept across renderings and document types; a shorter tab list shows its last tab.
  const [selected, setSelected] = useState(0);
  const shown = shownTab(selected, tabs.length);
  const tab = tabs[shown];
  return (
    <div className="ribbon">
      <div className="ribbon-tabs" role="tablist">
        {tabs.map((t, i) => (
          <button
            key={t.label}
            type="button"
            role="tab"
            aria-selected={i === shown}
            className={i === shown ? "active" : undefined}
            onMouseDown={keepFocus}
            onClick={() => setSelected(i)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {tab.home ? (
        <FormattingToolbar {...props} />
      ) : (
        <div className="toolbar ribbon-body" role="toolbar">
          {tab.groups.map((group) => (
            <Group key={group.label} group={group} states={props.states} run={props.run} />
          ))}
        </div>
      )}
    </div>
  );
}

function Group({ group, states, run }: { group: RibbonGroup; states: CommandStates; run(entry: Entry): void }) {
  return (
    <div className="rgroup">
      <div className="rgroup-items">
        {group.actions.map((entry) => (
          <RibbonButton key={entry.label} entry={entry} states={states} run={run} />
        ))}
      </div>
      <div className="rgroup-label">{group.label}</div>
    </div>
  );
}

function RibbonButton({ entry, states, run }: { entry: Entry; states: CommandStates; run(entry: Entry): void }) {
  const checked = isChecked(entry, states);
  return (
    <button
      type="button"
      className={checked ? "rb on" : "rb"}
      title={entry.label}
      aria-pressed={entry.check !== undefined ? checked : undefined}
      disabled={isDisabled(entry, states)}
      onMouseDown={keepFocus}
      onClick={() => run(entry)}
    >
      {isIconName(entry.icon) ? <Icon name={entry.icon} size={22} /> : <span className="rb-noicon" />}
      <span className="rb-label">{caption(entry.label)}</span>
    </button>
  );
}

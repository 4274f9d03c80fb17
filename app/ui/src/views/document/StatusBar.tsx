// The status bar at the foot of a document view: where the user is, the proofreading badge
// of text documents, the language and word count the engine reports, and the zoom controls.

import type { MouseEvent } from "react";
import type { CorrectorStatus } from "../../lib/bridge";
import type { CommandStates } from "../../lib/commands/states";
import { stateOf } from "../../lib/commands/states";
import { BADGE_TITLE, badgeText, languageText, statusPosition, type DocumentType } from "../../lib/document/status";
import { ZOOM_MAX, ZOOM_MIN, zoomPercent } from "../../lib/document/zoom";
import { Icon } from "../common/Icon";

export interface StatusBarProps {
  type: DocumentType;
  /** "Page n sur m" of a text document. */
  position: string;
  part: number;
  partNames: readonly string[];
  states: CommandStates;
  corrector: CorrectorStatus | null;
  zoom: number;
  onZoom(z: number): void;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoom100(): void;
  onFitWidth(): void;
  onBadge(): void;
}

// Buttons keep the keyboard in the document.
const keepFocus = (e: MouseEvent) => e.preventDefault();

export function StatusBar(props: StatusBarProps) {
  const { type, states, corrector, zoom } = props;
  const position = statusPosition(type, props.position, props.part, props.partNames);
  const percent = zoomPercent(zoom);
  return (
    <div className="statusbar">
      <span className="position">{position}</span>
      <span className="spacer-flex" />
      {type === "text" && corrector && (
        <button
          type="button"
          className={corrector.active ? "uc-badge" : "uc-badge off"}
          title={BADGE_TITLE}
          onMouseDown={keepFocus}
          onClick={props.onBadge}
        >
          {badgeText(corrector.active)}
        </button>
      )}
      <span className="language">{languageText(stateOf(states, ".uno:LanguageStatus"))}</span>
      <span className="wordcount">{stateOf(states, ".uno:StateWordCount") ?? ""}</span>
      <div className="zoombox">
        <button type="button" title="Zoom arrière (Ctrl+−)" aria-label="Zoom arrière" onMouseDown={keepFocus} onClick={props.onZoomOut}>
          <Icon name="zoomOut" size={16} />
        </button>
        <input
          type="range"
          aria-label="Zoom"
          min={ZOOM_MIN * 100}
          max={ZOOM_MAX * 100}
          value={percent}
          onChange={(e) => props.onZoom(Number(e.currentTarget.value) / 100)}
        />
        <button type="button" title="Zoom avant (Ctrl++)" aria-label="Zoom avant" onMouseDown={keepFocus} onClick={props.onZoomIn}>
          <Icon name="zoomIn" size={16} />
        </button>
        <button type="button" className="zoomval" title="Zoom 100 % (Ctrl+0)" onMouseDown={keepFocus} onClick={props.onZoom100}>
          {`${percent} %`}
        </button>
        {type !== "spreadsheet" && (
          <button type="button" title="Ajuster à la largeur" aria-label="Ajuster à la largeur" onMouseDown={keepFocus} onClick={props.onFitWidth}>
            <Icon name="fit" size={16} />
          </button>
        )}
      </div>
    </div>
  );
}

// The PDF view's toolbar: panel, save and print; pages; zoom and rotation; the annotation
// tools once pdf.js is there; search and presentation.

import type { ReactNode } from "react";
import type { IconName } from "../../lib/commands/iconNames";
import { canGoNext, canGoPrevious, pageCountText } from "../../lib/pdf/pages";
import { TOOLBAR_BUTTONS, VIEW_TEXTS, type ToolbarButton } from "../../lib/pdf/toolbar";
import { ANNOTATION_TOOLS, toolButtonMode, toolDisabled, type EditorTypes } from "../../lib/pdf/tools";
import { zoomOptionsFor } from "../../lib/pdf/zoom";
import { Icon } from "../common/Icon";

interface ButtonProps {
  icon: IconName;
  title: string;
  onClick(): void;
  /** Toggle buttons report their state as pressed. */
  on?: boolean;
  disabled?: boolean;
}

export function ToolButton({ icon, title, onClick, on, disabled }: ButtonProps) {
  return (
    <button
      type="button"
      className={on ? "tb on" : "tb"}
      title={title}
      aria-label={title}
      aria-pressed={on}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} />
    </button>
  );
}

const button = (b: ToolbarButton, onClick: () => void, extra: Partial<ButtonProps> = {}) => (
  <ToolButton icon={b.icon} title={b.title} onClick={onClick} {...extra} />
);

function Group({ children }: { children: ReactNode }) {
  return <div className="group">{children}</div>;
}

export interface PdfToolbarProps {
  panelShown: boolean;
  page: number;
  pageCount: number;
  pageField: string;
  pageFieldRef: React.Ref<HTMLInputElement>;
  onPageField(text: string): void;
  onPageFieldKey(e: React.KeyboardEvent<HTMLInputElement>): void;
  zoomValue: string;
  scale: number;
  /** pdf.js's editor types, once it is loaded; the tools are shown from then on. */
  editorTypes: EditorTypes | null;
  editorMode: number;
  annotationsAllowed: boolean;
  findShown: boolean;
  /** A PDF command by its name. */
  onCommand(cmd: string): void;
  onApp(name: "save" | "print"): void;
  onZoom(value: string): void;
  onEditorMode(mode: number): void;
  onSearch(): void;
}

export function PdfToolbar(p: PdfToolbarProps) {
  const b = TOOLBAR_BUTTONS;
  const types = p.editorTypes;
  return (
    <div className="toolbar pdf-toolbar" role="toolbar">
      <Group>
        {button(b.sidebar, () => p.onCommand("sidebar"), { on: p.panelShown })}
        {button(b.save, () => p.onApp("save"))}
        {button(b.print, () => p.onApp("print"))}
      </Group>
      <Group>
        {button(b.prev, () => p.onCommand("prev"), { disabled: !canGoPrevious(p.page) })}
        <input
          ref={p.pageFieldRef}
          className="pdf-page-input"
          aria-label={VIEW_TEXTS.pageField}
          value={p.pageField}
          onChange={(e) => p.onPageField(e.target.value)}
          onFocus={(e) => e.target.select()}
          onKeyDown={p.onPageFieldKey}
        />
        <span className="pdf-page-count">{pageCountText(p.pageCount)}</span>
        {button(b.next, () => p.onCommand("next"), { disabled: !canGoNext(p.page, p.pageCount) })}
      </Group>
      <Group>
        {button(b.zoomOut, () => p.onCommand("zoomOut"))}
        <select className="pdf-zoom" aria-label={VIEW_TEXTS.zoomList} value={p.zoomValue} onChange={(e) => p.onZoom(e.target.value)}>
          {zoomOptionsFor(p.zoomValue, p.scale).map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
        {button(b.zoomIn, () => p.onCommand("zoomIn"))}
        {button(b.rotateLeft, () => p.onCommand("rotateLeft"))}
        {button(b.rotateRight, () => p.onCommand("rotateRight"))}
      </Group>
      {types && (
        <Group>
          {ANNOTATION_TOOLS.map((tool) => (
            <ToolButton
              key={tool.command}
              icon={tool.icon}
              title={tool.title}
              on={p.editorMode === types[tool.type]}
              disabled={toolDisabled(tool, p.annotationsAllowed)}
              onClick={() => p.onEditorMode(toolButtonMode(tool, p.editorMode, types))}
            />
          ))}
        </Group>
      )}
      <div className="tabbar-fill" />
      <Group>
        {button(b.search, p.onSearch, { on: p.findShown })}
        {button(b.present, () => p.onCommand("present"))}
      </Group>
    </div>
  );
}

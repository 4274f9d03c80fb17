// The formatting toolbar ("Accueil"): file buttons, undo and redo, paragraph style, font and
// size, character toggles, colours, alignment and lists, and the tools of drawings and
// spreadsheets. Every control reads the command state map at each rendering; only the font
// and style lists are kept, fetched from the engine when the toolbar is shown.

import { useEffect, useState, type MouseEvent } from "react";
import type { Entry } from "../../lib/commands/catalogue";
import type { UnoArgs } from "../../lib/commands/run";
import { stateOf, type CommandStates } from "../../lib/commands/states";
import { orderStyles, styleArgs, styleSelect } from "../../lib/commands/styles";
import {
  colourArgs,
  fontHeightArgs,
  fontList,
  fontNameArgs,
  fontSelect,
  isButtonActive,
  isButtonDisabled,
  paragraphStyleNames,
  sizeSelect,
  toolbarLayout,
  type ColourControl,
  type SelectModel,
  type SpacingSelect,
  type ToolbarButton,
  type ToolbarControl,
  type ToolbarSelect,
} from "../../lib/commands/toolbar";
import { useBridge } from "../bridgeContext";
import { Icon } from "../common/Icon";

export interface CommandProps {
  // The document type ("text", "spreadsheet", "presentation", "drawing" or another).
  type: string;
  doc: number;
  states: CommandStates;
  // Posts a UNO command to the document (arguments or none), then gives the focus back to it.
  command(command: string, args?: UnoArgs | null): void;
  // Carries out a catalogue entry on the document.
  run(entry: Entry): void;
}

// Pressing a button never takes the keyboard focus from the document.
export function keepFocus(e: MouseEvent) {
  e.preventDefault();
}

export function FormattingToolbar(props: CommandProps) {
  const { type, doc } = props;
  const bridge = useBridge();
  const [fonts, setFonts] = useState<readonly string[]>([]);
  const [styles, setStyles] = useState<readonly string[]>([]);

  // A failed request leaves its list empty and goes on to the page's handler of failures.
  useEffect(() => {
    let live = true;
    setFonts([]);
    setStyles([]);
    void bridge.request(doc, "command_values", { command: ".uno:CharFontName" }).then((answer) => {
      if (live) setFonts(fontList(answer));
    });
    if (type === "text") {
      void bridge.request(doc, "command_values", { command: ".uno:StyleApply" }).then((answer) => {
        if (live) setStyles(orderStyles(paragraphStyleNames(answer)));
      });
    }
    return () => {
      live = false;
    };
  }, [bridge, doc, type]);

  return (
    <div className="toolbar" role="toolbar">
      {toolbarLayout(type).map((block, i) => (
        <div className="group" key={i}>
          {block.map((control) => (
            <Control key={control.tooltip} control={control} fonts={fonts} styles={styles} {...props} />
          ))}
        </div>
      ))}
    </div>
  );
}

interface ControlProps extends CommandProps {
  control: ToolbarControl;
  fonts: readonly string[];
  styles: readonly string[];
}

function Control({ control, fonts, styles, states, command, run }: ControlProps) {
  switch (control.kind) {
    case "button":
      return <ToolbarButtonView control={control} states={states} command={command} run={run} />;
    case "style":
    case "font":
    case "size":
      return <ValueSelect control={control} model={selectModel(control, states, fonts, styles)} command={command} />;
    case "spacing":
      return <SpacingList control={control} command={command} />;
    case "colour":
      return <ColourInput control={control} command={command} />;
  }
}

function ToolbarButtonView({
  control,
  states,
  command,
  run,
}: { control: ToolbarButton } & Pick<CommandProps, "states" | "command" | "run">) {
  const active = isButtonActive(control, states);
  const classes = ["tb", control.className, active ? "on" : undefined].filter(Boolean).join(" ");
  const click = () => {
    if (control.run) run(control.run);
    else if (control.send) command(control.send, null);
  };
  return (
    <button
      type="button"
      className={classes}
      title={control.tooltip}
      aria-label={control.tooltip}
      aria-pressed={control.activeWith ? active : undefined}
      disabled={isButtonDisabled(control, states)}
      onMouseDown={keepFocus}
      onClick={click}
    >
      {control.icon ? <Icon name={control.icon} size={20} /> : control.text}
    </button>
  );
}

function selectModel(
  control: ToolbarSelect,
  states: CommandStates,
  fonts: readonly string[],
  styles: readonly string[],
): SelectModel {
  const state = stateOf(states, control.state);
  if (control.kind === "style") return styleSelect(state, styles);
  if (control.kind === "font") return fontSelect(state, fonts);
  return sizeSelect(state);
}

function argsFor(control: ToolbarSelect, value: string): UnoArgs | null {
  if (control.kind === "style") return styleArgs(value);
  if (control.kind === "font") return fontNameArgs(value);
  return fontHeightArgs(value);
}

function ValueSelect({ control, model, command }: { control: ToolbarSelect; model: SelectModel } & Pick<CommandProps, "command">) {
  return (
    <select
      className={control.className}
      title={control.tooltip}
      aria-label={control.tooltip}
      value={model.value}
      onChange={(e) => {
        const args = e.target.value === "" ? null : argsFor(control, e.target.value);
        if (args) command(control.state, args);
      }}
    >
      {/* The blank option stands for no single value; it cannot be chosen. */}
      {model.options.map((o) => (
        <option key={o.value} value={o.value} disabled={o.value === ""} hidden={o.value === ""}>
          {o.text}
        </option>
      ))}
    </select>
  );
}

// Always shows its placeholder: the choice is a command, not a value.
function SpacingList({ control, command }: { control: SpacingSelect } & Pick<CommandProps, "command">) {
  return (
    <select
      className={control.className}
      title={control.tooltip}
      aria-label={control.tooltip}
      value=""
      onChange={(e) => {
        const chosen = control.options.find((o) => o.send === e.target.value);
        if (chosen) command(chosen.send, null);
      }}
    >
      <option value="">{control.placeholder}</option>
      {control.options.map((o) => (
        <option key={o.send} value={o.send}>
          {o.text}
        </option>
      ))}
    </select>
  );
}

// A letter over a hidden colour field that starts from a fixed colour, never the document's.
function ColourInput({ control, command }: { control: ColourControl } & Pick<CommandProps, "command">) {
  return (
    <label className={control.className} title={control.tooltip}>
      {control.text}
      <input
        type="color"
        aria-label={control.tooltip}
        defaultValue={control.initial}
        onChange={(e) => {
          const args = colourArgs(control, e.target.value);
          if (args) command(control.command, args);
        }}
      />
    </label>
  );
}

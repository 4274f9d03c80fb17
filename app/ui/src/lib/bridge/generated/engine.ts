// Written by ulvo_make_bridge_types from engine/protocol/messages.def: do not edit.
// `cmake --build build --target ulvo_bridge_types` writes it anew after a change of the list.

// ---- Records

export type EngineDocumentType = "text" | "spreadsheet" | "presentation" | "drawing" | "other";
export type UnoArguments = Record<string, { type: string; value: unknown }>;

export interface EngineDocumentInfo {
  type: EngineDocumentType;
  parts: number;
  part: number;
  part_names: string[];
  width: number;
  height: number;
  part_hashes?: string[];
  pages?: string;
}

export interface DialogEvent {
  id: string;
  type?: string;
  cmd: string;
  data?: string;
}

export interface LockOwner {
  user: string;
  host: string;
  date: string;
  profile: string;
}

// ---- Requests: arguments without "cmd", and replies without "id" and "ok"

export interface HelloArgs {}
export interface HelloReply {
  engine: string;
  libreoffice: Record<string, unknown> | null;
}

export interface QuitArgs {}
export interface QuitReply {
  bye: true;
}

export interface LoadArgs {
  path: string;
  password?: string;
  ignore_lock?: boolean;
}
export type LoadReply = EngineDocumentInfo & {
  read_only: boolean;
  locked_by: LockOwner | null;
};

export interface InfoArgs {}
export type InfoReply = EngineDocumentInfo;

export interface SaveArgs {
  path: string;
  format?: string;
  filter?: string;
}
export interface SaveReply {
  path: string;
}

export interface SaveAsLocationArgs {
  path: string;
}
export interface SaveAsLocationReply {
  path: string;
}

export interface SaveInPlaceArgs {}
export interface SaveInPlaceReply {}

export interface PaintArgs {
  px_w: number;
  px_h: number;
  x: number;
  y: number;
  w: number;
  h: number;
  part?: number;
  show?: boolean;
}
export interface PaintReply {
  px_w: number;
  px_h: number;
}

export interface PaintWindowArgs {
  window: number;
  x: number;
  y: number;
  w: number;
  h: number;
  scale?: number;
}
export interface PaintWindowReply {
  px_w: number;
  px_h: number;
}

export interface KeyArgs {
  kind?: "input" | "up";
  char: number;
  code: number;
}
export interface KeyReply {}

export interface MouseArgs {
  kind?: "down" | "up" | "move";
  x: number;
  y: number;
  mods?: number;
  count?: number;
  buttons?: number;
}
export interface MouseReply {}

export interface TextArgs {
  text: string;
  kind?: "preedit" | "commit";
}
export interface TextReply {}

export interface WindowKeyArgs {
  window: number;
  char: number;
  code: number;
  kind?: "input" | "up";
}
export interface WindowKeyReply {}

export interface WindowMouseArgs {
  window: number;
  x: number;
  y: number;
  mods?: number;
  kind?: "down" | "up" | "move";
  count?: number;
  buttons?: number;
}
export interface WindowMouseReply {}

export interface WindowTextArgs {
  window: number;
  text: string;
}
export interface WindowTextReply {}

export interface WindowCloseArgs {
  window: number;
}
export interface WindowCloseReply {}

export interface DialogEventArgs {
  window: number;
  event: DialogEvent;
}
export interface DialogEventReply {}

export interface UnoArgs {
  command: string;
  args?: UnoArguments | null;
  notify?: boolean;
}
export interface UnoReply {}

export interface CommandValuesArgs {
  command: string;
}
export interface CommandValuesReply {
  values: unknown;
}

export interface SelectionArgs {
  mime?: string;
}
export interface SelectionReply {
  type: number;
  text: string | null;
}

export interface SetTextSelectionArgs {
  kind?: "start" | "end" | "reset";
  x: number;
  y: number;
}
export interface SetTextSelectionReply {}

export interface ResetSelectionArgs {}
export interface ResetSelectionReply {}

export interface PasteArgs {
  mime?: string;
  data?: string;
}
export interface PasteReply {
  pasted: boolean;
}

export interface SetPartArgs {
  part: number;
}
export type SetPartReply = EngineDocumentInfo;

export interface SetPartModeArgs {
  mode: number;
}
export interface SetPartModeReply {}

export interface ClientZoomArgs {
  tile_px_w: number;
  tile_px_h: number;
  tile_twip_w: number;
  tile_twip_h: number;
}
export interface ClientZoomReply {}

export interface VisibleAreaArgs {
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface VisibleAreaReply {}

export interface EngineRequestArgs {
  hello: HelloArgs;
  quit: QuitArgs;
  load: LoadArgs;
  info: InfoArgs;
  save: SaveArgs;
  save_as_location: SaveAsLocationArgs;
  save_in_place: SaveInPlaceArgs;
  paint: PaintArgs;
  paint_window: PaintWindowArgs;
  key: KeyArgs;
  mouse: MouseArgs;
  text: TextArgs;
  window_key: WindowKeyArgs;
  window_mouse: WindowMouseArgs;
  window_text: WindowTextArgs;
  window_close: WindowCloseArgs;
  dialog_event: DialogEventArgs;
  uno: UnoArgs;
  command_values: CommandValuesArgs;
  selection: SelectionArgs;
  set_text_selection: SetTextSelectionArgs;
  reset_selection: ResetSelectionArgs;
  paste: PasteArgs;
  set_part: SetPartArgs;
  set_part_mode: SetPartModeArgs;
  client_zoom: ClientZoomArgs;
  visible_area: VisibleAreaArgs;
}

export interface EngineReplies {
  hello: HelloReply;
  quit: QuitReply;
  load: LoadReply;
  info: InfoReply;
  save: SaveReply;
  save_as_location: SaveAsLocationReply;
  save_in_place: SaveInPlaceReply;
  paint: PaintReply;
  paint_window: PaintWindowReply;
  key: KeyReply;
  mouse: MouseReply;
  text: TextReply;
  window_key: WindowKeyReply;
  window_mouse: WindowMouseReply;
  window_text: WindowTextReply;
  window_close: WindowCloseReply;
  dialog_event: DialogEventReply;
  uno: UnoReply;
  command_values: CommandValuesReply;
  selection: SelectionReply;
  set_text_selection: SetTextSelectionReply;
  reset_selection: ResetSelectionReply;
  paste: PasteReply;
  set_part: SetPartReply;
  set_part_mode: SetPartModeReply;
  client_zoom: ClientZoomReply;
  visible_area: VisibleAreaReply;
}

export type EngineRequestName = keyof EngineRequestArgs;
export type EngineRequestOf<C extends EngineRequestName> = { cmd: C } & EngineRequestArgs[C];
export type EngineRequest = { [C in EngineRequestName]: EngineRequestOf<C> }[EngineRequestName];
export type EngineReplyOf<C extends EngineRequestName> = EngineReplies[C] & { id: number; ok: true };
export type EngineReply = { [C in EngineRequestName]: EngineReplyOf<C> }[EngineRequestName];
// What doc_paint sends: "paint_window" when it has "window", else "paint" (the back end sets "cmd").
export type PaintRequest = PaintArgs | PaintWindowArgs;

// What each request needs of the document, whether its reply carries pixels, whether it
// is answered later.
export const ENGINE_REQUESTS = {
  hello: { needs: "nothing", bytes: false, deferred: false },
  quit: { needs: "nothing", bytes: false, deferred: false },
  load: { needs: "no_document", bytes: false, deferred: false },
  info: { needs: "document", bytes: false, deferred: false },
  save: { needs: "document", bytes: false, deferred: false },
  save_as_location: { needs: "document", bytes: false, deferred: false },
  save_in_place: { needs: "document", bytes: false, deferred: true },
  paint: { needs: "document", bytes: true, deferred: false },
  paint_window: { needs: "document", bytes: true, deferred: false },
  key: { needs: "document", bytes: false, deferred: false },
  mouse: { needs: "document", bytes: false, deferred: false },
  text: { needs: "document", bytes: false, deferred: false },
  window_key: { needs: "document", bytes: false, deferred: false },
  window_mouse: { needs: "document", bytes: false, deferred: false },
  window_text: { needs: "document", bytes: false, deferred: false },
  window_close: { needs: "document", bytes: false, deferred: false },
  dialog_event: { needs: "document", bytes: false, deferred: false },
  uno: { needs: "document", bytes: false, deferred: false },
  command_values: { needs: "document", bytes: false, deferred: false },
  selection: { needs: "document", bytes: false, deferred: false },
  set_text_selection: { needs: "document", bytes: false, deferred: false },
  reset_selection: { needs: "document", bytes: false, deferred: false },
  paste: { needs: "document", bytes: false, deferred: false },
  set_part: { needs: "document", bytes: false, deferred: false },
  set_part_mode: { needs: "document", bytes: false, deferred: false },
  client_zoom: { needs: "document", bytes: false, deferred: false },
  visible_area: { needs: "document", bytes: false, deferred: false },
} as const;

// ---- Events: what the engine sends on its own, and the client's "engine_exited"

export interface ReadyEvent {
  event: "ready";
  libreoffice: string | null;
}

export interface FatalEvent {
  event: "fatal";
  error: string;
}

export interface CallbackEvent {
  event: "callback";
  type: number;
  name: CallbackName;
  payload: string;
}

export interface PasswordRequestedEvent {
  event: "password_requested";
  provided: boolean;
}

export interface EngineExitedEvent {
  event: "engine_exited";
}

export interface EngineStalledEvent {
  event: "engine_stalled";
}

export interface EngineResumedEvent {
  event: "engine_resumed";
}

export type EngineMessageEvent =
  | ReadyEvent
  | FatalEvent
  | CallbackEvent
  | PasswordRequestedEvent
  | EngineExitedEvent
  | EngineStalledEvent
  | EngineResumedEvent;
// The payload of the application event "engine": one event with its document id.
export type EngineEvent = EngineMessageEvent & { doc: number };

// ---- LibreOfficeKit callbacks named in "callback" events; every other number is "other"

export const CallbackNumber = {
  invalidate_tiles: 0,
  invalidate_visible_cursor: 1,
  text_selection: 2,
  text_selection_start: 3,
  text_selection_end: 4,
  cursor_visible: 5,
  graphic_selection: 6,
  hyperlink_clicked: 7,
  state_changed: 8,
  status_indicator_start: 9,
  status_indicator_set_value: 10,
  status_indicator_finish: 11,
  search_not_found: 12,
  document_size_changed: 13,
  set_part: 14,
  search_result_selection: 15,
  uno_command_result: 16,
  cell_cursor: 17,
  mouse_pointer: 18,
  cell_formula: 19,
  document_password: 20,
  document_password_to_modify: 21,
  error: 22,
  context_menu: 23,
  cell_address: 34,
  window: 36,
  clipboard_changed: 38,
  context_changed: 39,
  cell_selection_area: 42,
  jsdialog: 46,
  invalidate_sheet_geometry: 50,
  document_background_color: 52,
  fonts_missing: 57,
  export_file: 59,
  tooltip: 71,
} as const;
export type CallbackName = keyof typeof CallbackNumber | "other";
// The name of each number from 0 to 71.
export const CALLBACK_NAMES: readonly CallbackName[] = [
  "invalidate_tiles", // 0
  "invalidate_visible_cursor", // 1
  "text_selection", // 2
  "text_selection_start", // 3
  "text_selection_end", // 4
  "cursor_visible", // 5
  "graphic_selection", // 6
  "hyperlink_clicked", // 7
  "state_changed", // 8
  "status_indicator_start", // 9
  "status_indicator_set_value", // 10
  "status_indicator_finish", // 11
  "search_not_found", // 12
  "document_size_changed", // 13
  "set_part", // 14
  "search_result_selection", // 15
  "uno_command_result", // 16
  "cell_cursor", // 17
  "mouse_pointer", // 18
  "cell_formula", // 19
  "document_password", // 20
  "document_password_to_modify", // 21
  "error", // 22
  "context_menu", // 23
  "other", // 24
  "other", // 25
  "other", // 26
  "other", // 27
  "other", // 28
  "other", // 29
  "other", // 30
  "other", // 31
  "other", // 32
  "other", // 33
  "cell_address", // 34
  "other", // 35
  "window", // 36
  "other", // 37
  "clipboard_changed", // 38
  "context_changed", // 39
  "other", // 40
  "other", // 41
  "cell_selection_area", // 42
  "other", // 43
  "other", // 44
  "other", // 45
  "jsdialog", // 46
  "other", // 47
  "other", // 48
  "other", // 49
  "invalidate_sheet_geometry", // 50
  "other", // 51
  "document_background_color", // 52
  "other", // 53
  "other", // 54
  "other", // 55
  "other", // 56
  "fonts_missing", // 57
  "other", // 58
  "export_file", // 59
  "other", // 60
  "other", // 61
  "other", // 62
  "other", // 63
  "other", // 64
  "other", // 65
  "other", // 66
  "other", // 67
  "other", // 68
  "other", // 69
  "other", // 70
  "tooltip", // 71
];

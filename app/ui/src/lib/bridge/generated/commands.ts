// Written by ulvo_make_bridge_types from app/backend/commands/commands.def: do not edit.
// `cmake --build build --target ulvo_bridge_types` writes it anew after a change of the list.

import type { EngineDocumentType, LockOwner, EngineRequest, EngineReply, PaintRequest } from "./engine";

export type AppKind = "office" | "writer" | "sheet" | "present" | "draw" | "pdf";

export interface DocumentInfo {
  doc: number;
  path: string;
  type: EngineDocumentType | "pdf";
  parts: number;
  part: number;
  part_names: string[];
  width: number;
  height: number;
  part_hashes?: string[];
  pages?: string;
  read_only: boolean;
  locked_by: LockOwner | null;
  libreoffice?: string | null;
  size?: number;
  id?: number;
  ok?: true;
}

export interface OpenDocument {
  info: DocumentInfo;
  modified: boolean;
}

export interface OpenDocuments {
  documents: OpenDocument[];
  restarted: boolean;
}

export interface Printer {
  name: string;
  default: boolean;
}

export interface PrintOptions {
  printer: string;
  copies: number;
  sides: "one-sided" | "two-sided-long-edge" | "two-sided-short-edge";
  monochrome: boolean;
}

export interface Launch {
  files: string[];
  new_doc: boolean;
}

export interface AppInfo {
  kind: AppKind;
  name: string;
}

export interface Options {
  enabled: boolean;
  international: boolean;
  variant: string;
  style: boolean;
  regional: boolean;
}

export interface CorrectorStatus {
  installed: boolean;
  enabledForUlvoOffice: boolean;
  version: string | null;
  hasApp: boolean;
  settingsFile: string;
  running: boolean;
  active: boolean;
  writerOnly: boolean;
  options: Options;
}

// ---- Arguments as the page sends them

export interface DocOpenArgs {
  path: string;
  ignoreLock?: boolean | null;
  password?: string | null;
}

export interface DocCloseArgs {
  doc: number;
}

export interface DocCancelArgs {
  path: string;
}

export interface WarmEngineArgs {}

export interface DocCallArgs {
  doc: number;
  req: EngineRequest;
}

export interface DocPaintArgs {
  doc: number;
  req: PaintRequest;
}

export interface OpenDocumentsArgs {}

export interface PdfOpenArgs {
  path: string;
}

export interface PdfReadArgs {
  path: string;
}

export interface PrintersArgs {}

export interface PrintDocumentArgs {
  doc: number;
  title: string;
  pages: string;
  options: PrintOptions;
}

export interface PrintWithSystemArgs {
  doc: number;
  title: string;
  pages: string;
}

export interface PrintFileArgs {
  path: string;
  pages: string;
  options: PrintOptions;
}

export interface RecentFilesArgs {
  add?: string | null;
}

// Headers of the raw body (percent-encoded text).
export interface PdfWriteHeaders {
  "x-path"?: string;
  "x-temp"?: string;
}

export interface UiLogArgs {
  message: string;
}

export interface OpenUrlArgs {
  url: string;
}

export interface TakeLaunchesArgs {}

export interface LaunchAppArgs {
  kind: AppKind;
  files: string[];
  newDoc: boolean;
}

export interface RouteFilesArgs {
  files: string[];
}

export interface NewDocumentArgs {
  kind: string;
}

export interface AppInfoArgs {}

export interface UlvocorrectStatusArgs {}

export interface UlvocorrectSetOptionsArgs {
  options: Options;
}

export interface UlvocorrectOpenAppArgs {}

export interface UlvocorrectLookupArgs {
  what: string;
  word: string;
}

// Commands that take a JSON object of arguments.
export interface CommandArgs {
  doc_open: DocOpenArgs;
  doc_close: DocCloseArgs;
  doc_cancel: DocCancelArgs;
  warm_engine: WarmEngineArgs;
  doc_call: DocCallArgs;
  doc_paint: DocPaintArgs;
  open_documents: OpenDocumentsArgs;
  pdf_open: PdfOpenArgs;
  pdf_read: PdfReadArgs;
  printers: PrintersArgs;
  print_document: PrintDocumentArgs;
  print_with_system: PrintWithSystemArgs;
  print_file: PrintFileArgs;
  recent_files: RecentFilesArgs;
  ui_log: UiLogArgs;
  open_url: OpenUrlArgs;
  take_launches: TakeLaunchesArgs;
  launch_app: LaunchAppArgs;
  route_files: RouteFilesArgs;
  new_document: NewDocumentArgs;
  app_info: AppInfoArgs;
  ulvocorrect_status: UlvocorrectStatusArgs;
  ulvocorrect_set_options: UlvocorrectSetOptionsArgs;
  ulvocorrect_open_app: UlvocorrectOpenAppArgs;
  ulvocorrect_lookup: UlvocorrectLookupArgs;
}

// Commands that take a raw body (the bytes) with these headers.
export interface RawCommandHeaders {
  pdf_write: PdfWriteHeaders;
}

// What each command answers: JSON values parsed, raw bytes as an ArrayBuffer.
export interface CommandAnswers {
  doc_open: DocumentInfo;
  doc_close: null;
  doc_cancel: null;
  warm_engine: null;
  doc_call: EngineReply;
  doc_paint: ArrayBuffer;
  open_documents: OpenDocuments;
  pdf_open: DocumentInfo;
  pdf_read: ArrayBuffer;
  printers: Printer[];
  print_document: string;
  print_with_system: null;
  print_file: string;
  recent_files: string[];
  pdf_write: string;
  ui_log: null;
  open_url: null;
  take_launches: Launch[];
  launch_app: null;
  route_files: string[];
  new_document: string;
  app_info: AppInfo;
  ulvocorrect_status: CorrectorStatus;
  ulvocorrect_set_options: CorrectorStatus;
  ulvocorrect_open_app: null;
  ulvocorrect_lookup: string;
}

export type CommandName = keyof CommandAnswers;
export type JsonCommandName = keyof CommandArgs;
export type RawCommandName = keyof RawCommandHeaders;

// Where each command runs, whether it takes a raw body, whether it answers raw bytes.
export const COMMANDS = {
  doc_open: { runs: "task", raw: false, bytes: false },
  doc_close: { runs: "task", raw: false, bytes: false },
  doc_cancel: { runs: "main", raw: false, bytes: false },
  warm_engine: { runs: "main", raw: false, bytes: false },
  doc_call: { runs: "task", raw: false, bytes: false },
  doc_paint: { runs: "task", raw: false, bytes: true },
  open_documents: { runs: "main", raw: false, bytes: false },
  pdf_open: { runs: "main", raw: false, bytes: false },
  pdf_read: { runs: "task", raw: false, bytes: true },
  printers: { runs: "task", raw: false, bytes: false },
  print_document: { runs: "task", raw: false, bytes: false },
  print_with_system: { runs: "task", raw: false, bytes: false },
  print_file: { runs: "task", raw: false, bytes: false },
  recent_files: { runs: "main", raw: false, bytes: false },
  pdf_write: { runs: "task", raw: true, bytes: false },
  ui_log: { runs: "main", raw: false, bytes: false },
  open_url: { runs: "blocking", raw: false, bytes: false },
  take_launches: { runs: "main", raw: false, bytes: false },
  launch_app: { runs: "main", raw: false, bytes: false },
  route_files: { runs: "main", raw: false, bytes: false },
  new_document: { runs: "main", raw: false, bytes: false },
  app_info: { runs: "main", raw: false, bytes: false },
  ulvocorrect_status: { runs: "main", raw: false, bytes: false },
  ulvocorrect_set_options: { runs: "main", raw: false, bytes: false },
  ulvocorrect_open_app: { runs: "main", raw: false, bytes: false },
  ulvocorrect_lookup: { runs: "task", raw: false, bytes: false },
} as const;

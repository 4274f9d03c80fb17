// The annotation tools of the PDF view and the rules that switch them.

import type { IconName } from "../commands/iconNames";
import { failureText } from "./format";

/** Names of the pdf.js annotation editor types the view offers. */
export type EditorTypeName = "NONE" | "HIGHLIGHT" | "FREETEXT" | "INK" | "STAMP";

/** The library's table of editor types (pdf.js `AnnotationEditorType`). */
export type EditorTypes = Readonly<Record<EditorTypeName, number>>;

export interface AnnotationTool {
  /** The PDF command that chooses the tool. */
  readonly command: "editNone" | "editHighlight" | "editText" | "editInk" | "editStamp";
  readonly type: EditorTypeName;
  readonly icon: IconName;
  readonly title: string;
}

/** The tools in toolbar order; the reading tool first. No other editor type is offered. */
export const ANNOTATION_TOOLS: readonly AnnotationTool[] = [
  { command: "editNone", type: "NONE", icon: "pointer", title: "Lecture (aucun outil)" },
  { command: "editHighlight", type: "HIGHLIGHT", icon: "highlight", title: "Surligner" },
  { command: "editText", type: "FREETEXT", icon: "textbox", title: "Ajouter du texte" },
  { command: "editInk", type: "INK", icon: "freehand", title: "Dessin à main levée" },
  // Choosing the picture is the stamp editor's own dialog.
  { command: "editStamp", type: "STAMP", icon: "image", title: "Ajouter une image" },
];

export const ANNOTATIONS_REFUSED = "Ce document n'autorise pas l'ajout d'annotations.";
export const TOOL_UNAVAILABLE = "Outil indisponible : ";

/** The tool a PDF command chooses, or undefined for another command. */
export function toolForCommand(command: string): AnnotationTool | undefined {
  return ANNOTATION_TOOLS.find((t) => t.command === command);
}

/** The permission flags that allow annotating (pdf.js `PermissionFlag`). */
export interface AnnotationFlags {
  readonly MODIFY_ANNOTATIONS: number;
  readonly FILL_INTERACTIVE_FORMS: number;
}

/** The permission flags a document grants. pdf.js 6.4 answers them as a set; older versions
 *  as a list. */
export type Permissions = Iterable<number>;

/** Whether a document with these permissions may be annotated: always when it sets none,
 *  else when it allows modifying annotations or filling forms. */
export function annotationsAllowed(permissions: Permissions | null | undefined, flags: AnnotationFlags): boolean {
  if (!permissions) return true;
  const granted = new Set(permissions);
  return granted.has(flags.MODIFY_ANNOTATIONS) || granted.has(flags.FILL_INTERACTIVE_FORMS);
}

/** Asks a document for its permissions; a failed request counts as no answer. */
export async function readAnnotationsAllowed(
  doc: { getPermissions(): Promise<Permissions | null> },
  flags: AnnotationFlags,
): Promise<boolean> {
  let permissions: Permissions | null = null;
  try {
    permissions = await doc.getPermissions();
  } catch {
    permissions = null;
  }
  return annotationsAllowed(permissions, flags);
}

/** An editing tool is disabled while the document may not be annotated; reading never is. */
export function toolDisabled(tool: AnnotationTool, allowed: boolean): boolean {
  return tool.type !== "NONE" && !allowed;
}

/** The mode a toolbar button sets: reading always sets none; an editing tool toggles. */
export function toolButtonMode(tool: AnnotationTool, current: number, types: EditorTypes): number {
  const mode = types[tool.type];
  return tool.type === "NONE" || current === mode ? types.NONE : mode;
}

/** Sets the viewer's editor mode, or tells why not: a tool on a document that may not be
 *  annotated is refused; a mode the viewer throws on is "Outil indisponible". Without a viewer
 *  nothing happens. The tool shown follows the viewer's own mode change event. */
export function setEditorMode(
  viewer: { annotationEditorMode: unknown } | null | undefined,
  mode: number,
  none: number,
  allowed: boolean,
  notifyError: (text: string) => void,
): void {
  if (!viewer) return;
  if (mode !== none && !allowed) {
    notifyError(ANNOTATIONS_REFUSED);
    return;
  }
  try {
    viewer.annotationEditorMode = { mode };
  } catch (e) {
    notifyError(TOOL_UNAVAILABLE + failureText(e));
  }
}

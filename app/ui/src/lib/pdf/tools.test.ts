import { describe, expect, it } from "vitest";
import {
  ANNOTATION_TOOLS,
  annotationsAllowed,
  readAnnotationsAllowed,
  setEditorMode,
  toolButtonMode,
  toolDisabled,
  type EditorTypes,
} from "./tools";

// The values of pdf.js 6.4's AnnotationEditorType and PermissionFlag.
const TYPES: EditorTypes = { NONE: 0, FREETEXT: 3, HIGHLIGHT: 9, STAMP: 13, INK: 15 };
const FLAGS = { MODIFY_ANNOTATIONS: 0x20, FILL_INTERACTIVE_FORMS: 0x100 };
const PRINT = 0x04;
const COPY = 0x10;

const tool = (command: string) => ANNOTATION_TOOLS.find((t) => t.command === command)!;

describe("permission gate", () => {
  it.each([
    ["no permissions set", null, true],
    ["annotating allowed", [PRINT, FLAGS.MODIFY_ANNOTATIONS], true],
    ["form filling allowed", [FLAGS.FILL_INTERACTIVE_FORMS], true],
    ["only printing and copying", [PRINT, COPY], false],
    ["nothing allowed", [], false],
    // pdf.js 6.4 answers a set.
    ["annotating allowed, as a set", new Set([PRINT, FLAGS.MODIFY_ANNOTATIONS]), true],
    ["only printing, as a set", new Set([PRINT]), false],
  ])("%s: allowed %s", (_what, permissions, want) => {
    expect(annotationsAllowed(permissions, FLAGS)).toBe(want);
  });

  it.each([
    ["answers no permissions", async () => null, true],
    ["forbids changes", async () => [PRINT], false],
    ["forbids changes (a set)", async () => new Set([PRINT, COPY]), false],
    ["allows filling forms (a set)", async () => new Set([FLAGS.FILL_INTERACTIVE_FORMS]), true],
    ["fails", async () => Promise.reject(new Error("x")), true],
  ])("allows annotating when the document %s: %s", async (_what, getPermissions, want) => {
    expect(await readAnnotationsAllowed({ getPermissions }, FLAGS)).toBe(want);
  });

  it("disables the four editing tools, never the reading tool", () => {
    expect(ANNOTATION_TOOLS.filter((t) => toolDisabled(t, false)).map((t) => t.command)).toEqual([
      "editHighlight",
      "editText",
      "editInk",
      "editStamp",
    ]);
    expect(ANNOTATION_TOOLS.some((t) => toolDisabled(t, true))).toBe(false);
  });
});

describe("tool table", () => {
  it("offers reading and four editors with their icons and titles", () => {
    expect(ANNOTATION_TOOLS.map((t) => [t.type, t.icon, t.title])).toEqual([
      ["NONE", "pointer", "Lecture (aucun outil)"],
      ["HIGHLIGHT", "highlight", "Surligner"],
      ["FREETEXT", "textbox", "Ajouter du texte"],
      ["INK", "freehand", "Dessin à main levée"],
      ["STAMP", "image", "Ajouter une image"],
    ]);
  });

  it.each([
    ["highlight from none", "editHighlight", 0, 9],
    ["highlight twice", "editHighlight", 9, 0],
    ["ink while highlighting", "editInk", 9, 15],
    ["reading while drawing", "editNone", 15, 0],
    ["reading while reading", "editNone", 0, 0],
  ])("a click on %s sets %d", (_what, command, current, want) => {
    expect(toolButtonMode(tool(command), current, TYPES)).toBe(want);
  });
});

describe("setting the editor mode", () => {
  function stubViewer(fail?: string) {
    const modes: unknown[] = [];
    return {
      modes,
      get annotationEditorMode(): unknown {
        return modes.at(-1);
      },
      set annotationEditorMode(v: unknown) {
        if (fail) throw new Error(fail);
        modes.push(v);
      },
    };
  }

  it("sets the mode on the viewer", () => {
    const viewer = stubViewer();
    const errors: string[] = [];
    setEditorMode(viewer, TYPES.INK, TYPES.NONE, true, (t) => errors.push(t));
    expect(viewer.modes).toEqual([{ mode: 15 }]);
    expect(errors).toEqual([]);
  });

  it("refuses a tool where annotating is not allowed, but not reading", () => {
    const viewer = stubViewer();
    const errors: string[] = [];
    setEditorMode(viewer, TYPES.HIGHLIGHT, TYPES.NONE, false, (t) => errors.push(t));
    setEditorMode(viewer, TYPES.NONE, TYPES.NONE, false, (t) => errors.push(t));
    expect(errors).toEqual(["Ce document n'autorise pas l'ajout d'annotations."]);
    expect(viewer.modes).toEqual([{ mode: 0 }]);
  });

  it("says the tool is unavailable when the viewer refuses it", () => {
    const errors: string[] = [];
    setEditorMode(stubViewer("The AnnotationEditor is not enabled."), TYPES.STAMP, TYPES.NONE, true, (t) => errors.push(t));
    expect(errors).toEqual(["Outil indisponible : The AnnotationEditor is not enabled."]);
  });

  it("does nothing without a viewer", () => {
    const errors: string[] = [];
    setEditorMode(null, TYPES.STAMP, TYPES.NONE, false, (t) => errors.push(t));
    expect(errors).toEqual([]);
  });
});

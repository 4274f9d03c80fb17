import { describe, expect, it } from "vitest";
import { action, command, pdfCommand } from "../commands/catalogue";
import { pdfCommands } from "../commands/menuModel";
import { pdfAction, planPdfRun } from "./commands";

describe("PDF commands", () => {
  it("knows every PDF command of the menus", () => {
    for (const entry of Object.values(pdfCommands)) {
      expect(pdfAction(entry.args!.cmd, "x"), entry.args!.cmd).not.toBeNull();
    }
  });

  it.each([
    ["zoomIn", { kind: "zoomStep", factor: 1.2 }],
    ["actual", { kind: "zoom", value: "page-actual" }],
    ["fitPage", { kind: "zoom", value: "page-fit" }],
    ["fitWidth", { kind: "zoom", value: "page-width" }],
    ["rotateLeft", { kind: "rotate", step: -90 }],
    ["rotateRight", { kind: "rotate", step: 90 }],
    ["scrollVertical", { kind: "scrollMode", mode: 0 }],
    ["scrollPage", { kind: "scrollMode", mode: 3 }],
    ["scrollWrapped", { kind: "scrollMode", mode: 2 }],
    ["spreadNone", { kind: "spreadMode", mode: 0 }],
    ["spreadOdd", { kind: "spreadMode", mode: 1 }],
    ["spreadEven", { kind: "spreadMode", mode: 2 }],
    ["first", { kind: "page", to: "first" }],
    ["prev", { kind: "page", to: "previous" }],
    ["next", { kind: "page", to: "next" }],
    ["last", { kind: "page", to: "last" }],
    ["editNone", { kind: "editor", type: "NONE" }],
    ["editHighlight", { kind: "editor", type: "HIGHLIGHT" }],
    ["editText", { kind: "editor", type: "FREETEXT" }],
    ["editInk", { kind: "editor", type: "INK" }],
    ["editStamp", { kind: "editor", type: "STAMP" }],
  ])("%s does %j", (cmd, want) => {
    expect(pdfAction(cmd, "")).toEqual(want);
  });

  it("zooms out by the inverse of the step", () => {
    expect(pdfAction("zoomOut", "")).toEqual({ kind: "zoomStep", factor: 1 / 1.2 });
  });

  it.each([
    ["findNext", "", { kind: "openFind" }],
    ["findPrev", "", { kind: "openFind" }],
    ["findNext", "bilan", { kind: "findAgain", previous: false }],
    ["findPrev", "bilan", { kind: "findAgain", previous: true }],
    ["find", "bilan", { kind: "openFind" }],
  ])("%s with the query %j does %j", (cmd, query, want) => {
    expect(pdfAction(cmd, query)).toEqual(want);
  });

  it.each(["", "toString", "constructor", "editSignature", "print", "ZOOMIN"])("ignores %j", (cmd) => {
    expect(pdfAction(cmd, "")).toBeNull();
  });
});

describe("running entries", () => {
  it.each([
    ["a PDF command", pdfCommand("Zoom avant", "zoomIn"), { kind: "pdf", cmd: "zoomIn" }],
    ["the action pdf without a command", action("x", "pdf"), { kind: "app", name: "pdf" }],
    ["another action", action("Enregistrer", "save"), { kind: "app", name: "save" }],
    ["a UNO command", command("Gras", ".uno:Bold"), { kind: "none" }],
  ])("runs %s", (_what, entry, want) => {
    expect(planPdfRun(entry)).toEqual(want);
  });
});

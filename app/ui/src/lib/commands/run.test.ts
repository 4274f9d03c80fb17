import { describe, expect, it } from "vitest";
import { action, catalogue, command, type CatalogueKey, type Entry } from "./catalogue";
import { aboutEntry, fileEntries, pdfCommands } from "./menuModel";
import {
  ActionGate,
  planDocumentRun,
  runInDocument,
  runInPdf,
  runWithoutView,
  unoRequest,
  type DocumentRunPorts,
} from "./run";

// Records what a document view is asked to do; timers run when the test says so.
function documentPorts() {
  const calls: string[] = [];
  const timers: { fn: () => void; ms: number }[] = [];
  const ports: DocumentRunPorts = {
    command: (c, args) => calls.push(`command ${c} ${JSON.stringify(args)}`),
    send: (c, args) => calls.push(`send ${c} ${JSON.stringify(args)}`),
    view: (a) => calls.push(`view ${a}`),
    app: (a) => calls.push(`app ${a}`),
    later: (fn, ms) => timers.push({ fn, ms }),
  };
  return { calls, timers, ports };
}

describe("running an entry in a document view", () => {
  it("sends a command with a query part whole, without arguments", () => {
    const { calls, timers, ports } = documentPorts();
    runInDocument(catalogue.layoutTitleOnly, "presentation", ports);
    expect(calls).toEqual(["command .uno:AssignLayout?WhatLayout:long=19 null"]);
    expect(timers).toEqual([]);
    expect(unoRequest(".uno:AssignLayout?WhatLayout:long=19")).toEqual({
      cmd: "uno",
      command: ".uno:AssignLayout?WhatLayout:long=19",
      args: null,
      notify: false,
    });
  });

  it.each<[CatalogueKey, string, boolean]>([
    ["shapeStar", ".uno:StarShapes.star5", true],
    ["shapeRect", ".uno:BasicShapes.rectangle", true],
    ["shapeCallout", ".uno:CalloutShapes.round-rectangular-callout", true],
    ["shapeFlow", ".uno:FlowChartShapes.flowchart-process", true],
    ["shapeArrow", ".uno:ArrowShapes.right-arrow", true],
    ["shapeLine", ".uno:Line", false],
    ["lineArrow", ".uno:LineArrowEnd", false],
    ["curve", ".uno:Bezier_Unfilled", false],
    ["select", ".uno:SelectObject", false],
  ])("%s sends %s, then selects the object 150 ms later: %s", (key, uno, followUp) => {
    const { calls, timers, ports } = documentPorts();
    runInDocument(catalogue[key], "drawing", ports);
    expect(calls).toEqual([`command ${uno} null`]);
    expect(timers.map((t) => t.ms)).toEqual(followUp ? [150] : []);
    for (const t of timers) t.fn();
    // The follow-up goes without a focus return.
    expect(calls.slice(1)).toEqual(followUp ? ["send .uno:SelectObject null"] : []);
  });

  it("matches the shape pattern only at the start and with its full stop", () => {
    const plan = (uno: string) => planDocumentRun(command("x", uno), "drawing");
    expect(plan(".uno:SymbolShapes.smiley")).toMatchObject({ followUp: ".uno:SelectObject" });
    expect(plan(".uno:BasicShapes")).toMatchObject({ followUp: null });
    expect(plan(".uno:XBasicShapes.rectangle")).toMatchObject({ followUp: null });
  });

  it.each<[string, Entry, string, string[]]>([
    ["selectAll", catalogue.selectAll, "text", ["command .uno:SelectAll null"]],
    ["image", catalogue.image, "text", ["view insertImage"]],
    ["zoomIn", catalogue.zoomIn, "spreadsheet", ["view zoomIn"]],
    ["zoomOut", catalogue.zoomOut, "text", ["view zoomOut"]],
    ["zoom100", catalogue.zoom100, "drawing", ["view zoom100"]],
    ["fitWidth", catalogue.fitWidth, "text", ["view fitWidth"]],
    ["slideShow", catalogue.slideShow, "presentation", ["view slideShow"]],
    ["slideShowHere", catalogue.slideShowHere, "presentation", ["view slideShowHere"]],
    ["slideShow in a text", catalogue.slideShow, "text", []],
    ["slideShowHere in a drawing", catalogue.slideShowHere, "drawing", []],
    ["print", catalogue.print, "text", ["app print"]],
    ["exportImage", catalogue.exportImage, "drawing", ["app exportImage"]],
    ["ucDictionary", catalogue.ucDictionary, "text", ["app ulvocorrectDictionary"]],
    ["ucOptions", catalogue.ucOptions, "text", ["app ulvocorrectOptions"]],
    ["save from the menu", fileEntries.save, "text", ["app save"]],
    ["about", aboutEntry, "text", ["app about"]],
  ])("routes %s", (_name, entry, type, expected) => {
    const { calls, ports } = documentPorts();
    runInDocument(entry, type, ports);
    expect(calls).toEqual(expected);
  });
});

describe("running an entry in a PDF view and without a view", () => {
  it.each<[string, Entry, string[]]>([
    ["a PDF command", pdfCommands.findNext, ["pdf findNext"]],
    ["a PDF command with an icon", pdfCommands.editInk, ["pdf editInk"]],
    ["an action", fileEntries.save, ["app save"]],
    ["the about item", aboutEntry, ["app about"]],
    ["a UNO command", catalogue.bold, []],
    ["the pdf action without a command", action("x", "pdf"), []],
  ])("a PDF view runs %s", (_name, entry, expected) => {
    const calls: string[] = [];
    runInPdf(entry, { pdf: (c) => calls.push(`pdf ${c}`), app: (a) => calls.push(`app ${a}`) });
    expect(calls).toEqual(expected);
  });

  it.each<[string, Entry, string[]]>([
    ["about", aboutEntry, ["about"]],
    ["open", fileEntries.open, ["open"]],
    ["a command", catalogue.bold, []],
    ["a command with a query part", catalogue.langDocFr, []],
  ])("the home tab hands %s to the root view", (_name, entry, expected) => {
    const calls: string[] = [];
    runWithoutView(entry, (a) => calls.push(a));
    expect(calls).toEqual(expected);
  });
});

describe("the root view's repeat filter", () => {
  // Each step: [action, document, time, accepted].
  it.each<[string, [string, number, number, boolean][]]>([
    ["drops the same action on the same document within 400 ms", [["save", 1, 0, true], ["save", 1, 399, false]]],
    ["accepts it again at 400 ms", [["save", 1, 0, true], ["save", 1, 400, true]]],
    ["accepts the same action on another document", [["save", 1, 0, true], ["save", 2, 10, true]]],
    ["accepts another action at once", [["save", 1, 0, true], ["print", 1, 10, true]]],
    ["measures from accepted actions only", [["save", 1, 0, true], ["save", 1, 300, false], ["save", 1, 500, true]]],
    ["compares with the last accepted action only", [["save", 1, 0, true], ["print", 1, 100, true], ["save", 1, 200, true]]],
    ["ignores document actions on the home tab", [["save", 0, 0, false], ["close", 0, 1000, false], ["exportImage", 0, 2000, false]]],
    ["lets other actions through on the home tab", [["open", 0, 0, true], ["about", 0, 1000, true], ["newText", 0, 2000, true]]],
    ["does not count a refused home-tab action", [["open", 0, 0, true], ["print", 0, 100, false], ["open", 0, 500, true]]],
  ])("%s", (_name, steps) => {
    let now = 0;
    const gate = new ActionGate(() => now);
    for (const [name, doc, at, accepted] of steps) {
      now = at;
      expect(gate.admit(name, doc), `${name} ${doc} at ${at}`).toBe(accepted);
    }
  });
});

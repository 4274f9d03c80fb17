// Whether the window composites its page: decided once at start from the display's OpenGL
// renderer (off with a software rasteriser, as under Xvfb; on with a graphics card) or forced
// by ULVO_COMPOSITING, logged once in interface.log, and carried out by the web process, which
// loads OpenGL's libraries only to composite. A document shows its pixels either way.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { textDocument } from "./fixtures";
import { Program, processesOf, tempDir } from "./program";
import { canvasSample, until, viewReady } from "./view";

let program: Program | null = null;
let folder = "";
let doc = "";

beforeAll(() => {
  folder = tempDir("ulvo-e2e-compositing-");
  doc = textDocument(folder, "composition.fodt", ["MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "Deuxième ligne."]);
});

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

afterEach(async () => {
  await program?.stop();
  program = null;
});

const LINE = /composition de l'affichage (activée|désactivée) \((.*)\)$/;

function compositingLines(home: string): string[] {
  let log = "";
  try {
    log = readFileSync(join(home, ".local/share/fr.pelmora.office/interface.log"), "utf8");
  } catch {
    return [];
  }
  return log.split("\n").filter((l) => l.includes("composition de l'affichage"));
}

// Whether the program's web process has OpenGL ES loaded (what it composites with).
function webProcessUsesGl(home: string): boolean {
  const web = processesOf(home).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "WebKitWebProces";
    } catch {
      return false;
    }
  });
  expect(web.length).toBe(1);
  return readFileSync(`/proc/${web[0]}/maps`, "utf8").includes("libGLESv2");
}

describe("compositing", () => {
  test.each([
    ["decided by the display's renderer", undefined, null],
    ["forced on", "on", "activée (réglage ULVO_COMPOSITING=on)"],
    ["forced off", "off", "désactivée (réglage ULVO_COMPOSITING=off)"],
  ])("%s: logged once, carried out by the web process, and the document shows", async (_what, setting, expected) => {
    program = await Program.start({ args: ["--app", "writer", doc], env: { ULVO_COMPOSITING: setting } });
    await viewReady(program, "text");
    // Black letters on a white page, once every tile of the first line has come.
    const s = await until(program, "texte dessiné", () => canvasSample(program!), (c) => c.darkInFirstLine > 50 && c.marginWhite);
    expect(s.marginWhite).toBe(true);
    const lines = compositingLines(program.home);
    expect(lines.length).toBe(1);
    const [, state, reason] = LINE.exec(lines[0]) ?? [];
    if (expected) {
      expect(`${state} (${reason})`).toBe(expected);
    } else {
      // Software rasterisers composite nothing; anything else composites.
      const software = /llvmpipe|softpipe|swrast|software rasterizer|swiftshader/i.test(reason);
      expect([state, reason.startsWith("rendu OpenGL") || reason === "aucun rendu OpenGL"]).toEqual([
        software || reason === "aucun rendu OpenGL" ? "désactivée" : "activée",
        true,
      ]);
    }
    expect(webProcessUsesGl(program.home)).toBe(state === "activée");
    await program.screenshot(`compositing-${setting ?? "auto"}`);
  });
});

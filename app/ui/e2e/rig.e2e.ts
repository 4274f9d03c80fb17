// The test rig itself: the real program starts under the driver, its page loads from the
// compiled files and answers on the real command channel; a program that cannot start
// fails the session at once with its own words.
import { afterEach, expect, test } from "vitest";
import { Program } from "./program";

let program: Program | null = null;
afterEach(async () => {
  await program?.stop();
  program = null;
});

test("the program's page answers app_info on the real channel", async () => {
  program = await Program.start({ args: ["--app", "writer"] });
  expect(await program.session.title()).toBe("UlvoOffice");
  expect(await program.call("app_info")).toEqual({ kind: "writer", name: "UlvoWriter" });
});

test("a program without a display fails the session at once with what it said", async () => {
  await expect(Program.start({ args: ["--app", "writer"], env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } })).rejects.toThrow(
    /démarrage d'UlvoOffice/,
  );
});

import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { defineConfig } from "vitest/config";

// End-to-end tests: the real program in its own WebKit, driven through WebKitWebDriver.
// CTest runs each file as a test of its own (with a display lent to it), so one file runs
// its cases one after the other. Several run at once: each keeps its cache apart.
const scratch = join(process.env.ULVO_E2E_TMP ?? tmpdir(), `vitest-${process.pid}`);
mkdirSync(scratch, { recursive: true });

export default defineConfig({
  cacheDir: scratch,
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 600_000,
    hookTimeout: 300_000,
    fileParallelism: false,
    reporters: ["verbose"],
  },
});

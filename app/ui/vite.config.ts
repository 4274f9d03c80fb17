import { cp } from "node:fs/promises";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// pdf.js's data files (character maps, standard fonts, WebAssembly decoders, colour profile)
// go into the build output under /pdfjs/, as they come with the pinned package.
function pdfjsData(): Plugin {
  const from = fileURLToPath(new URL("./node_modules/pdfjs-dist/", import.meta.url));
  let outDir = "dist";
  return {
    name: "ulvo-pdfjs-data",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    async writeBundle() {
      for (const folder of ["cmaps", "standard_fonts", "wasm", "iccs"]) {
        await cp(resolve(from, folder), resolve(outDir, "pdfjs", folder), { recursive: true });
      }
    },
  };
}

export default defineConfig({
  esbuild: { jsx: "automatic" },
  plugins: [pdfjsData()],
  server: { host: "127.0.0.1", port: 5174, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, target: "es2022", modulePreload: { polyfill: false } },
  // Component tests choose jsdom with a "@vitest-environment jsdom" comment of their own.
  test: { environment: "node", include: ["src/**/*.test.ts", "src/**/*.test.tsx"] },
});

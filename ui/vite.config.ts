import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";
import { colorMixFallbacksForVite, WINDOW_ENGINE_TARGET } from "./scripts/window-engine.mjs";

export default defineConfig({
  plugins: [react(), colorMixFallbacksForVite()],
  base: "./",
  // The 3-D skin viewer (three.js) is one chunk of its own, loaded when the skins panel first shows.
  // Scripts and styles for the window's own engine (scripts/window-engine.mjs), not the bundler's
  // default of a newer browser.
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 600,
    target: WINDOW_ENGINE_TARGET,
    cssTarget: WINDOW_ENGINE_TARGET,
  },
  test: {
    environment: "happy-dom",
    include: ["tests/**/*.test.ts", "tests/**/*.test.tsx"],
    setupFiles: ["tests/support/dictionaries.ts"],
    // The shell tests render the whole page; on a busy two-core CI machine they need more than 5 s.
    testTimeout: 20000,
    // Each test file runs in a fresh VM context of a long-lived worker thread: its modules and page
    // are its own, as with a worker per file, but the worker keeps the sources it has found and read,
    // so the page library is not loaded anew from disk for every file (that was most of a file's
    // start: 56 s for the suite with a thread per file, 12-16 s this way on two cores). A file spends
    // part of its time waiting (timers, the page's own promises), so one worker more than the CPUs
    // keeps them busy.
    pool: "vmThreads",
    maxWorkers: availableParallelism() + 1,
  },
});

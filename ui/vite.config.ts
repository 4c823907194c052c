import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";

export default defineConfig({
  plugins: [react()],
  base: "./",
  // The 3-D skin viewer (three.js) is one chunk of its own, loaded when the skins panel first shows.
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 600 },
  test: {
    environment: "happy-dom",
    include: ["tests/**/*.test.ts", "tests/**/*.test.tsx"],
    setupFiles: ["tests/support/dictionaries.ts"],
    // The shell tests render the whole page; on a busy two-core CI machine they need more than 5 s.
    testTimeout: 20000,
    // Worker threads start a test file's page far faster than a process each, and a file spends part
    // of its time waiting (timers, the page's own promises), so one worker more than the CPUs keeps
    // them busy: 75 s with the defaults, 36 s this way on two cores.
    pool: "threads",
    maxWorkers: availableParallelism() + 1,
  },
});

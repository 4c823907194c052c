import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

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
  },
});

// Runs every page test under e2e/ (files named *.e2e.mjs) against Debian's chromium. The tests share
// one browser, started by the first test that needs it and closed when the run ends.
import { readdirSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";
import { closeShared } from "./support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// Words on the command line keep only the files whose names hold one of them.
const only = process.argv.slice(2);
const files = readdirSync(here)
  .filter((f) => f.endsWith(".e2e.mjs") && (only.length === 0 || only.some((w) => f.includes(w))))
  .sort();
let passed = 0;
let failed = 0;
const runStart = Date.now();
try {
  for (const f of files) {
    const mod = await import(pathToFileURL(join(here, f)).href);
    for (const [name, fn] of Object.entries(mod.tests ?? {})) {
      const start = Date.now();
      try {
        await fn();
        passed++;
        console.log(`ok   ${f} ${name} (${Date.now() - start} ms)`);
      } catch (e) {
        failed++;
        console.log(`FAIL ${f} ${name}\n${e?.stack ?? e}`);
      }
    }
  }
} finally {
  await closeShared();
}
console.log(`page tests took ${((Date.now() - runStart) / 1000).toFixed(1)} s`);
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

// Runs every page test under e2e/ (files named *.e2e.mjs) against Debian's chromium.
import { readdirSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here).filter((f) => f.endsWith(".e2e.mjs")).sort();
let passed = 0;
let failed = 0;
for (const f of files) {
  const mod = await import(pathToFileURL(join(here, f)).href);
  for (const [name, fn] of Object.entries(mod.tests ?? {})) {
    try {
      await fn();
      passed++;
      console.log(`ok   ${f} ${name}`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${f} ${name}\n${e?.stack ?? e}`);
    }
  }
}
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

// Checks the built page against the window's engine: the build targets the Chromium of the installed
// Qt WebEngine, and no style the engine cannot read reached dist/ (a range media query, or a colour
// mix outside its @supports block). Exits 1 with one line per finding.
//   node scripts/check-window-engine.mjs [DIST]
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import postcss from "postcss";
import { COLOR_MIX_SUPPORTS, installedEngineChrome, WINDOW_ENGINE_CHROME } from "./window-engine.mjs";

/** What in one built style sheet the window's engine would not read. */
export function styleFindings(css, file = "style sheet") {
  const findings = [];
  const root = postcss.parse(css);
  root.walkAtRules("media", (rule) => {
    // Media queries 4's range form, `(width >= 900px)`: Chromium reads it from 104 on.
    if (/\(\s*(width|height|aspect-ratio|resolution)\s*[<>=]/.test(rule.params) || /[<>]=?\s*(width|height)\s*\)/.test(rule.params)) {
      findings.push(`${file}: range media query "@media ${rule.params}"`);
    }
  });
  root.walkDecls((decl) => {
    if (!decl.value.includes("color-mix(")) return;
    let guarded = false;
    for (let p = decl.parent; p; p = p.parent) {
      if (p.type === "atrule" && p.name === "supports" && p.params.replace(/\s+/g, "") === COLOR_MIX_SUPPORTS.replace(/\s+/g, "")) guarded = true;
    }
    if (!guarded) findings.push(`${file}: color-mix() without a fallback in "${decl.prop}: ${decl.value.slice(0, 60)}"`);
  });
  return findings;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dist = process.argv[2] ?? join(process.cwd(), "dist");
  const findings = [];
  const assets = join(dist, "assets");
  for (const name of readdirSync(assets)) {
    if (name.endsWith(".css")) findings.push(...styleFindings(readFileSync(join(assets, name), "utf8"), name));
  }
  const installed = installedEngineChrome();
  if (installed === null) {
    console.log(`[window-engine] no Qt WebEngine installed here; the page is built for Chromium ${WINDOW_ENGINE_CHROME}`);
  } else if (installed !== WINDOW_ENGINE_CHROME) {
    findings.push(`the installed Qt WebEngine is Chromium ${installed}, the page is built for ${WINDOW_ENGINE_CHROME} (ui/scripts/window-engine.mjs)`);
  }
  for (const f of findings) console.error(`[window-engine] ${f}`);
  process.exit(findings.length ? 1 : 0);
}

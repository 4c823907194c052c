// The page's first contentful paint in the page tests' browser, against the real headless back end:
// seven cold loads of the launcher's page (each in a fresh browser context, so nothing comes from a
// cache) as a returning player starts it (the interface language kept in the page's storage), seven
// as on the very first start (no language kept: the page waits for the settings to know it), and
// seven of a static page of the same size served by the same back end (its text, and a blocking
// script as large as the scripts and styles the page's first load fetches, which does nothing).
// Prints the medians and the page's distance to the static one.
// Run alone, after building the page and the back end that embeds it:
//   cd ui && npx vite build --logLevel warn && (cd .. && cmake --build build --target tarnwick) && taskset -c 0-3 node bench/first_paint.bench.mjs
// (printed, not asserted). Goal: the page's median at most 250 ms on an idle machine.
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { closeShared, repoRoot, startHeadless, withContext } from "../e2e/support.mjs";

const RUNS = 7;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// What the page's first load fetches before it can paint: the document and the scripts and styles
// it names.
const dist = join(repoRoot, "ui", "dist");
const indexHtml = readFileSync(join(dist, "index.html"), "utf8");
const named = [...indexHtml.matchAll(/(?:src|href)="\.?\/?(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
const firstLoadBytes = named.reduce((sum, f) => sum + statSync(join(dist, f)).size, 0);

/** In the page: the first contentful paint's time from the start of navigation, in ms. */
function firstContentfulPaint() {
  return new Promise((resolve) => {
    const seen = performance.getEntriesByName("first-contentful-paint")[0];
    if (seen) return resolve(seen.startTime);
    new PerformanceObserver((list) => {
      const e = list.getEntriesByName("first-contentful-paint")[0];
      if (e) resolve(e.startTime);
    }).observe({ type: "paint", buffered: true });
  });
}

const server = await startHeadless([], {
  prepare(dataHome) {
    mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
    writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
  },
});
try {
  // The static page, from the data folder through the back end's local-file route.
  const key = new URL(server.url).searchParams.get("key") ?? "";
  const folder = join(server.dataHome, "Tarnwick", "first-paint");
  mkdirSync(folder, { recursive: true });
  const assetUrl = (path) => `${new URL(server.url).origin}/asset/${encodeURIComponent(path)}?key=${encodeURIComponent(key)}`;
  const script = join(folder, "static.js");
  const padding = Math.max(0, firstLoadBytes - 40);
  writeFileSync(script, `/*${"x".repeat(padding)}*/\nvoid 0;\n`);
  const page = join(folder, "static.html");
  writeFileSync(
    page,
    `<!doctype html><html lang="en"><head><meta charset="UTF-8" /><title>Tarnwick</title>` +
      `<script src="${assetUrl(script)}"></script></head><body><p>Tarnwick</p></body></html>`,
  );
  const staticUrl = assetUrl(page);

  const measure = (url, storedLanguage = null) =>
    withContext({ viewport: { width: 1280, height: 720 } }, async (context) => {
      if (storedLanguage)
        await context.addInitScript((lang) => localStorage.setItem("launcher_language", lang), storedLanguage);
      const tab = await context.newPage();
      await tab.goto(url, { waitUntil: "load" });
      return tab.evaluate(firstContentfulPaint);
    });
  // One load of each first, so the back end and the browser have started their own parts.
  await measure(server.url, "en");
  await measure(staticUrl);
  const app = [];
  const first = [];
  const still = [];
  for (let i = 0; i < RUNS; i++) {
    app.push(await measure(server.url, "en"));
    first.push(await measure(server.url));
    still.push(await measure(staticUrl));
  }
  console.log(`first load: ${named.length} files, ${(firstLoadBytes / 1024).toFixed(0)} KiB (${named.join(", ")})`);
  console.log(`static page of the same size, first contentful paint (median of ${RUNS}): ${median(still).toFixed(0)} ms`);
  console.log(`launcher page, first contentful paint (median of ${RUNS}):             ${median(app).toFixed(0)} ms (goal <= 250)`);
  console.log(`  its distance to the static page:                                ${(median(app) - median(still)).toFixed(0)} ms`);
  console.log(`launcher page on the very first start (median of ${RUNS}):         ${median(first).toFixed(0)} ms`);
} finally {
  await closeShared();
  await server.stop();
}

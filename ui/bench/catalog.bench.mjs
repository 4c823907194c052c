// The catalog's paint time: a loopback Modrinth answers 30 hits, and each of 20 queries is timed from
// the moment its request reaches the fake to the moment the 30th card has been painted. The
// baseline, in the same page and run, is a plain fetch and parse of the same answer, timed from the
// same moment. A second round does it with a selected profile whose installed detection asks the
// fake for every listed project's versions (each answered late), which must not hold the cards back.
// Run alone, after building the page: `npx vite build --logLevel warn && node bench/catalog.bench.mjs`
// (printed, not asserted). Goal: the cards at most 50 ms after the baseline.
import { withShell } from "../e2e/fake-bridge.mjs";
import { closeShared } from "../e2e/support.mjs";
import { hit, originsWith, startModrinthFake } from "../e2e/fakes/modrinth.mjs";

const QUERIES = 20;
const WARMUP = 3;
const HITS = 30;
const LATE_VERSIONS_MS = 150;
const CORS = { "access-control-allow-origin": "*" };

// Both sides read the same wall clock, to the fraction of a millisecond.
const now = () => performance.timeOrigin + performance.now();
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const keysOf = (q) => Array.from({ length: HITS }, (_, i) => `${q}-p${i}`);

/** In the page: resolves with the time just after the frame that first shows `[data-key=key]`. */
function installPaintProbe() {
  const stamp = () => performance.timeOrigin + performance.now();
  window.__paintedCard = (key) =>
    new Promise((resolve) => {
      const afterPaint = () =>
        requestAnimationFrame(() => {
          // A task queued from the frame callback runs once that frame has been painted.
          const ch = new MessageChannel();
          ch.port1.onmessage = () => resolve(stamp());
          ch.port2.postMessage(0);
        });
      const found = () => document.querySelector(`[data-key="${CSS.escape(key)}"]`);
      if (found()) return afterPaint();
      const watch = new MutationObserver(() => {
        if (!found()) return;
        watch.disconnect();
        afterPaint();
      });
      watch.observe(document.body, { childList: true, subtree: true });
    });
  window.__fetchParsed = async (url) => {
    await (await fetch(url)).json();
    return stamp();
  };
}

async function round(label, { profile, installed = [] }) {
  const arrivals = new Map();
  const versionAsked = new Map();
  const mr = await startModrinthFake({
    search: async (req) => {
      const q = req.query.get("query") ?? "";
      arrivals.set(q, now());
      const hits = keysOf(q).map((key, i) => hit(key, { title: `Project ${i} of ${q}`, description: "A description long enough to fill two lines of a catalog card. ".repeat(2) }));
      return { headers: CORS, body: JSON.stringify({ hits, total_hits: HITS, offset: 0, limit: HITS }) };
    },
    gameVersions: [{ version: "1.20.1", version_type: "release" }],
  });
  if (profile && installed.length) {
    // Installed detection asks for every listed project's versions: each answer comes late.
    for (let n = 0; n < WARMUP + QUERIES; n++) {
      for (const key of keysOf(`q${n}`)) {
        mr.route(`/v2/project/${key}/version`, async () => {
          versionAsked.set(key, versionAsked.get(key) ?? now());
          await new Promise((r) => setTimeout(r, LATE_VERSIONS_MS));
          return { headers: CORS, body: JSON.stringify([{ id: `${key}-v`, files: [{ filename: `${key}.jar` }] }]) };
        });
      }
    }
  }
  const table = {
    get_page_origins: { ok: originsWith(mr.url) },
    get_profiles: { ok: profile ? [profile] : [] },
    get_selected_profile: { ok: profile },
    list_profile_items: { ok: installed },
  };
  const cards = [];
  let beforePaint = 0;
  const plain = [];
  try {
    await withShell({ table, initScripts: [[installPaintProbe]] }, async ({ page }) => {
      await page.click('[data-tab="mods"]');
      await page.locator(".mods-search").waitFor();
      for (let n = 0; n < WARMUP + QUERIES; n++) {
        const q = `q${n}`;
        const painted = page.evaluate((key) => window.__paintedCard(key), keysOf(q).at(-1));
        await page.fill(".mods-search", q);
        const paintedAt = await painted;
        const b = `plain${n}`;
        const parsedAt = await page.evaluate((url) => window.__fetchParsed(url), `${mr.url}/v2/search?query=${b}&limit=${HITS}`);
        if (n < WARMUP) continue;
        cards.push(paintedAt - arrivals.get(q));
        if (keysOf(q).some((k) => versionAsked.get(k) < paintedAt)) beforePaint++;
        plain.push(parsedAt - arrivals.get(b));
      }
    });
  } finally {
    await mr.close();
  }
  const c = median(cards);
  const p = median(plain);
  console.log(
    `${label}: 30th card painted ${c.toFixed(1)} ms after the request reached the fake (median of ${QUERIES}); ` +
      `plain fetch and parse ${p.toFixed(1)} ms; difference ${(c - p).toFixed(1)} ms (goal at most 50), ratio ${(c / p).toFixed(2)}` +
      (installed.length ? `; queries whose installed detection reached the fake before their cards were painted: ${beforePaint} of ${QUERIES}` : ""),
  );
}

const FABRIC = {
  id: "fab", name: "Fab", icon_path: null, game_version: "1.20.1", loader: "fabric", loader_version: "0.16.5", created_at: 1, play_time_seconds: 0,
  last_played_at: null, mods_count: 1, resourcepacks_count: 0, shaderpacks_count: 0, total_size_bytes: 0, directory: "/profiles/fab",
};
// BENCH_ONLY=detection runs the last round alone.
try {
  if (process.env.BENCH_ONLY !== "detection") {
    await round("catalog, no profile", { profile: null });
    await round("catalog, a selected profile with nothing installed (no detection)", { profile: FABRIC });
  }
  await round(`catalog, a selected profile whose installed detection answers ${LATE_VERSIONS_MS} ms late`, {
    profile: FABRIC,
    installed: [{ name: "q0-p3.jar", enabled: true }],
  });
} finally {
  await closeShared();
}

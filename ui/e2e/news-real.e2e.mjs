// The news strip and the remote notifications against the real back end, the news repository and its
// mirror on one loopback fake: a first host that goes quiet after its head, or answers a sign-in page
// with 200, hands both files to the mirror, whose banner and notification show.
import assert from "node:assert/strict";
import { eventually } from "./support.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";
import { startFake } from "./fakes/server.mjs";

const CORS = { "access-control-allow-origin": "*" };
const BANNERS = JSON.stringify([{ imageUrl: "mirror.png", title: "From the mirror" }]);
const NOTIFICATIONS = JSON.stringify([{ "color-msg": "green", "text-msg": "A notice from the mirror" }]);
const PORTAL = "<!doctype html><html><head><title>Sign in</title></head><body>Sign in to use this network.</body></html>";

const FAULTS = {
  "goes quiet after its head": (body) => ({ headers: CORS, body, stall: "after-head" }),
  "answers a sign-in page": () => ({ headers: CORS, type: "text/html; charset=utf-8", body: PORTAL }),
};

async function mirrorTakesOver(fault) {
  const fake = await startFake({
    "/banner.json": fault(BANNERS),
    "/notifications.json": fault(NOTIFICATIONS),
    "/mirror/banner.json": { headers: CORS, body: BANNERS },
    "/mirror/notifications.json": { headers: CORS, body: NOTIFICATIONS },
  });
  try {
    await withRealShell({ env: { TARNWICK_NEWS_URL: fake.url, TARNWICK_NEWS_MIRROR_URL: `${fake.url}/mirror` } }, async ({ page }) => {
      const banner = page.locator('[data-testid="play-banner"]');
      await eventually(async () => {
        assert.equal(await banner.getAttribute("data-state"), "banner");
        assert.equal(await banner.locator(".play-banner-title").textContent(), "From the mirror");
      }, 10_000);
      await eventually(async () => assert.ok((await page.locator(".toast-message").allTextContents()).includes("A notice from the mirror")), 10_000);
      const asked = fake.requests.map((r) => r.path);
      for (const path of ["/banner.json", "/mirror/banner.json", "/notifications.json", "/mirror/notifications.json"]) assert.ok(asked.includes(path), `${path} was asked`);
    });
  } finally {
    await fake.close();
  }
}

export const tests = Object.fromEntries(
  Object.entries(FAULTS).map(([name, fault]) => [`a news host that ${name} gives the banner and the notifications to the mirror`, () => mirrorTakesOver(fault)]),
);

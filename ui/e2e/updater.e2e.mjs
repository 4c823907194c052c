// The launcher's own update against the fake bridge, on the page's fake clock: the start-up check,
// the version badge, the update popup with its keyboard handling, the Settings block while
// downloading, and the restart (none while a game runs).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { emit, eventually, invokes, settle, waitRunning, withShell } from "./fake-bridge.mjs";
import { startFake } from "./fakes/server.mjs";
import { shootAndCheck } from "./layout-check.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const T0 = Date.UTC(2026, 5, 1, 12);
const FOUND = { version: "3.3.0", current_version: "3.2.12", date: null, body: null };
const PICTURE = readFileSync(join(here, "..", "public", "launcher-assets", "background.jpg"));

/** A news fake with one popup banner (picture included) beside a strip banner. */
export async function startNewsFake(banner = { type: "popup", imageUrl: "3.3.0.jpg", title: " Big update ", subtitle: "Faster starts", link: "https://tarnwick.app/news/3.3.0" }) {
  const cors = { "access-control-allow-origin": "*" };
  const news = await startFake({
    "/banner.json": { body: JSON.stringify({ banners: [{ imageUrl: "strip.jpg", title: "Server" }, banner] }), headers: cors },
    "/3.3.0.jpg": { body: PICTURE, type: "image/jpeg", headers: cors },
    "/notifications.json": { body: '{"notifications": []}', headers: cors },
  });
  const origins = { news: `${news.url}/`, news_mirror: `${news.url}/mirror/` };
  return { news, origins };
}

/** Screenshots at both window sizes on the paused clock, checked from element boxes. */
async function shootBoth(page, name, selector) {
  for (const [w, h] of [
    [1280, 720],
    [960, 600],
  ]) {
    await page.setViewportSize({ width: w, height: h });
    await page.clock.runFor(100);
    await shootAndCheck(page, `${name}-${w}x${h}`, selector);
  }
  await page.setViewportSize({ width: 1280, height: 720 });
}

const toasts = (page) => page.$$eval(".toast-message", (els) => els.map((e) => e.textContent));
const badge = (page) => page.$eval("[data-badge]", (el) => ({ badge: el.dataset.badge, text: el.textContent, title: el.title }));
const focusInPopup = (page) => page.evaluate(() => !!document.activeElement?.closest('[data-testid="update-popup"]'));
const progress = (kind, n) => ({ kind, content_length: kind === "started" ? n : null, chunk_length: kind === "progress" ? n : null });

const TABLE = (origins, gameRunning) => ({
  get_page_origins: { ok: origins },
  "plugin:updater|check": { ok: FOUND },
  "plugin:updater|download": { hold: true },
  "plugin:updater|install": { ok: null },
  "plugin:process|restart": { ok: null },
  "plugin:opener|open_url": { ok: null },
  is_game_running_now: { ok: gameRunning },
  set_profile: { ok: null },
  list_themes: { ok: [] },
  get_launcher_cache_size: { ok: 0 },
});

async function openLauncherSettings(page) {
  await page.click('[data-tab="settings"]');
  await waitRunning(page, '[data-subtab="launcher"]');
  await page.click('[data-subtab="launcher"]');
  await waitRunning(page, '[data-testid="update-status"]');
}

export const tests = {
  async "start-up check: the badge, the popup's texts, picture and keyboard, and the changes link"() {
    const { news, origins } = await startNewsFake();
    try {
      await withShell({ clock: T0, table: TABLE(origins, false) }, async ({ page }) => {
        await waitRunning(page, "[data-badge]");
        assert.equal((await badge(page)).badge, "unknown");
        // Nothing is asked before 2,000 ms have passed since the settings came.
        await page.clock.runFor(1500);
        assert.equal((await invokes(page, "plugin:updater|check")).length, 0);
        await waitRunning(page, '[data-testid="update-popup"]', 15000);
        assert.deepEqual(await badge(page), { badge: "outdated", text: "OUTDATED", title: "New version 3.3.0 available" });
        const popup = page.locator('[data-testid="update-popup"]');
        assert.equal(await popup.locator("h2").textContent(), "Big update");
        await popup.locator(".update-popup-subtitle", { hasText: "Faster starts" }).waitFor();
        await popup.locator(".update-popup-version", { hasText: "Version 3.3.0" }).waitFor();
        await eventually(async () => assert.ok(await popup.locator("img").evaluate((img) => img.complete && img.naturalWidth > 0)));
        assert.equal(await page.evaluate(() => localStorage.getItem("mctarnwick:lastShownUpdateVersion")), "3.3.0");
        assert.equal(await page.evaluate(() => sessionStorage.getItem("mctarnwick:lastLauncherUpdateBadge")), "outdated");
        await shootBoth(page, "update-popup", '[data-testid="update-popup"]');

        // Focus is inside and Tab keeps it there.
        assert.ok(await focusInPopup(page));
        for (let i = 0; i < 4; i++) {
          await page.keyboard.press("Tab");
          assert.ok(await focusInPopup(page), `Tab ${i + 1} left the popup`);
        }
        await page.keyboard.press("Shift+Tab");
        assert.ok(await focusInPopup(page));

        await popup.locator('[data-action="view-changes"]').click();
        await eventually(async () => assert.deepEqual((await invokes(page, "plugin:opener|open_url")).map((c) => c.args.url), ["https://tarnwick.app/news/3.3.0"]));

        await page.keyboard.press("Escape");
        await popup.waitFor({ state: "detached" });
      });
    } finally {
      await news.close();
    }
  },

  async "a manual check shows the popup again; the Settings block follows the download; the restart"() {
    const { news, origins } = await startNewsFake();
    try {
      await withShell({ clock: T0, table: TABLE(origins, false), storage: { "mctarnwick:lastShownUpdateVersion": "3.3.0" } }, async ({ page }) => {
        const popup = page.locator('[data-testid="update-popup"]');
        await openLauncherSettings(page);
        // The start-up check finds the version already shown: the badge only.
        await page.clock.runFor(2000);
        await eventually(async () => assert.equal((await badge(page)).text, "OUTDATED"));
        assert.equal(await popup.count(), 0);
        const checkButton = page.locator('button:has-text("Check for updates")');
        await checkButton.focus();
        await checkButton.click();
        await waitRunning(page, '[data-testid="update-popup"]', 15000);
        await page.keyboard.press("Escape");
        await popup.waitFor({ state: "detached" });
        assert.ok(await checkButton.evaluate((b) => b === document.activeElement), "focus went back to the check button");

        // The update from the Settings block: the download holds while the test reports progress.
        await page.click('button:has-text("Install now")');
        await eventually(async () => assert.equal(await page.locator('[data-testid="update-status"]').textContent(), "Downloading update: 0%"));
        await emit(page, "update-download-progress", progress("started", 1000));
        for (const [chunk, shown] of [
          [400, 40],
          [400, 80],
        ]) {
          await emit(page, "update-download-progress", progress("progress", chunk));
          await eventually(async () => assert.equal(await page.locator('[data-testid="update-status"]').textContent(), `Downloading update: ${shown}%`));
        }
        await shootBoth(page, "update-settings-downloading", '[data-block="updates"]');
        await emit(page, "update-download-progress", progress("progress", 200));
        await eventually(async () => assert.equal(await page.locator('[data-testid="update-status"]').textContent(), "Downloading update: 99%"));

        assert.ok(await settle(page, "plugin:updater|download", { ok: null }));
        await eventually(async () => assert.equal((await invokes(page, "plugin:process|restart")).length, 1));
        assert.equal((await invokes(page, "plugin:updater|install")).length, 1);
        await eventually(async () => assert.ok((await toasts(page)).includes("Update installed. Restarting the launcher…")));
        // The install asked the updater once more for the release it keeps.
        assert.equal((await invokes(page, "plugin:updater|check")).length, 3);
        assert.equal(await page.evaluate(() => sessionStorage.getItem("mctarnwick:lastLauncherUpdateBadge")), "outdated");
      });
    } finally {
      await news.close();
    }
  },

  async "the popup's busy buttons while updating, and no restart while a game runs"() {
    const { news, origins } = await startNewsFake({ type: "POPUP", imageUrl: "3.3.0.jpg" });
    try {
      await withShell({ clock: T0, table: TABLE(origins, true) }, async ({ page }) => {
        await waitRunning(page, '[data-testid="update-popup"]', 15000);
        const popup = page.locator('[data-testid="update-popup"]');
        // No title in the banner: the released text; no link: no changes button.
        assert.equal(await popup.locator("h2").textContent(), "Version 3.3.0 is out");
        assert.equal(await popup.locator('[data-action="view-changes"]').count(), 0);
        await popup.locator('[data-action="update-now"]').click();
        const update = popup.locator('[data-action="update-now"]');
        await eventually(async () => assert.deepEqual([await update.textContent(), await update.isDisabled()], ["Updating…", true]));
        assert.ok(await popup.locator('button:has-text("×")').isEnabled());
        await emit(page, "update-download-progress", progress("started", null));
        await emit(page, "update-download-progress", progress("progress", 500));
        assert.ok(await settle(page, "plugin:updater|download", { ok: null }));
        // The file is installed, but with the game running the launcher stays.
        await eventually(async () => assert.ok((await toasts(page)).includes("The update will be installed on the next start.")));
        assert.equal((await invokes(page, "plugin:updater|install")).length, 1);
        assert.equal((await invokes(page, "plugin:process|restart")).length, 0);
        assert.deepEqual([await update.textContent(), await update.isDisabled()], ["Update", false]);
        // A click outside closes the popup.
        await page.mouse.click(5, 700);
        await popup.waitFor({ state: "detached" });
      });
    } finally {
      await news.close();
    }
  },
};

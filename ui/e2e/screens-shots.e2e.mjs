// Screenshots of the frame's views, the settings tab and its dialogs at 1280x720 and 960x600, in
// Russian and English, each checked from element boxes: nothing overlaps or leaves its box.
import assert from "node:assert/strict";
import { emit, eventually, withShell } from "./fake-bridge.mjs";
import { cutTexts, shootAndCheck } from "./layout-check.mjs";

export const SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];
const PROFILES = [
  { id: "p1", name: "Vanilla world with a rather long name", game_version: "1.20.1", loader: "vanilla", loader_version: null },
  { id: "p2", name: "Fabric pack", game_version: "1.21.1", loader: "fabric", loader_version: "0.16.5" },
];
const tableFor = (language, extra = {}) => ({
  get_settings: { ok: { interface_language: language, onboarding_completed: true, split_view_enabled: true, ...extra } },
  get_profiles: { ok: PROFILES },
  get_selected_profile: { ok: PROFILES[0] },
  list_launcher_accounts: { ok: [{ id: "a1", label: "Alex", kind: "offline", is_active: true }] },
  get_launcher_cache_size: { ok: 734_003_200 },
  list_themes: { ok: [{ id: "t1", name: "Night sky", folder: "/themes/night" }] },
  get_java_settings: { ok: { use_custom_jvm_args: true, java_path: "/usr/lib/jvm/java-21/bin/java", xms: "1G", xmx: "4G", jvm_args: "-XX:+UseG1GC", preset: null, prefer_ipv6_network: false } },
  list_installed_java_runtimes: { ok: [{ path: "/runtimes/java-21/bin/java", version: "21.0.4", source: "managed" }] },
  fetch_versions_for_loader: { ok: [{ id: "1.21.1", version_type: "release", url: "https://x/1.json", release_time: "2024-08-08T10:00:00Z" }] },
  list_installed_versions: { ok: ["1.21.1"] },
});

/** The controls that an overlaid button (`selector`) covers, by their boxes. */
export const coveredControls = (page, selector) =>
  page.evaluate((sel) => {
    const hits = [];
    for (const top of document.querySelectorAll(sel)) {
      const a = top.getBoundingClientRect();
      for (const c of document.querySelectorAll("button, input, select, textarea, a[href], [role=tab]")) {
        if (c === top || top.contains(c) || c.contains(top) || !c.checkVisibility()) continue;
        const b = c.getBoundingClientRect();
        if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1)
          hits.push(`${c.tagName.toLowerCase()}.${String(c.className).trim().split(/\s+/).join(".")}`);
      }
    }
    return hits;
  }, selector);

/** Opens a shell in `language` and calls `body(page, shoot)`; `shoot(name, root)` checks every size. */
async function inLanguage(language, options, body) {
  await withShell(
    { table: tableFor(language, options.settings), storage: { launcher_language: language, ...(options.storage ?? {}) }, viewport: SIZES[0] },
    async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.evaluate(() => document.fonts.ready);
      const shoot = async (name, root, check) => {
        for (const size of SIZES) {
          await page.setViewportSize(size);
          // The sidebar's indicator and the panes follow the window on the next frame.
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          await shootAndCheck(page, `screens-${name}-${language}-${size.width}x${size.height}`, root);
          await check?.(size);
        }
        await page.setViewportSize(SIZES[0]);
      };
      await body(page, shoot);
    },
  );
}

async function openSettings(page, subTab, gameView) {
  await page.click('[data-tab="settings"]');
  await page.waitForSelector(`[data-subtab="${subTab}"]`);
  await page.click(`.settings-subtab-bar [data-subtab="${subTab}"]`);
  if (gameView) await page.click(`[data-settings-card="game"] [data-subtab="${gameView}"]`);
}

const perLanguage = (language) => ({
  async [`frame, sidebar, split view and popovers hold their layout (${language})`]() {
    await inLanguage(language, {}, async (page, shoot) => {
      await page.waitForSelector(".titlebar-profile");
      await shoot("frame", ".main-screen", async () => {
        // The tabs' own names stand whole; a pinned build's name may end in an ellipsis.
        assert.deepEqual(await cutTexts(page, ".sidebar-item:not(.sidebar-pinned) .sidebar-label"), [], "sidebar labels cut short");
        // A banner that failed to load is a notice: it leaves the tab to the builds and the bar.
        const share = await page.evaluate(() => {
          const banner = document.querySelector('.play-tab [data-testid="play-banner"][data-state="failed"]');
          const tab = document.querySelector(".play-tab");
          return banner && tab ? banner.getBoundingClientRect().height / tab.getBoundingClientRect().height : 0;
        });
        assert.ok(share < 0.3, `the failed banner takes ${Math.round(share * 100)} % of the Play tab`);
      });
      await page.click(".session-bell-button");
      await shoot("notifications", ".session-panel");
      await page.keyboard.press("Escape");
      await page.click(".titlebar-button[data-no-drag]");
      await shoot("about", ".about-dialog");
      await page.keyboard.press("Escape");
    });
    // Two panes side by side, and the sidebar as a bar along the top.
    const layout = { direction: "horizontal", primary: "play", secondary: "settings", focused: "secondary", ratio: 0.5 };
    await inLanguage(language, { storage: { tab_split_layout_v1: JSON.stringify(layout) } }, async (page, shoot) => {
      await page.waitForSelector(".tab-split-pane");
      // Below 960 pixels the panes give way to the banner; both shots are checked.
      await shoot("split", ".main-screen", async ({ width }) => {
        assert.equal(await page.locator(".tab-split-pane").count(), width >= 960 ? 2 : 0, `panes at ${width}`);
        assert.deepEqual(await coveredControls(page, ".tab-split-pane-close"), [], "a pane's close button covers its tab's controls");
      });
    });
    await inLanguage(language, { settings: { sidebar_position: "top" } }, async (page, shoot) => {
      await shoot("sidebar-top", ".main-screen");
    });
  },

  async [`settings tab views and dialogs hold their layout (${language})`]() {
    await inLanguage(language, {}, async (page, shoot) => {
      await openSettings(page, "game", "general");
      await page.waitForSelector('[data-setting="window_size"]');
      await shoot("settings-game", ".settings-tab");
      await page.click('[data-settings-card="game"] [data-subtab="java"]');
      // The page is shown once its record has loaded (the launcher-wide page has no memory fields).
      await page.waitForSelector('.settings-tab [data-testid="java-page"]');
      await shoot("settings-java", ".settings-tab");
      await page.click('.settings-subtab-bar [data-subtab="versions"]');
      await page.waitForSelector('[data-testid="versions-list"] .versions-row, [data-testid="versions-list"] li');
      await shoot("settings-versions", ".settings-tab");
      await page.click('.settings-subtab-bar [data-subtab="launcher"]');
      await page.waitForSelector('[data-setting="sidebar_position"]');
      await shoot("settings-launcher", ".settings-tab");
      await page.click('[data-setting="sidebar_position"] .settings-chip');
      await shoot("settings-position-menu", '[data-setting="sidebar_position"]');
      await page.keyboard.press("Escape");
      await page.click('[data-setting="background_accent_color"] .settings-swatch');
      await shoot("settings-accent", ".settings-accent-popup");
      await page.keyboard.press("Escape");
      await page.click('[data-setting="reset"] button');
      await shoot("settings-reset", ".ui-modal");
      await page.keyboard.press("Escape");
    });
  },
});

export const tests = {
  ...perLanguage("en"),
  ...perLanguage("ru"),

  async "a short window keeps the whole sidebar, and a narrow one keeps the popovers inside"() {
    const table = { list_launcher_accounts: { ok: [{ id: "a1", label: "Alex", kind: "offline", is_active: true }] } };
    await withShell({ table, viewport: { width: 640, height: 400 } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const last = await page.locator('[data-tab="accounts"]').boundingBox();
      assert.ok(last.y + last.height <= 400, `the accounts entry ends at ${last.y + last.height}`);
      // Ctrl+A selects no text of the frame.
      await page.keyboard.press("Control+a");
      assert.equal(await page.evaluate(() => String(getSelection())), "");

      await page.setViewportSize({ width: 480, height: 600 });
      for (const [button, popover] of [
        [".session-bell-button", ".session-panel"],
        ['[data-testid="account-switcher"]', '[data-testid="account-switcher-menu"]'],
        [".titlebar-button[data-no-drag]", ".about-dialog"],
      ]) {
        await page.click(button);
        const box = await page.locator(popover).boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= 480, `${popover} spans ${box.x}..${box.x + box.width} in a 480 px window`);
        await shootAndCheck(page, `screens-narrow-${popover.replace(/[^a-z-]/g, "")}-480x600`, popover);
        await page.keyboard.press("Escape");
      }
    });
  },
};

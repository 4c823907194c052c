// The Play tab's crowded states at both window sizes, in Russian and English, checked by their
// element boxes: the download card beside an open console, the console's footer, and the version
// drop-down drawn over the page.
import assert from "node:assert/strict";
import { emit, eventually, withShell } from "./fake-bridge.mjs";
import { newsAt, newsPicture, startNews } from "./fakes/news.mjs";
import { MODPACK_TABLE, openModpacks } from "./modpacks-list.e2e.mjs";
import { shootAndCheck } from "./layout-check.mjs";

// A news banner with a picture, so the tab is as tall as a player sees it.
const NEWS = {
  "/banner.json": { body: JSON.stringify([{ imageUrl: "img/spring.jpg", title: "Spring update", subtitle: "New biomes", link: "https://example.org/news", ip: "play.example.org" }]) },
  "/img/spring.jpg": { body: newsPicture(), type: "image/jpeg" },
};
const PROFILE = {
  id: "a", name: "Survival world", icon_path: null, game_version: "1.21.4", loader: "vanilla", loader_version: null, created_at: 1,
  play_time_seconds: 5400, last_played_at: 300, mods_count: 3, resourcepacks_count: 0, shaderpacks_count: 0, total_size_bytes: 0, directory: "/profiles/a",
};

const VANILLA = [
  { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" },
  { id: "1.20.1", version_type: "release", url: "https://meta.example/1.20.1.json", release_time: "2023-06-12T13:25:51+00:00" },
];
const table = (language) => ({
  get_settings: { ok: { interface_language: language, onboarding_completed: true, show_console_on_launch: true } },
  get_effective_settings: { ok: { interface_language: language, onboarding_completed: true, show_console_on_launch: true } },
  fetch_versions_for_loader: { ok: VANILLA },
  list_installed_versions: { ok: [] },
  install_version: { hold: true },
  reset_download_cancel: { ok: null },
  cancel_download: { ok: null },
  get_installed_fabric_profile_id: { ok: null },
});
const SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];

async function each(language, body) {
  const news = await startNews(NEWS);
  try {
    for (const viewport of SIZES)
      await withShell({ viewport, table: { ...table(language), ...newsAt(news.url, news.url), get_profiles: { ok: [PROFILE] } } }, async ({ page }) => {
        await page.waitForSelector('[data-testid="play-tab"]');
        await page.locator('[data-testid="play-banner"][data-state="banner"]').waitFor({ timeout: 15000 });
        await eventually(async () => assert.match(await page.locator('[data-testid="version-button"]').innerText(), /1\.21\.4/));
        await body(page, `${language}-${viewport.width}x${viewport.height}`);
      });
  } finally {
    await news.close();
  }
}

const boxes = (page, selector) =>
  page.$$eval(selector, (els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { name: el.className, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    }),
  );
const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;

// The console open and an install running, as after the first Play of a version.
async function installWithConsole(page) {
  await page.click('.console-panel [data-console-action="toggle"]').catch(() => undefined);
  await page.locator('.play-console .console-hint').waitFor();
  await page.locator('[data-testid="main-button"]').click();
  await emit(page, "download-progress", { version_id: "1.21.4", downloaded: 400, total: 1000, percent: 40 });
  await page.locator(".download-card").waitFor();
}

// A drop-down's rows hide what lies below them: its base colour is opaque.
async function assertOpaque(page, list, name) {
  await list.waitFor();
  await page.screenshot({ path: `test-results/screens/${name}.png` });
  const color = await list.evaluate((el) => getComputedStyle(el).backgroundColor);
  const alpha = /rgba\([^)]*,\s*([\d.]+)\)/.exec(color)?.[1];
  assert.ok(alpha === undefined || Number(alpha) === 1, `${name}: the drop-down's base is ${color}`);
}

async function checkStates(page, name) {
  await page.click('[data-testid="version-button"]');
  const picker = page.locator('[data-testid="version-picker"]');
  await assertOpaque(page, picker, `play-version-picker-${name}`);
  await page.keyboard.press("Escape");
  await picker.waitFor({ state: "detached" });

  // The download card leaves the console, the recent profiles and the launch bar clear.
  await installWithConsole(page);
  await shootAndCheck(page, `play-console-download-${name}`, '[data-testid="play-tab"]');
  const [card] = await boxes(page, ".download-overlay");
  const covered = (await boxes(page, '[data-testid="play-tab"] > :not(.play-banner)')).filter((b) => overlaps(card, b));
  assert.deepEqual(covered.map((b) => b.name), [], `${name}: the download card covers the tab`);

  // At 1280x720 the open console fits the tab down to its footer line; lower windows scroll.
  if (!name.endsWith("1280x720")) return;
  const fits = await page.locator('[data-testid="play-tab"]').evaluate((tab) => {
    const hint = tab.querySelector(".console-hint").getBoundingClientRect();
    return { scrolls: tab.scrollHeight > tab.clientHeight + 1, hintBottom: hint.bottom, tabBottom: tab.getBoundingClientRect().bottom };
  });
  assert.equal(fits.scrolls, false, `${name}: the tab scrolls (${JSON.stringify(fits)})`);
  assert.ok(fits.hintBottom <= fits.tabBottom, `${name}: the footer is cut (${JSON.stringify(fits)})`);
}

export const tests = {
  async "in Russian: the version drop-down, the download card beside the console, the console's footer"() {
    await each("ru", checkStates);
  },
  async "in English: the version drop-down, the download card beside the console, the console's footer"() {
    await each("en", checkStates);
  },
  async "the create view's version drop-down is opaque over the fields and the Create button, and closes on Escape"() {
    const versions = ["1.21.4", "1.21.3", "1.21.1", "1.20.6", "1.20.4", "1.20.1"].map((id) => ({ id, version_type: "release", url: `https://meta.example/${id}.json`, release_time: "" }));
    for (const viewport of SIZES)
      await withShell({ viewport, table: { ...MODPACK_TABLE, fetch_all_versions: { ok: versions }, fetch_fabric_loaders: { ok: [{ version: "0.16.0", channel: "stable" }] }, list_installed_versions: { ok: [] } } }, async ({ page }) => {
        await openModpacks(page);
        await page.click('.mp-toolbar button:has-text("Create")');
        await page.click('[data-dropdown="game-version"]');
        await assertOpaque(page, page.locator(".mp-dropdown-list").first(), `modpacks-create-version-list-${viewport.width}x${viewport.height}`);
        // Escape closes the list.
        await page.keyboard.press("Escape");
        await page.locator(".mp-dropdown-list").waitFor({ state: "detached" });
      });
  },
};

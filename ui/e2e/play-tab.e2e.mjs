// The Play tab against the fake bridge: the main button through install, pause, resume, cancel,
// launch, stop and the game's end, with the commands in their order; the version picker; the
// recent profiles with their play time; the news banners served by a local server whose first
// origin fails; and the tab photographed in its states at both window sizes.
import assert from "node:assert/strict";
import { emit, eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { newsAt, newsPicture, startNews } from "./fakes/news.mjs";
import { shootAndCheck } from "./layout-check.mjs";
import { playVersionShown } from "./support.mjs";

const VANILLA = [
  { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" },
  { id: "1.20.1", version_type: "release", url: "https://meta.example/1.20.1.json", release_time: "2023-06-12T13:25:51+00:00" },
  { id: "custom-pack", version_type: "custom", url: "", release_time: "2023-01-01T00:00:00+00:00" },
];
const BASE = {
  fetch_versions_for_loader: { ok: VANILLA },
  list_installed_versions: { ok: [] },
  cancel_download: { ok: null },
  set_profile: { ok: null },
  stop_game: { ok: null },
  open_game_folder: { ok: null },
  get_installed_fabric_profile_id: { ok: null },
};
const profile = (id, name, extra = {}) => ({
  id,
  name,
  icon_path: null,
  game_version: "1.20.1",
  loader: "vanilla",
  loader_version: null,
  created_at: 1,
  play_time_seconds: 0,
  last_played_at: null,
  mods_count: 0,
  resourcepacks_count: 0,
  shaderpacks_count: 0,
  total_size_bytes: 0,
  directory: `/profiles/${id}`,
  ...extra,
});
const CANCELLED = "Загрузка отменена пользователем";

const mainButton = (page) => page.locator('[data-testid="main-button"]');
const mainLabel = (page) => mainButton(page).getAttribute("data-label");
const toastTexts = (page) => page.$$eval(".toast .toast-message", (els) => els.map((e) => e.textContent));
const toastKinds = (page, text) => page.$$eval(".toast", (els, t) => els.filter((e) => e.textContent.includes(t)).map((e) => e.dataset.kind), text);
const ready = async (page) => {
  await page.waitForSelector('[data-testid="play-tab"]');
  await playVersionShown(page, "1.21.4");
};
const cmds = async (page, names) => (await invokes(page)).filter((c) => names.includes(c.cmd)).map((c) => c.cmd);

export const tests = {
  async "install with pause and resume, then launch, the game's end and a stop, in the commands' order"() {
    // The clock stands still, so that every toast of the run stays to be counted.
    await withShell({ table: { ...BASE, install_version: { hold: true }, reset_download_cancel: { ok: null } }, clock: Date.parse("2026-05-01T10:00:00Z") }, async ({ page }) => {
      await ready(page);
      assert.equal(await mainLabel(page), "app.playAction.install");
      await mainButton(page).click();
      await page.locator('[data-testid="install-controls"]').waitFor();
      await eventually(async () => assert.deepEqual(await cmds(page, ["reset_download_cancel", "install_version"]), ["reset_download_cancel", "install_version"]));
      const [call] = await invokes(page, "install_version");
      assert.deepEqual(call.args, { versionId: "1.21.4", versionUrl: "https://meta.example/1.21.4.json" });
      assert.ok((await toastTexts(page)).includes("Download started."));

      // A count not known yet reads "preparing" with an empty bar; then the percent, rounded.
      await emit(page, "download-progress", { version_id: "1.21.4", downloaded: 0, total: 0, percent: 0 });
      assert.equal(await page.locator('[data-testid="install-progress-text"]').innerText(), "Preparing…");
      await emit(page, "download-progress", { version_id: "1.21.4", downloaded: 396, total: 1000, percent: 39.6 });
      assert.equal(await page.locator('[data-testid="install-progress-text"]').innerText(), "40%");
      assert.equal(await page.locator('[data-testid="install-bar"]').evaluate((e) => e.style.width), "40%");

      // Pause: the download is cancelled, its failure stays silent and the job shows as paused.
      await page.click('[data-testid="install-pause"]');
      await eventually(async () => assert.equal((await invokes(page, "cancel_download")).length, 1));
      await settle(page, "install_version", { err: CANCELLED });
      await page.locator('[data-testid="install-resume"]').waitFor();
      await page.locator('.download-card[data-job-id="version:1.21.4"]', { hasText: "Paused" }).waitFor();
      assert.ok(!(await toastTexts(page)).some((t) => t.includes("Installation error")));

      // Resume runs the same command again without a second "started" toast, and keeps the percent.
      await page.click('[data-testid="install-resume"]');
      await eventually(async () => assert.equal((await invokes(page, "install_version")).length, 2));
      assert.equal(await page.locator('[data-testid="install-progress-text"]').innerText(), "40%");
      assert.equal((await toastTexts(page)).filter((t) => t === "Download started.").length, 1);
      await settle(page, "install_version", { ok: null });
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
      assert.ok((await toastTexts(page)).includes("Download finished."));
      // The card shows the job done (it leaves a moment later; this run's clock stands still).
      assert.equal(await page.locator('.download-card:not([data-status="done"])').count(), 0);

      // Launch: the nickname first, then the game with the version's address.
      await mainButton(page).click();
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.stop"));
      assert.deepEqual((await cmds(page, ["set_profile", "launch_game"])).slice(-2), ["set_profile", "launch_game"]);
      assert.deepEqual((await invokes(page, "set_profile"))[0].args, { nickname: "Steve" });
      assert.deepEqual((await invokes(page, "launch_game"))[0].args, { versionId: "1.21.4", versionUrl: "https://meta.example/1.21.4.json" });

      // A game that ends at once with code 0 earns a warning.
      await emit(page, "game-process-exited", { exit_code: 0 });
      await eventually(async () => assert.deepEqual(await toastKinds(page, "exited right after launch (code 0)"), ["warning"]));
      assert.equal(await mainLabel(page), "app.playAction.play");

      // Launched again, then stopped: the exit event after the stop tells nothing.
      await mainButton(page).click();
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.stop"));
      await mainButton(page).click();
      await eventually(async () => assert.equal((await invokes(page, "stop_game")).length, 1));
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
      await emit(page, "game-process-exited", { exit_code: 1 });
      await new Promise((r) => setTimeout(r, 200));
      assert.deepEqual(await toastKinds(page, "exited right after launch (code 1)"), []);
      assert.equal(await mainLabel(page), "app.playAction.play");
    });
  },

  async "a failed install tells its error; a cancel while paused resets the controls; a long run tells only a code other than 0"() {
    await withShell(
      {
        table: { ...BASE, list_installed_versions: { ok: ["1.20.1"] }, install_version: [{ err: "disk full" }, { hold: true }], reset_download_cancel: { ok: null } },
        clock: Date.parse("2026-05-01T10:00:00Z"),
      },
      async ({ page }) => {
        await ready(page);
        await mainButton(page).click();
        await eventually(async () => assert.ok((await toastTexts(page)).includes("Installation error: disk full")));
        assert.equal(await mainLabel(page), "app.playAction.install");

        await mainButton(page).click();
        await page.click('[data-testid="install-pause"]');
        await settle(page, "install_version", { err: CANCELLED });
        await page.locator('[data-testid="install-resume"]').waitFor();
        await page.click('[data-testid="install-cancel"]');
        await mainButton(page).waitFor();
        assert.equal(await page.locator(".download-card").count(), 0);
        assert.equal(await mainLabel(page), "app.playAction.install");

        // An installed record: two minutes of play, then code 1 is an error; code 0 tells nothing.
        await page.click('[data-testid="version-button"]');
        await page.fill('[data-testid="version-search"]', "1.20");
        await page.keyboard.press("Enter");
        await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
        for (const [code, kinds] of [[1, ["error"]], [0, []]]) {
          await mainButton(page).click();
          await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.stop"));
          await page.clock.runFor(120_000);
          await emit(page, "game-process-exited", { exit_code: code });
          await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
          assert.deepEqual(await toastKinds(page, `exited right after launch (code ${code})`), kinds, `code ${code}`);
        }
      },
    );
  },

  async "a pause pressed before the install was asked for pauses it: the install is not sent"() {
    await withShell({ table: { ...BASE, install_version: { hold: true }, reset_download_cancel: { hold: true }, cancel_download: { ok: null } } }, async ({ page }) => {
      await ready(page);
      await mainButton(page).click();
      await page.click('[data-testid="install-pause"]');
      await eventually(async () => assert.equal((await invokes(page, "cancel_download")).length, 1));
      await settle(page, "reset_download_cancel", { ok: null });
      await page.locator('[data-testid="install-resume"]').waitFor();
      assert.equal((await invokes(page, "install_version")).length, 0);
      assert.deepEqual(await toastKinds(page, "Installation error"), []);
    });
  },

  async "Install pressed again right after a cancel runs once the cancelled command has ended, and that end tells nothing"() {
    await withShell({ table: { ...BASE, install_version: { hold: true }, reset_download_cancel: { ok: null } } }, async ({ page }) => {
      await ready(page);
      await mainButton(page).click();
      await eventually(async () => assert.equal((await invokes(page, "install_version")).length, 1));
      await page.click('[data-testid="install-cancel"]');
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.install"));
      // Pressed again while the cancelled command has not answered yet.
      await mainButton(page).click();
      await page.locator('[data-testid="install-controls"]').waitFor();
      await settle(page, "install_version", { err: CANCELLED });
      await eventually(async () => assert.equal((await invokes(page, "install_version")).length, 2));
      assert.deepEqual(await toastKinds(page, "Installation error"), []);
      assert.equal(await page.locator('[data-testid="install-controls"]').count(), 1, "the new install keeps its controls");
      assert.deepEqual(await cmds(page, ["reset_download_cancel", "install_version", "cancel_download"]), [
        "reset_download_cancel",
        "install_version",
        "cancel_download",
        "reset_download_cancel",
        "reset_download_cancel",
        "install_version",
      ]);
      await settle(page, "install_version", { ok: null });
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
      assert.ok((await toastTexts(page)).includes("Download finished."));
      assert.deepEqual(await toastKinds(page, "Installation error"), []);
    });
  },

  async "version picker: search, Enter, the snapshot hint, installed rows, and Fabric counted by its loader"() {
    await withShell(
      {
        table: {
          ...BASE,
          list_installed_versions: { ok: ["1.20.1"] },
          list_installed_fabric_game_versions: { ok: ["1.21.4"] },
          get_installed_fabric_profile_id: { ok: null },
        },
        storage: { selected_version_id_vanilla: "1.20.1" },
      },
      async ({ page }) => {
        await page.waitForSelector('[data-testid="play-tab"]');
        await playVersionShown(page, "1.20.1");
        assert.equal(await mainLabel(page), "app.playAction.play");
        await page.click('[data-testid="version-button"]');
        assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "version-search");
        assert.equal(await page.locator('.play-option[data-version="1.20.1"]').getAttribute("data-installed"), "true");
        assert.equal(await page.locator('.play-option[data-version="1.21.4"]').getAttribute("data-installed"), "false");
        for (const [query, hint] of [["24w14a", true], ["1.20.5-rc1", true], ["1.20.5", false]]) {
          await page.fill('[data-testid="version-search"]', query);
          assert.equal(await page.locator('[data-testid="snapshot-hint"]').count(), hint ? 1 : 0, query);
        }
        assert.equal(await page.locator(".play-nothing").innerText(), "No versions found");
        await page.fill('[data-testid="version-search"]', "1.21");
        await page.keyboard.press("Enter");
        await playVersionShown(page, "1.21.4");
        assert.equal(await page.evaluate(() => localStorage.getItem("selected_version_id_vanilla")), "1.21.4");
        assert.equal(await mainLabel(page), "app.playAction.install");
        await page.click('[data-testid="version-button"]');
        await page.keyboard.press("Escape");
        assert.equal(await page.locator('[data-testid="version-picker"]').count(), 0);
        // Both pickers close on a press outside them and on Escape.
        const outside = () => page.click(".play-recent-header h2");
        for (const [button, picker] of [["version-button", "version-picker"], ["loader-button", "loader-picker"]]) {
          await page.click(`[data-testid="${button}"]`);
          await page.locator(`[data-testid="${picker}"]`).waitFor();
          await outside();
          await eventually(async () => assert.equal(await page.locator(`[data-testid="${picker}"]`).count(), 0, `${picker} after a press outside`));
        }
        await page.click('[data-testid="loader-button"]');
        await page.locator('[data-testid="loader-picker"]').waitFor();
        await page.keyboard.press("Escape");
        await eventually(async () => assert.equal(await page.locator('[data-testid="loader-picker"]').count(), 0, "loader picker after Escape"));

        // Fabric: 1.21.4 has the loader though the plain version is not installed.
        await page.click('[data-testid="loader-button"]');
        await page.click('[data-play-loader="fabric"]');
        await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
        assert.equal(await page.evaluate(() => localStorage.getItem("selected_loader")), "fabric");
        const fetches = (await invokes(page, "fetch_versions_for_loader")).map((c) => c.args);
        assert.deepEqual(fetches.at(-1), { loader: "fabric", showSnapshots: false, showAlpha: false });
      },
    );
  },

  async "a Forge profile brings its loader and build; while it is active a picked version is not remembered"() {
    const FORGE = [
      { id: "1.20.1-forge-47.3.0", mc_version: "1.20.1", forge_build: "47.3.0", installer_url: "https://maven.example/47.3.0.jar" },
      { id: "1.20.1-forge-47.2.0", mc_version: "1.20.1", forge_build: "47.2.0", installer_url: "https://maven.example/47.2.0.jar" },
    ];
    const forgeProfile = profile("f", "Forge pack", { loader: "forge", loader_version: "47.2.0", last_played_at: 10 });
    await withShell(
      {
        table: { ...BASE, get_profiles: { ok: [forgeProfile] }, fetch_forge_versions: { ok: FORGE }, install_forge: { hold: true }, reset_download_cancel: { ok: null } },
        storage: { selected_version_id_vanilla: "1.21.4" },
      },
      async ({ page }) => {
        await ready(page);
        await page.click('.play-card[data-profile-id="f"]');
        await eventually(async () => assert.equal(await page.locator('[data-testid="loader-button"]').innerText(), "Forge\n▾"));
        await playVersionShown(page, "1.20.1 (Forge 47.2.0)");
        await page.click('[data-testid="version-button"]');
        await page.click('.play-option[data-version="1.20.1-forge-47.3.0"]');
        assert.equal(await page.evaluate(() => localStorage.getItem("selected_version_id_forge")), null);
        assert.equal(await page.evaluate(() => localStorage.getItem("selected_loader")), "forge");
        // A Forge build installs through its installer, named by its build in the downloads.
        await mainButton(page).click();
        await eventually(async () => assert.deepEqual((await invokes(page, "install_forge")).at(-1)?.args, { versionId: "1.20.1-forge-47.3.0", installerUrl: "https://maven.example/47.3.0.jar" }));
        await page.locator('.download-card[data-job-id="version:1.20.1-forge-47.3.0"]', { hasText: "Forge 1.20.1-47.3.0" }).waitFor();
      },
    );
  },

  async "recent profiles: four slots, selection, the card's play button, and play time growing"() {
    const profiles = [
      profile("a", "Alpha", { last_played_at: 100, play_time_seconds: 3600 }),
      profile("b", "Beta", { last_played_at: 300, mods_count: 12 }),
      profile("c", "Gamma", { last_played_at: 100, play_time_seconds: 7200, loader: "fabric", loader_version: "0.16.5" }),
    ];
    await withShell({ table: { ...BASE, get_profiles: { ok: profiles }, get_installed_fabric_profile_id: { ok: "fabric-loader-0.16.5-1.20.1" } } }, async ({ page }) => {
      await page.waitForSelector(".play-card[data-profile-id]");
      const order = await page.$$eval(".play-card[data-profile-id]", (els) => els.map((e) => e.dataset.profileId));
      assert.deepEqual(order, ["b", "c", "a"]);
      assert.equal(await page.locator('[data-testid="empty-slot-invite"]').innerText(), "Empty");
      assert.equal(await page.locator('[data-testid="empty-slot"]').count(), 0);
      assert.match(await page.locator('.play-card[data-profile-id="c"]').innerText(), /1\.20\.1 · Fabric/);

      await page.click('.play-card[data-profile-id="a"]');
      await eventually(async () => assert.deepEqual((await invokes(page, "set_selected_profile")).at(-1)?.args, { id: "a" }));
      await page.locator('.play-card.is-selected[data-profile-id="a"]', { hasText: "Selected" }).waitFor();

      const time = () => page.locator('.play-card[data-profile-id="a"] [data-testid="card-playtime"]').innerText();
      const start = await time();
      await emit(page, "playtime-updated", { profile_id: "a", delta_seconds: 1800 });
      await eventually(async () => assert.notEqual(await time(), start));
      assert.match(await time(), /1h 30m/);
      await emit(page, "playtime-updated", { profile_id: "a", delta_seconds: 30, total_seconds: 60 });
      await eventually(async () => assert.match(await time(), /^\s*1m\s*$/));

      // The card's own play button launches that profile through its loader.
      await page.hover('.play-card[data-profile-id="c"]');
      await page.click('.play-card[data-profile-id="c"] [data-testid="card-play"]');
      await eventually(async () => assert.deepEqual((await invokes(page, "launch_game")).at(-1)?.args, { versionId: "fabric-loader-0.16.5-1.20.1", versionUrl: null }));
    });
    await withShell({ table: BASE }, async ({ page }) => {
      await page.locator('[data-testid="empty-slot-invite"]', { hasText: "Create profile" }).waitFor();
      assert.equal(await page.locator('[data-testid="empty-slot"]').count(), 3);
    });
  },

  async "news: the first origin fails, the mirror answers leniently written files; popups stay out of the strip"() {
    const broken = await startNews({ "/banner.json": { status: 503, body: "down" }, "/notifications.json": { status: 503, body: "down" } });
    const mirror = await startNews({
      // Members and entries on separate lines without their commas.
      "/banner.json": {
        body: `{"banners": [
  {"imageUrl": "./img/spring.png", "title": "Spring update", "subtitle": "New biomes"
   "link": "https://example.org/news", "serverIp": "HTTPS://Play.Example.org:25570/path"}
  {"imageUrl": "popup.png", "type": " Popup ", "title": "Update 3.3"}
  {"imageUrl": "  ", "title": "blank"}
]}`,
      },
      "/notifications.json": { body: `{"notifications": [{"color-msg": "green", "text-msg": "Hello from the news"}]}` },
    });
    try {
      await withShell(
        {
          table: { ...BASE, ...newsAt(broken.url, mirror.url), list_installed_versions: { ok: ["1.21.4"] } },
        },
        async ({ page }) => {
          // This wait spans the page's whole start (load, first render, the refused fetch, then the
          // mirror's): it keeps the harness' own bound, which a loaded two-core machine needs.
          await page.locator('[data-testid="play-banner"][data-state="banner"]').waitFor();
          assert.match(await page.locator('[data-testid="play-banner"]').innerText(), /Spring update[\s\S]*New biomes/);
          // The picture lives under the first origin, whatever mirror answered.
          assert.equal(await page.locator(".play-banner-image").getAttribute("src"), `${broken.url}/img/spring.png`);
          assert.equal(await page.locator('[data-testid="play-banner"]').getAttribute("data-index"), "0");
          await page.locator(".toast", { hasText: "Hello from the news" }).waitFor();
          assert.ok(broken.requests.some((r) => r.path === "/banner.json"));

          await page.click('[data-testid="banner-play"]');
          await eventually(async () => assert.deepEqual((await invokes(page, "launch_game")).at(-1)?.args, { versionId: "1.21.4", versionUrl: "https://meta.example/1.21.4.json", serverAddress: "Play.Example.org:25570" }));
        },
      );
    } finally {
      await broken.close();
      await mirror.close();
    }
  },

  async "news: a failed load shows the failed state; banners cached 4 minutes ago show at once, 6 minutes ago they do not"() {
    const T0 = Date.parse("2026-05-01T10:00:00Z");
    const fake = await startNews({ "/banner.json": { status: 500, body: "no" } });
    try {
      await withShell(
        { table: { ...BASE, ...newsAt(fake.url, fake.url) }, clock: T0 },
        async ({ page }) => {
          await page.locator('[data-testid="play-banner"][data-state="failed"]').waitFor({ timeout: 10000 });
          assert.match(await page.locator('[data-testid="play-banner"]').innerText(), /Failed to load launcher banner/);
        },
      );
      // One and then two banners; the second load holds its answer so the cache shows alone.
      let release;
      const gate = new Promise((r) => (release = r));
      let calls = 0;
      fake.route("/banner.json", async () => {
        calls += 1;
        if (calls > 1) await gate;
        return { body: JSON.stringify([{ imageUrl: "a.png", title: "Cached one" }, { imageUrl: "b.png", title: "Second" }]) };
      });
      await withShell(
        {
          table: { ...BASE, ...newsAt(fake.url, fake.url) },
          clock: T0,
        },
        async ({ page }) => {
          await page.locator('[data-testid="play-banner"][data-state="banner"]').waitFor({ timeout: 10000 });
          // The banners rotate every 15 seconds.
          await page.clock.runFor(15_000);
          await eventually(async () => assert.equal(await page.locator('[data-testid="play-banner"]').getAttribute("data-index"), "1"));
          // Leave the tab and come back 4 minutes later: the cached list shows while the load waits.
          await page.click('[data-tab="mods"]');
          await page.clock.runFor(4 * 60_000);
          await page.click('[data-tab="play"]');
          await page.locator('[data-testid="play-banner"][data-state="banner"]', { hasText: "Cached one" }).waitFor();
          await page.click('[data-tab="mods"]');
          await page.clock.runFor(6 * 60_000);
          await page.click('[data-tab="play"]');
          await page.locator('[data-testid="play-banner"][data-state="loading"]').waitFor();
          release();
          await page.locator('[data-testid="play-banner"][data-state="banner"]').waitFor({ timeout: 10000 });
        },
      );
    } finally {
      await fake.close();
    }
  },

  async "screenshots: nothing installed, installing at 40 %, ready and running, at both window sizes"() {
    const profiles = [profile("a", "Survival world", { last_played_at: 300, play_time_seconds: 5400, mods_count: 3 }), profile("b", "Creative builds", { last_played_at: 100 })];
    const picture = newsPicture();
    const news = await startNews({
      "/banner.json": { body: JSON.stringify([{ imageUrl: "img/spring.jpg", title: "Spring update", subtitle: "New biomes and a calmer night sky", link: "https://example.org/news", ip: "play.example.org" }]) },
      "/img/spring.jpg": { body: picture, type: "image/jpeg" },
    });
    try {
      for (const viewport of [{ width: 1280, height: 720 }, { width: 960, height: 600 }]) {
        await shootStates(viewport, profiles, news);
      }
    } finally {
      await news.close();
    }
  },
};

async function shootStates(viewport, profiles, news) {
  const size = `${viewport.width}x${viewport.height}`;
  await withShell(
    {
      viewport,
      table: { ...BASE, ...newsAt(news.url, news.url), get_profiles: { ok: profiles }, install_version: { hold: true }, reset_download_cancel: { ok: null } },
    },
    async ({ page }) => {
      await ready(page);
      await page.locator('[data-testid="play-banner"][data-state="banner"]').waitFor({ timeout: 15000 });
      await page.locator(".play-banner-image").evaluate((img) => (img.complete ? null : new Promise((r) => (img.onload = r))));
      await shootAndCheck(page, `play-nothing-installed-${size}`, '[data-testid="play-tab"]');
      await mainButton(page).click();
      await emit(page, "download-progress", { version_id: "1.21.4", downloaded: 400, total: 1000, percent: 40 });
      await page.locator('[data-testid="install-progress-text"]', { hasText: "40%" }).waitFor();
      await shootAndCheck(page, `play-installing-40-${size}`, '[data-testid="play-tab"]');
      await settle(page, "install_version", { ok: null });
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"));
      await shootAndCheck(page, `play-ready-${size}`, '[data-testid="play-tab"]');
      await mainButton(page).click();
      await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.stop"));
      await shootAndCheck(page, `play-running-${size}`, '[data-testid="play-tab"]');
    },
  );
}

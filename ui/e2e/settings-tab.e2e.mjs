// The Settings tab against the fake bridge: controls and their saves, the sidebar order, themes,
// the cache, the reset with its confirmation, the backup file and the search.
import assert from "node:assert/strict";
import { eventually, invokes, waitRunning, withShell } from "./fake-bridge.mjs";

const T0 = Date.UTC(2026, 5, 1, 12);
const BASE = { interface_language: "en", onboarding_completed: true };
const THEMES = [{ id: "dusk", name: "Dusk", author: "Ann", description: "", version: "1.2" }];

const SETTINGS_TABLE = {
  list_themes: { ok: THEMES },
  get_launcher_cache_size: [{ ok: 1536 }, { ok: 2 * 1024 * 1024 }, { ok: 0 }],
  clear_launcher_cache: { ok: null },
  get_java_settings: { ok: { use_custom_jvm_args: false, java_path: null, xms: null, xmx: null, jvm_args: null, preset: "balanced", prefer_ipv6_network: false } },
  list_installed_java_runtimes: { ok: [] },
};

async function openSettings(page, subTab) {
  await page.click('[data-tab="settings"]');
  await waitRunning(page, `[data-subtab="${subTab}"]`);
  if (subTab !== "game") await page.click(`[data-subtab="${subTab}"]`);
  await waitRunning(page, `[data-settings-card="${subTab}"]`);
}

const lastSaved = async (page) => (await invokes(page, "set_settings")).at(-1)?.args.settings;

/** Runs the pause out and waits for the n-th set_settings. */
async function saved(page, n) {
  await page.clock.runFor(250);
  await eventually(async () => assert.equal((await invokes(page, "set_settings")).length, n));
  return lastSaved(page);
}

/** Each On/Off switch's highlight against the box of its lit button, off by more than a pixel. */
const misfitPills = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".settings-toggle")].flatMap((group) => {
      const pill = group.querySelector(".settings-toggle-pill")?.getBoundingClientRect();
      const on = group.querySelector("button.is-on")?.getBoundingClientRect();
      if (!pill || !on || on.width === 0) return [];
      const off = Math.max(Math.abs(pill.left - on.left), Math.abs(pill.width - on.width));
      return off > 1 ? [`${group.textContent}: pill ${pill.left}+${pill.width}, button ${on.left}+${on.width}`] : [];
    }),
  );

export const tests = {
  async "the On/Off switches measure their highlight again after a change of language"() {
    await withShell({ table: { ...SETTINGS_TABLE, get_settings: { ok: BASE } } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await openSettings(page, "launcher");
      assert.ok((await page.locator(".settings-toggle").count()) > 0);
      // The highlight slides for 0.2 s: each check waits it out.
      await eventually(async () => assert.deepEqual(await misfitPills(page), []));
      for (const code of ["ru", "en"]) {
        await page.click(`[data-language="${code}"]`);
        await eventually(async () => assert.equal(await page.getAttribute(`[data-language="${code}"]`, "aria-pressed"), "true"));
        await eventually(async () => assert.deepEqual(await misfitPills(page), []));
      }
    });
  },


  async "the page's language is the interface language, from the settled one through every change"() {
    await withShell({ table: { ...SETTINGS_TABLE, get_settings: { ok: { ...BASE, interface_language: "de" } } } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await eventually(async () => assert.equal(await page.getAttribute("html", "lang"), "de"));
      await openSettings(page, "launcher");
      for (const code of ["es", "ru", "en"]) {
        await page.click(`[data-language="${code}"]`);
        await eventually(async () => assert.equal(await page.getAttribute("html", "lang"), code));
      }
    });
  },

  async "game controls: window size, memory field and slider commit through the store"() {
    await withShell({ clock: T0, table: { ...SETTINGS_TABLE, get_settings: { ok: { ...BASE, ram_mb: 3000 } } } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await openSettings(page, "game");
      const [w, h] = [page.locator('[data-setting="window_size"] input').nth(0), page.locator('[data-setting="window_size"] input').nth(1)];
      // One field filled, the other blank: nothing is saved.
      await w.fill("1000");
      await w.press("Enter");
      await page.clock.runFor(250);
      assert.equal((await invokes(page, "set_settings")).length, 0);
      // 100 × 100 is clamped to 320 × 320 and both go in one save.
      await w.fill("100");
      await h.fill("100");
      await h.press("Enter");
      let s = await saved(page, 1);
      assert.deepEqual([s.resolution_width, s.resolution_height], [320, 320]);
      assert.equal(await w.inputValue(), "320");
      await w.fill("9000");
      await h.fill("1080");
      await h.press("Tab");
      s = await saved(page, 2);
      assert.deepEqual([s.resolution_width, s.resolution_height], [7680, 1080]);

      await page.click('[data-subtab="game"]'); // stays; the view switch is the card's own
      await page.click('[data-settings-card="game"] [data-subtab="java"]');
      await waitRunning(page, '[data-testid="ram-gb"]');
      assert.equal(await page.locator('[data-testid="ram-gb"]').innerText(), "3 GB");
      await page.click('[data-testid="ram-gb"]');
      const mb = page.locator('[data-setting="ram_mb"] input[type="number"]');
      await mb.fill("");
      await mb.press("Enter");
      await page.clock.runFor(250);
      assert.equal((await invokes(page, "set_settings")).length, 2, "a field without a number saves nothing");
      await page.click('[data-testid="ram-gb"]');
      await mb.fill("512");
      await mb.press("Enter");
      s = await saved(page, 3);
      assert.equal(s.ram_mb, 1024);
      // The slider saves on release, in whole GB.
      const slider = page.locator('[data-setting="ram_mb"] input[type="range"]');
      await slider.focus();
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      s = await saved(page, 4);
      assert.equal(s.ram_mb, 3072, "a keyboard change of the slider is saved too");
    });
  },

  async "launcher controls: hex field, sidebar order, themes and the cache"() {
    await withShell({ clock: T0, table: { ...SETTINGS_TABLE, import_theme_zip: { ok: { id: "neo", name: "Neo" } }, "plugin:dialog|open": { ok: "/home/u/neo.zip" }, delete_theme: { ok: null } } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await openSettings(page, "launcher");
      // Cache: 1,536 bytes shows 2 KB.
      await eventually(async () => assert.match(await page.locator('[data-testid="cache-size"]').innerText(), /2 KB/));

      // Hex field: digits without "#" are saved with it, in lower case; five digits restore.
      await page.click('[data-setting="background_accent_color"] .settings-swatch');
      const hex = page.locator('[data-setting="background_accent_color"] input');
      await hex.fill("ABC123");
      await hex.press("Enter");
      let s = await saved(page, 1);
      assert.equal(s.background_accent_color, "#abc123");
      await hex.fill("12345");
      await hex.press("Enter");
      assert.equal(await hex.inputValue(), "#abc123");
      await page.keyboard.press("Escape");
      assert.equal(await page.locator(".settings-accent-popup").count(), 0, "Escape closes the colour popup");

      // Sidebar order: the first entry up changes and writes nothing; down swaps and writes.
      const rows = page.locator("[data-order-id]");
      await rows.nth(0).getByRole("button").nth(0).click();
      assert.equal(await page.evaluate(() => localStorage.getItem("sidebar_order")), null);
      await rows.nth(0).getByRole("button").nth(1).click();
      assert.equal(await page.evaluate(() => localStorage.getItem("sidebar_order")), '["settings","play","mods","modpacks"]');
      assert.deepEqual(await page.$$eval(".sidebar [data-tab]", (els) => els.slice(0, 4).map((e) => e.dataset.tab)), ["settings", "play", "mods", "modpacks"]);

      // Themes: import through the file chooser selects the new theme.
      await page.getByRole("button", { name: /ZIP/ }).click();
      await eventually(async () => assert.equal((await invokes(page, "import_theme_zip")).length, 1));
      assert.deepEqual((await invokes(page, "import_theme_zip"))[0].args, { sourcePath: "/home/u/neo.zip" });
      const dialog = (await invokes(page, "plugin:dialog|open"))[0].args.options;
      assert.deepEqual(dialog.filters[0].extensions, ["zip"]);
      s = await saved(page, 2);
      assert.equal(s.custom_theme_id, "neo");
      assert.equal((await invokes(page, "list_themes")).length, 2, "the list is read again after the import");

      // Clear the cache: the size is asked again and the avatar cache entries go.
      await page.evaluate(() => {
        localStorage.setItem("ely_avatar_cache_v1:steve", "x");
        localStorage.setItem("other", "y");
      });
      await page.getByRole("button", { name: /Clear/ }).last().click();
      await eventually(async () => assert.match(await page.locator('[data-testid="cache-size"]').innerText(), /2 MB/));
      assert.deepEqual(await page.evaluate(() => [localStorage.getItem("ely_avatar_cache_v1:steve"), localStorage.getItem("other")]), [null, "y"]);
      await eventually(async () => assert.equal(await page.locator(".toast-success").count() > 0, true));
    });
  },

  async "a command the back end lacks is shown, and the reset asks first"() {
    await withShell(
      {
        clock: T0,
        storage: { sidebar_order: '["mods","play","settings","modpacks"]', "mctarnwick:product_tour_completed": "1" },
        table: {
          ...SETTINGS_TABLE,
          open_themes_folder: { err: "Command open_themes_folder not found" },
          set_background_image: { ok: null },
          reset_settings_to_default: { ok: { ...BASE, ram_mb: 4096, background_accent_color: "#0b1530", onboarding_completed: true } },
        },
      },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await openSettings(page, "launcher");
        await page.getByRole("button", { name: /folder/i }).first().click();
        await eventually(async () => assert.equal(await page.locator(".toast-error").count(), 1));

        await page.click('[data-setting="reset"] button');
        await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
        assert.equal((await invokes(page, "reset_settings_to_default")).length, 0, "cancel resets nothing");
        await page.click('[data-setting="reset"] button');
        await page.click('[data-testid="confirm-reset"]');
        await eventually(async () => assert.equal((await invokes(page, "reset_settings_to_default")).length, 1));
        assert.deepEqual((await invokes(page, "set_background_image"))[0].args, { sourcePath: null });
        await eventually(async () =>
          assert.deepEqual(await page.evaluate(() => [localStorage.getItem("sidebar_order"), localStorage.getItem("mctarnwick:product_tour_completed")]), [null, null]),
        );
        assert.deepEqual(await page.$$eval(".sidebar [data-tab]", (els) => els.slice(0, 4).map((e) => e.dataset.tab)), ["play", "settings", "mods", "modpacks"]);
      },
    );
  },

  async "backup export and import pass the file and the order, and an import applies its order"() {
    await withShell(
      {
        clock: T0,
        table: {
          ...SETTINGS_TABLE,
          "plugin:dialog|save": { ok: "/tmp/x/tarnwick-settings.json" },
          "plugin:dialog|open": { ok: "/tmp/x/tarnwick-settings.json" },
          export_launcher_settings_backup: { ok: "/tmp/x/tarnwick-settings.json" },
          import_launcher_settings_backup: [
            { ok: { format_version: 1, exported_at_ms: 0, settings: { ...BASE, ui_sounds_enabled: false }, java_settings: {}, sidebar_order: ["rooms", "x"] } },
            { ok: { format_version: 1, exported_at_ms: 0, settings: { ...BASE }, java_settings: {}, sidebar_order: ["modpacks", "rooms", "mods"] } },
          ],
        },
      },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await openSettings(page, "launcher");
        await page.click('[data-block="backup"] button >> nth=0');
        await eventually(async () => assert.equal((await invokes(page, "export_launcher_settings_backup")).length, 1));
        assert.deepEqual((await invokes(page, "export_launcher_settings_backup"))[0].args, {
          path: "/tmp/x/tarnwick-settings.json",
          sidebarOrder: ["play", "settings", "mods", "modpacks"],
        });
        assert.equal((await invokes(page, "plugin:dialog|save"))[0].args.options.defaultPath, "tarnwick-settings.json");
        // Only unknown ids: the order stays; the settings come in whole.
        await page.click('[data-block="backup"] button >> nth=1');
        await eventually(async () => assert.equal((await invokes(page, "import_launcher_settings_backup")).length, 1));
        assert.equal((await saved(page, 1)).ui_sounds_enabled, false);
        assert.equal(await page.evaluate(() => localStorage.getItem("sidebar_order")), null);
        await page.click('[data-block="backup"] button >> nth=1');
        await eventually(async () => assert.equal(await page.evaluate(() => localStorage.getItem("sidebar_order")), '["modpacks","mods"]'));
        assert.deepEqual(await page.$$eval(".sidebar [data-tab]", (els) => els.slice(0, 4).map((e) => e.dataset.tab)), ["modpacks", "mods", "play", "settings"]);
      },
    );
  },

  async "search moves to the sub-tab of the first match and says when there is none"() {
    await withShell({ clock: T0, table: SETTINGS_TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await openSettings(page, "game");
      const search = page.getByRole("searchbox");
      await search.fill("cache");
      await waitRunning(page, '[data-block="cache"]');
      assert.equal(await page.locator("[data-settings-tab]").getAttribute("data-settings-tab"), "launcher");
      assert.equal(await page.locator('[data-block="backup"]').count(), 0);
      // By hand back to a sub-tab without matches: the card says so while the query stays.
      await page.click('[data-subtab="game"]');
      await waitRunning(page, ".settings-no-results");
      // A Russian word finds nothing while English is shown.
      await search.fill("кэш");
      await waitRunning(page, ".settings-no-results");
      // Outside the seasonal period the decorations switch is neither shown nor found.
      await search.fill("decorations");
      await waitRunning(page, ".settings-no-results");
    });
  },
};

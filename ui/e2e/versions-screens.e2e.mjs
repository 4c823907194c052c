// The versions manager's views and dialogs against the fake bridge, photographed at both window
// sizes and checked from element boxes; loader installs that the back end lacks show their failure.
import assert from "node:assert/strict";
import { invokes, withShell } from "./fake-bridge.mjs";
import { shootAndCheck } from "./layout-check.mjs";

const VANILLA = [
  { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" },
  { id: "1.20.1", version_type: "release", url: "https://meta.example/1.20.1.json", release_time: "2023-06-12T13:25:51+00:00" },
  { id: "24w14a", version_type: "snapshot", url: "https://meta.example/24w14a.json", release_time: "2024-04-03T12:00:00+00:00" },
];
const DETAILS = { gameVersion: "1.20.1", hasGameFiles: true, hasLoader: true, loaderVersions: ["0.16.5"], profileIds: [], loaderVersionId: null };
const TABLE = {
  fetch_versions_for_loader: { ok: VANILLA },
  list_installed_versions: { ok: ["1.20.1"] },
  list_installed_fabric_game_versions: { ok: ["1.20.1"] },
  list_installed_quilt_game_versions: { ok: [] },
  get_version_install_details: { ok: DETAILS },
  check_version_files_integrity: { ok: { is_ok: false, checked_files: 120, missing_files: 3, corrupted_files: 1 } },
  fetch_fabric_loaders: { ok: [{ version: "0.16.5", channel: "stable" }, { version: "0.15.11", channel: "stable" }] },
  "plugin:dialog|open": { ok: "/home/player/custom.json" },
};

async function openVersions(page) {
  await page.waitForSelector(".main-screen");
  await page.click('[data-tab="settings"]');
  await page.click('[data-subtab="versions"]');
  await page.waitForSelector('.versions-row[data-version="1.20.1"]', { timeout: 15000 });
}
const loader = async (page, id) => {
  await page.click('[data-testid="loader-filter"]');
  await page.click(`[data-loader="${id}"]`);
};
const closeDialog = (page) => page.locator('[role="dialog"] button', { hasText: "Cancel" }).first().click();

export const tests = {
  async "screenshots of the versions manager and each of its dialogs hold their layout"() {
    for (const viewport of [{ width: 1280, height: 720 }, { width: 960, height: 600 }]) {
      await withShell({ table: TABLE, viewport }, async ({ page }) => {
        const size = `${viewport.width}x${viewport.height}`;
        await openVersions(page);
        await page.locator('[data-testid="versions-manager"]').scrollIntoViewIfNeeded();
        await shootAndCheck(page, `versions-list-${size}`, '[data-testid="versions-manager"]');
        await page.click('[data-testid="version-filter"]');
        await shootAndCheck(page, `versions-filter-${size}`, ".versions-filter-menu");
        await page.keyboard.press("Escape");

        await page.locator('.versions-row[data-version="1.20.1"] [data-action="verify"]').click();
        await shootAndCheck(page, `versions-repair-${size}`, '[role="dialog"]');
        await closeDialog(page);
        await page.locator('.versions-row[data-version="1.20.1"] [data-action="delete"]').click();
        await shootAndCheck(page, `versions-delete-${size}`, '[role="dialog"]');
        await closeDialog(page);
        await page.click('[data-testid="version-import"]');
        await shootAndCheck(page, `versions-import-jar-${size}`, '[role="dialog"]');
        await page.click('[data-testid="import-jar-no"]');

        await loader(page, "fabric");
        await page.locator('.versions-row[data-version="1.20.1"][data-installed="true"]').waitFor();
        await page.locator('.versions-row[data-version="1.20.1"] [data-action="install"]').click();
        await page.locator('[data-testid="reinstall-version"]', { hasText: "0.16.5" }).waitFor();
        await page.click('[data-testid="reinstall-version"]');
        await shootAndCheck(page, `versions-reinstall-${size}`, '[role="dialog"]');
        await closeDialog(page);
        await page.locator('.versions-row[data-version="1.20.1"] [data-action="delete"]').click();
        await page.locator("[data-scope]").first().waitFor();
        await shootAndCheck(page, `versions-delete-choice-${size}`, '[role="dialog"]');
        await closeDialog(page);
      });
    }
  },

  async "a loader install the back end lacks ends with the install failure and frees its row"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await openVersions(page);
      await loader(page, "fabric");
      await page.locator('.versions-row[data-version="1.21.4"] [data-action="install"]').click();
      await page.locator(".toast", { hasText: "Failed to install version 1.21.4." }).waitFor();
      assert.deepEqual((await invokes(page, "install_fabric")).map((c) => c.args), [{ gameVersion: "1.21.4", loaderVersion: "0.16.5" }]);
      assert.equal(await page.locator('.versions-row[data-version="1.21.4"] [data-action="install"]').innerText(), "Install");
      // Forge's list is a command the back end lacks too: the load says so.
      await loader(page, "forge");
      await page.locator(".toast", { hasText: "Failed to load Minecraft versions list." }).waitFor();
      assert.match(await page.locator('[data-testid="versions-list"]').innerText(), /No versions match/);
    });
  },
};

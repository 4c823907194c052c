// The Modpacks tab's content updates and conflict checks against the fake bridge: the check with its
// dialog, selected and all, the per-row update, an empty shader check, and the conflict section's
// analysis and fixes (with a fix that fails partway), and both worked by keyboard alone.
import assert from "node:assert/strict";
import { answerWith, eventually, invokes, withShell } from "./fake-bridge.mjs";
import { activeMatches, checkFocus, focusBack, tabTo } from "./keyboard.e2e.mjs";
import { MODPACK_TABLE, openModpacks, profile, screenshotBoth } from "./modpacks-list.e2e.mjs";

const FABRIC = profile("p1", "Fabric pack", "1.20.1", "fabric");
const record = (filename, latest) => ({
  filename, enabled: true, projectId: `id-${filename}`, title: `Title ${filename}`, currentVersionId: "c", currentVersionNumber: "1.0",
  latestVersionId: "l", latestVersionNumber: latest, latestUrl: `https://cdn/${filename}-new`, latestFilename: `${filename}-new.jar`, latestSha1: null,
});
const request = (r) => ({ filename: r.filename, enabled: r.enabled, latestUrl: r.latestUrl, latestFilename: r.latestFilename, latestSha1: null });
const args = async (page, cmd) => (await invokes(page, cmd)).map((c) => c.args);
const toast = (page, kind, text) => page.locator(`.toast[data-kind="${kind}"]`, { hasText: text }).first().waitFor();
const menuItem = (page, text) => page.locator(".context-menu-item", { hasText: text });

const openManage = async (page) => {
  await openModpacks(page);
  await page.click('[data-profile-id="p1"] .mp-card-body');
  await page.locator('[data-view="manage"]').waitFor();
};

export const tests = {
  async "update check: dialog, select at least one, apply the selected, and the row update"() {
    const a = record("a.jar", "2.0");
    const b = record("b.jar", "3.1");
    const table = {
      ...MODPACK_TABLE,
      get_profiles: { ok: [FABRIC] },
      list_profile_items: { ok: [{ name: "a.jar", enabled: true }, { name: "b.jar", enabled: true }, { name: "c.jar", enabled: true }] },
      check_profile_content_updates: { ok: [a, b] },
      apply_profile_content_updates: { ok: 2 },
    };
    await withShell({ table }, async ({ page }) => {
      await openManage(page);
      // Known updates mark their rows; the row without one has no button.
      await page.locator('[data-item="a.jar"] [data-action="update-item"]').waitFor();
      assert.equal(await page.locator('[data-item="c.jar"] [data-action="update-item"]').count(), 0);

      await page.click('[data-action="check-updates"]');
      await toast(page, "info", "Updates found: 2");
      assert.deepEqual(await page.$$eval("[data-update]", (els) => els.map((e) => e.dataset.update)), ["a.jar", "b.jar"]);
      assert.ok((await page.locator('[data-update="b.jar"]').innerText()).includes("3.1"));
      await screenshotBoth(page, "modpacks-updates-dialog", '[role="dialog"]');
      await page.click('[data-update="a.jar"]');
      await page.click('[data-update="b.jar"]');
      await page.click('[data-action="update-selected"]');
      await toast(page, "warning", "");
      assert.equal((await invokes(page, "apply_profile_content_updates")).length, 0);
      await page.click('[data-update="b.jar"]');
      await page.click('[data-action="update-selected"]');
      await eventually(async () => assert.deepEqual((await args(page, "apply_profile_content_updates"))[0], { profileId: "p1", category: "mods", updates: [request(b)] }));
      await toast(page, "success", "2");
      await eventually(async () => assert.equal(await page.locator("[data-update]").count(), 0));

      const listsBefore = (await invokes(page, "list_profile_items")).length;
      await page.click('[data-item="a.jar"] [data-action="update-item"]');
      await eventually(async () => assert.deepEqual((await args(page, "apply_profile_content_updates"))[1], { profileId: "p1", category: "mods", updates: [request(a)] }));
      await eventually(async () => assert.ok((await invokes(page, "list_profile_items")).length > listsBefore, "the rows are reloaded"));
      await eventually(async () => assert.equal(await page.locator('[data-item="a.jar"] [data-action="update-item"]').count(), 0));
    });
  },

  async "an update check of the shader tab without updates says so and opens no dialog"() {
    await withShell(
      { table: { ...MODPACK_TABLE, get_profiles: { ok: [FABRIC] }, check_profile_content_updates: { ok: [] } } },
      async ({ page }) => {
        await openManage(page);
        await page.click('[data-content-tab="shaderpacks"]');
        await page.click('[data-action="check-updates"]');
        await toast(page, "info", "");
        assert.deepEqual((await args(page, "check_profile_content_updates")).at(-1), { profileId: "p1", category: "shaderpacks" });
        assert.equal(await page.locator('[role="dialog"]').count(), 0);
      },
    );
  },

  async "conflicts: duplicate and loader warnings, keep latest, and a failing fix that reports and rechecks"() {
    const mods = [
      { name: "fabric-api-0.92.0+1.20.1.jar", enabled: true },
      { name: "fabric-api-0.91.0+1.20.1.jar", enabled: true },
      { name: "old-1.0.jar.disabled", enabled: false },
      { name: "old-1.1.jar", enabled: true },
      { name: "jei-1.20.1-forge-15.2.0.jar", enabled: true },
      { name: "x-1.jar", enabled: true },
      { name: "x-2.jar", enabled: true },
      { name: "x-3.jar", enabled: true },
    ];
    const table = {
      ...MODPACK_TABLE,
      get_profiles: { ok: [FABRIC] },
      list_profile_items: { ok: mods },
      check_profile_content_updates: { ok: [] },
      get_effective_settings: { ok: { ram_mb: 4096 } },
      set_profile_item_enabled: [{ ok: null }, { ok: null }, { err: "disk is read-only" }],
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p1"]', { button: "right" });
      await menuItem(page, "Settings").click();
      await page.locator('[data-conflict="dup:fabric-api"]').waitFor();
      assert.deepEqual(await page.$$eval("[data-conflict]", (els) => els.map((e) => e.dataset.conflict)), ["dup:fabric-api", "dup:x", "loader:jei"]);
      assert.ok((await page.locator('[data-conflict="loader:jei"]').getAttribute("class")).includes("warning"));
      await screenshotBoth(page, "modpacks-conflicts", ".mp-settings-body");

      const lists = async () => (await invokes(page, "list_profile_items")).length;
      let before = await lists();
      await page.click('[data-conflict="dup:fabric-api"] [data-conflict-action="keep_latest"]');
      await eventually(async () => assert.ok((await lists()) > before, "analysed again"));
      assert.deepEqual(await args(page, "set_profile_item_enabled"), [{ id: "p1", category: "mods", filename: "fabric-api-0.91.0+1.20.1.jar", enabled: false }]);

      before = await lists();
      await page.click('[data-conflict="dup:x"] [data-conflict-action="disable_extra"]');
      await toast(page, "error", "Failed to change item state.");
      await eventually(async () => assert.ok((await lists()) > before, "analysed again after the failure"));
      assert.deepEqual((await args(page, "set_profile_item_enabled")).slice(1).map((a) => a.filename), ["x-2.jar", "x-3.jar"]);
    });
  },

  async "keyboard only: the update dialog's rows and buttons, then a conflict fix, with focus shown and given back"() {
    const a = record("a.jar", "2.0");
    const b = record("b.jar", "3.1");
    const dupes = [{ name: "fabric-api-0.92.0+1.20.1.jar", enabled: true }, { name: "fabric-api-0.91.0+1.20.1.jar", enabled: true }, { name: "jei-1.20.1-forge-15.2.0.jar", enabled: true }];
    const table = {
      ...MODPACK_TABLE,
      get_profiles: { ok: [FABRIC] },
      list_profile_items: { ok: dupes },
      check_profile_content_updates: { ok: [a, b] },
      apply_profile_content_updates: { ok: 1 },
      set_profile_item_enabled: { ok: null },
      get_effective_settings: { ok: { ram_mb: 4096 } },
    };
    await withShell({ table }, async ({ page }) => {
      await openManage(page);
      const check = '[data-action="check-updates"]';
      await page.locator(check).focus();
      await page.keyboard.press("Enter");
      await page.locator("[data-update]").first().waitFor();
      await eventually(async () => assert.ok(await activeMatches(page, '[role="dialog"] *'), "focus moved into the dialog"));
      await checkFocus(page, "update dialog");
      await tabTo(page, () => activeMatches(page, '[data-update="a.jar"] input'), "update dialog");
      await page.keyboard.press("Space");
      await eventually(async () => assert.equal(await page.locator('[data-update="a.jar"] input').isChecked(), false));
      await tabTo(page, () => activeMatches(page, '[data-action="update-selected"]'), "update dialog");
      await page.keyboard.press("Enter");
      await eventually(async () => assert.deepEqual((await args(page, "apply_profile_content_updates"))[0]?.updates, [request(b)]));
      await eventually(async () => assert.equal(await page.locator('[role="dialog"]').count(), 0));
      await focusBack(page, check, "focus is back on the check button after the update");
      await checkFocus(page, "after the update");

      // Escape closes the dialog without applying and gives focus back too.
      await page.keyboard.press("Enter");
      await page.locator("[data-update]").first().waitFor();
      await page.keyboard.press("Escape");
      await eventually(async () => assert.equal(await page.locator('[role="dialog"]').count(), 0));
      await focusBack(page, check, "focus is back on the check button after Escape");
      assert.equal((await invokes(page, "apply_profile_content_updates")).length, 1);

      // The profile settings dialog, opened from the manage view's button: its conflict fix by keyboard.
      const settings = '.mp-icon-button[title="Profile settings"]';
      await page.locator(settings).focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-conflict="dup:fabric-api"]').waitFor();
      await eventually(async () => assert.ok(await activeMatches(page, ".mp-settings *"), "focus moved into the settings dialog"));
      await tabTo(page, () => activeMatches(page, '[data-conflict="dup:fabric-api"] [data-conflict-action="keep_latest"]'), "settings dialog");
      // The next analysis finds the older file disabled.
      await answerWith(page, "list_profile_items", { ok: [dupes[0], { ...dupes[1], name: `${dupes[1].name}.disabled`, enabled: false }, dupes[2]] });
      await page.keyboard.press("Enter");
      await eventually(async () => assert.deepEqual((await args(page, "set_profile_item_enabled")).map((c) => c.filename), ["fabric-api-0.91.0+1.20.1.jar"]));
      // The fixed conflict's box goes away; focus stays in the dialog, where it can be seen.
      await eventually(async () => assert.ok(await activeMatches(page, ".mp-settings, .mp-settings *"), "focus stayed in the dialog"));
      await page.keyboard.press("Tab");
      await checkFocus(page, "settings dialog after the fix");
      assert.ok(await activeMatches(page, ".mp-settings *"), "Tab stays in the dialog");
      await page.keyboard.press("Escape");
      await eventually(async () => assert.equal(await page.locator(".mp-settings").count(), 0));
      await focusBack(page, settings, "focus is back on the settings button");
    });
  },
};

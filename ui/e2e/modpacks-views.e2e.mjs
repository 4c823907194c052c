// The Modpacks tab's create and manage views and its dialogs against the fake bridge.
import assert from "node:assert/strict";
import { eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { MODPACK_TABLE, PROFILES, openModpacks, profile, screenshotBoth } from "./modpacks-list.e2e.mjs";

const VERSIONS = [
  { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "" },
  { id: "24w14a", version_type: "snapshot", url: "https://meta.example/24w14a.json", release_time: "" },
];
const toasts = (page) => page.$$eval(".toast-message", (els) => els.map((e) => e.textContent));
const args = async (page, cmd) => (await invokes(page, cmd)).map((c) => c.args);

export const tests = {
  async "create view: the default name, a 50-character limit and a failed install that keeps the profile"() {
    const made = profile("p9", "Quilt 1.21", "1.21.4", "quilt");
    const table = {
      ...MODPACK_TABLE,
      fetch_all_versions: { ok: VERSIONS },
      fetch_quilt_loaders: { ok: [{ version: "0.28.0-beta.1", channel: "beta" }, { version: "0.27.1", channel: "stable" }] },
      fetch_fabric_loaders: { err: "сервер недоступен" },
      list_installed_versions: { ok: ["1.20.1"] },
      install_version: { err: "нет сети" },
      install_quilt: { ok: null },
      create_profile: { ok: made },
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('.mp-toolbar button:has-text("Create")');
      const name = page.locator('[data-field="profile-name"]');
      // The list's first release becomes the version; a failing loader list empties with a toast.
      await eventually(async () => assert.equal(await name.inputValue(), "Fabric 1.21"));
      await eventually(async () => assert.ok((await toasts(page)).includes("Failed to load loader versions: сервер недоступен")));
      await page.click('[data-loader="quilt"]');
      await page.locator('[data-dropdown="loader-version"]', { hasText: "0.27.1" }).waitFor();
      assert.equal(await name.inputValue(), "Quilt 1.21");
      await screenshotBoth(page, "modpacks-create", ".mp-tab");

      await name.fill("x".repeat(60));
      assert.equal((await name.inputValue()).length, 50);
      await page.locator(".mp-counter", { hasText: "50/50" }).waitFor();
      await name.fill("");
      await page.click('[data-action="create-profile"]');
      await page.locator('[data-modpack-view="manage"]').waitFor();
      assert.deepEqual(await args(page, "create_profile"), [
        { name: "Quilt 1.21", gameVersion: "1.21.4", loader: "quilt", loaderVersion: "0.27.1", iconSourcePath: null, initialSettings: null },
      ]);
      assert.deepEqual(await args(page, "install_version"), [{ versionId: "1.21.4", versionUrl: "https://meta.example/1.21.4.json" }]);
      assert.equal((await invokes(page, "install_quilt")).length, 0, "the chain went on after the failure");
      // The failed install's toast follows the whole chain of commands: on a busy machine that can
      // take longer than the default wait.
      await eventually(async () => assert.ok((await toasts(page)).includes("Profile created, but failed to install version: нет сети")), 10000);
      assert.deepEqual((await args(page, "set_selected_profile")).at(-1), { id: "p9" });
      // The download card of the version is gone again.
      assert.equal(await page.locator(".download-card").count(), 0);
    });
  },

  async "manage view: switching, adding and reordering content, the console pane and the splitter"() {
    const mods = [
      { name: "sodium.jar", enabled: true },
      { name: "old.jar.disabled", enabled: false },
    ];
    const packs = [
      { name: "a.zip", enabled: true },
      { name: "b.zip", enabled: true },
      { name: "c.zip", enabled: true },
      { name: "off.zip", enabled: false },
    ];
    const table = {
      ...MODPACK_TABLE,
      get_selected_profile: { ok: PROFILES[1] },
      list_profile_items: [{ ok: mods }, { ok: mods }, { ok: packs }],
      set_profile_item_enabled: { ok: null },
      add_profile_files: { ok: null },
      reorder_profile_resource_packs: { ok: null },
      "plugin:dialog|open": { ok: "/home/me/fresh.jar" },
    };
    await withShell({ table, storage: { modpack_manage_main_width_frac: "0.95" } }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"] .mp-card-body');
      await page.locator('[data-item="sodium.jar"]').waitFor();
      await screenshotBoth(page, "modpacks-manage", ".mp-tab");

      await page.click('[data-item="sodium.jar"] [role="switch"]');
      await eventually(async () => assert.deepEqual(await args(page, "set_profile_item_enabled"), [{ id: "p2", category: "mods", filename: "sodium.jar", enabled: false }]));
      await page.locator('[data-item="sodium.jar"].is-disabled').waitFor();

      // A single chosen file is a list of one, filtered to the tab's type by the dialog.
      await page.click('button:has-text("Add")');
      await page.click('[role="menuitem"]:has-text("Choose a file on this computer")');
      await eventually(async () => assert.deepEqual(await args(page, "add_profile_files"), [{ id: "p2", category: "mods", files: ["/home/me/fresh.jar"] }]));
      const dialog = (await args(page, "plugin:dialog|open"))[0];
      assert.deepEqual(dialog.options.filters, [{ name: "Files", extensions: ["jar"] }]);
      assert.equal(dialog.options.multiple, true);

      // Resource packs: three enabled ones can be reordered; moving the third to the top sends the
      // enabled names only.
      await page.click('[data-content-tab="resourcepacks"]');
      await page.locator('[data-item="c.zip"]').waitFor();
      await page.locator(".mp-items-heading", { hasText: "Disabled resource packs" }).waitFor();
      await page.click('[data-action="reorder"]');
      const handle = await page.locator('[data-item="c.zip"] .mp-drag-handle').boundingBox();
      const first = await page.locator('[data-item="a.zip"]').boundingBox();
      await page.mouse.move(handle.x + 4, handle.y + 4);
      await page.mouse.down();
      await page.mouse.move(handle.x + 4, handle.y + 2);
      await page.mouse.up();
      assert.equal((await invokes(page, "reorder_profile_resource_packs")).length, 0, "a press without a move reordered");
      await page.mouse.move(handle.x + 4, handle.y + 4);
      await page.mouse.down();
      await page.mouse.move(handle.x + 4, first.y + 2, { steps: 6 });
      await page.mouse.up();
      await eventually(async () => assert.deepEqual(await args(page, "reorder_profile_resource_packs"), [{ id: "p2", orderedNames: ["c.zip", "a.zip", "b.zip"] }]));
      // A search ends the reorder mode.
      await page.fill('.mp-main-toolbar input', "a");
      await page.locator('[data-action="reorder"]', { hasText: "Reorder" }).waitFor();
      await page.fill('.mp-main-toolbar input', "");

      // The stored share was out of bounds; a drag far right stops at 0.9 and is stored.
      const splitter = page.locator(".mp-splitter");
      assert.equal(await splitter.getAttribute("aria-valuenow"), "68");
      const box = await splitter.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + 40);
      await page.mouse.down();
      await page.mouse.move(1270, box.y + 40, { steps: 4 });
      await page.mouse.up();
      assert.equal(await splitter.getAttribute("aria-valuenow"), "90");
      assert.equal(await page.evaluate(() => localStorage.getItem("modpack_manage_main_width_frac")), "0.9");

      // Hiding the console is stored.
      await page.click('.mp-console button:has-text("Hide console")');
      assert.equal(await page.evaluate(() => localStorage.getItem("modpack_manage_console_expanded")), "0");
      assert.equal(await page.locator(".mp-console-lines").count(), 0);
    });
  },

  async "profile settings: memory saves once on release, the same version is refused, a vanilla change sends no loader"() {
    const table = {
      ...MODPACK_TABLE,
      get_effective_settings: { ok: { ram_mb: 6500, close_launcher_on_game_start: false, check_game_processes: true } },
      get_system_memory_gb: { ok: 128 },
      fetch_all_versions: { ok: [...VERSIONS, { id: "1.20.1", version_type: "release", url: "https://meta.example/1.20.1.json", release_time: "" }] },
      list_installed_versions: { ok: ["1.21.4"] },
      change_profile_version: { ok: { ...PROFILES[0], game_version: "1.21.4" } },
      // The pass after the change: nothing to update, no mod without a fitting release.
      check_profile_content_updates: { ok: [] },
      check_profile_incompatible_content: { ok: [] },
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p1"]', { button: "right" });
      await page.click('.context-menu-item:has-text("Settings")');
      const ram = page.locator('[data-setting="ram_mb"]');
      await ram.locator("text=6 GB").waitFor();
      assert.equal(await ram.locator("input").getAttribute("max"), "64");
      await screenshotBoth(page, "modpacks-settings", ".mp-settings");
      await ram.locator("input").evaluate((input) => {
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        set.call(input, "8");
        input.dispatchEvent(new Event("input", { bubbles: true }));
        input.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
      });
      await eventually(async () => assert.deepEqual(await args(page, "update_profile_settings"), [{ id: "p1", patch: { ram_mb: 8192 } }]));
      await page.click('[data-setting="check_game_processes"] button:has-text("No")');
      await eventually(async () => assert.deepEqual((await args(page, "update_profile_settings")).at(-1), { id: "p1", patch: { check_game_processes: false } }));

      await page.click('.mp-settings button:has-text("Change version")');
      await page.locator(".mp-version-change").waitFor();
      assert.equal(await page.locator('.mp-version-change [data-dropdown="loader-version"]').count(), 0);
      await screenshotBoth(page, "modpacks-version-change", ".mp-version-change");
      // The shell's Play-tab list reads the installed versions at start; the refusal reads nothing.
      const installedReads = (await invokes(page, "list_installed_versions")).length;
      await page.click('[data-action="change-version"]');
      await eventually(async () => assert.ok((await toasts(page)).includes("The profile already uses this version.")));
      assert.equal((await invokes(page, "list_installed_versions")).length, installedReads);

      await page.click('.mp-version-change [data-dropdown="game-version"]');
      await page.click('.mp-version-change [role="option"]:has-text("1.21.4")');
      await page.click('[data-action="change-version"]');
      await page.locator(".mp-version-change").waitFor({ state: "detached" });
      assert.deepEqual(await args(page, "change_profile_version"), [{ id: "p1", gameVersion: "1.21.4", loaderVersion: null }]);
      assert.equal((await invokes(page, "install_version")).length, 0, "an installed version was installed again");
      await eventually(async () => assert.ok((await toasts(page)).includes("Profile version changed.")));
      await page.locator(".mp-settings [data-current-version]", { hasText: "1.21.4" }).waitFor();
    });
  },

  async "backups and screenshots: creating blocks the dialog, a restore opens the new profile, deleting a screenshot"() {
    const backup = { id: "2026-06-01_12-00-00", profile_id: "p1", created_at: 1_780_315_200, size_bytes: 2048, path: "/b/x.zip", profile_name: "Survival" };
    const restored = profile("p7", "Survival (restored)", "1.20.1");
    const shots = Array.from({ length: 5 }, (_, i) => ({ name: `shot${i}.png`, path: `/s/shot${i}.png`, modified_at: 1_780_315_200 + i, size_bytes: 1000 * i }));
    const table = {
      ...MODPACK_TABLE,
      get_profiles: [{ ok: PROFILES }, { ok: [...PROFILES, restored] }],
      get_selected_profile: { ok: PROFILES[0] },
      list_profile_backups: [{ ok: [backup] }, { ok: [backup, { ...backup, id: "2026-06-02_12-00-00" }] }],
      create_profile_backup: { hold: true },
      restore_profile_backup_as_new: { ok: restored },
      list_screenshots: { ok: shots },
      get_screenshot_thumbnail: { ok: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+ip1sAAAAASUVORK5CYII=" },
      delete_screenshot: { ok: null },
    };
    await withShell({ table }, async ({ page }) => {
      page.on("dialog", (d) => d.accept());
      await openModpacks(page);
      await page.click('[data-profile-id="p1"] .mp-card-body');
      await page.click('[title="Screenshots"]');
      await page.locator(".mp-shot").first().waitFor();
      await eventually(async () => assert.ok((await args(page, "get_screenshot_thumbnail")).some((a) => a.name === "shot0.png" && a.maxSize === 1280)));
      await page.locator(".mp-shots-large img").waitFor();
      await eventually(async () => assert.equal(await page.locator(".mp-shot img").count(), 5));
      assert.ok((await args(page, "get_screenshot_thumbnail")).every((a) => a.maxSize === 1280 || a.maxSize === 256));
      await screenshotBoth(page, "modpacks-screenshots", ".mp-shots");
      await page.click('.mp-shots-preview button:has-text("Delete")');
      await page.locator(".mp-shots-preview", { hasText: "Select a screenshot to view it." }).waitFor();
      assert.deepEqual(await args(page, "delete_screenshot"), [{ profileId: "p1", name: "shot0.png" }]);
      assert.equal(await page.locator(".mp-shot").count(), 4);
      await page.click('.mp-shots button:has-text("Close")');

      await page.click('[title="Backups"]');
      await page.locator(`[data-backup="${backup.id}"]`).waitFor();
      await screenshotBoth(page, "modpacks-backups", ".mp-backups");
      await page.click('[data-action="create-backup"]');
      await page.locator('[data-action="create-backup"]', { hasText: "Creating backup…" }).waitFor();
      assert.equal(await page.locator(".mp-backups .ui-modal-close").isDisabled(), true);
      assert.equal(await page.locator('.mp-backup [data-action="restore"]').isDisabled(), true);
      await page.mouse.click(5, 400);
      assert.equal(await page.locator(".mp-backups").count(), 1, "the backdrop closed the dialog during a backup");
      assert.equal(await settle(page, "create_profile_backup", { ok: backup }), true);
      await page.locator('[data-backup="2026-06-02_12-00-00"]').waitFor();
      await page.click(`[data-backup="${backup.id}"] [data-action="restore"]`);
      await page.locator(".mp-backups").waitFor({ state: "detached" });
      await page.locator("h1.mp-tab-title", { hasText: "Survival (restored)" }).waitFor();
      assert.deepEqual(await args(page, "restore_profile_backup_as_new"), [{ profileId: "p1", backupId: backup.id }]);
      await eventually(async () => assert.ok((await toasts(page)).includes("Backup restored as profile “Survival (restored)”.")));
    });
  },
};

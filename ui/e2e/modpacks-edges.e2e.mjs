// The Modpacks tab against the fake bridge, the harder cases: sidebar pins, files dropped from the
// system on the manage and import views, imports, a profile's Java page and version change, content
// rows, and the backups and screenshots dialogs.
import assert from "node:assert/strict";
import { emit, eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { MODPACK_TABLE, PROFILES, openModpacks, profile, screenshotBoth } from "./modpacks-list.e2e.mjs";

const VERSIONS = [
  { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "" },
  { id: "1.20.4", version_type: "release", url: "https://meta.example/1.20.4.json", release_time: "" },
];
const toasts = (page) => page.$$eval(".toast-message", (els) => els.map((e) => e.textContent));
const args = async (page, cmd) => (await invokes(page, cmd)).map((c) => c.args);
const menuItem = (page, text) => page.locator(".context-menu-item", { hasText: text });
const THUMB = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+ip1sAAAAASUVORK5CYII=";

/** A file-drag step at a page point, reported in physical pixels as the shell does. */
const fileDrag = (page, kind, paths, point, scale) =>
  emit(page, "file-drag", { kind, paths, position: point ? { x: point.x * scale, y: point.y * scale } : null });

export const tests = {
  async "pins and shortcuts: the context menu pins and unpins a profile in the sidebar, Ctrl+N and Ctrl+I open the create and import views"() {
    await withShell({ table: MODPACK_TABLE }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"]', { button: "right" });
      await menuItem(page, "Pin to sidebar").click();
      await page.locator('.sidebar [data-pinned="p2"]').waitFor();
      await page.locator('[data-profile-id="p2"] img[src$="favorite.png"]').waitFor();
      assert.equal(await page.locator('[data-profile-id="p1"] img[src$="favorite.png"]').count(), 0);

      await page.click('[data-profile-id="p2"]', { button: "right" });
      await menuItem(page, "Unpin from sidebar").click();
      await page.locator('.sidebar [data-pinned="p2"]').waitFor({ state: "detached" });
      assert.equal(await page.locator('[data-profile-id="p2"] img[src$="favorite.png"]').count(), 0);

      await page.keyboard.press("Control+n");
      await page.locator('[data-modpack-view="create"]').waitFor();
      await page.keyboard.press("Control+i");
      await page.locator('[data-modpack-view="import"]').waitFor();
    });
  },

  async "file drops: the manage view takes fitting files dropped on its list, the import view a pack anywhere"() {
    const made = profile("p8", "Pack", "1.20.1");
    const table = {
      ...MODPACK_TABLE,
      "plugin:window|scale_factor": { ok: 2 },
      list_profile_items: { ok: [{ name: "sodium.jar", enabled: true }] },
      add_profile_files: { ok: null },
      import_mrpack_as_new_profile: { ok: made },
      get_profiles: [{ ok: PROFILES }, { ok: [...PROFILES, made] }],
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"] .mp-card-body');
      await page.locator('[data-item="sodium.jar"]').waitFor();
      const list = page.locator(".mp-item-list");
      const box = await list.boundingBox();
      const inside = { x: box.x + 10, y: box.y + 10 };
      const corner = { x: box.x + box.width, y: box.y + box.height };
      const outside = { x: box.x + 10, y: box.y - 20 };

      // Hovering lights the list only over it (the far corner counts), leaving ends it.
      await fileDrag(page, "over", ["/home/me/a.jar"], corner, 2);
      await page.locator(".mp-item-list.is-drop-target").waitFor();
      await fileDrag(page, "over", ["/home/me/a.jar"], outside, 2);
      await page.locator(".mp-item-list.is-drop-target").waitFor({ state: "detached" });
      await fileDrag(page, "over", ["/home/me/a.jar"], inside, 2);
      await page.locator(".mp-item-list.is-drop-target").waitFor();
      await fileDrag(page, "leave", [], null, 2);
      await page.locator(".mp-item-list.is-drop-target").waitFor({ state: "detached" });

      // A drop beside the list adds nothing; a zip is no mod; the fitting files of a drop are added.
      await fileDrag(page, "drop", ["/home/me/a.jar"], outside, 2);
      await fileDrag(page, "drop", ["/home/me/pack.zip"], inside, 2);
      await eventually(async () => assert.ok((await toasts(page)).includes("No files fit this tab.")));
      assert.equal((await invokes(page, "add_profile_files")).length, 0);
      await page.click('[data-content-tab="resourcepacks"]');
      await fileDrag(page, "drop", ["/home/me/notes.txt", "/home/me/Faithful.ZIP"], inside, 2);
      await eventually(async () => assert.deepEqual(await args(page, "add_profile_files"), [{ id: "p2", category: "resourcepacks", files: ["/home/me/Faithful.ZIP"] }]));
      await eventually(async () => assert.ok((await toasts(page)).includes("Files added.")));

      // Once the view is left, drops there do nothing; a pack dropped on the list view is not imported.
      await page.click('.mp-manage-right button:has-text("Back to profiles")');
      await fileDrag(page, "drop", ["/home/me/more.zip", "/home/me/x.mrpack"], inside, 2);
      await page.waitForTimeout(200);
      assert.equal((await invokes(page, "add_profile_files")).length, 1);
      assert.equal((await invokes(page, "import_mrpack_as_new_profile")).length, 0);

      // On the import view the first pack among the dropped files is imported, wherever it lands.
      await page.click('.mp-toolbar button:has-text("Import")');
      await page.locator(".mp-dropzone").waitFor();
      await fileDrag(page, "drop", ["/home/me/readme.txt", "/home/me/Big Pack.MRPACK", "/home/me/other.mrpack"], { x: 5, y: 5 }, 2);
      await page.locator("h1.mp-tab-title", { hasText: "Pack" }).waitFor();
      assert.deepEqual(await args(page, "import_mrpack_as_new_profile"), [{ mrpackPath: "/home/me/Big Pack.MRPACK" }]);
    });
  },

  async "import view: a cancelled pack download, default folders, scans and another launcher's instance"() {
    const made = profile("p8", "Old world", "1.19.2", "forge");
    const found = [
      { id: "i1", launcher_type: "unknown", path: "/home/me/prism/instances/Old world", display_name: "Old world", loader: "forge", game_version: "1.19.2", icon_path: "/home/me/prism/icons/old.png", mods_count: 40, approx_size_bytes: 52_428_800, last_modified: 10 },
      { id: "i2", launcher_type: "prism_launcher", path: "/home/me/prism/instances/Another", display_name: "Another", loader: null, game_version: "1.21.1", icon_path: null, last_modified: 20 },
    ];
    const table = {
      ...MODPACK_TABLE,
      "plugin:dialog|open": { ok: "/home/me/Downloads/Big Pack.MRPACK" },
      import_mrpack_as_new_profile: { hold: true },
      cancel_download: { ok: null },
      default_external_launcher_path: { ok: "/home/me/prism" },
      list_importable_instances: [{ ok: [] }, { ok: found }],
      import_selected_external_instance: { ok: made },
      get_profiles: [{ ok: PROFILES }, { ok: [...PROFILES, made] }],
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('.mp-toolbar button:has-text("Import")');

      // The pack's download card follows the file progress; Cancel ends it and says so, not an error.
      await page.click('button:has-text("Choose .mrpack file")');
      await page.locator(".download-card-label", { hasText: "Big Pack" }).waitFor();
      await emit(page, "mrpack-import-progress", { phase: "files", current: 3, total: 12, message: "sodium.jar" });
      await page.locator('[data-progress="mrpack"]', { hasText: "Downloading files: 3 of 12" }).waitFor();
      await page.locator(".download-card-percent", { hasText: "25%" }).waitFor();
      await page.click('[data-progress="mrpack"] button:has-text("Cancel")');
      await page.locator(".download-card").waitFor({ state: "detached" });
      assert.equal((await invokes(page, "cancel_download")).length, 1);
      assert.equal(await settle(page, "import_mrpack_as_new_profile", { err: "stopped by request" }), true);
      await eventually(async () => assert.ok((await toasts(page)).includes("Modpack import cancelled.")));
      assert.ok(!(await toasts(page)).some((t) => t.startsWith("Failed to import")));

      // "Detect automatically" keeps the path blank and scans without one.
      await page.click('.mp-external button:has-text("Find instances")');
      await page.locator(".mp-scan-message", { hasText: "No instances found." }).waitFor();
      assert.deepEqual(await args(page, "list_importable_instances"), [{ launcherType: "auto", basePath: null }]);
      assert.equal((await invokes(page, "default_external_launcher_path")).length, 0);

      // A chosen launcher fills in its default folder; an instance of unknown kind goes in as that launcher.
      await page.click('.mp-external .mp-dropdown:has-text("Detect automatically")');
      await page.click('.mp-external [role="option"]:has-text("PrismLauncher")');
      const path = page.locator(".mp-external input").first();
      await eventually(async () => assert.equal(await path.inputValue(), "/home/me/prism"));
      assert.deepEqual(await args(page, "default_external_launcher_path"), [{ launcherType: "prism_launcher" }]);
      await page.click('.mp-external button:has-text("Find instances")');
      await page.locator(".mp-instance", { hasText: "Old world" }).waitFor();
      assert.deepEqual(await page.$$eval(".mp-instance .ui-subtitle", (els) => els.map((e) => e.textContent)), ["Another", "Old world"]);
      // An icon file is shown through the asset address; one that cannot be shown gives way to ours.
      const icon = page.locator('.mp-instance:has-text("Old world") img');
      await eventually(async () => assert.match(await icon.getAttribute("src"), /modpack_icon\.png$/));
      assert.ok((await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name))).some((n) => n.includes("/asset/") && n.includes("old.png")));
      await screenshotBoth(page, "modpacks-import", ".mp-tab");
      await page.click('.mp-instance:has-text("Old world") button:has-text("Import")');
      await page.locator("h1.mp-tab-title", { hasText: "Old world" }).waitFor();
      assert.deepEqual(await args(page, "import_selected_external_instance"), [
        {
          launcherType: "prism_launcher",
          basePath: "/home/me/prism",
          instancePath: "/home/me/prism/instances/Old world",
          displayName: "Old world",
          loader: "forge",
          gameVersion: "1.19.2",
          iconPath: "/home/me/prism/icons/old.png",
        },
      ]);
    });
  },

  async "profile settings: the Java page edits the profile's record, a pending memory value is saved on close"() {
    const java = { use_custom_jvm_args: true, java_path: null, xms: "2G", xmx: "20G", jvm_args: null, preset: "balanced", prefer_ipv6_network: false };
    const table = {
      ...MODPACK_TABLE,
      get_effective_settings: { ok: { ram_mb: 4096 } },
      get_system_memory_gb: { err: "no answer" },
      get_profile_java_settings: { ok: java },
      list_installed_java_runtimes: { ok: [] },
      set_profile_java_settings: { ok: null },
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p1"]', { button: "right" });
      await menuItem(page, "Settings").click();
      await page.locator('[data-setting="ram_mb"]').waitFor();
      // The failed memory answer leaves 16 GB for the Java page (20 GB is too much there); the
      // profile's own slider runs to 64 GB whatever the machine says.
      assert.equal(await page.locator('[data-setting="ram_mb"] input').getAttribute("max"), "64");

      await page.click('.mp-settings [role="tab"]:has-text("Java")');
      await page.locator('.mp-settings [data-testid="java-page"][data-profile="p1"]').waitFor();
      assert.deepEqual(await args(page, "get_profile_java_settings"), [{ id: "p1" }]);
      await screenshotBoth(page, "modpacks-settings-java", ".mp-settings");
      // The page's own dialogs open over the settings dialog, not inside it.
      await page.click('.mp-settings [data-testid="java-verify"]');
      const verify = page.locator('.ui-modal[aria-labelledby="ui-modal-title"]', { hasText: "Verify Java" });
      await verify.waitFor();
      await screenshotBoth(page, "modpacks-settings-java-verify", '.ui-modal[aria-labelledby="ui-modal-title"]');
      const top = await verify.evaluate((box) => {
        const r = box.getBoundingClientRect();
        return box.contains(document.elementFromPoint(r.left + r.width / 2, r.top + 8)) && r.top >= 0 && r.bottom <= window.innerHeight;
      });
      assert.equal(top, true, "the Java page's dialog is hidden or cut off");
      await verify.locator(".ui-modal-close").click();
      await verify.waitFor({ state: "detached" });
      assert.equal(await page.locator(".mp-settings").count(), 1);
      await page.click('.mp-settings [data-testid="java-save"]');
      await page.locator('[data-testid="java-general-error"]', { hasText: "Use not more than 14GB" }).waitFor();
      assert.equal((await invokes(page, "set_profile_java_settings")).length, 0);
      await page.fill('.mp-settings input[data-testid="java-xmx"]', "8G");
      await page.click('.mp-settings [data-testid="java-save"]');
      await eventually(async () => assert.deepEqual(await args(page, "set_profile_java_settings"), [{ id: "p1", settings: { ...java, xmx: "8G" } }]));
      assert.equal((await invokes(page, "set_java_settings")).length, 0, "the launcher-wide record was written");

      // Back on the general page: a slider move followed at once by closing saves that value once.
      await page.click('.mp-settings [role="tab"]:has-text("General")');
      await page.locator('[data-setting="ram_mb"] input').evaluate((input) => {
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        set.call(input, "6");
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await page.click(".mp-settings .ui-modal-close");
      await page.locator(".mp-settings").waitFor({ state: "detached" });
      await eventually(async () => assert.deepEqual(await args(page, "update_profile_settings"), [{ id: "p1", patch: { ram_mb: 6144 } }]));
      await page.waitForTimeout(600);
      assert.equal((await invokes(page, "update_profile_settings")).length, 1, "the timer saved the value again");
    });
  },

  async "version change of a Fabric profile: the loader list follows the game version, a failed install changes nothing"() {
    const table = {
      ...MODPACK_TABLE,
      fetch_all_versions: { ok: VERSIONS },
      // p2 is Fabric 0.16.5 on 1.20.4; on 1.21.4 that loader is listed again and stays chosen.
      fetch_fabric_loaders: [{ ok: [{ version: "0.16.9", channel: "stable" }, { version: "0.16.5", channel: "stable" }] }, { ok: [{ version: "0.17.0-beta", channel: "beta" }, { version: "0.16.5", channel: "stable" }] }],
      list_installed_versions: { ok: [] },
      install_version: { err: "disk full" },
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"]', { button: "right" });
      await menuItem(page, "Settings").click();
      await page.click('.mp-settings button:has-text("Change version")');
      const loader = page.locator('.mp-version-change [data-dropdown="loader-version"]');
      await loader.filter({ hasText: "0.16.5" }).waitFor();
      await page.locator(".mp-version-change", { hasText: "Loader version (Fabric)" }).waitFor();
      await page.click('[data-action="change-version"]');
      await eventually(async () => assert.ok((await toasts(page)).includes("The profile already uses this version.")));

      await page.click('.mp-version-change [data-dropdown="game-version"]');
      await page.click('.mp-version-change [role="option"]:has-text("1.21.4")');
      await eventually(async () => assert.deepEqual(await args(page, "fetch_fabric_loaders"), [{ gameVersion: "1.20.4" }, { gameVersion: "1.21.4" }]));
      await loader.filter({ hasText: "0.16.5" }).waitFor();
      await page.click('[data-action="change-version"]');
      await eventually(async () => assert.ok((await toasts(page)).includes("Failed to change profile version: disk full")));
      assert.deepEqual(await args(page, "install_version"), [{ versionId: "1.21.4", versionUrl: "https://meta.example/1.21.4.json" }]);
      assert.equal((await invokes(page, "change_profile_version")).length, 0);
      assert.equal(await page.locator('[data-action="change-version"]').isDisabled(), false);
      await page.click('.mp-version-change button:has-text("Cancel")');
      await page.locator(".mp-settings [data-current-version]", { hasText: "1.20.4 · Fabric 0.16.5" }).waitFor();
    });
  },

  async "content rows: titles from metadata, a lone pack cannot be reordered, enabling a shader reloads the list"() {
    const shadersBefore = [
      { name: "complementary.zip", enabled: true },
      { name: "bsl.zip", enabled: false },
    ];
    const table = {
      ...MODPACK_TABLE,
      list_profile_items: [
        { ok: [{ name: "sodium.jar", enabled: true }, { name: "lithium.jar", enabled: true }] },
        { ok: [{ name: "only.zip", enabled: true }, { name: "off.zip", enabled: false }] },
        { ok: shadersBefore },
        { ok: [{ name: "bsl.zip", enabled: true }, { name: "complementary.zip", enabled: false }] },
        { ok: [{ name: "lithium.jar", enabled: true }] },
      ],
      resolve_profile_item_metadata: {
        ok: [
          { filename: "sodium.jar", title: "Sodium", source: "modrinth" },
          { filename: "lithium.jar", title: "lithium.jar", source: "curseforge" },
        ],
      },
      set_profile_item_enabled: { ok: null },
      delete_item: { ok: null },
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"] .mp-card-body');
      // A title unlike the file name gets the file name below it; one equal to it shows once.
      await page.locator('[data-item="sodium.jar"] .ui-body', { hasText: "Sodium" }).waitFor();
      assert.equal(await page.locator('[data-item="sodium.jar"] .ui-caption').innerText(), "sodium.jar");
      assert.equal(await page.locator('[data-item="lithium.jar"] .ui-caption').count(), 0);
      assert.equal(await page.locator('[data-item="sodium.jar"] .ui-caption img[src$="Modrinth_Logo.png"]').count(), 1);
      assert.equal(await page.locator('[data-item="lithium.jar"] .ui-body img[src$="curseforge.png"]').count(), 1);
      await page.click('[data-item="sodium.jar"] [title="Delete"]');
      await page.locator('[data-item="sodium.jar"]').waitFor({ state: "detached" });
      assert.deepEqual(await args(page, "delete_item"), [{ id: "p2", category: "mods", filename: "sodium.jar" }]);

      await page.click('[data-content-tab="resourcepacks"]');
      await page.locator('[data-item="only.zip"]').waitFor();
      assert.equal(await page.locator('[data-action="reorder"]').isDisabled(), true);

      await page.click('[data-content-tab="shaderpacks"]');
      await page.locator('[data-item="bsl.zip"].is-disabled').waitFor();
      await page.click('[data-item="bsl.zip"] [title="Enable shader"]');
      await page.locator('[data-item="complementary.zip"].is-disabled').waitFor();
      assert.equal(await page.locator('[data-item="bsl.zip"].is-disabled').count(), 0);
      assert.deepEqual(await args(page, "set_profile_item_enabled"), [{ id: "p2", category: "shaderpacks", filename: "bsl.zip", enabled: true }]);
      await page.locator(".mp-items-heading", { hasText: "Inactive shaders" }).waitFor();
    });
  },

  async "backups and screenshots: another profile's backup leaves the dialog alone, the gallery keeps 48 thumbnails"() {
    const backup = { id: "2026-06-01_12-00-00", profile_id: "p1", created_at: 1_780_315_200, size_bytes: 2048, path: "/b/x.zip", profile_name: "Survival" };
    const shots = Array.from({ length: 60 }, (_, i) => ({ name: `shot${String(i).padStart(2, "0")}.png`, path: `/s/${i}.png`, modified_at: 1_780_315_200 + i, size_bytes: 0 }));
    const table = {
      ...MODPACK_TABLE,
      get_selected_profile: { ok: PROFILES[0] },
      list_profile_backups: [{ ok: [backup] }, { ok: [] }],
      create_profile_backup: { hold: true },
      delete_profile_backup: { ok: null },
      restore_profile_backup_as_new: { err: "archive damaged" },
      list_screenshots: [{ ok: shots }, { ok: shots.slice(1) }],
      get_screenshot_thumbnail: { ok: THUMB },
    };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"]', { button: "right" });
      await menuItem(page, "Create backup").click();
      await page.click('[data-profile-id="p1"]', { button: "right" });
      await menuItem(page, "Backups").click();
      await page.locator(`[data-backup="${backup.id}"]`).waitFor();
      assert.equal(await settle(page, "create_profile_backup", { ok: { ...backup, profile_id: "p2" } }), true);
      await eventually(async () => assert.ok((await toasts(page)).includes("Backup created.")));
      assert.equal((await invokes(page, "list_profile_backups")).length, 1, "another profile's backup reloaded this list");
      // The toast is read over the open dialog's dim layer, and the dialog's body hides what lies
      // below it where the Linux look turns blur off.
      const toastOnTop = await page.$eval(".toast-message", (el) => {
        const r = el.getBoundingClientRect();
        return el.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
      });
      assert.equal(toastOnTop, true, "the toast lies under the dialog");
      const base = await page.$eval(".mp-backups", (el) => ({
        linux: document.documentElement.classList.contains("launcher-linux"),
        color: getComputedStyle(el).backgroundColor,
      }));
      assert.equal(base.linux, true);
      const alpha = Number((base.color.match(/^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)$/) ?? [0, 1])[1]);
      assert.equal(alpha, 1, `the dialog's base is see-through: ${base.color}`);

      // A failed restore keeps the dialog and says why; deleting reloads the list.
      await page.click(`[data-backup="${backup.id}"] [data-action="restore"]`);
      await eventually(async () => assert.ok((await toasts(page)).includes("Failed to restore backup: archive damaged")));
      assert.equal(await page.locator(".mp-backups").count(), 1);
      await page.click(`[data-backup="${backup.id}"] [data-action="delete"]`);
      await page.locator(".mp-backups", { hasText: "No backups yet." }).waitFor();
      assert.deepEqual(await args(page, "delete_profile_backup"), [{ profileId: "p1", backupId: backup.id }]);
      await page.click(".mp-backups .ui-modal-close");

      // Scrolling through 60 screenshots keeps the 48 thumbnails that came last; a small answer
      // size at most three at a time.
      await page.click('[data-profile-id="p1"] .mp-card-body');
      await page.click('[title="Screenshots"]');
      await page.locator('[data-shot="shot00.png"]').waitFor();
      const scroller = page.locator(".mp-shots-scroll");
      for (let i = 0; i < 40; i++) {
        await scroller.evaluate((el) => el.scrollBy(0, 120));
        await page.waitForTimeout(30);
      }
      await page.locator('[data-shot="shot59.png"] img').waitFor();
      await eventually(async () => assert.equal(await page.locator(".mp-shot img").count(), 48));
      assert.equal(await page.locator('[data-shot="shot00.png"] img').count(), 0);
      const small = (await args(page, "get_screenshot_thumbnail")).filter((a) => a.maxSize === 256);
      assert.equal(new Set(small.map((a) => a.name)).size, 60);

      // After a refresh without the selected screenshot, the first one is selected.
      await page.locator(".mp-shots-preview .ui-subtitle", { hasText: "shot00.png" }).waitFor();
      await page.click('.mp-shots button:has-text("Refresh")');
      await page.locator(".mp-shots-preview .ui-subtitle", { hasText: "shot01.png" }).waitFor();
      assert.equal(await page.locator(".mp-shot").count(), 59);
    });
  },

  async "a long file name in the content list ends in an ellipsis and shows whole on hover"() {
    const long = `${"very-long-mod-name-".repeat(12)}1.20.1.jar`;
    const table = { ...MODPACK_TABLE, get_selected_profile: { ok: PROFILES[1] }, list_profile_items: { ok: [{ name: long, enabled: true }] } };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      await page.click('[data-profile-id="p2"] .mp-card-body');
      const name = page.locator(`[data-item="${long}"] .mp-name-text`).first();
      await name.waitFor();
      const look = await name.evaluate((el) => ({
        cut: el.scrollWidth > el.clientWidth,
        overflow: getComputedStyle(el).textOverflow,
        title: el.getAttribute("title"),
        text: el.textContent,
      }));
      assert.deepEqual(look, { cut: true, overflow: "ellipsis", title: long, text: long });
    });
  },
};

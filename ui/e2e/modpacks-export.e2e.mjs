// The build export dialog against the fake bridge, on the page's fake clock: the tree and its
// selection, presets and chips, the search, the automatic preview (newest answer only), the
// progress with its speed, no close while exporting, and the finished panel.
import assert from "node:assert/strict";
import { emit, eventually, invokes, settle, waitRunning, withShell } from "./fake-bridge.mjs";
import { shootAndCheck } from "./layout-check.mjs";
import { MODPACK_TABLE, PROFILES } from "./modpacks-list.e2e.mjs";

const T0 = Date.UTC(2026, 5, 1, 12);
const file = (path, size) => ({ path, name: path.split("/").at(-1), is_dir: false, size, children: null });
const dir = (path, children) => ({ path, name: path.split("/").at(-1), is_dir: true, size: children.reduce((s, c) => s + c.size, 0), children });
export const TREE = [
  dir("config", [file("config/a.toml", 1000), file("config/b.toml", 2000)]),
  dir("logs", [file("logs/latest.log", 50)]),
  dir("mods", [file("mods/sodium.jar", 500_000), file("mods/own.jar", 4000)]),
  dir("saves", [dir("saves/World", [file("saves/World/level.dat", 900)])]),
  file("options.txt", 120),
];
const PREVIEW = (n) => ({
  files: [
    { path: "mods/sodium.jar", size: 500_000, source: "modrinth" },
    { path: "overrides/mods/own.jar", size: 4000, source: "override" },
    ...Array.from({ length: n }, (_, i) => ({ path: `overrides/config/f${i}.toml`, size: 10, source: "override" })),
  ],
  total_bytes: 9000,
  download_bytes: 500_000,
  resolved_count: 1,
  override_count: n + 1,
});

const node = (page, path) => page.locator(`[data-node="${path}"]`);
const stateOf = (page, path) => node(page, path).getAttribute("data-state");
const summary = (page) => page.locator('[data-testid="export-summary"]').textContent();
const previews = async (page) => (await invokes(page, "preview_export")).map((c) => c.args);

async function shootBoth(page, name) {
  for (const [w, h] of [
    [1280, 720],
    [960, 600],
  ]) {
    await page.setViewportSize({ width: w, height: h });
    await page.clock.runFor(100);
    await shootAndCheck(page, `${name}-${w}x${h}`, '[data-testid="export-dialog"]');
  }
  await page.setViewportSize({ width: 1280, height: 720 });
}

export async function openExport(page) {
  await page.click('[data-tab="modpacks"]');
  await waitRunning(page, '[data-profile-id="p2"] .mp-card-body', 15000);
  await page.click('[data-profile-id="p2"] .mp-card-body');
  await waitRunning(page, '[data-action="export-build"]', 15000);
  await page.click('[data-action="export-build"]');
  await page.locator('[data-testid="export-dialog"]').waitFor();
}

const TABLE = {
  ...MODPACK_TABLE,
  get_selected_profile: { ok: PROFILES[1] },
  list_build_files: { ok: TREE },
  preview_export: { hold: true },
  export_build: { hold: true },
  "plugin:dialog|save": { ok: "/home/me/Downloads/Skyblock-p2.mrpack" },
  "plugin:opener|reveal_item_in_dir": { ok: null },
};

export const tests = {
  async "selection: default, split folders, presets, chips and the search; the automatic preview keeps the newest answer"() {
    await withShell({ clock: T0, table: TABLE }, async ({ page }) => {
      await openExport(page);
      await node(page, "config/a.toml").waitFor();
      // The recommended entries that exist: config, mods, options.txt.
      assert.deepEqual(await Promise.all(["config", "logs", "mods", "saves", "options.txt"].map((p) => stateOf(page, p))), ["all", "none", "all", "none", "all"]);
      assert.match(await summary(page), /^Selected: 5 \(/);
      assert.deepEqual(await page.$$eval("[data-chip]", (els) => els.map((e) => e.dataset.chip)), ["mods", "config", "options.txt"]);

      // Unchecking one file of config splits it; config shows partly selected, its chip too.
      await node(page, "config/b.toml").locator("input").click();
      assert.equal(await stateOf(page, "config"), "some");
      assert.ok(await node(page, "config").locator("input").evaluate((i) => i.indeterminate));
      assert.match((await page.locator('[data-chip="config"]').getAttribute("class")) ?? "", /chip-some/);
      // A second change within 450 ms restarts the wait: one request, with the split selection.
      await page.clock.runFor(300);
      await node(page, "options.txt").locator("input").click();
      await page.clock.runFor(449);
      assert.equal((await previews(page)).length, 0);
      await page.clock.runFor(1);
      await eventually(async () => assert.equal((await previews(page)).length, 1));
      const first = (await previews(page))[0];
      assert.deepEqual([...first.selected].sort(), ["config/a.toml", "mods"]);
      assert.deepEqual(first.ignores, ["logs/", "crash-reports/", "screenshots/", "saves/", ".cache/", "cache/", "*.log", "config.json", "settings.json", ".launcher/", ".fabric/"]);
      assert.equal(first.format, "mrpack");

      // Ignore text with a comment and blanks, then ZIP: a newer request; the older answer is dropped.
      await page.fill('[data-field="ignores"]', "  *.log \n# not me\n\nsaves/");
      await page.click('[data-format="zip"]');
      await page.clock.runFor(450);
      await eventually(async () => assert.equal((await previews(page)).length, 2));
      assert.deepEqual((await previews(page))[1].ignores, ["*.log", "saves/"]);
      assert.equal((await previews(page))[1].format, "zip");
      await settle(page, "preview_export", { ok: PREVIEW(0) });
      await page.clock.runFor(50);
      assert.equal(await page.locator('[data-testid="export-preview"]').count(), 0, "a stale answer was shown");
      assert.equal(await page.locator('[data-action="preview"]').textContent(), "Preparing preview…");
      await settle(page, "preview_export", { ok: PREVIEW(402) });
      await page.locator('[data-testid="export-preview"]').waitFor();
      assert.equal(await page.locator('[data-action="preview"]').textContent(), "Preview");
      assert.equal(await page.locator("[data-preview-file]").count(), 400);
      await page.locator('[data-testid="export-preview"] >> text=… +4').waitFor();
      // ZIP names no Modrinth downloads in the totals.
      assert.doesNotMatch(await page.locator('[data-testid="export-preview"] .ui-meta').first().textContent(), /Linked mods/);

      // Presets and checking a folder after some of its files.
      await page.click('[data-preset="minimal"]');
      assert.deepEqual(await Promise.all(["config", "mods", "options.txt", "saves"].map((p) => stateOf(page, p))), ["all", "all", "all", "none"]);
      await node(page, "mods/own.jar").locator("input").click();
      await node(page, "mods").locator("input").click();
      assert.equal(await stateOf(page, "mods"), "all");
      await page.click('[data-chip="config"]');
      assert.equal(await stateOf(page, "config"), "none");
      await page.click('button:has-text("Clear all")');
      assert.match(await summary(page), /^Selected: 0 /);
      await page.click('[data-action="preview"]');
      await page.locator('.toast-message:has-text("Select at least one file or folder.")').waitFor();

      // The search: a folder without a match shows its matches only; checking it takes the folder.
      await page.fill('[data-field="export-search"]', "LEVEL");
      await node(page, "saves/World/level.dat").waitFor();
      assert.deepEqual(await page.$$eval("[data-node]", (els) => els.map((e) => e.dataset.node)), ["saves", "saves/World", "saves/World/level.dat"]);
      await node(page, "saves").locator("input").click();
      await page.fill('[data-field="export-search"]', "nothing here");
      await page.locator("text=Nothing found.").waitFor();
      await page.fill('[data-field="export-search"]', "");
      assert.equal(await stateOf(page, "saves"), "all");
    });
  },

  async "export: the save dialog, the 8% bar, the speed, no close while exporting, the finished panel"() {
    await withShell({ clock: T0, table: { ...TABLE, preview_export: { ok: PREVIEW(3) } } }, async ({ page }) => {
      await openExport(page);
      await node(page, "config").waitFor();
      await page.clock.runFor(450);
      await page.locator('[data-testid="export-preview"]').waitFor();
      await page.locator('[data-testid="export-preview"] >> text=Linked mods: 1').waitFor();
      await page.locator(".mp-export-cdn").first().waitFor();
      await shootBoth(page, "export-tree-preview");

      await page.click('[data-action="export"]');
      await page.locator('[data-testid="export-progress"]').waitFor();
      const save = (await invokes(page, "plugin:dialog|save"))[0].args.options;
      assert.deepEqual([save.defaultPath, save.filters], ["Skyblock-p2.mrpack", [{ name: "Modrinth pack", extensions: ["mrpack"] }]]);
      const sent = (await invokes(page, "export_build"))[0].args;
      assert.deepEqual([sent.buildId, sent.format, sent.outPath], ["p2", "mrpack", "/home/me/Downloads/Skyblock-p2.mrpack"]);

      // Five files of no bytes in all: the 8% bar and no percentage.
      await emit(page, "export-progress", { bytes_written: 0, total_bytes: 0, current_file: "" });
      const bar = page.locator(".mp-export-bar > div");
      assert.equal(await bar.evaluate((el) => el.style.width), "8%");
      assert.doesNotMatch(await page.locator('[data-testid="export-bytes"]').textContent(), /%/);
      await page.locator('[data-testid="export-progress"] >> text=Exporting…').waitFor();
      await emit(page, "export-progress", { bytes_written: 1000, total_bytes: 4000, current_file: "config/a.toml" });
      await page.clock.runFor(500);
      await emit(page, "export-progress", { bytes_written: 2000, total_bytes: 4000, current_file: "mods/own.jar" });
      await eventually(async () => assert.equal(await bar.evaluate((el) => el.style.width), "50%"));
      // 1,000 bytes in 500 ms.
      assert.match(await page.locator('[data-testid="export-speed"]').textContent(), /^2(\.0)?\s?KB\/s$/);
      assert.match(await page.locator('[data-testid="export-bytes"]').textContent(), /50%$/);
      await shootBoth(page, "export-progress");

      // No way out while exporting: the backdrop, Escape and the close button.
      await page.mouse.click(5, 700);
      await page.keyboard.press("Escape");
      assert.equal(await page.locator('[data-testid="export-dialog"]').count(), 1);
      assert.ok(await page.locator('[data-testid="export-dialog"] .ui-modal-close').isDisabled());
      assert.ok(await page.locator('[data-format="zip"]').isDisabled());

      await emit(page, "export-finished", { path: "/home/me/Downloads/Skyblock-p2.mrpack", skipped_files: ["mods/gone.jar"], resolved_count: 1, override_count: 4 });
      await page.locator('[data-testid="export-finished"]').waitFor();
      assert.equal(await page.locator('[data-testid="export-finished"] .ui-body').textContent(), "Export finished · Linked mods: 1 · Files in archive: 4");
      assert.equal(await page.locator('[data-testid="export-path"]').textContent(), "/home/me/Downloads/Skyblock-p2.mrpack");
      await page.locator('[data-testid="export-skipped"] >> text=mods/gone.jar').waitFor();
      await page.locator('.toast-message:has-text("Profile exported.")').waitFor();
      await shootBoth(page, "export-finished");
      await page.click('[data-action="reveal"]');
      await eventually(async () => assert.deepEqual((await invokes(page, "plugin:opener|reveal_item_in_dir")).map((c) => c.args.path), ["/home/me/Downloads/Skyblock-p2.mrpack"]));
      // Closed and opened again: the tree is not read again, the result area is fresh.
      await page.keyboard.press("Escape");
      await page.locator('[data-testid="export-dialog"]').waitFor({ state: "detached" });
      await page.click('[data-action="export-build"]');
      await node(page, "config").waitFor();
      assert.equal(await page.locator('[data-testid="export-finished"]').count(), 0);
      assert.equal((await invokes(page, "list_build_files")).length, 1);
    });
  },

  async "a failed export keeps the dialog open with the error; a tree that cannot be read shows no data"() {
    const table = { ...TABLE, list_build_files: [{ err: "Папка не найдена" }, { ok: TREE }], export_build: { err: "Недостаточно места" }, preview_export: { ok: PREVIEW(0) } };
    await withShell({ clock: T0, table }, async ({ page }) => {
      await openExport(page);
      await page.locator('[data-testid="export-tree"] >> text=No file data.').waitFor();
      await page.locator('.toast-message:has-text("Failed to read build files.")').waitFor();
      await page.click('button:has-text("Refresh")');
      await node(page, "config").waitFor();
      await page.click('[data-action="export"]');
      await page.locator('.toast-message:has-text("Export failed: Недостаточно места")').waitFor();
      assert.ok(await page.locator('[data-action="export"]').isEnabled());
      assert.equal(await page.locator('[data-testid="export-progress"]').count(), 0);
    });
  },
};

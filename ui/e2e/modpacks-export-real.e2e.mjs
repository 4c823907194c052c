// The export dialog against the real headless back end: a profile with mods, config, a world and
// options.txt exported as ".mrpack" and as ZIP through the dialog, the save path answered by the
// test; both archives pass Python's zipfile test and the finished panel shows where they went.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { withRealShell } from "./fakes/real-shell.mjs";
import { startFake } from "./fakes/server.mjs";
import { SCREEN_SIZES, shootAtBothSizes } from "./layout-check.mjs";
import { eventually } from "./support.mjs";

const FILES = {
  "mods/own.jar": "a mod Modrinth does not know",
  "config/own.toml": "x = 1\n",
  "saves/World/level.dat": "level",
  "options.txt": "fov:90\n",
};

/** Writes profile "p1" ("Shared", Fabric 1.20.1) with `files`, shows it and opens its export dialog. */
async function openExportOf(page, server, files) {
  const profile = join(server.dataHome, "Tarnwick", "game", "instances", "p1");
  for (const [rel, body] of Object.entries(files)) {
    mkdirSync(dirname(join(profile, rel)), { recursive: true });
    writeFileSync(join(profile, rel), body);
  }
  writeFileSync(join(profile, "config.json"), JSON.stringify({ id: "p1", name: "Shared", game_version: "1.20.1", loader: "fabric", loader_version: "0.15.11", created_at: 1 }));
  await page.reload();
  await page.waitForSelector(".main-screen", { timeout: 15000 });
  await page.click('[data-tab="modpacks"]');
  await page.click('[data-profile-id="p1"] .mp-card-body', { timeout: 15000 });
  await page.click('[data-action="export-build"]', { timeout: 15000 });
}

/** The names in an archive after Python's zipfile has tested every entry. */
function zipNames(path) {
  const script = "import sys,zipfile,json\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(json.dumps(z.namelist()))";
  return JSON.parse(execFileSync("python3", ["-c", script, path], { encoding: "utf8" })).sort();
}

export const tests = {
  async "the export dialog without a desktop window: its actions in view, its caches left out, the dialog's failure shown"() {
    await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: "http://127.0.0.1:9" } }, async ({ page, server, sent }) => {
      await openExportOf(page, server, {
        ...FILES,
        ".launcher/item-metadata/mods.json": "{}",
        ".fabric/remappedJars/minecraft-1.20.1/a.jar": "remapped",
        ...Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`config/mod-${i}.toml`, "x = 1\n"])),
      });
      await page.locator('[data-node="config/mod-59.toml"]').waitFor({ timeout: 15000 });
      // The defaults leave out what the launcher and the loader keep for themselves.
      const ignores = (await page.inputValue('[data-field="ignores"]')).split("\n");
      assert.ok(ignores.includes(".launcher/") && ignores.includes(".fabric/"), ignores.join(" "));
      await page.click('button:has-text("Select all")');
      await page.click('[data-action="preview"]');
      await page.locator('[data-testid="export-preview"] [data-preview-file]').first().waitFor({ timeout: 15000 });
      const previewed = await page.locator("[data-preview-file]").evaluateAll((els) => els.map((e) => e.getAttribute("data-preview-file")));
      assert.ok(previewed.some((f) => f.endsWith("mods/own.jar")), previewed.join(" "));
      assert.deepEqual(previewed.filter((f) => /\.launcher\/|\.fabric\//.test(f)), []);
      // Preview and Export stay in the viewport at both sizes, above a long tree and the preview.
      for (const size of SCREEN_SIZES) {
        await page.setViewportSize(size);
        for (const action of ["preview", "export"]) {
          await eventually(async () => {
            const box = await page.locator(`[data-action="${action}"]`).boundingBox();
            assert.ok(box && box.y >= 0 && box.y + box.height <= size.height && box.x + box.width <= size.width, `${action} at ${size.width}x${size.height}: ${JSON.stringify(box)}`);
          }, 3000);
        }
      }
      await shootAtBothSizes(page, "export-dialog", '[data-testid="export-dialog"]');
      // No window, so no save dialog: its failure is shown, and nothing is exported.
      await page.click('[data-action="export"]');
      await page.locator('.toast[data-kind="error"]', { hasText: "No dialog can be shown" }).waitFor({ timeout: 15000 });
      assert.equal(sent.filter((c) => c.cmd === "export_build").length, 0);
      // A page without a window never asks for the window's state.
      const asked = sent.filter((c) => /^plugin:window\|(?:is_maximized|scale_factor|get_all_windows)$/.test(c.cmd)).map((c) => c.cmd);
      assert.deepEqual(asked, []);
    });
  },


  async "a profile exported as .mrpack and as ZIP through the dialog gives archives that pass the zipfile test"() {
    // Modrinth knows none of the files: everything is carried.
    const modrinth = await startFake({ "/v2/version_files": { body: "{}" } });
    let outDir = "";
    let nextPath = "";
    try {
      await withRealShell(
        {
          env: { TARNWICK_MODRINTH_API_URL: modrinth.url },
          answers: { "plugin:dialog|save": () => nextPath, "plugin:opener|reveal_item_in_dir": () => null },
        },
        async ({ page, server }) => {
          outDir = join(server.dataHome, "out");
          await openExportOf(page, server, FILES);
          await page.locator('[data-node="saves"]').waitFor({ timeout: 15000 });
          // Everything, and no ignore patterns, so the world goes in too.
          await page.click('button:has-text("Select all")');
          await page.fill('[data-field="ignores"]', "");

          for (const [format, name] of [
            ["mrpack", "Shared.mrpack"],
            ["zip", "Shared.zip"],
          ]) {
            nextPath = join(outDir, name);
            await page.click(`[data-format="${format}"]`);
            await page.click('[data-action="export"]');
            await page.locator('[data-testid="export-path"]', { hasText: nextPath }).waitFor({ timeout: 15000 });
            // The manage view's title lookup writes the profile's item-metadata cache (.launcher/) at a
            // moment the test does not control; "Select all" takes it when it is there.
            const names = zipNames(nextPath).filter((n) => !n.includes(".launcher/"));
            const expected = Object.keys(FILES).map((rel) => (format === "mrpack" ? `overrides/${rel}` : rel));
            // The pack holds its own index; a plain ZIP of everything holds the profile's record too.
            expected.push(format === "mrpack" ? "modrinth.index.json" : "config.json");
            assert.deepEqual(names, expected.sort(), format);
          }
        },
      );
    } finally {
      await modrinth.close();
    }
  },
};

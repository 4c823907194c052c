// The export dialog against the real headless back end: a profile with mods, config, a world and
// options.txt exported as ".mrpack" and as ZIP through the dialog, the save path answered by the
// test; both archives pass Python's zipfile test and the finished panel shows where they went.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { withRealShell } from "./fakes/real-shell.mjs";
import { startFake } from "./fakes/server.mjs";

const FILES = {
  "mods/own.jar": "a mod Modrinth does not know",
  "config/own.toml": "x = 1\n",
  "saves/World/level.dat": "level",
  "options.txt": "fov:90\n",
};

/** The names in an archive after Python's zipfile has tested every entry. */
function zipNames(path) {
  const script = "import sys,zipfile,json\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(json.dumps(z.namelist()))";
  return JSON.parse(execFileSync("python3", ["-c", script, path], { encoding: "utf8" })).sort();
}

export const tests = {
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
          const profile = join(server.dataHome, "Tarnwick", "game", "instances", "p1");
          for (const [rel, body] of Object.entries(FILES)) {
            mkdirSync(dirname(join(profile, rel)), { recursive: true });
            writeFileSync(join(profile, rel), body);
          }
          writeFileSync(join(profile, "config.json"), JSON.stringify({ id: "p1", name: "Shared", game_version: "1.20.1", loader: "fabric", loader_version: "0.15.11", created_at: 1 }));
          outDir = join(server.dataHome, "out");
          await page.reload();
          await page.waitForSelector(".main-screen", { timeout: 15000 });
          await page.click('[data-tab="modpacks"]');
          await page.click('[data-profile-id="p1"] .mp-card-body', { timeout: 15000 });
          await page.click('[data-action="export-build"]', { timeout: 15000 });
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

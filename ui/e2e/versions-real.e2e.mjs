// The versions manager against the real headless back end and a loopback game-meta fake: the list,
// an install with its log lines, the file check, a repair, the delete and a custom import.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { eventually, playVersionShown } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { startGameMeta } from "./fakes/game-meta.mjs";

const row = (page, id) => page.locator(`.versions-row[data-version="${id}"]`);
const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor({ timeout: 20000 });

export const tests = {
  async "list, install with its log, check, repair, delete and custom import"() {
    const meta = await startGameMeta({ natives: true });
    let chosen = [];
    try {
      await withRealShell(
        {
          env: meta.env,
          // The file chooser answers the files the test prepared, in order.
          answers: { "plugin:dialog|open": () => chosen.shift() ?? null },
        },
        async ({ page, server }) => {
          const gameDir = join(server.dataHome, "Tarnwick", "game");
          await page.click('[data-tab="settings"]');
          await page.click('[data-subtab="versions"]');
          await page.waitForSelector('[data-testid="versions-manager"]', { timeout: 15000 });
          await row(page, "1.20.1").waitFor({ timeout: 15000 });
          assert.equal(await row(page, "1.19.4").count(), 1);
          assert.equal(await row(page, "1.20.1").getAttribute("data-installed"), "false");

          // The install runs while the asset store holds its answers: the log shows the installer.
          meta.hold();
          await row(page, "1.20.1").locator('[data-action="install"]').click();
          await page.locator('[data-testid="install-log"]', { hasText: "1.20.1" }).waitFor();
          await eventually(async () => assert.match(await page.locator(".versions-log").innerText(), /\[Vanilla\]/), 15000);
          meta.release();
          await toast(page, "Version 1.20.1 installed.");
          await eventually(async () => assert.equal(await row(page, "1.20.1").getAttribute("data-installed"), "true"), 10000);
          assert.equal(await page.locator('[data-testid="install-log"]').count(), 0);

          await row(page, "1.20.1").locator('[data-action="verify"]').click();
          await toast(page, "Files for version 1.20.1 are fine.");

          // A lost library: the check asks, the repair fetches it again.
          const lib = join(gameDir, "libraries", ...meta.libPath.split("/"));
          assert.ok(existsSync(lib), `the library at ${lib}`);
          rmSync(lib);
          await row(page, "1.20.1").locator('[data-action="verify"]').click();
          await page.locator('[role="dialog"]', { hasText: "missing 1" }).waitFor({ timeout: 15000 });
          await page.click('[data-testid="repair-confirm"]');
          await toast(page, "Files for version 1.20.1 were overwritten.");
          assert.ok(existsSync(lib));

          // A library damaged in place (same size and time, as a disk fault leaves it) and a natives
          // jar cut short: the check finds both, the repair fetches both again, the check is clean.
          // The toasts of the first repair go first, so the ones awaited below are this repair's own.
          await page.locator(".toast", { hasText: "were overwritten" }).first().waitFor({ state: "detached", timeout: 30000 });
          await page.locator(".toast", { hasText: "are fine" }).first().waitFor({ state: "detached", timeout: 30000 });
          const natives = join(gameDir, "libraries", ...meta.nativesPath.split("/"));
          const sound = { lib: readFileSync(lib), natives: readFileSync(natives) };
          const { atime, mtime } = statSync(lib);
          writeFileSync(lib, Buffer.alloc(sound.lib.length, 0x78));
          utimesSync(lib, atime, mtime);
          writeFileSync(natives, sound.natives.subarray(0, 100));
          await row(page, "1.20.1").locator('[data-action="verify"]').click();
          await page.locator('[role="dialog"]', { hasText: "missing 0, corrupted 2" }).waitFor({ timeout: 15000 });
          const fetched = (path) => meta.requests.filter((r) => r.path === `/lib/${path}`).length;
          const before = { lib: fetched(meta.libPath), natives: fetched(meta.nativesPath) };
          await page.click('[data-testid="repair-confirm"]');
          await toast(page, "Files for version 1.20.1 were overwritten.");
          assert.deepEqual({ lib: fetched(meta.libPath), natives: fetched(meta.nativesPath) }, { lib: before.lib + 1, natives: before.natives + 1 });
          assert.ok(readFileSync(lib).equals(sound.lib));
          assert.ok(readFileSync(natives).equals(sound.natives));
          await row(page, "1.20.1").locator('[data-action="verify"]').click();
          await toast(page, "Files for version 1.20.1 are fine.");

          // An asset object changed in place and the description cut short on disk: the check counts
          // both, the repair fetches the object again by its name and writes the description whole.
          await page.locator(".toast", { hasText: "were overwritten" }).first().waitFor({ state: "detached", timeout: 30000 });
          await page.locator(".toast", { hasText: "are fine" }).first().waitFor({ state: "detached", timeout: 30000 });
          const { hash } = meta.assetObjects["minecraft/sounds/s2.ogg"];
          const object = join(gameDir, "assets", "objects", hash.slice(0, 2), hash);
          const objectBytes = readFileSync(object);
          const stamp = statSync(object);
          writeFileSync(object, Buffer.alloc(objectBytes.length, 0x78));
          utimesSync(object, stamp.atime, stamp.mtime);
          const description = join(gameDir, "versions", "1.20.1", "1.20.1.json");
          const whole = readFileSync(description, "utf8");
          writeFileSync(description, whole.slice(0, Math.floor(whole.length / 2)));
          await row(page, "1.20.1").locator('[data-action="verify"]').click();
          await page.locator('[role="dialog"]', { hasText: "missing 0, corrupted 2" }).waitFor({ timeout: 15000 });
          const objectFetches = () => meta.requests.filter((r) => r.path === `/assets/${hash.slice(0, 2)}/${hash}`).length;
          const objectBefore = objectFetches();
          await page.click('[data-testid="repair-confirm"]');
          await toast(page, "Files for version 1.20.1 were overwritten.");
          assert.equal(objectFetches(), objectBefore + 1);
          assert.ok(readFileSync(object).equals(objectBytes));
          assert.equal(readFileSync(description, "utf8"), whole);
          await row(page, "1.20.1").locator('[data-action="verify"]').click();
          await toast(page, "Files for version 1.20.1 are fine.");

          // Two builds play 1.20.1: the confirmation names them.
          await backEnd(page, "create_profile", { name: "Survival", gameVersion: "1.20.1", loader: "vanilla" });
          await backEnd(page, "create_profile", { name: "Builders", gameVersion: "1.20.1", loader: "vanilla" });
          await row(page, "1.20.1").locator('[data-action="delete"]').click();
          const usedBy = await page.locator('[data-testid="delete-used-by"]').innerText({ timeout: 10000 });
          assert.match(usedBy, /Survival/);
          assert.match(usedBy, /Builders/);
          await page.click('[data-testid="delete-confirm"]');
          await toast(page, "Deleted: 1.20.1");
          await eventually(async () => assert.equal(await row(page, "1.20.1").getAttribute("data-installed"), "false"), 10000);
          assert.ok(!existsSync(join(gameDir, "versions", "1.20.1")));
          // The Play tab heard of the removal: its main button installs 1.20.1 again.
          await page.click('[data-tab="play"]');
          await playVersionShown(page, "1.20.1", 10000);
          await eventually(async () => assert.equal(await page.locator('[data-testid="main-button"]').getAttribute("data-label"), "app.playAction.install"), 10000);
          await page.click('[data-tab="settings"]');
          await page.click('[data-subtab="versions"]');
          await page.waitForSelector('[data-testid="versions-manager"]', { timeout: 15000 });

          // A custom description with no jar: imported and listed as installed.
          const dir = join(server.dataHome, "import");
          mkdirSync(dir, { recursive: true });
          const json = join(dir, "my-custom.json");
          writeFileSync(json, JSON.stringify({ id: "my-custom", type: "release", mainClass: "a.B", inheritsFrom: "1.20.1", libraries: [] }));
          chosen = [json];
          await page.click('[data-testid="version-import"]');
          await page.click('[data-testid="import-jar-no"]');
          await toast(page, "Version my-custom imported.");
          assert.ok(existsSync(join(gameDir, "versions", "my-custom", "my-custom.json")));
        },
      );
    } finally {
      await meta.close();
    }
  },
  async "the version lists answer after a paused install, a cancelled paused install and a cancelled import"() {
    const meta = await startGameMeta();
    try {
      await withRealShell({ env: meta.env }, async ({ page }) => {
        await backEnd(page, "add_launcher_account", { nickname: "Steve" });
        const profile = await backEnd(page, "create_profile", { name: "Lists", gameVersion: "1.20.1", loader: "vanilla" });
        await backEnd(page, "set_selected_profile", { id: profile.id });
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        const main = page.locator('[data-testid="main-button"]');
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        await playVersionShown(page, "1.20.1");

        // The install waits on the asset store; the player pauses it.
        meta.hold();
        await main.click();
        await page.click('[data-testid="install-pause"]', { timeout: 15000 });
        await page.locator('[data-testid="install-resume"]').waitFor({ timeout: 15000 });

        const listShows = async (road) => {
          await page.click('[data-tab="settings"]');
          await page.click('[data-subtab="versions"]');
          await page.waitForSelector('[data-testid="versions-manager"]', { timeout: 15000 });
          await page.click('[data-testid="versions-refresh"]');
          await row(page, "1.20.1").waitFor({ timeout: 15000 });
          assert.equal(await page.locator('.toast[data-kind="error"]').count(), 0, `no error toast after ${road}`);
          await page.click('[data-tab="play"]');
        };
        await listShows("a paused install");

        await page.click('[data-testid="install-cancel"]');
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        await listShows("a cancelled paused install");

        // The pack import's cancel sends the same command.
        await backEnd(page, "cancel_download", {});
        await listShows("a cancelled import");
        meta.release();
      });
    } finally {
      await meta.close();
    }
  },

  async "a failed install tells why as soon as it ends, and its log stays"() {
    const meta = await startGameMeta();
    try {
      // The client jar the store sends is not the one the description names.
      meta.route("/v/client.jar", { body: Buffer.from("not the client"), type: "application/java-archive" });
      await withRealShell({ env: meta.env }, async ({ page }) => {
        await page.click('[data-tab="settings"]');
        await page.click('[data-subtab="versions"]');
        await page.waitForSelector('[data-testid="versions-manager"]', { timeout: 15000 });
        await row(page, "1.20.1").waitFor({ timeout: 15000 });
        await row(page, "1.20.1").locator('[data-action="install"]').click();
        const failed = page.locator('.toast[data-kind="error"]', { hasText: "Failed to install version 1.20.1." }).first();
        await failed.waitFor({ timeout: 60000 });
        const log = page.locator('[data-testid="install-log"]');
        assert.equal(await log.getAttribute("data-state"), "failed");
        // The reason is the back end's own text, in the toast and under the log's lines.
        const reason = (await log.locator('[data-testid="install-failure"]').innerText()).replace("Failed to install version 1.20.1.", "").trim();
        assert.ok(reason.length > 0, "no reason under the log");
        assert.ok((await failed.innerText()).includes(reason), `the toast lacks the reason ${reason}`);
        assert.match(await log.locator(".versions-log").innerText(), /\[Vanilla\]/);
        assert.equal(await row(page, "1.20.1").locator('[data-action="install"]').innerText(), "Install");
      });
    } finally {
      await meta.close();
    }
  },
};

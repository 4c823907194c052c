// The Modpacks tab against the real headless back end: a profile made in the create view lands in
// instances/, is renamed, has a mod switched off, is backed up and restored, and is deleted; a mod's
// own name and icon show in the manage view while every online source is out of reach.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { eventually, startHeadless, withLentPage } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { realVersionList } from "./fakes/game-meta.mjs";
import { storedZip } from "./packs.mjs";
import { serveFabric, startGameServices } from "./fakes/stand-in-game.mjs";
import { cfFile, cfMod, startCurseForgeFake } from "./fakes/curseforge.mjs";
import { byHash, startModrinthFake } from "./fakes/modrinth.mjs";

/** `cfFile` tagged with `tags` ("1.20.2", "Fabric") in both lists CurseForge gives them in, the
 * sortable entries shaped as the real record's (a loader's "gameVersion" is ""). */
const cfTagged = (id, modId, fileName, tags) => {
  const file = cfFile(id, modId, fileName);
  const [game, loader] = file.sortableGameVersions;
  const entry = (tag) => /^\d/.test(tag)
    ? { ...game, gameVersionName: tag, gameVersion: tag, gameVersionPadded: tag.split(".").map((n) => n.padStart(10, "0")).join(".") }
    : { ...loader, gameVersionName: tag, gameVersion: "", gameVersionPadded: "0" };
  return { ...file, gameVersions: tags, sortableGameVersions: tags.map(entry) };
};

/** A loopback stand-in for the version list service: the real list as it stood when `newest` was newest. */
async function versionListServer(newest = "1.20.1") {
  const server = createServer((req, res) => {
    if (req.url === "/mc/game/version_manifest_v2.json") {
      const { port } = server.address();
      res.writeHead(200, { "content-type": "application/json" });
      res.end(
        JSON.stringify(realVersionList(newest, (id) => `http://127.0.0.1:${port}/v1/${id}.json`)),
      );
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

/** A loopback address where nothing listens. */
async function closedAddress() {
  const server = createServer();
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return `http://127.0.0.1:${port}`;
}

/**
 * Seeds a vanilla 1.20.1 profile `id` in instances/<folder> with an empty mods/ folder, and both
 * 1.20.1 and 1.20.2 installed, so a version change downloads nothing; answers the profile's folder.
 */
function seedVanillaProfile(dataHome, id, folder) {
  const game = join(dataHome, "Tarnwick", "game");
  for (const v of ["1.20.1", "1.20.2"]) {
    mkdirSync(join(game, "versions", v), { recursive: true });
    writeFileSync(join(game, "versions", v, `${v}.json`), JSON.stringify({ id: v, type: "release" }));
  }
  const profile = join(game, "instances", folder);
  mkdirSync(join(profile, "mods"), { recursive: true });
  writeFileSync(join(profile, "config.json"), JSON.stringify({ id, name: folder, game_version: "1.20.1", loader: "vanilla", created_at: 1 }));
  return profile;
}

export const tests = {
  async "a text file chosen as a profile's icon is refused with its reason and the old icon kept"() {
    const chosen = [];
    await withRealShell({ answers: { "plugin:dialog|open": () => chosen.shift() ?? null } }, async ({ page, server }) => {
      const made = await backEnd(page, "create_profile", { name: "Pictured", gameVersion: "1.20.1", loader: "vanilla" });
      const dir = join(server.dataHome, "files");
      mkdirSync(dir, { recursive: true });
      // A 1 x 1 PNG as the icon first; then a text file named like a picture.
      const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", "base64");
      writeFileSync(join(dir, "good.png"), png);
      writeFileSync(join(dir, "notes.png"), "my notes about the pack\n");
      await backEnd(page, "set_profile_icon_from_file", { profileId: made.id, iconSourcePath: join(dir, "good.png") });
      await page.reload();
      await page.waitForSelector(".main-screen", { timeout: 15000 });
      await page.click('[data-tab="modpacks"]');
      await page.click(`[data-profile-id="${made.id}"] .mp-card-body`, { timeout: 10000 });
      chosen.push(join(dir, "notes.png"));
      await page.click(`[data-modpack-view="manage"] [data-profile-avatar="${made.id}"]`, { timeout: 10000 });
      await page.locator('.toast[data-kind="error"]', { hasText: "не является изображением" }).first().waitFor({ timeout: 10000 });
      assert.ok(readFileSync(join(made.directory, "icon.png")).equals(png));
      const config = JSON.parse(readFileSync(join(made.directory, "config.json"), "utf8"));
      assert.equal(config.icon_path, join(made.directory, "icon.png"));
    });
  },

  async "the manage view lists a conflict fix at once, and a version change shows its live console, expanded"() {
    const meta = await versionListServer("1.20.2");
    const closed = await closedAddress();
    const live = (n, line) => ({ id: n, line, source: "stdout" });
    const history = { byProfile: { fixes: { lines: [live(1, "[Launch] live line")], sessions: [{ id: "run-1", startedAt: 1700000000000, endedAt: 1700000001000, lines: [live(2, "[Launch] archived line")] }] } } };
    try {
      await withRealShell(
        {
          env: { TARNWICK_GAME_META_URL: meta.url, TARNWICK_MODRINTH_API_URL: closed, PLATFORM_API_BASE_URL: closed },
          storage: { game_console_persist_v2: JSON.stringify(history) },
          seed(dataHome) {
            const profile = seedVanillaProfile(dataHome, "fixes", "Fixes");
            for (const name of ["fabric-api-0.91.0+1.20.1.jar", "fabric-api-0.92.0+1.20.1.jar"]) writeFileSync(join(profile, "mods", name), "jar");
          },
        },
        async ({ page }) => {
          await page.click('[data-tab="modpacks"]');
          await page.click('[data-profile-id="fixes"] .mp-card-body', { timeout: 10000 });
          const item = (version) => page.locator(`[data-item^="fabric-api-${version}+1.20.1.jar"] [role="switch"]`);
          await item("0.91.0").waitFor({ timeout: 10000 });
          assert.equal(await item("0.91.0").getAttribute("aria-checked"), "true");

          // The console shows an earlier run, folded.
          await page.locator('.mp-console-source option[value="run-1"]').waitFor({ state: "attached", timeout: 10000 });
          await page.selectOption(".mp-console-source", "run-1");
          await page.click('.mp-console-buttons button:has-text("Hide")');
          assert.equal(await page.locator(".mp-console-lines").count(), 0);

          // The settings dialog's duplicate fix keeps the newer file; the list below shows it at once.
          await page.click('.mp-manage-right button[title="Profile settings"]');
          await page.click('[data-conflict-action="keep_latest"]', { timeout: 10000 });
          await eventually(async () => assert.equal(await item("0.91.0").getAttribute("aria-checked"), "false"), 10000);
          assert.equal(await item("0.92.0").getAttribute("aria-checked"), "true");

          // The version change turns the console to the live output and opens it, for good.
          await page.click('.mp-settings button:has-text("Change version")');
          await page.locator('[data-dropdown="game-version"]', { hasText: "1.20.1" }).waitFor({ timeout: 10000 });
          await page.click('[data-dropdown="game-version"]');
          await page.click('.mp-version-change [role="option"]:has-text("1.20.2")');
          await page.click('[data-action="change-version"]');
          await page.locator(".toast", { hasText: "Profile version changed." }).first().waitFor({ timeout: 20000 });
          assert.equal(await page.locator(".mp-console").getAttribute("data-console-source"), "live");
          // The install console was emptied for the new run's lines.
          assert.equal(await page.locator(".mp-console-lines").count(), 1);
          assert.equal(await page.evaluate(() => localStorage.getItem("modpack_manage_console_expanded")), "1");
        },
      );
    } finally {
      await meta.close();
    }
  },

  async "a Fabric profile's version change updates its mods but applies no file made for another loader"() {
    // The game's services and Fabric's for 1.20.2, so the version change installs both for real.
    const game = await startGameServices(Buffer.from("stand-in client"), ["1.20.1", "1.20.2"]);
    const fabricEnv = serveFabric(game, ["0.16.5"], "1.20.2");
    // Two CurseForge mods in mods/: one whose newer file for 1.20.2 is Forge's alone (which a Fabric
    // build must not take), one with a newer Fabric file for 1.20.2 (which the pass does take).
    const cf = await startCurseForgeFake({
      mods: {
        77: {
          mod: cfMod(77, { name: "Two Loaders" }),
          files: [cfTagged(7701, 77, "cfmod-1.2.jar", ["1.20.1", "Fabric"]), cfTagged(7702, 77, "cfmod-1.3.jar", ["1.20.2", "Forge"])],
          bytes: { "cfmod-1.2.jar": "cfmod 1.2 fabric", "cfmod-1.3.jar": "cfmod 1.3 forge" },
        },
        78: {
          mod: cfMod(78, { name: "Fabric Only" }),
          files: [cfTagged(7801, 78, "okmod-1.0.jar", ["1.20.1", "Fabric"]), cfTagged(7802, 78, "okmod-1.1.jar", ["1.20.2", "Fabric"])],
          bytes: { "okmod-1.0.jar": "okmod 1.0", "okmod-1.1.jar": "okmod 1.1" },
        },
      },
    });
    // Modrinth knows neither file.
    const mr = await startModrinthFake();
    mr.route("/v2/version_files", byHash({}));
    mr.route("/v2/version_files/update", byHash({}));
    let profile;
    try {
      await withRealShell(
        {
          env: { ...game.env, TARNWICK_MODRINTH_API_URL: mr.url, PLATFORM_API_BASE_URL: cf.platformUrl, ...fabricEnv },
          seed(dataHome) {
            profile = seedVanillaProfile(dataHome, "fab", "Fab");
            writeFileSync(join(profile, "config.json"), JSON.stringify({ id: "fab", name: "Fab", game_version: "1.20.1", loader: "fabric", loader_version: "0.16.5", created_at: 1 }));
            writeFileSync(join(profile, "mods", "cfmod-1.2.jar"), "cfmod 1.2 fabric");
            writeFileSync(join(profile, "mods", "okmod-1.0.jar"), "okmod 1.0");
          },
        },
        async ({ page }) => {
          await page.click('[data-tab="modpacks"]');
          await page.click('[data-profile-id="fab"] .mp-card-body', { timeout: 10000 });
          await page.click('.mp-manage-right button[title="Profile settings"]');
          await page.click('.mp-settings button:has-text("Change version")');
          await page.locator('[data-dropdown="game-version"]', { hasText: "1.20.1" }).waitFor({ timeout: 10000 });
          await page.click('[data-dropdown="game-version"]');
          await page.click('.mp-version-change [role="option"]:has-text("1.20.2")');
          await page.locator('.mp-version-change [data-dropdown="loader-version"]', { hasText: "0.16.5" }).waitFor({ timeout: 10000 });
          await page.click('[data-action="change-version"]');
          // One file updated; the one with no Fabric file for 1.20.2 is named, not replaced by Forge's.
          await page.locator(".toast", { hasText: "Version changed, 1 file updated. No matching version found for: cfmod-1.2.jar" }).first().waitFor({ timeout: 30000 });
          // Fabric for 1.20.2 came from the stand-ins, and the profile names the new game version.
          assert.ok(existsSync(join(profile, "..", "..", "versions", "fabric-loader-0.16.5-1.20.2")), "Fabric for 1.20.2 installed");
          assert.equal(JSON.parse(readFileSync(join(profile, "config.json"), "utf8")).game_version, "1.20.2");
          // The 1.20.1 file stays, switched off as made for another game version; the Fabric update is in.
          assert.deepEqual(readdirSync(join(profile, "mods")).sort(), ["cfmod-1.2.jar.disabled", "okmod-1.1.jar"]);
          assert.equal(readFileSync(join(profile, "mods", "cfmod-1.2.jar.disabled"), "utf8"), "cfmod 1.2 fabric");
          assert.equal(readFileSync(join(profile, "mods", "okmod-1.1.jar"), "utf8"), "okmod 1.1");
          assert.ok(!cf.requests.some((r) => r.path.includes("cfmod-1.3")), "the Forge file was never fetched");
        },
      );
    } finally {
      await Promise.all([game.close(), cf.close(), mr.close()]);
    }
  },

  async "a version change whose mods cannot be read says they were not checked, not that all is well"() {
    const meta = await versionListServer("1.20.2");
    const closed = await closedAddress();
    try {
      await withRealShell(
        {
          env: { TARNWICK_GAME_META_URL: meta.url, TARNWICK_MODRINTH_API_URL: closed, PLATFORM_API_BASE_URL: closed },
          seed(dataHome) {
            const profile = seedVanillaProfile(dataHome, "unread", "Unread");
            writeFileSync(join(profile, "mods", "fine.jar"), "jar");
            // A regular file whose every read fails (as a failing disk's would), even for root.
            symlinkSync("/proc/self/mem", join(profile, "mods", "unreadable.jar"));
          },
        },
        async ({ page }) => {
          await page.click('[data-tab="modpacks"]');
          await page.click('[data-profile-id="unread"] .mp-card-body', { timeout: 10000 });
          await page.click('.mp-manage-right button[title="Profile settings"]');
          await page.click('.mp-settings button:has-text("Change version")');
          await page.locator('[data-dropdown="game-version"]', { hasText: "1.20.1" }).waitFor({ timeout: 10000 });
          await page.click('[data-dropdown="game-version"]');
          await page.click('.mp-version-change [role="option"]:has-text("1.20.2")');
          await page.click('[data-action="change-version"]');
          const warning = page.locator('.toast[data-kind="warning"]', { hasText: "the mods could not be checked" }).first();
          await warning.waitFor({ timeout: 20000 });
          assert.match(await warning.innerText(), /unreadable\.jar/);
          assert.equal(await page.locator(".toast", { hasText: "Profile version changed." }).count(), 0);
        },
      );
    } finally {
      await meta.close();
    }
  },

  async "a mod's own name and icon show in the manage view with Modrinth and CurseForge out of reach"() {
    const closed = await closedAddress();
    // A 1×1 PNG: the page falls back to the category's tile when an icon does not load.
    const icon = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", "base64");
    const server = await startHeadless([], {
      env: { TARNWICK_MODRINTH_API_URL: closed, PLATFORM_API_BASE_URL: closed },
      prepare(dataHome) {
        const root = join(dataHome, "Tarnwick");
        mkdirSync(root, { recursive: true });
        writeFileSync(join(root, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
        const profile = join(root, "game", "instances", "Named");
        mkdirSync(join(profile, "mods"), { recursive: true });
        writeFileSync(
          join(profile, "config.json"),
          JSON.stringify({ id: "named", name: "Named", game_version: "1.20.1", loader: "fabric", created_at: 1 }),
        );
        const meta = JSON.stringify({ schemaVersion: 1, id: "named", name: "  Named Mod ", icon: "assets/named/icon.png" });
        writeFileSync(join(profile, "mods", "named.jar"), storedZip({ "fabric.mod.json": meta, "assets/named/icon.png": icon }));
        writeFileSync(join(profile, "mods", "plain.jar"), "not an archive");
      },
    });
    try {
      await withLentPage(server.url, { viewport: { width: 1280, height: 720 } }, async (page) => {
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="modpacks"]');
        await page.click('[data-profile-id="named"] .mp-card-body', { timeout: 10000 });
        await page.locator('[data-item="named.jar"] .ui-body', { hasText: "Named Mod" }).waitFor({ timeout: 10000 });
        assert.equal(await page.locator('[data-item="named.jar"] .ui-caption').innerText(), "named.jar");
        assert.equal(
          await page.locator('[data-item="named.jar"] img.mp-item-icon').getAttribute("src"),
          `data:image/png;base64,${icon.toString("base64")}`,
        );
        // A file that nothing describes keeps its name and the category's tile.
        assert.equal(await page.locator('[data-item="plain.jar"] img.mp-item-icon').count(), 0);
      });
    } finally {
      await server.stop();
    }
  },


  async "a profile is created, renamed, changed, backed up, restored and deleted on disk"() {
    const meta = await versionListServer();
    const before = process.env.TARNWICK_GAME_META_URL;
    process.env.TARNWICK_GAME_META_URL = meta.url;
    let server;
    try {
      server = await startHeadless();
    } finally {
      if (before === undefined) delete process.env.TARNWICK_GAME_META_URL;
      else process.env.TARNWICK_GAME_META_URL = before;
    }
    try {
      const root = join(server.dataHome, "Tarnwick");
      mkdirSync(root, { recursive: true });
      writeFileSync(join(root, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      // The game version is already installed, so creating needs no download.
      const versionDir = join(root, "game", "versions", "1.20.1");
      mkdirSync(versionDir, { recursive: true });
      writeFileSync(join(versionDir, "1.20.1.json"), JSON.stringify({ id: "1.20.1", type: "release" }));
      const instances = join(root, "game", "instances");

      await withLentPage(server.url, { viewport: { width: 1280, height: 720 } }, async (page, handle) => {
        page.on("dialog", (d) => d.accept());
        // The list's reads can be held on their way to the back end, to see what shows meanwhile.
        let heldLists = null;
        await handle.routeWebSocket(/\/ipc/, (ws) => {
          const backEnd = ws.connectToServer();
          ws.onMessage((m) => (heldLists && String(m).includes('"cmd":"get_profiles"') ? heldLists.push(() => backEnd.send(m)) : backEnd.send(m)));
          backEnd.onMessage((m) => ws.send(m));
        });
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="modpacks"]');
        await page.waitForSelector(".mp-list", { timeout: 10000 });

        // Create: vanilla, the listed release and the default name.
        await page.click('.mp-toolbar button:has-text("Create")');
        await page.click('[data-loader="vanilla"]');
        await page.locator('[data-dropdown="game-version"]', { hasText: "1.20.1" }).waitFor();
        assert.equal(await page.locator('[data-field="profile-name"]').inputValue(), "Vanilla 1.20");
        await page.click('[data-action="create-profile"]');
        await page.locator('[data-modpack-view="manage"] h1', { hasText: "Vanilla 1.20" }).waitFor({ timeout: 10000 });
        const onlyProfile = () =>
          eventually(() => {
            const dirs = readdirSync(instances);
            assert.equal(dirs.length, 1);
            return join(instances, dirs[0]);
          });
        await onlyProfile();

        // Rename in the header; the list shows the new name.
        await page.click('.mp-manage-facts button[title="Rename"]');
        await page.fill('[data-field="rename"]', "Real world");
        await page.press('[data-field="rename"]', "Enter");
        await page.locator("h1.mp-tab-title", { hasText: "Real world" }).waitFor();
        // The folder follows the name.
        const made = await onlyProfile();

        // The settings' Java page writes this profile's own record, not the launcher's.
        await page.click('.mp-manage-right [title="Profile settings"]');
        await page.click('.mp-settings [role="tab"]:has-text("Java")');
        await page.click('.mp-settings [data-setting="prefer_ipv6_network"] button:has-text("On")');
        await page.click('.mp-settings [data-testid="java-save"]');
        await eventually(() => {
          const own = JSON.parse(readFileSync(join(made, "settings.json"), "utf8"));
          assert.equal(own.java_settings?.prefer_ipv6_network, true);
        }, 8000);
        assert.equal(existsSync(join(root, "java-settings.json")), false, "the launcher-wide Java record was written");
        await page.click(".mp-settings .ui-modal-close");

        // A mod put into the folder shows after a rescan; switching it off renames the file.
        mkdirSync(join(made, "mods"), { recursive: true });
        writeFileSync(join(made, "mods", "tiny.jar"), "PK");
        await page.click('[title="Rescan"]');
        await page.locator('[data-item="tiny.jar"]').waitFor();
        await page.click('[data-item="tiny.jar"] [role="switch"]');
        await eventually(() => assert.ok(existsSync(join(made, "mods", "tiny.jar.disabled")), "the mod was not switched off"), 8000);
        assert.equal(existsSync(join(made, "mods", "tiny.jar")), false);

        // A backup, restored as a new profile that opens in the manage view.
        await page.click('[title="Backups"]');
        await page.locator(".mp-backups", { hasText: "No backups yet." }).waitFor({ timeout: 10000 });
        await page.click('[data-action="create-backup"]');
        await page.locator(".mp-backup").waitFor({ timeout: 15000 });
        // While the list is read again the dialog stays, marked as restoring, so the player cannot
        // leave the view the restore is about to replace; it closes over the restored profile.
        heldLists = [];
        await page.click('.mp-backup [data-action="restore"]');
        await eventually(() => assert.equal(readdirSync(instances).length, 2), 8000);
        await eventually(() => assert.ok(heldLists.length > 0, "the list was not read again"));
        await page.waitForTimeout(300); // time enough for a dialog that closed to be gone
        assert.equal(await page.locator('.mp-backup [data-action="restore"]').innerText(), "Restoring…");
        assert.equal(await page.locator(".mp-backups .ui-modal-close").isDisabled(), true);
        const held = heldLists;
        heldLists = null;
        for (const send of held) send();
        await page.locator(".mp-backups").waitFor({ state: "detached", timeout: 15000 });
        assert.equal(await page.locator('[data-modpack-view="manage"] h1').innerText(), "Real world (бэкап)");

        // Back in the list both show; deleting the first asks, names it, and removes its folder.
        await page.click('.mp-manage-right button:has-text("Back to profiles")');
        await eventually(async () => assert.equal(await page.locator("[data-profile-card]").count(), 2));
        const first = page.locator("[data-profile-card]", { hasText: "Real world" }).first();
        await first.click({ button: "right" });
        await page.click('.context-menu-item:has-text("Delete profile")');
        await page.locator(".mp-confirm", { hasText: "“Real world”" }).waitFor();
        await page.click('.mp-confirm button:has-text("Delete")');
        await eventually(() => assert.equal(existsSync(made), false, "the profile folder is still there"), 8000);
        // The folder leaves the list first and is removed after: nothing of it stays.
        await eventually(() => assert.deepEqual(readdirSync(instances), ["Real world (бэкап)"]), 8000);
      });
    } finally {
      await server.stop();
      await meta.close();
    }
  },
  async "an options.txt an older game wrote in Windows-1251 lists its resource packs, and a switch keeps its other bytes"() {
    const closed = await closedAddress();
    // "lastServer:Сервер" as Windows-1251 wrote it: no UTF-8 at all.
    const server = Buffer.from([...Buffer.from("lastServer:"), 0xd1, 0xe5, 0xf0, 0xe2, 0xe5, 0xf0, 0x0a]);
    let profile;
    await withRealShell(
      {
        env: { TARNWICK_MODRINTH_API_URL: closed, PLATFORM_API_BASE_URL: closed },
        seed(dataHome) {
          profile = seedVanillaProfile(dataHome, "old", "Old");
          mkdirSync(join(profile, "resourcepacks"), { recursive: true });
          for (const name of ["a.zip", "b.zip"]) writeFileSync(join(profile, "resourcepacks", name), "pack");
          writeFileSync(join(profile, "options.txt"), Buffer.concat([server, Buffer.from('resourcePacks:["vanilla","file/b.zip"]\n')]));
        },
      },
      async ({ page }) => {
        await page.click('[data-tab="modpacks"]');
        await page.click('[data-profile-id="old"] .mp-card-body', { timeout: 10000 });
        await page.click('[data-content-tab="resourcepacks"]', { timeout: 10000 });
        const pack = (name) => page.locator(`[data-item="${name}"] [role="switch"]`);
        await pack("b.zip").waitFor({ timeout: 10000 });
        assert.equal(await pack("b.zip").getAttribute("aria-checked"), "true");
        assert.equal(await pack("a.zip").getAttribute("aria-checked"), "false");
        await pack("a.zip").click();
        await eventually(async () => assert.equal(await pack("a.zip").getAttribute("aria-checked"), "true"), 10000);
        const expected = Buffer.concat([server, Buffer.from('resourcePacks:["vanilla","file/b.zip","file/a.zip"]\n')]);
        await eventually(() => assert.ok(readFileSync(join(profile, "options.txt")).equals(expected)), 10000);
      },
    );
  },
};

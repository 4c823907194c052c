// The Settings tab and the Java settings page against the real headless back end: a change kept in
// settings.json across a reload, the settings backup written and read back, and Java detection with
// a scripted "java" on PATH.
import { strict as assert } from "node:assert";
import { chmodSync, closeSync, existsSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { eventually, startHeadless, withLentPage } from "./support.mjs";

const readJson = (path) => {
  try {
    return JSON.parse(readFileSync(path, "utf8"));
  } catch {
    return null;
  }
};

/**
 * The desktop shell's file choosers do not exist in the headless launcher: the page's socket
 * answers them itself with the paths the test gives, and passes every other call on.
 */
function answerFileDialogs(paths) {
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    let frame = null;
    try {
      frame = JSON.parse(data);
    } catch {
      /* not a call */
    }
    const answer = frame && { "plugin:dialog|save": paths.save, "plugin:dialog|open": paths.open }[frame.cmd];
    if (answer === undefined) return send.call(this, data);
    window.__dialogCalls = [...(window.__dialogCalls ?? []), frame];
    setTimeout(() => this.onmessage?.(new MessageEvent("message", { data: JSON.stringify({ id: frame.id, ok: answer }) })), 0);
  };
}

async function withLauncher(prepare, body, options = {}) {
  const server = await startHeadless([], options);
  try {
    const dir = join(server.dataHome, "Tarnwick");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
    await withLentPage(server.url, {}, async (page) => {
      await prepare?.(page, server);
      await page.goto(server.url);
      await page.waitForSelector(".main-screen", { timeout: 15000 });
      await body(page, server, dir);
    });
  } finally {
    await server.stop();
  }
}

/** Both file choosers of the backup block answer one file in the test's exports folder, whose path it gives. */
async function answerBackupDialogs(page, server) {
  const path = join(server.dataHome, "exports", "tarnwick-settings.json");
  mkdirSync(join(server.dataHome, "exports"), { recursive: true });
  await page.addInitScript(answerFileDialogs, { save: path, open: path });
  return path;
}

async function openLauncherSubTab(page) {
  await page.click('[data-tab="settings"]');
  await page.click('[data-subtab="launcher"]', { timeout: 10000 });
  await page.waitForSelector('[data-setting="ui_sounds_enabled"]', { timeout: 10000 });
}

/** A sparse file of `size` bytes whose first and last MiB hold `mark`, the rest a hole. */
function writeSparse(path, size, mark) {
  mkdirSync(join(path, ".."), { recursive: true });
  const fd = openSync(path, "w");
  try {
    ftruncateSync(fd, size);
    const mib = Buffer.alloc(1 << 20, mark);
    writeSync(fd, mib, 0, mib.length, 0);
    writeSync(fd, mib, 0, mib.length, size - mib.length);
  } finally {
    closeSync(fd);
  }
}

/** A folder on another file system than the test's data folder when the machine has one (a tmpfs). */
function otherDriveFolder(dataHome) {
  const shm = "/dev/shm";
  if (existsSync(shm) && statSync(shm).dev !== statSync(dataHome).dev) return mkdtempSync(join(shm, "tarnwick-e2e-"));
  return mkdtempSync(join(tmpdir(), "tarnwick-e2e-other-"));
}

export const tests = {
  async "a new game folder on another drive moves as a card with its byte count, and the builds arrive whole"() {
    const size = 512 * 1024 * 1024;
    let target;
    await withLauncher(
      async (page, server) => {
        const game = join(server.dataHome, "Tarnwick", "game");
        for (let i = 0; i < 4; i += 1) writeSparse(join(game, "libraries", `big-${i}.jar`), size, 65 + i);
        mkdirSync(join(game, "instances", "p1"), { recursive: true });
        writeFileSync(join(game, "instances", "p1", "config.json"), "{}");
        target = join(otherDriveFolder(server.dataHome), "game");
        await page.addInitScript(answerFileDialogs, { open: target });
      },
      async (page, server, dir) => {
        await page.click('[data-tab="settings"]');
        await page.waitForSelector('[data-setting="game_directory"]', { timeout: 10000 });
        await page.click('[data-setting="game_directory"] button >> nth=0');
        // The overlay's card for the move, with the bytes of all 2 GB.
        const card = page.locator(".download-card", { hasText: "Moving the game folder" });
        await card.waitFor({ timeout: 20000 });
        await eventually(async () => assert.match(await card.innerText(), /of 2 GB/), 20000);
        await eventually(() => assert.equal(readJson(join(dir, "settings.json"))?.game_directory, target), 20000);
        await eventually(async () => assert.equal(await card.getAttribute("data-status"), "done"), 20000);
        // Each file whole at its new place (its last bytes too), and gone from the old one.
        for (let i = 0; i < 4; i += 1) {
          const moved = join(target, "libraries", `big-${i}.jar`);
          assert.equal(statSync(moved).size, size);
          const fd = openSync(moved, "r");
          const last = Buffer.alloc(16);
          try {
            readSync(fd, last, 0, last.length, size - last.length);
          } finally {
            closeSync(fd);
          }
          assert.deepEqual(last, Buffer.alloc(16, 65 + i));
          assert.ok(!existsSync(join(server.dataHome, "Tarnwick", "game", "libraries", `big-${i}.jar`)));
        }
        assert.ok(existsSync(join(target, "instances", "p1", "config.json")));
      },
    );
    rmSync(join(target, ".."), { recursive: true, force: true });
  },

  async "a start after a launcher was killed in a game folder move finishes the move"() {
    const size = 512 * 1024 * 1024;
    let target;
    const server = await startHeadless([], {
      prepare: (dataHome) => {
        const dir = join(dataHome, "Tarnwick");
        const game = join(dir, "game");
        // Half moved: one library arrived, the other and the build are still in the old folder.
        target = join(otherDriveFolder(dataHome), "game");
        writeSparse(join(target, "libraries", "big-0.jar"), size, 65);
        writeSparse(join(game, "libraries", "big-1.jar"), size, 66);
        mkdirSync(join(game, "instances", "p1"), { recursive: true });
        writeFileSync(join(game, "instances", "p1", "config.json"), "{}");
        writeFileSync(join(dir, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en", game_directory: target }));
        writeFileSync(join(dir, "game_dir_move.json"), JSON.stringify({ from: game, to: target }));
      },
    });
    try {
      const dir = join(server.dataHome, "Tarnwick");
      await eventually(() => assert.ok(!existsSync(join(dir, "game_dir_move.json")), "the journal is gone"), 20000);
      assert.equal(statSync(join(target, "libraries", "big-1.jar")).size, size);
      assert.ok(existsSync(join(target, "instances", "p1", "config.json")));
      assert.ok(!existsSync(join(dir, "game", "libraries", "big-1.jar")));
      assert.equal(readJson(join(dir, "settings.json"))?.game_directory, target);
    } finally {
      await server.stop();
      rmSync(join(target, ".."), { recursive: true, force: true });
    }
  },

  async "a change is kept in settings.json across a reload, and a backup is written and read back"() {
    let backupPath;
    await withLauncher(
      async (page, server) => {
        backupPath = await answerBackupDialogs(page, server);
      },
      async (page, _server, dir) => {
        await openLauncherSubTab(page);
        await page.click('[data-setting="ui_sounds_enabled"] button:nth-of-type(2)');
        await eventually(() => assert.equal(readJson(join(dir, "settings.json"))?.ui_sounds_enabled, false), 8000);

        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await openLauncherSubTab(page);
        assert.equal(await page.locator('[data-setting="ui_sounds_enabled"] button:nth-of-type(2)').getAttribute("aria-pressed"), "true");

        await page.click('[data-block="backup"] button >> nth=0');
        await eventually(() => assert.ok(existsSync(backupPath), "the backup file was written"), 8000);
        const backup = readJson(backupPath);
        assert.equal(backup.settings.ui_sounds_enabled, false);
        assert.deepEqual(backup.sidebar_order, ["play", "settings", "mods", "modpacks"]);
        const save = (await page.evaluate(() => window.__dialogCalls))[0];
        assert.equal(save.args.options.defaultPath, "tarnwick-settings.json");

        // The file changed outside the launcher comes back in with its settings and order.
        backup.settings.discord_rpc_enabled = false;
        backup.sidebar_order = ["mods", "play"];
        writeFileSync(backupPath, JSON.stringify(backup));
        await page.click('[data-block="backup"] button >> nth=1');
        await eventually(() => assert.equal(readJson(join(dir, "settings.json"))?.discord_rpc_enabled, false), 8000);
        await eventually(async () =>
          assert.deepEqual(await page.$$eval(".sidebar [data-tab]", (els) => els.slice(0, 4).map((e) => e.dataset.tab)), ["mods", "play", "settings", "modpacks"]),
        );
        assert.equal(await page.evaluate(() => localStorage.getItem("sidebar_order")), '["mods","play"]');
      },
    );
  },

  async "importing a settings backup with a profile selected leaves that profile's own settings as they were"() {
    let backupPath;
    let profileSettings;
    const own = JSON.stringify({ ram_mb: 8192, jvm_args: "-Dmine=1", show_console_on_launch: false });
    await withLauncher(
      async (page, server) => {
        const dir = join(server.dataHome, "Tarnwick");
        const profile = join(dir, "game", "instances", "Mine");
        mkdirSync(profile, { recursive: true });
        writeFileSync(
          join(profile, "config.json"),
          JSON.stringify({ id: "mine00000001", name: "Mine", game_version: "1.20.1", loader: "vanilla", created_at: 1 }),
        );
        profileSettings = join(profile, "settings.json");
        writeFileSync(profileSettings, own);
        writeFileSync(join(dir, "selected_profile.json"), JSON.stringify({ id: "mine00000001" }));
        backupPath = await answerBackupDialogs(page, server);
      },
      async (page, _server, dir) => {
        await openLauncherSubTab(page);
        await page.click('[data-block="backup"] button >> nth=0');
        // The backup is written in place (a file the player chose), so it may be seen half-written:
        // it counts as written once it reads whole.
        await eventually(() => assert.ok(readJson(backupPath), "the backup file was written"), 8000);
        const backup = readJson(backupPath);
        Object.assign(backup.settings, { ram_mb: 2048, show_console_on_launch: true, discord_rpc_enabled: false });
        writeFileSync(backupPath, JSON.stringify(backup));

        await page.click('[data-block="backup"] button >> nth=1');
        await eventually(() => assert.equal(readJson(join(dir, "settings.json"))?.discord_rpc_enabled, false), 8000);
        // The page saves the imported record after the import wrote it: once that save has rotated
        // the import's file into ".bak", every write of the import has ended.
        await eventually(() => assert.equal(readJson(join(dir, "settings.json.bak"))?.discord_rpc_enabled, false), 8000);
        assert.equal(readJson(join(dir, "settings.json"))?.ram_mb, 2048);
        assert.equal(readFileSync(profileSettings, "utf8"), own, "the profile's own settings.json is untouched");
      },
    );
  },

  async "Java detection finds a scripted java on PATH and the page saves the launcher-wide record"() {
    await withLauncher(
      null,
      async (page, server) => {
        await page.click('[data-tab="settings"]');
        await page.click('[data-settings-card="game"] [data-subtab="java"]', { timeout: 10000 });
        await page.waitForSelector('[data-testid="java-page"]', { timeout: 10000 });
        await page.click('[data-testid="java-detect"]');
        // The runtime found through PATH is taken by the file PATH resolves it to (the launch starts
        // a Java by its path), with its version line.
        const found = join(server.dataHome, "fake-bin", "java");
        await eventually(async () => assert.equal(await page.locator('[data-testid="java-path"]').inputValue(), found), 10000);
        await eventually(async () => assert.match(await page.locator(".toast-success").last().innerText(), /17\.0\.9/), 5000);
        assert.match(await page.locator('[data-testid="java-runtime-select"] option:checked').innerText(), /openjdk version "17\.0\.9"/);
        const stored = join(server.dataHome, "Tarnwick", "java-settings.json");
        assert.equal(readJson(stored)?.java_path ?? null, null, "nothing is stored before Save");
        await page.click('[data-testid="java-save"]');
        await eventually(() => assert.equal(readJson(stored)?.java_path, found), 8000);
      },
      {
        env: (dataHome) => {
          const bin = join(dataHome, "fake-bin");
          writeFakeJava(bin);
          return { PATH: `${bin}:${process.env.PATH}`, JAVA_HOME: "" };
        },
      },
    );
  },

  async "the launcher-wide Java page leaves memory to the RAM slider and the argument check names a memory flag and an open quote"() {
    await withLauncher(
      null,
      async (page) => {
        await page.click('[data-tab="settings"]');
        await page.click('[data-settings-card="game"] [data-subtab="java"]', { timeout: 10000 });
        await page.waitForSelector('[data-testid="java-page"]', { timeout: 10000 });
        const args = page.locator('[data-testid="java-args"]');
        if ((await args.count()) === 0) await page.click('[data-setting="use_custom_jvm_args"] button:nth-of-type(1)');
        await args.waitFor({ timeout: 5000 });
        // No Xms and Xmx fields that a launch would never read: the page says the slider decides.
        assert.equal(await page.locator('[data-testid="java-xms"], [data-testid="java-xmx"]').count(), 0);
        assert.match(await page.locator('[data-testid="java-memory-slider"]').innerText(), /RAM slider/);

        await args.fill('-Xmx8G -Dname="My World');
        await page.click('[data-testid="java-validate"]');
        const check = page.locator('[data-testid="java-check"]');
        await eventually(async () => {
          const warnings = await check.locator(".java-warning").allInnerTexts();
          assert.equal(warnings.length, 2, warnings.join("\n"));
          assert.match(warnings[0], /"-Xmx8G".*ползунок ОЗУ/);
          assert.match(warnings[1], /незакрытая кавычка \("\)/);
        }, 10000);
        await page.locator(".toast", { hasText: "Validation finished with warnings." }).first().waitFor({ timeout: 5000 });
        assert.equal(await page.locator(".toast", { hasText: "JVM arguments look good." }).count(), 0);

        // Plain arguments still look good.
        await args.fill("-XX:+UseG1GC");
        await page.click('[data-testid="java-validate"]');
        await page.locator(".toast", { hasText: "JVM arguments look good." }).first().waitFor({ timeout: 10000 });
      },
      {
        env: (dataHome) => {
          const bin = join(dataHome, "fake-bin");
          writeFakeJava(bin);
          return { PATH: `${bin}:${process.env.PATH}`, JAVA_HOME: "" };
        },
      },
    );
  },
};

/** A "java" that answers -version like a Java 17 runtime. */
export function writeFakeJava(dir) {
  mkdirSync(dir, { recursive: true });
  const path = join(dir, "java");
  writeFileSync(
    path,
    '#!/bin/sh\necho \'openjdk version "17.0.9" 2023-10-17\' >&2\necho \'OpenJDK Runtime Environment (build 17.0.9+9)\' >&2\necho \'OpenJDK 64-Bit Server VM (build 17.0.9+9, mixed mode)\' >&2\nexit 0\n',
  );
  chmodSync(path, 0o755);
  return path;
}

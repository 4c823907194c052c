// The Play tab against the real headless back end: from a fresh data folder, the main button
// installs a version served by a loopback stand-in of the game services, launches the launch
// tests' tiny game (compiled here with the machine's JDK), the game ends, the player is told, and
// the play time on the profile card grows.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { eventually, repoRoot } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { realVersionList } from "./fakes/game-meta.mjs";
import { startFake } from "./fakes/server.mjs";

const sha1 = (b) => createHash("sha1").update(b).digest("hex");
const write = (path, body) => {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, body);
};

/** The launch tests' game, taken from their fixture and packed as a client jar; null without a JDK. */
function buildGameJar() {
  if (!existsSync("/usr/bin/javac") || !existsSync("/usr/bin/jar")) return null;
  const fixture = readFileSync(join(repoRoot, "tests", "services", "game", "game_fixture.hpp"), "utf8");
  const source = fixture.slice(fixture.indexOf('R"JAVA(') + 7, fixture.indexOf(')JAVA"'));
  const dir = mkdtempSync(join(tmpdir(), "tarnwick-play-game-"));
  try {
    write(join(dir, "src", "Main.java"), source);
    const javac = spawnSync("/usr/bin/javac", ["--release", "17", "-d", join(dir, "classes"), join(dir, "src", "Main.java")], { encoding: "utf8" });
    if (javac.status !== 0) throw new Error(`javac failed: ${javac.stderr}`);
    const jar = spawnSync("/usr/bin/jar", ["--create", "--file", join(dir, "client.jar"), "-C", join(dir, "classes"), "."], { encoding: "utf8" });
    if (jar.status !== 0) throw new Error(`jar failed: ${jar.stderr}`);
    return readFileSync(join(dir, "client.jar"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The version list, the version 1.20.1 that starts `Main`, its asset index and assets. */
async function startGameServices(clientJar) {
  const fake = await startFake();
  const origin = fake.url;
  const objects = {};
  for (let i = 0; i < 3; i++) {
    const body = Buffer.from(`sound ${i}`);
    const hash = sha1(body);
    objects[`minecraft/sounds/s${i}.ogg`] = { hash, size: body.length };
    fake.route(`/assets/${hash.slice(0, 2)}/${hash}`, { body, type: "application/octet-stream" });
  }
  const index = JSON.stringify({ objects });
  const description = JSON.stringify({
    id: "1.20.1",
    type: "release",
    mainClass: "Main",
    assets: "5",
    releaseTime: "2023-06-12T13:25:51+00:00",
    time: "2023-06-12T13:25:51+00:00",
    javaVersion: { component: "java-runtime-gamma", majorVersion: 17 },
    assetIndex: { id: "5", url: `${origin}/v/index.json`, sha1: sha1(index), size: index.length, totalSize: 21 },
    downloads: { client: { url: `${origin}/v/client.jar`, sha1: sha1(clientJar), size: clientJar.length } },
    libraries: [],
    arguments: {
      game: ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}"],
      jvm: ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
    },
  });
  fake.route("/mc/game/version_manifest_v2.json", {
    body: JSON.stringify(realVersionList("1.20.1", (id) => `${origin}/v/${id}.json`, { "1.20.1": sha1(description) })),
  });
  fake.route("/v/1.20.1.json", { body: description });
  fake.route("/v/index.json", { body: index });
  fake.route("/v/client.jar", { body: clientJar, type: "application/java-archive" });
  return { ...fake, env: { TARNWICK_GAME_META_URL: origin, TARNWICK_GAME_ASSETS_URL: `${origin}/assets` } };
}

/** A ready managed runtime whose java is the machine's. */
function plantRuntime(gameDir) {
  const dir = join(gameDir, "runtimes", "java-runtime-gamma-java17");
  write(join(dir, "bin", "java"), "#!/bin/sh\nexec /usr/bin/java \"$@\"\n");
  chmodSync(join(dir, "bin", "java"), 0o755);
  write(join(dir, "lib", "jvm.cfg"), "-server KNOWN\n");
  write(join(dir, "lib", "modules"), Buffer.alloc(1048576, 109));
  write(join(dir, ".install-complete"), "ok");
}

export const tests = {
  async "after a refused launch, an install's lines show in the console of the profile the player looks at"() {
    const services = await startGameServices(Buffer.from("a client jar"));
    try {
      await withRealShell({ env: services.env, settings: { show_console_on_launch: true } }, async ({ page }) => {
        await backEnd(page, "add_launcher_account", { nickname: "Steve" });
        const refused = await backEnd(page, "create_profile", { name: "Refused", gameVersion: "1.20.1", loader: "vanilla" });
        const shown = await backEnd(page, "create_profile", { name: "Looked at", gameVersion: "1.20.1", loader: "vanilla" });
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });

        // The version is not installed yet: the back end refuses the launch of the first profile.
        const first = page.locator(`.play-card[data-profile-id="${refused.id}"]`);
        await first.hover();
        await first.locator('[data-testid="card-play"]').click();
        await page.locator('.toast[data-kind="error"]').first().waitFor({ timeout: 15000 });

        // The player picks the other profile and installs its version from the main button.
        await page.click(`.play-card[data-profile-id="${shown.id}"]`);
        await page.locator(`.play-card[data-profile-id="${shown.id}"] .play-card-badge`).waitFor({ timeout: 10000 });
        const main = page.locator('[data-testid="main-button"]');
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        await main.click();
        await page.locator(".toast", { hasText: "Download finished." }).first().waitFor({ timeout: 30000 });
        const panel = page.locator(".play-console .console-panel-host");
        assert.equal(await panel.getAttribute("data-profile-id"), shown.id);
        await eventually(async () => assert.match(await panel.locator(".console-lines").innerText(), /\[Vanilla\]/), 10000);
      });
    } finally {
      await services.close();
    }
  },

  async "the Play button installs a version, launches the test game, tells its end and counts its play time"() {
    const clientJar = buildGameJar();
    if (!clientJar) {
      console.log("     skipped: no JDK with javac and jar on this machine");
      return;
    }
    const services = await startGameServices(clientJar);
    try {
      await withRealShell({ env: services.env }, async ({ page, server, sent }) => {
        const gameDir = join(server.dataHome, "Tarnwick", "game");
        // A player and a profile, as the accounts and Modpacks screens would make them.
        await backEnd(page, "add_launcher_account", { nickname: "Steve" });
        const profile = await backEnd(page, "create_profile", { name: "Play test", gameVersion: "1.20.1", loader: "vanilla" });
        await backEnd(page, "set_selected_profile", { id: profile.id });
        plantRuntime(gameDir);
        // The console comes under the bar when the game starts.
        const settings = await backEnd(page, "get_settings", {});
        await backEnd(page, "set_settings", { settings: { ...settings, show_console_on_launch: true } });
        // The game plays 1.5 s and ends with code 7.
        write(join(profile.directory, "mode.txt"), "exit 7");
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });

        const card = page.locator(`.play-card[data-profile-id="${profile.id}"]`);
        await card.locator(".play-card-badge").waitFor({ timeout: 15000 });
        const main = page.locator('[data-testid="main-button"]');
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        // The version list may still be loading when the button's action is known.
        await eventually(async () => assert.equal(await page.locator('[data-testid="version-button"]').innerText(), "1.20.1\n▾"), 15000);

        await main.click();
        await page.locator(".toast", { hasText: "Download finished." }).first().waitFor({ timeout: 30000 });
        assert.ok(existsSync(join(gameDir, "versions", "1.20.1", "1.20.1.json")));
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.play"), 10000);

        await main.click();
        await page.locator('.toast[data-kind="error"]', { hasText: "code 7" }).first().waitFor({ timeout: 30000 });
        const launch = sent.filter((c) => c.cmd === "launch_game");
        assert.equal(launch.length, 1);
        assert.equal(launch[0].args.versionId, "1.20.1");
        assert.equal(launch[0].args.versionUrl, `${services.url}/v/1.20.1.json`);
        assert.ok(readFileSync(join(profile.directory, "received.txt"), "utf8").includes("main=Main"));
        // The game's own lines are in the console, with the ill-formed one readable and the lines the
        // console filter leaves out (the logger's noise, routine info lines) not there.
        const lines = page.locator(".play-console .console-lines");
        await eventually(async () => {
          const text = await lines.innerText();
          for (const kept of ["game started", "bad \uFFFD( line", "after the bad line", "a line on stderr"]) assert.ok(text.includes(kept), `${kept} in\n${text}`);
          for (const dropped of ["SLF4J: noise", "Loading Minecraft"]) assert.ok(!text.includes(dropped), `${dropped} in\n${text}`);
        }, 10000);
        await eventually(async () => assert.ok(Number(await card.locator('[data-testid="card-playtime"]').getAttribute("data-seconds")) >= 1), 15000);
        assert.equal(await main.getAttribute("data-label"), "app.playAction.play");
      });
    } finally {
      await services.close();
    }
  },
};

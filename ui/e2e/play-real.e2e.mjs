// The Play tab against the real headless back end: from a fresh data folder, the main button
// installs a version served by a loopback stand-in of the game services, launches the launch
// tests' tiny game (compiled here with the machine's JDK), the game ends, the player is told, and
// the play time on the profile card grows.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { eventually, playVersionShown } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { buildGameJar, plantRuntime, serveFabric, startGameServices } from "./fakes/stand-in-game.mjs";

/** Runs `body(services)` with the stand-in game served as version 1.20.1; skipped without a JDK. */
async function withStandInGame(body) {
  const clientJar = buildGameJar();
  if (!clientJar) {
    console.log("     skipped: no JDK with javac and jar on this machine");
    return;
  }
  const services = await startGameServices(clientJar);
  try {
    await body(services);
  } finally {
    await services.close();
  }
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
        await playVersionShown(page, "1.20.1");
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
    await withStandInGame(async (services) => {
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
        writeFileSync(join(profile.directory, "mode.txt"), "exit 7");
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });

        const card = page.locator(`.play-card[data-profile-id="${profile.id}"]`);
        await card.locator(".play-card-badge").waitFor({ timeout: 15000 });
        const main = page.locator('[data-testid="main-button"]');
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        await playVersionShown(page, "1.20.1");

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
    });
  },

  async "a Play of a version alone: the game's lines are in the console the exit toast opens, with the console set to show or not"() {
    await withStandInGame(async (services) => {
      for (const showConsole of [false, true]) {
        await withRealShell({ env: services.env, settings: { show_console_on_launch: showConsole } }, async ({ page, server }) => {
          // No build at all: the player picks a version, installs it and plays it.
          const gameDir = join(server.dataHome, "Tarnwick", "game");
          await backEnd(page, "add_launcher_account", { nickname: "Steve" });
          plantRuntime(gameDir);
          // The game writes its lines (one of them on stderr) and ends at once with code 3.
          writeFileSync(join(gameDir, "mode.txt"), "now 3");
          const main = page.locator('[data-testid="main-button"]');
          await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
          await playVersionShown(page, "1.20.1");
          await main.click();
          await page.locator(".toast", { hasText: "Download finished." }).first().waitFor({ timeout: 30000 });
          await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.play"), 10000);

          await main.click();
          const toast = page.locator('.toast[data-kind="error"]', { hasText: "code 3" }).first();
          await toast.waitFor({ timeout: 30000 });
          // Elsewhere meanwhile: the toast's button brings the Play tab and its console back.
          await page.click('.sidebar [data-tab="settings"]');
          await toast.locator('[data-testid="toast-action"]').click();
          const lines = page.locator('[data-tab-pane="play"] .play-console .console-lines');
          await eventually(async () => {
            const text = await lines.innerText();
            for (const kept of ["game started", "a line on stderr"]) assert.ok(text.includes(kept), `${kept} (console set to show: ${showConsole}) in\n${text}`);
          }, 10000);
        });
      }
    });
  },
  async "a Fabric build pinned to an older loader installs and plays that loader, not the list's newest"() {
    const clientJar = buildGameJar();
    if (!clientJar) {
      console.log("     skipped: no JDK with javac and jar on this machine");
      return;
    }
    const services = await startGameServices(clientJar);
    const fabricEnv = serveFabric(services, ["0.14.21", "0.14.10"]);
    try {
      await withRealShell({ env: { ...services.env, ...fabricEnv } }, async ({ page, server, sent }) => {
        const gameDir = join(server.dataHome, "Tarnwick", "game");
        await backEnd(page, "add_launcher_account", { nickname: "Steve" });
        // The list's newest loader is already installed for the game version (another build's).
        assert.equal(await backEnd(page, "install_fabric", { gameVersion: "1.20.1", loaderVersion: "0.14.21" }), "fabric-loader-0.14.21-1.20.1");
        const profile = await backEnd(page, "create_profile", { name: "Pinned", gameVersion: "1.20.1", loader: "fabric", loaderVersion: "0.14.10" });
        await backEnd(page, "set_selected_profile", { id: profile.id });
        plantRuntime(gameDir);
        writeFileSync(join(profile.directory, "mode.txt"), "exit 7");
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });

        // The build's own loader is not there yet: the main button installs it.
        const main = page.locator('[data-testid="main-button"]');
        await page.locator(`.play-card[data-profile-id="${profile.id}"] .play-card-badge`).waitFor({ timeout: 15000 });
        await playVersionShown(page, "1.20.1");
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        await main.click();
        await page.locator(".toast", { hasText: "Download finished." }).first().waitFor({ timeout: 30000 });
        const installs = sent.filter((c) => c.cmd === "install_fabric");
        assert.deepEqual(installs.at(-1).args, { gameVersion: "1.20.1", loaderVersion: "0.14.10" });
        assert.ok(existsSync(join(gameDir, "versions", "fabric-loader-0.14.10-1.20.1", "profile.json")));

        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.play"), 10000);
        await main.click();
        await page.locator('.toast[data-kind="error"]', { hasText: "code 7" }).first().waitFor({ timeout: 30000 });
        const launch = sent.filter((c) => c.cmd === "launch_game");
        assert.equal(launch.length, 1);
        assert.equal(launch[0].args.versionId, "fabric-loader-0.14.10-1.20.1");
        const cp = readFileSync(join(profile.directory, "received.txt"), "utf8").split("\n").find((l) => l.startsWith("cp=")) ?? "";
        assert.ok(cp.includes("fabric-loader-0.14.10.jar"), cp);
        assert.ok(!cp.includes("fabric-loader-0.14.21"), cp);
      });
    } finally {
      await services.close();
    }
  },

  async "a paused install reaches no launch of another version, and resumes afterwards"() {
    const clientJar = buildGameJar();
    if (!clientJar) {
      console.log("     skipped: no JDK with javac and jar on this machine");
      return;
    }
    const services = await startGameServices(clientJar);
    // 1.20.1 with one library, and 1.19.4 with its files under its own id, whose description is held
    // until the pause.
    const library = Buffer.from("a library of the game");
    const libraryPath = "com/example/lib/1/lib-1.jar";
    services.route(`/lib/${libraryPath}`, { body: library, type: "application/java-archive" });
    const artifact = { path: libraryPath, url: `${services.url}/lib/${libraryPath}`, sha1: createHash("sha1").update(library).digest("hex"), size: library.length };
    const served = await (await fetch(`${services.url}/v/1.20.1.json`)).json();
    const description = { ...served, libraries: [...served.libraries, { name: "com.example:lib:1", downloads: { artifact } }] };
    services.route("/v/1.20.1.json", { body: JSON.stringify(description) });
    let release = () => {};
    const held = new Promise((resolve) => (release = resolve));
    let asked = false;
    services.route("/v/1.19.4.json", async () => {
      asked = true;
      await held;
      return { body: JSON.stringify({ ...description, id: "1.19.4" }) };
    });
    try {
      await withRealShell({ env: services.env, settings: { show_console_on_launch: true } }, async ({ page, server }) => {
        const gameDir = join(server.dataHome, "Tarnwick", "game");
        await backEnd(page, "add_launcher_account", { nickname: "Steve" });
        await backEnd(page, "install_version", { versionId: "1.20.1", versionUrl: `${services.url}/v/1.20.1.json` });
        const played = await backEnd(page, "create_profile", { name: "Played", gameVersion: "1.20.1", loader: "vanilla" });
        plantRuntime(gameDir);
        writeFileSync(join(played.directory, "mode.txt"), "now 0");
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        const main = page.locator('[data-testid="main-button"]');
        const pick = async (version) => {
          await page.click('[data-testid="version-button"]');
          await page.fill('[data-testid="version-search"]', version);
          await page.keyboard.press("Enter");
          await playVersionShown(page, version);
        };

        // 1.19.4 is installed from the main button and paused while its description is on its way.
        await pick("1.19.4");
        await eventually(async () => assert.equal(await main.getAttribute("data-label"), "app.playAction.install"), 15000);
        await main.click();
        await eventually(async () => assert.ok(asked, "the install asked for its description"), 15000);
        await page.click('[data-testid="install-pause"]');
        release();
        await page.locator('[data-testid="install-resume"]').waitFor({ timeout: 15000 });

        // The profile of 1.20.1, its library gone, plays from its card: the library is fetched again,
        // and no line tells of a cancel.
        rmSync(join(gameDir, "libraries", libraryPath));
        const card = page.locator(`.play-card[data-profile-id="${played.id}"]`);
        await card.hover();
        await card.locator('[data-testid="card-play"]').click();
        const lines = page.locator(".play-console .console-lines");
        await eventually(async () => assert.match(await lines.innerText(), /game started/), 30000);
        // The game writes what it received after its first line.
        await eventually(async () => assert.ok(existsSync(join(played.directory, "received.txt")) && readFileSync(join(played.directory, "received.txt"), "utf8").includes("main=Main")), 15000);
        const text = await lines.innerText();
        assert.ok(!/отменена|установленная копия/.test(text), text);
        assert.deepEqual(readFileSync(join(gameDir, "libraries", libraryPath)), library);

        // The paused install goes on (the card's launch picked the profile's version).
        await pick("1.19.4");
        await page.click('[data-testid="install-resume"]');
        await page.locator(".toast", { hasText: "Download finished." }).first().waitFor({ timeout: 30000 });
        assert.ok(existsSync(join(gameDir, "1.19.4.jar")));
      });
    } finally {
      await services.close();
    }
  },

  async "a game outlives the launcher: started again on its folders, the launcher shows it running, says in its console where its earlier output went, and tells its end"() {
    const clientJar = buildGameJar();
    if (!clientJar) {
      console.log("     skipped: no JDK with javac and jar on this machine");
      return;
    }
    const services = await startGameServices(clientJar);
    const home = mkdtempSync(join(tmpdir(), "tarnwick-e2e-restart-"));
    const recordFile = join(home, "Tarnwick", "running-game.json");
    const mainLabel = (page) => page.locator('[data-testid="main-button"]').getAttribute("data-label");
    try {
      await withRealShell({ env: services.env, home }, async ({ page }) => {
        const gameDir = join(home, "Tarnwick", "game");
        await backEnd(page, "add_launcher_account", { nickname: "Steve" });
        const profile = await backEnd(page, "create_profile", { name: "Outlived", gameVersion: "1.20.1", loader: "vanilla" });
        await backEnd(page, "set_selected_profile", { id: profile.id });
        await backEnd(page, "install_version", { versionId: "1.20.1", versionUrl: `${services.url}/v/1.20.1.json` });
        plantRuntime(gameDir);
        writeFileSync(join(profile.directory, "mode.txt"), "wait");
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"), 15000);
        await page.click('[data-testid="main-button"]');
        await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.stop"), 30000);
        await eventually(async () => assert.ok(existsSync(join(profile.directory, "child.pid"))), 30000);
      });
      // The launcher was ended with SIGTERM; its game plays on.
      const { pid } = JSON.parse(readFileSync(recordFile, "utf8"));
      process.kill(pid, 0);
      await withRealShell({ env: services.env, home, settings: { show_console_on_launch: true } }, async ({ page }) => {
        await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.stop"), 15000);
        // Its console says where its earlier output went.
        const toggle = page.locator('.play-console [data-console-action="toggle"]');
        if ((await toggle.innerText()).includes("Show")) await toggle.click();
        await eventually(async () => assert.match(await page.locator(".play-console .console-lines").innerText(), /earlier output went to that launcher/), 10000);
        // The game ends on its own (the player quits it; Stop is the window test's): its end is
        // told as it is, seen with no exit code to read.
        process.kill(-pid, "SIGKILL");
        await eventually(async () => assert.equal(await mainLabel(page), "app.playAction.play"), 15000);
        await page.locator('.toast[data-kind="info"]', { hasText: "Its exit code is unknown" }).first().waitFor({ timeout: 10000 });
        await eventually(async () => assert.ok(!existsSync(recordFile), "the record is removed at the game's end"), 15000);
      });
    } finally {
      rmSync(home, { recursive: true, force: true });
      await services.close();
    }
  },
};

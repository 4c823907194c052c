// The Play tab against the real headless back end: from a fresh data folder, the main button
// installs a version served by a loopback stand-in of the game services, launches the launch
// tests' tiny game (compiled here with the machine's JDK), the game ends, the player is told, and
// the play time on the profile card grows.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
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
};

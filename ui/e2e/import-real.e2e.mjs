// Importing another launcher's instance against the real headless back end: a PrismLauncher kept at
// its usual place (the XDG data folder) is found, listed and imported from the Modpacks tab's import
// view and from the first-start wizard's import step, and the new profile's files are on disk.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { eventually, startHeadless, withLentPage } from "./support.mjs";

// A 1 x 1 picture, so the page can show it.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", "base64");

function put(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

/** A PrismLauncher root in the data folder with one Fabric instance whose game folder is ".minecraft". */
function prismFixture(dataHome) {
  const root = join(dataHome, "PrismLauncher");
  const instance = join(root, "instances", "Fixture Pack");
  put(join(root, "prismlauncher.cfg"), "[General]\nInstanceDir=instances\n");
  put(join(root, "icons", "fixture.png"), PNG);
  put(join(instance, "instance.cfg"), "InstanceType=OneSix\nname=Fixture Pack\niconKey=fixture\n");
  put(
    join(instance, "mmc-pack.json"),
    JSON.stringify({
      formatVersion: 1,
      components: [
        { uid: "net.minecraft", version: "1.20.1" },
        { uid: "net.fabricmc.fabric-loader", version: "0.15.0" },
      ],
    }),
  );
  put(join(instance, ".minecraft", "mods", "sodium.jar"), "jar bytes");
  put(join(instance, ".minecraft", "mods", "lithium.jar"), "jar");
  put(join(instance, ".minecraft", "options.txt"), "fov:90\n");
  put(join(instance, ".minecraft", "saves", "World", "level.dat"), "level");
  // Switched off: not one of the mods. A mod's own folder the layout table does not name.
  put(join(instance, ".minecraft", "mods", "old.jar.disabled"), "jar");
  put(join(instance, ".minecraft", "kubejs", "startup_scripts", "main.js"), "StartupEvents");
  return instance;
}

/** Starts the launcher with the fixture in its data folder and $HOME inside it, and opens its page. */
async function withImportFixture(settings, body) {
  const server = await startHeadless([], {
    env: (dataHome) => ({ HOME: join(dataHome, "home") }),
    prepare(dataHome) {
      mkdirSync(join(dataHome, "home"), { recursive: true });
      put(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ interface_language: "en", ...settings }));
      prismFixture(dataHome);
    },
  });
  const lines = [];
  try {
    await withLentPage(server.url, { viewport: { width: 1280, height: 720 } }, async (page) => {
      page.on("console", (m) => lines.push(`${m.type()}: ${m.text()}`));
      page.on("pageerror", (e) => lines.push(`pageerror: ${e.message}`));
      await page.goto(server.url);
      await body({ page, dataHome: server.dataHome });
    });
  } catch (e) {
    e.message += `\nlauncher stderr:\n${server.stderr().slice(-3000)}\npage console:\n  ${lines.slice(-30).join("\n  ")}`;
    throw e;
  } finally {
    await server.stop();
  }
}

/** The single profile folder in the game folder, with its config. */
function onlyProfile(dataHome) {
  const instances = join(dataHome, "Tarnwick", "game", "instances");
  const dirs = readdirSync(instances);
  assert.deepEqual(dirs, ["Fixture Pack"]);
  const dir = join(instances, dirs[0]);
  return { dir, config: JSON.parse(readFileSync(join(dir, "config.json"), "utf8")) };
}

function assertImported(dataHome) {
  const { dir, config } = onlyProfile(dataHome);
  assert.equal(config.name, "Fixture Pack");
  assert.equal(config.game_version, "1.20.1");
  assert.equal(config.loader, "fabric");
  assert.equal(config.loader_version, "0.15.0");
  // The nested game folder is lifted to the profile's top level; the other launcher keeps its files.
  assert.equal(readFileSync(join(dir, "mods", "sodium.jar"), "utf8"), "jar bytes");
  assert.equal(readFileSync(join(dir, "options.txt"), "utf8"), "fov:90\n");
  assert.ok(existsSync(join(dir, "saves", "World", "level.dat")));
  assert.equal(readFileSync(join(dir, "kubejs", "startup_scripts", "main.js"), "utf8"), "StartupEvents");
  assert.deepEqual(readFileSync(join(dir, "icon.png")), PNG);
  assert.ok(existsSync(join(dataHome, "PrismLauncher", "instances", "Fixture Pack", ".minecraft", "mods", "sodium.jar")));
  return config;
}

export const tests = {
  async "Detect automatically with the folder left empty searches the usual folders"() {
    await withImportFixture({ onboarding_completed: true }, async ({ page }) => {
      await page.waitForSelector(".main-screen", { timeout: 15000 });
      await page.click('[data-tab="modpacks"]');
      await page.waitForSelector(".mp-list", { timeout: 10000 });
      await page.click('.mp-toolbar button:has-text("Import")');
      await page.locator('.mp-external .mp-dropdown:has-text("Detect automatically")').waitFor({ timeout: 10000 });
      const path = page.locator(".mp-external input").first();
      assert.equal(await path.inputValue(), "");
      await page.click('.mp-external button:has-text("Find instances")');
      const row = page.locator(".mp-instance", { hasText: "Fixture Pack" });
      await row.waitFor({ timeout: 10000 });
      assert.match(await row.locator(".ui-meta").innerText(), /2 mods/i);
      assert.equal(await page.locator('.toast[data-kind="error"]').count(), 0);
    });
  },

  async "the import view lists a PrismLauncher at its usual place and imports an instance as a profile"() {
    await withImportFixture({ onboarding_completed: true }, async ({ page, dataHome }) => {
      await page.waitForSelector(".main-screen", { timeout: 15000 });
      await page.click('[data-tab="modpacks"]');
      await page.waitForSelector(".mp-list", { timeout: 10000 });
      await page.click('.mp-toolbar button:has-text("Import")');

      // Choosing the launcher fills in its usual folder from the back end.
      await page.click('.mp-external .mp-dropdown:has-text("Detect automatically")');
      await page.click('.mp-external [role="option"]:has-text("PrismLauncher")');
      const path = page.locator(".mp-external input").first();
      await eventually(async () => assert.equal(await path.inputValue(), join(dataHome, "PrismLauncher")), 5000);
      await page.click('.mp-external button:has-text("Find instances")');
      const row = page.locator(".mp-instance", { hasText: "Fixture Pack" });
      await row.waitFor({ timeout: 10000 });
      const meta = await row.locator(".ui-meta").innerText();
      assert.match(meta, /fabric/);
      assert.match(meta, /1\.20\.1/);
      assert.match(meta, /2 mods/i);
      // The icon from the launcher's icons folder comes inline.
      assert.equal(await row.locator("img").getAttribute("src"), `data:image/png;base64,${PNG.toString("base64")}`);

      await row.locator('button:has-text("Import")').click();
      await page.locator("h1.mp-tab-title", { hasText: "Fixture Pack" }).waitFor({ timeout: 15000 });
      const config = assertImported(dataHome);

      // The new profile is in the list.
      await page.click('.mp-manage-right button:has-text("Back to profiles")');
      await page.locator(`[data-profile-id="${config.id}"]`, { hasText: "Fixture Pack" }).waitFor({ timeout: 10000 });
    });
  },

  async "the first-start wizard finds the instance with auto and imports it"() {
    await withImportFixture({ onboarding_completed: false }, async ({ page, dataHome }) => {
      await page.waitForSelector('[data-testid="onboarding"][data-step="welcome"]', { timeout: 15000 });
      await page.click('[data-testid="welcome-cta"]');
      await page.click('[data-testid="wizard-next"]');
      await page.click('[data-testid="account-skip"]');
      await page.waitForSelector('[data-testid="onboarding"][data-step="import-migration"]');
      // The step scans every launcher's usual folder; only the PrismLauncher one exists.
      await eventually(
        async () => assert.deepEqual(await page.locator('[data-testid="import-instance"] .wizard-card-title').allInnerTexts(), ["Fixture Pack"]),
        10000,
      );
      await page.click('[data-testid="import-cta"]');
      await page.waitForSelector('[data-testid="onboarding"][data-step="finish"]', { timeout: 15000 });
      assertImported(dataHome);
    });
  },
};

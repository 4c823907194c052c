// The application shell against the real headless back end.
import { strict as assert } from "node:assert";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, call, eventually, runSecondStart, startHeadless, withContext, withLentPage } from "./support.mjs";
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { shootAtBothSizes } from "./layout-check.mjs";
import { fabricPackIndex, storedZip } from "./packs.mjs";

function storedSettings(dataHome) {
  try {
    return JSON.parse(readFileSync(join(dataHome, "Tarnwick", "settings.json"), "utf8"));
  } catch {
    return null;
  }
}

// Records every text the page holds from its first script on that has a Cyrillic letter, with the
// time it was seen; the page's own texts only (the document's title and elements).
function recordCyrillic() {
  const seen = [];
  window.__cyrillic = seen;
  const look = () => {
    const text = document.body?.innerText ?? "";
    const found = text.match(/[\u0400-\u04FF][^\n]*/);
    if (found) seen.push({ at: Math.round(performance.now()), text: found[0].slice(0, 80) });
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
}

// Two different 1×1 pictures: a profile's own icon, and the one that replaces it.
const RED_PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGO4o6EBAAMQAS0ujiXaAAAAAElFTkSuQmCC", "base64");
const BLUE_PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGPQCLgDAAH4AVXSujU3AAAAAElFTkSuQmCC", "base64");
const dataUri = (png) => `data:image/png;base64,${png.toString("base64")}`;

/** Writes a profile folder as the launcher keeps it, with its own icon.png. */
function seedProfile(dataHome, { id, name, icon }) {
  const dir = join(dataHome, "Tarnwick", "game", "instances", name);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "config.json"), JSON.stringify({ id, name, game_version: "1.20.1", loader: "vanilla", created_at: 1 }));
  if (icon) writeFileSync(join(dir, "icon.png"), icon);
  return dir;
}

const pinnedEntry = (page, id) => page.locator(`.sidebar-pinned[data-pinned="${id}"]`);
async function pinnedMenuItem(page, id, label) {
  await pinnedEntry(page, id).click({ button: "right" });
  await page.locator(".pinned-menu").waitFor();
  await page.locator(".pinned-menu [role=menuitem]", { hasText: label }).click();
  await page.locator(".pinned-menu").waitFor({ state: "detached" });
}
const toast = (page, kind, text) => page.locator(`.toast[data-kind="${kind}"]`, { hasText: text }).first().waitFor({ timeout: 10000 });


/** Resolves with the next page address the launcher, or a launcher it restarted, prints. */
function nextPageAddress(child) {
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no new page address within 20 s: ${out}`)), 20000);
    const onData = (d) => {
      out += d;
      const line = out.split("\n").find((l) => l.startsWith("http"));
      if (line) {
        clearTimeout(timer);
        child.stdout.off("data", onData);
        resolve(line.trim());
      }
    };
    child.stdout.on("data", onData);
  });
}

/** The launchers running on `dataHome` (a restarted one is no child of the test's). */
function launchersOn(dataHome) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
      if (environ.includes(`XDG_DATA_HOME=${dataHome}`) && readFileSync(`/proc/${pid}/cmdline`, "latin1").includes("--headless")) found.push(Number(pid));
    } catch {
      // gone meanwhile, or another user's
    }
  }
  return found;
}

/**
 * A second start on `dataHome` that sees the runtime folder `runtimeDir`: its exit status, and
 * whether it served a page itself (it ran as a full launcher).
 */
function secondStartSeeing(dataHome, runtimeDir, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ["--headless", ...args], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: runtimeDir, XDG_CONFIG_HOME: dataHome, DISPLAY: "", WAYLAND_DISPLAY: "" },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("http://")) child.kill("SIGKILL");
    });
    const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
    child.on("error", reject);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, servedPage: out.includes("http://") });
    });
  });
}

/** Waits up to 15 s for the launchers on `dataHome` to end, then ends those left. */
async function endLaunchersOn(dataHome) {
  const end = Date.now() + 15000;
  while (launchersOn(dataHome).length > 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  for (const pid of launchersOn(dataHome)) process.kill(pid, "SIGKILL");
}

export const tests = {
  async "an English player's start shows no Russian text from the first paint on"() {
    const server = await startHeadless([], {
      env: { TARNWICK_NEWS_URL: "http://127.0.0.1:1", TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1" },
      prepare: (dataHome) => {
        mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
        writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      },
    });
    try {
      // A page that has never stored a language on this machine: the settings are its only source.
      await withLentPage(server.url, {}, async (page) => {
        await page.addInitScript(recordCyrillic);
        await page.goto(server.url);
        await page.waitForSelector('.sidebar [data-tab="play"]', { timeout: 15000 });
        await page.locator('[data-testid="play-banner"][data-state="failed"]', { hasText: "Failed to load launcher banner" }).waitFor({ timeout: 15000 });
        assert.deepEqual(await page.evaluate(() => window.__cyrillic), [], "Russian texts were shown before the English ones");
      });
    } finally {
      await server.stop();
    }
  },

  async "a theme's glass rule, the one the built-in template shows, styles the glass on this system's look too"() {
    await withRealShell({}, async ({ page }) => {
      const theme = await backEnd(page, "create_empty_theme", { name: "Dark glass" });
      await backEnd(page, "save_custom_theme_css", { themeId: theme.id, css: ".glass-panel { background: rgba(0,0,0,0.8) !important; }" });
      const settings = await backEnd(page, "get_settings");
      await backEnd(page, "set_settings", { settings: { ...settings, custom_theme_id: theme.id } });
      await page.reload();
      await page.waitForSelector('[data-testid="play-tab"] .glass-panel');
      await eventually(async () =>
        assert.equal(await page.locator('[data-testid="play-tab"] .glass-panel').first().evaluate((e) => getComputedStyle(e).backgroundColor), "rgba(0, 0, 0, 0.8)"),
      );
    });
  },

  async "the shell loads the real settings and a change lands in settings.json"() {
    const server = await startHeadless();
    try {
      // A player who has finished the introduction, with one setting of their own.
      mkdirSync(join(server.dataHome, "Tarnwick"), { recursive: true });
      writeFileSync(
        join(server.dataHome, "Tarnwick", "settings.json"),
        JSON.stringify({ onboarding_completed: true, ram_mb: 3072 }),
      );
      await withLentPage(server.url, {}, async (page) => {
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="settings"]');
        await page.click('[data-subtab="launcher"]', { timeout: 10000 });
        await page.waitForSelector('[data-setting="ui_sounds_enabled"]', { timeout: 10000 });
        await page.click('[data-setting="ui_sounds_enabled"] button:nth-of-type(2)');
        const stored = await eventually(() => {
          const s = storedSettings(server.dataHome);
          assert.equal(s?.ui_sounds_enabled, false, "the change reached settings.json");
          return s;
        }, 8000);
        assert.equal(stored.ram_mb, 3072, "the player's own values were kept");
        assert.equal(stored.onboarding_completed, true);
      });
    } finally {
      await server.stop();
    }
  },

  async "a pinned profile's menu shows its information and settings, makes a desktop shortcut, unpins and deletes"() {
    let alphaDir;
    await withRealShell(
      {
        // The desktop is a folder of the test's own home.
        env: (dataHome) => ({ HOME: join(dataHome, "home") }),
        seed(dataHome) {
          writeFileSync(join(dataHome, "user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
          alphaDir = seedProfile(dataHome, { id: "alpha", name: "Alpha", icon: RED_PNG });
          seedProfile(dataHome, { id: "beta", name: "Beta", icon: BLUE_PNG });
        },
        storage: { modpacks_sidebar_pins: JSON.stringify(["alpha", "beta"]) },
      },
      async ({ page, server }) => {
        await pinnedEntry(page, "alpha").click({ button: "right" });
        const menu = page.locator(".pinned-menu");
        await menu.waitFor();
        assert.deepEqual(await menu.locator("[role=menuitem]").allInnerTexts(), [
          "Information",
          "Settings",
          "Desktop shortcut",
          "Unpin from sidebar",
          "Delete profile",
          "Open profile",
        ]);
        await shootAtBothSizes(page, "pinned-profile-menu", ".pinned-menu");
        // At the pointer, inside the window with its margin, above the sidebar.
        const box = await menu.boundingBox();
        const view = page.viewportSize();
        assert.ok(box.x >= 8 && box.y >= 8 && box.x + box.width <= view.width - 8 && box.y + box.height <= view.height - 8, JSON.stringify(box));
        await page.keyboard.press("Escape");
        await menu.waitFor({ state: "detached" });

        await pinnedMenuItem(page, "alpha", "Information");
        const dialog = page.locator('[role="dialog"][aria-labelledby="profile-info-title"]');
        await dialog.locator(".ui-title", { hasText: "Alpha" }).waitFor();
        await page.click('[role="dialog"] [aria-label="Close"]');

        await pinnedMenuItem(page, "alpha", "Desktop shortcut");
        await toast(page, "success", "Shortcut created");
        const desktop = join(server.dataHome, "home", "Desktop");
        const shortcut = readFileSync(join(desktop, "Alpha - Tarnwick.desktop"), "utf8");
        assert.match(shortcut, /--launch-profile/);

        await pinnedMenuItem(page, "alpha", "Settings");
        await page.waitForSelector('.main-screen[data-active-tab="modpacks"]');
        await page.locator(".titlebar-profile-name", { hasText: "Alpha" }).waitFor();
        assert.equal((await backEnd(page, "get_selected_profile"))?.id, "alpha");
        await page.click('[data-tab="play"]');
        await page.waitForSelector('.main-screen[data-active-tab="play"]');
        await pinnedMenuItem(page, "alpha", "Open profile");
        await page.waitForSelector('.main-screen[data-active-tab="modpacks"]');

        await pinnedMenuItem(page, "beta", "Unpin from sidebar");
        await pinnedEntry(page, "beta").waitFor({ state: "detached" });
        assert.equal(await page.evaluate(() => localStorage.getItem("modpacks_sidebar_pins")), JSON.stringify(["alpha"]));

        // Deleting asks nothing more: the folder goes, and with it the pin and the selection.
        await pinnedMenuItem(page, "alpha", "Delete profile");
        await toast(page, "success", "Profile deleted.");
        await eventually(() => assert.equal(existsSync(alphaDir), false, "the profile's folder is gone"), 8000);
        await pinnedEntry(page, "alpha").waitFor({ state: "detached" });
        await page.locator(".titlebar-profile").waitFor({ state: "detached" });
        assert.equal(await page.evaluate(() => localStorage.getItem("modpacks_sidebar_pins")), "[]");
        assert.equal(await backEnd(page, "get_selected_profile"), null);
      },
    );
  },

  async "the title bar, the pinned entry and the information dialog show the profile's own icon, and its new one"() {
    const folder = mkdtempSync(join(tmpdir(), "tarnwick-icon-"));
    const newIcon = join(folder, "new.png");
    writeFileSync(newIcon, BLUE_PNG);
    try {
      await withRealShell(
        {
          seed: (dataHome) => seedProfile(dataHome, { id: "alpha", name: "Alpha", icon: RED_PNG }),
          storage: { modpacks_sidebar_pins: JSON.stringify(["alpha"]) },
          answers: { "plugin:dialog|open": () => newIcon },
        },
        async ({ page }) => {
          await backEnd(page, "set_selected_profile", { id: "alpha" });
          await page.reload();
          await page.waitForSelector(".main-screen", { timeout: 15000 });
          const pictures = {
            "title bar": page.locator(".titlebar-profile-open img.mp-avatar-img"),
            "pinned entry": pinnedEntry(page, "alpha").locator("img.mp-avatar-img"),
          };
          const dialogPicture = async () => {
            await pinnedMenuItem(page, "alpha", "Information");
            const src = await page.locator('[role="dialog"] .shell-dialog-head img.mp-avatar-img').getAttribute("src");
            await page.click('[role="dialog"] [aria-label="Close"]');
            return src;
          };
          for (const [where, img] of Object.entries(pictures)) assert.equal(await img.getAttribute("src"), dataUri(RED_PNG), where);
          assert.equal(await dialogPicture(), dataUri(RED_PNG), "information dialog");

          // A new icon from the Modpacks tab: all three follow, though it keeps the file name icon.png.
          await page.click('[data-tab="modpacks"]');
          await page.click('[data-profile-id="alpha"] .mp-card-body', { timeout: 10000 });
          await page.click("button.mp-avatar-editable");
          await toast(page, "success", "Profile icon updated.");
          for (const [where, img] of Object.entries(pictures)) {
            await eventually(async () => assert.equal(await img.getAttribute("src"), dataUri(BLUE_PNG), where), 8000);
          }
          assert.equal(await dialogPicture(), dataUri(BLUE_PNG), "information dialog");
        },
      );
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  },

  async "with split view on, a .mrpack from a second start opens Modpacks in the focused pane and imports there"() {
    const folder = mkdtempSync(join(tmpdir(), "tarnwick-split-pack-"));
    const pack = join(folder, "Split Pack.mrpack");
    writeFileSync(pack, storedZip([["modrinth.index.json", JSON.stringify(fabricPackIndex("Split Pack", []))]]));
    try {
      await withRealShell(
        {
          settings: { split_view_enabled: true },
          storage: { tab_split_layout_v1: JSON.stringify({ direction: "horizontal", primary: "play", secondary: "settings", focused: "primary", ratio: 0.5 }) },
        },
        async ({ page, server }) => {
          await page.waitForSelector('[data-pane="secondary"][data-tab-pane="settings"]');
          assert.equal(await runSecondStart(server, [pack]), 0);
          await page.waitForSelector('[data-pane="primary"][data-tab-pane="modpacks"]', { timeout: 10000 });
          // The tab change itself is a low-priority update: it may land a frame after the pane's.
          await page.waitForSelector('.main-screen[data-active-tab="modpacks"]');
          assert.equal(await page.locator('[data-pane="secondary"][data-tab-pane="settings"]').count(), 1, "the other pane keeps its tab");
          const instances = join(server.dataHome, "Tarnwick", "game", "instances");
          await eventually(() => {
            const dirs = existsSync(instances) ? readdirSync(instances) : [];
            assert.equal(dirs.length, 1, "the pack became a profile");
            assert.equal(JSON.parse(readFileSync(join(instances, dirs[0], "config.json"), "utf8")).name, "Split Pack");
          }, 20000);
        },
      );
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  },

  async "a tab that fails to draw shows its message there; the other tabs and the window buttons still work"() {
    // The back end's theme list in a shape the Settings tab cannot draw (an object, not a list).
    let broken = true;
    const windowCalls = [];
    const windowOp = (name) => () => {
      windowCalls.push(name);
      return null;
    };
    await withRealShell(
      {
        answers: {
          list_themes: () => (broken ? { themes: [] } : []),
          "plugin:window|minimize": windowOp("minimize"),
          "plugin:window|toggle_maximize": windowOp("toggle_maximize"),
          "plugin:window|close": windowOp("close"),
        },
      },
      async ({ page, consoleLines }) => {
        await page.click('[data-tab="settings"]');
        await page.click('[data-subtab="launcher"]', { timeout: 10000 });
        const failure = page.locator('[data-tab-pane="settings"] [data-render-failure="settings tab"]');
        await failure.waitFor({ timeout: 10000 });
        assert.match(await failure.innerText(), /could not be shown/);
        await page.locator(".titlebar .titlebar-product").waitFor();
        await shootAtBothSizes(page, "tab-render-failure", '[data-tab-pane="settings"]');
        // The message sits in the tab's place, under the title bar and beside the sidebar.
        const [tab, message, bar] = await Promise.all(
          ['[data-tab-pane="settings"]', '[data-render-failure="settings tab"]', ".titlebar"].map((sel) => page.locator(sel).boundingBox()),
        );
        assert.ok(message.y >= tab.y && message.y + message.height <= tab.y + tab.height && message.y >= bar.y + bar.height, JSON.stringify({ tab, message, bar }));

        for (const label of ["Minimize", "Maximize", "Close"]) await page.click(`.titlebar [aria-label="${label}"]`);
        assert.deepEqual(windowCalls, ["minimize", "toggle_maximize", "close"]);
        await page.click('[data-tab="play"]');
        await page.waitForSelector('[data-tab-pane="play"] [data-testid="main-button"]');
        await page.click('[data-tab="mods"]');
        await page.waitForSelector('[data-tab-pane="mods"] .mods-type-tabs');
        assert.equal(await page.locator("[data-render-failure]").count(), 0, "the other tabs draw");

        // Back on the tab it fails again until the answer is whole; then reload draws it.
        await page.click('[data-tab="settings"]');
        await failure.waitFor();
        broken = false;
        await failure.locator("button").click();
        await page.waitForSelector('[data-tab-pane="settings"] [data-setting="ui_sounds_enabled"]');
        // One log line for each failure, none from the page's root besides.
        const logged = consoleLines.filter((l) => l.includes("is not a function") || l.includes("failed to draw"));
        assert.equal(logged.length, 2, logged.join("\n"));
        assert.ok(logged.every((l) => l.startsWith("error: The settings tab failed to draw:")), logged.join("\n"));
      },
    );
  },

  async "a restart keeps the page's address while its port is free, so the page finds what it stored; a taken port gives one run another"() {
    const dataHome = mkdtempSync(join(tmpdir(), "tarnwick-restart-"));
    mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
    writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
    const dead = "http://127.0.0.1:1";
    const env = {
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: dataHome,
      TARNWICK_NEWS_URL: dead,
      TARNWICK_NEWS_MIRROR_URL: dead,
      TARNWICK_MODRINTH_API_URL: dead,
      PLATFORM_API_BASE_URL: dead,
      TARNWICK_GAME_META_URL: dead,
    };
    const port = (url) => new URL(url).port;
    // One browser profile for every start, as a player's browser keeps its storage.
    try {
      await withContext({ viewport: { width: 1280, height: 720 } }, async (context) => {
        const page = await context.newPage();
        const openMods = async (url) => {
          await page.goto(url);
          await page.click('.sidebar [data-tab="mods"]');
          return page.locator('[data-tab-pane="mods"] [data-provider="curseforge"]');
        };
        const first = await startHeadless([], { env });
        const kept = port(first.url);
        try {
          await (await openMods(first.url)).click();
          await page.evaluate(() => localStorage.setItem("restart-probe", "kept"));
        } finally {
          await first.stop();
        }

        const second = await startHeadless([], { env });
        try {
          assert.equal(port(second.url), kept, "a free port is the page's port again");
          assert.notEqual(new URL(second.url).hash, new URL(first.url).hash, "the key is new at every start");
          const curseforge = await openMods(second.url);
          await eventually(async () => assert.equal(await curseforge.getAttribute("aria-pressed"), "true", "the provider chosen before the restart"));
          assert.equal(await page.evaluate(() => localStorage.getItem("restart-probe")), "kept");
        } finally {
          await second.stop();
        }

        // Another program on the port: this start takes another one and works there.
        const holder = createServer();
        await new Promise((resolve) => holder.listen(Number(kept), "127.0.0.1", resolve));
        try {
          const third = await startHeadless([], { env });
          try {
            assert.notEqual(port(third.url), kept);
            assert.match(third.stderr(), new RegExp(`the page's port ${kept} is taken`));
            await page.goto(third.url);
            await page.waitForSelector(".main-screen", { timeout: 15000 });
          } finally {
            await third.stop();
          }
        } finally {
          await new Promise((resolve) => holder.close(resolve));
        }
        // The kept port is still the one of the first start.
        const fourth = await startHeadless([], { env });
        try {
          assert.equal(port(fourth.url), kept, "the port of the first start is kept through a run on another one");
        } finally {
          await fourth.stop();
        }
      });
    } finally {
      rmSync(dataHome, { recursive: true, force: true });
    }
  },
  async "a restart from the page keeps the page's address and what it stored; the new launcher holds the data folder and its socket"() {
    const dataHome = mkdtempSync(join(tmpdir(), "tarnwick-page-restart-"));
    mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
    writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
    const dead = "http://127.0.0.1:1";
    const env = { TARNWICK_NEWS_URL: dead, TARNWICK_NEWS_MIRROR_URL: dead, TARNWICK_MODRINTH_API_URL: dead, PLATFORM_API_BASE_URL: dead, TARNWICK_GAME_META_URL: dead };
    const otherRuntime = join(dataHome, "run-other");
    mkdirSync(otherRuntime, { mode: 0o700 });
    const server = await startHeadless([], { env, home: dataHome });
    try {
      await withContext({ viewport: { width: 1280, height: 720 } }, async (context) => {
        const page = await context.newPage();
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.evaluate(() => localStorage.setItem("restart-probe", "kept"));

        const address = nextPageAddress(server.child);
        const exited = new Promise((r) => server.child.once("exit", r));
        assert.deepEqual(await call(page, "plugin:process|restart"), { ok: null });
        const restarted = await address;
        assert.equal(await exited, 0, "the old launcher's status");
        assert.equal(new URL(restarted).port, new URL(server.url).port, "the page's port went over to the new launcher");
        assert.notEqual(new URL(restarted).hash, new URL(server.url).hash, "the key is new");
        // The new address differs from the old one in its key alone, after the "#": a new load.
        await page.goto("about:blank");
        await page.goto(restarted);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        assert.equal(await page.evaluate(() => localStorage.getItem("restart-probe")), "kept", "what the page stored before the restart");

        // The new launcher took the data folder's lock with its socket: a start that sees another
        // runtime folder finds it there, and one that sees the same folder at the socket.
        assert.deepEqual(await secondStartSeeing(dataHome, otherRuntime, []), { code: 0, servedPage: false }, "a start with another runtime folder");
        assert.deepEqual(await secondStartSeeing(dataHome, dataHome, []), { code: 0, servedPage: false }, "a start with the same runtime folder");
        await call(page, "plugin:process|exit", { code: 0 }).catch(() => null);
      });
    } finally {
      await endLaunchersOn(dataHome);
      await server.stop();
      rmSync(dataHome, { recursive: true, force: true });
    }
  },

  async "a restart whose new launcher cannot start leaves this one at its address, holding its data folder"() {
    const dataHome = mkdtempSync(join(tmpdir(), "tarnwick-restart-fails-"));
    mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
    writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
    const dead = "http://127.0.0.1:1";
    const env = { TARNWICK_NEWS_URL: dead, TARNWICK_NEWS_MIRROR_URL: dead, TARNWICK_MODRINTH_API_URL: dead, PLATFORM_API_BASE_URL: dead, TARNWICK_GAME_META_URL: dead };
    const otherRuntime = join(dataHome, "run-other");
    mkdirSync(otherRuntime, { mode: 0o700 });
    // The launcher runs from a copy that is gone by the restart, so the new one never starts.
    const folder = mkdtempSync(join(tmpdir(), "tarnwick-gone-program-"));
    const program = join(folder, "tarnwick");
    copyFileSync(binary, program);
    chmodSync(program, 0o755);
    const server = await startHeadless([], { env, home: dataHome, program });
    try {
      unlinkSync(program);
      await withContext({ viewport: { width: 1280, height: 720 } }, async (context) => {
        const page = await context.newPage();
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        const answer = await call(page, "plugin:process|restart");
        assert.match(String(answer.err), /cannot start the launcher again/);
        // Still served at its address: a reload reaches it and the page's calls are answered.
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        assert.equal(typeof (await call(page, "plugin:app|version")).ok, "string");
        // It holds its socket and data folder again: both kinds of second start are handed to it.
        assert.deepEqual(await secondStartSeeing(dataHome, otherRuntime, []), { code: 0, servedPage: false }, "a start with another runtime folder");
        assert.deepEqual(await secondStartSeeing(dataHome, dataHome, []), { code: 0, servedPage: false }, "a start with the same runtime folder");
        assert.equal(server.child.exitCode, null, "the launcher runs on");
      });
    } finally {
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
      rmSync(dataHome, { recursive: true, force: true });
    }
  },
  async "a browser the launcher opened holds nothing of it: the next start has the page's port again"() {
    const dataHome = mkdtempSync(join(tmpdir(), "tarnwick-opened-"));
    mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
    writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
    // The system's handler stands in for a browser that stays open after the launcher ends.
    const bin = join(dataHome, "bin");
    mkdirSync(bin);
    const handlerPid = join(dataHome, "handler.pid");
    writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho $$ > "${handlerPid}"\nexec sleep 60\n`);
    chmodSync(join(bin, "xdg-open"), 0o755);
    const dead = "http://127.0.0.1:1";
    const env = { PATH: `${bin}:${process.env.PATH}`, TARNWICK_NEWS_URL: dead, TARNWICK_NEWS_MIRROR_URL: dead, TARNWICK_MODRINTH_API_URL: dead, PLATFORM_API_BASE_URL: dead, TARNWICK_GAME_META_URL: dead };
    try {
      const first = await startHeadless([], { env, home: dataHome });
      try {
        await withLentPage(first.url, {}, async (page) => {
          await page.goto(first.url);
          await page.waitForSelector(".main-screen", { timeout: 15000 });
          assert.deepEqual(await call(page, "plugin:opener|open_url", { url: "https://example.org/" }), { ok: null });
        });
        await eventually(() => assert.ok(existsSync(handlerPid), "the handler started"));
      } finally {
        await first.stop();
      }
      const second = await startHeadless([], { env, home: dataHome });
      try {
        assert.equal(new URL(second.url).port, new URL(first.url).port, "the page's port, while the opened browser runs on");
        assert.doesNotMatch(second.stderr(), /the page's port \d+ is taken/);
      } finally {
        await second.stop();
      }
    } finally {
      try {
        process.kill(Number(readFileSync(handlerPid, "utf8")), "SIGKILL");
      } catch {
        // never started, or gone
      }
      rmSync(dataHome, { recursive: true, force: true });
    }
  },
};

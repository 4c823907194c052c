// The application shell against the fake bridge: start-up, settings saving, language, pending
// requests, frame screenshots and the animations switch.
import assert from "node:assert/strict";
import { artifactPath, calls, emit, eventually, invokes, settle, waitRunning, withShell } from "./fake-bridge.mjs";

const PROFILES = [
  { id: "p1", name: "Vanilla world", game_version: "1.20.1", loader: "vanilla", loader_version: null },
  { id: "p2", name: "Fabric pack", game_version: "1.21.1", loader: "fabric", loader_version: "0.16.5" },
];

/**
 * Opens a pack through the page's event and waits until the page shows it: whatever the page was
 * given before has then been rendered and its effects have run.
 */
async function showMarker(page, path = "/marker.mrpack") {
  await emit(page, "mrpack-open-request", { path });
  await eventually(async () => assert.ok((await importedPacks(page)).includes(path), `${path} was not imported`));
}

/** The pack files the Modpacks tab was asked to import, in order. */
const importedPacks = async (page) => (await invokes(page, "import_mrpack_as_new_profile")).map((c) => c.args.mrpackPath);

const step = (entry) => (entry.type === "listen" ? `listen:${entry.event}` : entry.cmd);

async function openSettingsTab(page, clocked = true, subTab = "launcher") {
  await page.click('[data-tab="settings"]');
  const wait = (selector) => (clocked ? waitRunning(page, selector) : page.waitForSelector(selector));
  await wait(`[data-subtab="${subTab}"]`);
  await page.click(`[data-subtab="${subTab}"]`);
  await wait(subTab === "launcher" ? '[data-setting="ui_sounds_enabled"]' : '[data-setting="show_console_on_launch"]');
}

/** Presses the Yes or No button of one of the Settings tab's switches. */
const toggle = (page, key, on) => page.click(`[data-setting="${key}"] button:nth-of-type(${on ? 1 : 2})`);

export const tests = {
  async "start-up calls follow the shell's order"() {
    await withShell({ table: { get_profiles: { ok: PROFILES } } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await eventually(async () => assert.ok((await invokes(page, "get_system_memory_gb")).length === 1));
      const order = (await calls(page)).map(step);
      const expected = [
        "list_launcher_accounts",
        "plugin:app|version",
        "listen:game-process-exited",
        "listen:game-console-line",
        "listen:playtime-updated",
        "get_settings",
        "get_selected_profile",
        "get_profiles",
        "take_pending_profile_launch",
        "listen:profile-launch-request",
        "take_pending_mrpack_open",
        "listen:mrpack-open-request",
        "discord_presence_update",
        "listen:download-progress",
        "get_profile",
      ];
      const positions = expected.map((name) => order.indexOf(name));
      assert.ok(positions.every((p) => p >= 0), `missing calls in ${order.join(", ")}`);
      assert.deepEqual([...positions].sort((a, b) => a - b), positions, `order was ${order.join(", ")}`);
      // The memory bound is asked only after the settings have answered.
      assert.ok(order.indexOf("get_system_memory_gb") > order.indexOf("get_profile"));
      // Nothing is written back when the settings already agree with the interface.
      assert.equal((await invokes(page, "set_settings")).length, 0);
    });
  },

  async "two setting changes within 200 ms give one set_settings and one toast"() {
    await withShell({ clock: Date.UTC(2026, 5, 1, 12) }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await openSettingsTab(page);
      await toggle(page, "ui_sounds_enabled", false);
      await page.clock.runFor(120);
      await toggle(page, "discord_rpc_enabled", false);
      await page.clock.runFor(150);
      assert.equal((await invokes(page, "set_settings")).length, 0, "the second change restarts the pause");
      await page.clock.runFor(100);
      await eventually(async () => assert.equal((await invokes(page, "set_settings")).length, 1));
      const [{ args }] = await invokes(page, "set_settings");
      assert.equal(args.settings.ui_sounds_enabled, false);
      assert.equal(args.settings.discord_rpc_enabled, false);
      assert.equal(Object.keys(args.settings).length, 32);
      await eventually(async () => assert.equal(await page.locator(".toast").count(), 1));
      assert.match(await page.locator(".toast").innerText(), /Settings saved/);
    });
  },

  async "a profile-level change goes to the selected profile at once"() {
    await withShell(
      {
        clock: Date.UTC(2026, 5, 1, 12),
        table: { get_selected_profile: { ok: PROFILES[0] }, get_profiles: { ok: PROFILES } },
      },
      async ({ page }) => {
        await page.waitForSelector(".titlebar-profile");
        await openSettingsTab(page, true, "game");
        await eventually(async () => assert.equal((await invokes(page, "get_effective_settings")).length, 1));
        assert.deepEqual((await invokes(page, "get_effective_settings"))[0].args, { profileId: "p1" });
        await toggle(page, "show_console_on_launch", true);
        await eventually(async () => assert.equal((await invokes(page, "update_profile_settings")).length, 1));
        assert.deepEqual((await invokes(page, "update_profile_settings"))[0].args, {
          id: "p1",
          patch: { show_console_on_launch: true },
        });
        await page.clock.runFor(500);
        assert.equal((await invokes(page, "set_settings")).length, 0);
        await eventually(async () => assert.equal(await page.locator(".toast-success").count(), 1));
      },
    );
  },

  async "the interface language follows storage, settings and the browser in that order"() {
    const cases = [
      { name: "stored wins", storage: { launcher_language: "de" }, record: "ru", locale: "en-US", want: "de", writes: 1 },
      { name: "bad stored is ignored", storage: { launcher_language: "fr" }, record: "es", locale: "en-US", want: "es", writes: 0 },
      { name: "Austrian browser", storage: {}, record: "xx", locale: "de-AT", want: "de", writes: 1 },
      { name: "Brazilian browser", storage: {}, record: "xx", locale: "pt-BR", want: "ru", writes: 1 },
      { name: "settings language", storage: {}, record: "en", locale: "de-DE", want: "en", writes: 0 },
    ];
    for (const c of cases) {
      await withShell(
        {
          locale: c.locale,
          storage: c.storage,
          table: { get_settings: { ok: { interface_language: c.record, onboarding_completed: true } } },
        },
        async ({ page }) => {
          await page.waitForSelector(".main-screen");
          await eventually(async () => assert.equal((await invokes(page, "set_settings")).length, c.writes, c.name));
          const writes = await invokes(page, "set_settings");
          for (const w of writes) assert.equal(w.args.settings.interface_language, c.want, c.name);
          // Onboarding is complete, so the settled language is kept on this machine.
          assert.equal(await page.evaluate(() => localStorage.getItem("launcher_language")), c.want, c.name);
        },
      );
    }
  },

  async "choosing a language saves it after the pause without a toast"() {
    await withShell({ clock: Date.UTC(2026, 5, 1, 12) }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await openSettingsTab(page);
      assert.equal(await page.locator('[data-tab="play"] .sidebar-label').innerText(), "Play");
      await page.click('[data-setting="language"] [data-language="ru"]');
      assert.equal(await page.locator('[data-tab="play"] .sidebar-label').innerText(), "Играть");
      assert.equal(await page.evaluate(() => localStorage.getItem("launcher_language")), "ru");
      await page.clock.runFor(250);
      await eventually(async () => assert.equal((await invokes(page, "set_settings")).length, 1));
      assert.equal((await invokes(page, "set_settings"))[0].args.settings.interface_language, "ru");
      // The next change of a switch shows the saved toast. Had the language save shown one too, the
      // two would have merged and the bell would count two messages.
      await toggle(page, "ui_sounds_enabled", false);
      await page.clock.runFor(250);
      await eventually(async () => assert.equal(await page.locator(".toast").count(), 1));
      assert.equal((await invokes(page, "set_settings")).length, 2);
      assert.equal(await page.locator(".toast-count").count(), 0, "the language save showed a toast");
      assert.equal(await page.locator(".session-bell-badge").innerText(), "1");
    });
  },

  async "unreadable settings give the fallback record and the onboarding"() {
    await withShell({ table: { get_settings: { err: "нет доступа" } } }, async ({ page, consoleLines }) => {
      await page.waitForSelector('[data-testid="onboarding"]');
      assert.ok(consoleLines.some((l) => l.includes("Не удалось загрузить настройки:")));
      assert.equal((await invokes(page, "set_settings")).length, 0);
    });
    await withShell(
      { table: { get_settings: { err: "нет доступа" } }, storage: { "mctarnwick:onboarding_completed": "1" } },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await eventually(async () => assert.equal((await invokes(page, "set_settings")).length, 1));
        const [{ args }] = await invokes(page, "set_settings");
        assert.equal(args.settings.onboarding_completed, true);
        assert.equal(args.settings.interface_language, "ru");
        assert.equal(args.settings.ram_mb, 4096);
      },
    );
  },

  async "pending start-up requests are taken and acted on"() {
    await withShell(
      {
        table: {
          get_profiles: { ok: PROFILES },
          take_pending_profile_launch: { ok: "  p1 " },
          take_pending_mrpack_open: { ok: " /home/me/pack.mrpack " },
          get_installed_fabric_profile_id: { ok: "fabric-loader-0.16.5-1.21.1" },
        },
      },
      async ({ page }) => {
        await eventually(async () => assert.equal((await invokes(page, "launch_game")).length, 1));
        assert.deepEqual((await invokes(page, "launch_game"))[0].args, { versionId: "1.20.1", versionUrl: null });
        assert.deepEqual((await invokes(page, "set_selected_profile"))[0].args, { id: "p1" });
        await page.waitForSelector('[data-tab-pane="modpacks"]');
        await eventually(async () => assert.deepEqual(await importedPacks(page), ["/home/me/pack.mrpack"]));

        // A later request for an unknown profile launches nothing; a known one launches at once. The
        // opened pack shows that the unknown request was taken in before the known one came.
        await emit(page, "profile-launch-request", { profile_id: "nope" });
        await showMarker(page);
        await emit(page, "profile-launch-request", { profile_id: "p2" });
        await eventually(async () =>
          assert.ok((await invokes(page, "launch_game")).some((c) => c.args.versionId === "fabric-loader-0.16.5-1.21.1")),
        );
        assert.equal((await invokes(page, "launch_game")).length, 2, "the unknown profile launched something");
        assert.deepEqual((await invokes(page, "get_installed_fabric_profile_id"))[0].args, {
          gameVersion: "1.21.1",
          loaderVersion: "0.16.5",
        });
        assert.equal((await invokes(page, "launch_game"))[1].args.versionId, "fabric-loader-0.16.5-1.21.1");

        // Two quick opens: the later path replaces the earlier one.
        await emit(page, "mrpack-open-request", { path: "/a.mrpack" });
        await emit(page, "mrpack-open-request", { path: "/b.mrpack" });
        await eventually(async () =>
          assert.equal((await importedPacks(page)).at(-1), "/b.mrpack"),
        );
      },
    );
  },

  async "a pending launch waits for its profile to load"() {
    await withShell(
      { table: { get_profiles: { hold: true }, take_pending_profile_launch: { hold: true } } },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        // The pending request arrives while the profile list is still loading.
        await eventually(async () => assert.equal((await invokes(page, "take_pending_profile_launch")).length, 1));
        assert.equal(await settle(page, "take_pending_profile_launch", { ok: "p1" }), true);
        await showMarker(page);
        assert.equal((await invokes(page, "launch_game")).length, 0);
        assert.equal(await settle(page, "get_profiles", { ok: PROFILES }), true);
        await eventually(async () => assert.equal((await invokes(page, "launch_game")).length, 1));
        assert.equal((await invokes(page, "launch_game"))[0].args.versionId, "1.20.1");
      },
    );
  },

  async "a failed launch shows the error toast"() {
    await withShell(
      { table: { get_profiles: { ok: PROFILES }, take_pending_profile_launch: { ok: "p2" }, get_installed_fabric_profile_id: { ok: null } } },
      async ({ page }) => {
        await eventually(async () => assert.equal(await page.locator(".toast-error").count(), 1));
        assert.equal((await invokes(page, "launch_game")).length, 0);
      },
    );
  },

  async "window buttons act and presses on them never drag"() {
    // The window opens maximized, as its saved state may have it.
    const table = { "plugin:window|is_maximized": [{ ok: true }, { ok: false }] };
    await withShell({ table }, async ({ page }) => {
      await page.waitForSelector('.titlebar [aria-label="Restore"]');
      for (const selector of ['[aria-label="Minimize"]', '[aria-label="Restore"]', '[aria-label="Close"]', ".session-bell-button", '.titlebar-left [data-no-drag]']) {
        await page.click(selector);
      }
      await page.waitForSelector('.titlebar [aria-label="Maximize"]');
      await page.keyboard.press("Escape");
      assert.equal((await invokes(page, "plugin:window|start_dragging")).length, 0);
      const names = (await invokes(page)).map((c) => c.cmd);
      for (const op of ["plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close"]) {
        assert.ok(names.includes(op), op);
      }
      await page.mouse.move(300, 15);
      await page.mouse.down();
      await page.mouse.up();
      const drags = await invokes(page, "plugin:window|start_dragging");
      assert.equal(drags.length, 1);
      assert.deepEqual(drags[0].args, { label: "main" });
    });
  },

  async "the title bar's profile card opens the profile and asks for its settings"() {
    await withShell({ table: { get_selected_profile: { ok: PROFILES[1] }, get_profiles: { ok: PROFILES } } }, async ({ page }) => {
      await page.click(".titlebar-profile-open");
      await page.waitForSelector('[data-tab-pane="modpacks"]');
      assert.deepEqual((await invokes(page, "set_selected_profile")).map((c) => c.args), [{ id: "p2" }]);
      assert.equal(await page.locator(".mp-settings").count(), 0);

      await page.click('[data-tab="play"]');
      await page.click(".titlebar-profile .titlebar-icon-button:last-child");
      await page.waitForSelector('[data-tab-pane="modpacks"]');
      await page.locator(".mp-settings", { hasText: "Fabric pack" }).waitFor();
    });
  },

  async "the console view starts nothing of the shell"() {
    await withShell({ query: "?view=game-console", clock: Date.UTC(2026, 5, 1, 12) }, async ({ page }) => {
      await page.waitForSelector(".game-console-window");
      // Only the console view is on the page, and ten seconds of its time start nothing either: it
      // listens for the main window's syncs and asks for one, no more.
      assert.deepEqual(await page.evaluate(() => [...document.getElementById("root").children].map((e) => e.className)), [
        "game-console-window",
      ]);
      await page.clock.runFor(10_000);
      assert.deepEqual((await calls(page)).map((c) => c.event ?? c.args?.event), ["game-console-sync", "game-console-request-sync"]);
    });
  },

  async "screenshots of the main frame"() {
    for (const [width, height] of [
      [1280, 720],
      [960, 600],
    ]) {
      await withShell(
        { viewport: { width, height }, table: { get_selected_profile: { ok: PROFILES[1] }, get_profiles: { ok: PROFILES } } },
        async ({ page }) => {
          await page.waitForSelector(".titlebar-profile");
          await page.evaluate(() => document.fonts.ready);
          await page.screenshot({ path: artifactPath(`shell-main-${width}x${height}.png`) });
          assert.equal(await page.getByRole("heading", { name: "Rooms" }).isVisible(), false, "the hidden rooms tab stays hidden");
          const bar = await page.locator(".titlebar").boundingBox();
          assert.equal(Math.round(bar.height), 36);
          const right = await page.locator('[aria-label="Close"]').boundingBox();
          assert.ok(right.x + right.width <= width + 0.5, "close button inside the window");
        },
      );
    }
  },

  async "style sheet: description lists, checkboxes, drop zones and the Linux switch"() {
    await withShell({}, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const probe = await page.evaluate(() => {
        const host = document.createElement("div");
        host.style.setProperty("--accent-color", "rgb(200, 0, 0)");
        host.innerHTML = `
          <div class="mods-description"><ul><li>item</li></ul></div>
          <input type="checkbox" class="accent-checkbox">
          <div class="tab-split-zone"><span class="tab-split-zone-label">L</span></div>
          <div class="tab-split-zone tab-split-zone-active"><span class="tab-split-zone-label">L</span></div>
          <div class="glass-panel">panel</div>`;
        document.body.append(host);
        const [desc, li] = [host.querySelector(".mods-description"), host.querySelector("li")];
        const box = host.querySelector(".accent-checkbox");
        box.indeterminate = true;
        box.focus();
        const labels = [...host.querySelectorAll(".tab-split-zone-label")].map((l) => getComputedStyle(l).display);
        const panel = host.querySelector(".glass-panel");
        // The headless browser reports Linux, so the page starts with the switch on.
        const root = document.documentElement.classList;
        const wasLinux = root.contains("launcher-linux");
        root.remove("launcher-linux");
        const before = getComputedStyle(panel).backdropFilter;
        root.add("launcher-linux");
        const linux = { filter: getComputedStyle(panel).backdropFilter, background: getComputedStyle(panel).backgroundColor };
        root.toggle("launcher-linux", wasLinux);
        const out = {
          indent: li.getBoundingClientRect().left - desc.getBoundingClientRect().left,
          marker: getComputedStyle(li).listStyleType,
          boxFill: getComputedStyle(box).backgroundColor,
          boxImage: getComputedStyle(box).backgroundImage.includes("M4 8h8"),
          labels,
          before,
          linux,
        };
        host.remove();
        return out;
      });
      assert.equal(probe.indent, 20, "list items are indented 1.25rem once");
      assert.equal(probe.marker, "disc");
      assert.equal(probe.boxFill, "rgb(200, 0, 0)");
      assert.ok(probe.boxImage, "the indeterminate checkbox draws the dash");
      assert.deepEqual(probe.labels.map((d) => d !== "none"), [false, true], "only the active zone shows its label");
      assert.match(probe.before, /blur\(18px\)/);
      assert.equal(probe.linux.filter, "none");
      assert.match(probe.linux.background, /rgba\(14, 16, 22, 0\.88\)/);
    });
  },

  async "the no-animations switch stops every animation"() {
    await withShell(
      { table: { get_settings: { ok: { interface_language: "en", onboarding_completed: true, animations_disabled: true } } } },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        assert.ok(await page.evaluate(() => document.documentElement.classList.contains("launcher-no-animations")));
        await page.click('[data-tab="mods"]');
        const probe = await page.evaluate(() => {
          const pane = document.querySelector(".tab-animate");
          const spinner = document.createElement("div");
          spinner.className = "animate-spin";
          const press = document.createElement("button");
          press.className = "interactive-press";
          document.body.append(spinner, press);
          const out = {
            paneAnimation: getComputedStyle(pane).animationName,
            spinDuration: getComputedStyle(spinner).animationDuration,
            spinIterations: getComputedStyle(spinner).animationIterationCount,
            pressTransition: getComputedStyle(press).transitionDuration,
            running: document.getAnimations().filter((a) => a.playState === "running").length,
          };
          spinner.remove();
          press.remove();
          return out;
        });
        assert.equal(probe.paneAnimation, "none");
        assert.match(probe.spinDuration, /^1e-06s$|^0\.000001s$/);
        assert.equal(probe.spinIterations, "1");
        assert.ok(probe.pressTransition.split(",").every((d) => /^1e-06s$|^0\.000001s$/.test(d.trim())), probe.pressTransition);
        // Whatever animation still exists ends within a millisecond, so none is left running after the
        // page's next frames.
        const lasting = await page.evaluate(() =>
          document.getAnimations().map((a) => a.effect.getComputedTiming().endTime).filter((end) => !(end <= 1)),
        );
        assert.deepEqual(lasting, [], "animations lasting longer than a millisecond");
        await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"), null, { timeout: 3000 });
      },
    );
  },
};

// Toasts, this run's notification list and the download overlay, on the page's fake clock.
import assert from "node:assert/strict";
import { emit, eventually, invokes, settle, waitRunning, withShell } from "./fake-bridge.mjs";

const NEWS = "https://raw.githubusercontent.com/pellmore/tarnwick-news/main/notifications.json";
const T0 = Date.UTC(2026, 5, 1, 12);

const visibleToasts = (page) =>
  page.$$eval('.toast[data-leaving="false"]', (els) => els.map((e) => e.querySelector(".toast-message").textContent));

async function saveOnce(page, n) {
  // Alternating a switch gives one save, and one "Settings saved" toast, per press.
  await page.click(`[data-setting="ui_sounds_enabled"] button:nth-of-type(${n % 2 ? 1 : 2})`);
  await page.clock.runFor(250);
}

// Sets window.__newsRead once the page has read the notifications file and done what follows the
// read: the mark comes in a task of its own, after the page's continuation of the read.
function markNewsRead(prefix) {
  const text = Response.prototype.text;
  Response.prototype.text = function () {
    const read = text.call(this);
    if (!this.url.startsWith(prefix)) return read;
    return read.then((body) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (window.__newsRead = true);
      channel.port2.postMessage(null);
      return body;
    });
  };
}

// The page's random numbers, each a different one, all within a millionth of one half: numbers that
// a time in milliseconds cannot tell apart when added to it.
function closeRandoms() {
  let n = 0;
  Math.random = () => 0.5 + (n++ % 1000) * 1e-9;
}

export const tests = {
  async "remote notifications: at most two toasts show and they leave after their time"() {
    const body = `{"notifications": [
      {"color-msg": "red", "text-msg": "First"},
      {"colorMsg": "#FFD700", "textMsg": "Second"},
      {"color-msg": "green"},
      {"color-msg": "#1E90FF", "text-msg": "Third", "icon-msg": "star.png"},
    ]}`;
    // The notifications arrive in one batch, in one millisecond of the page's clock: each toast's
    // timers still belong to it alone.
    await withShell({ clock: T0, routes: { [NEWS]: body }, initScripts: [[closeRandoms]] }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await eventually(async () => assert.deepEqual(await visibleToasts(page), ["Second", "Third"]));
      assert.equal(await page.locator('.toast[data-leaving="true"]').count(), 1, "the oldest is leaving");
      await page.clock.runFor(200);
      assert.equal(await page.locator(".toast").count(), 2);

      const second = page.locator(".toast", { hasText: "Second" });
      assert.equal(await second.evaluate((e) => e.style.color), "rgb(0, 0, 0)");
      const third = page.locator(".toast", { hasText: "Third" });
      assert.equal(await third.evaluate((e) => e.style.color), "rgb(255, 255, 255)");
      assert.equal(await third.locator("img").getAttribute("src"), "/launcher-assets/star.png");

      await page.clock.runFor(4000);
      assert.equal(await page.locator(".toast").count(), 2);
      await page.clock.runFor(350);
      assert.equal(await page.locator('.toast[data-leaving="false"]').count(), 0);
      await page.clock.runFor(200);
      assert.equal(await page.locator(".toast").count(), 0);
    });
  },

  async "with system messages off the remote notifications stay hidden"() {
    const body = `[{"color-msg": "red", "text-msg": "Hidden"},]`;
    await withShell(
      {
        clock: T0,
        routes: { [NEWS]: body },
        initScripts: [[markNewsRead, NEWS]],
        table: { get_settings: { ok: { onboarding_completed: true, interface_language: "en", notify_system_message: false } } },
      },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await eventually(async () => assert.equal(await page.evaluate(() => window.__newsRead), true));
        // A saved toast pushed after the notifications were read is the only one that shows.
        await page.click('[data-tab="settings"]');
        await waitRunning(page, '[data-subtab="launcher"]');
      await page.click('[data-subtab="launcher"]');
      await waitRunning(page, '[data-setting="ui_sounds_enabled"]');
        await saveOnce(page, 1);
        await eventually(async () => assert.equal(await page.locator(".toast").count(), 1));
        const shown = await visibleToasts(page);
        assert.equal(shown.length, 1);
        assert.match(shown[0], /Settings saved/);
        assert.equal(await page.locator(".session-bell-badge").innerText(), "1");
      },
    );
  },

  async "equal toasts merge, and a merge keeps the toast 4,300 ms longer"() {
    await withShell({ clock: T0 }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-tab="settings"]');
      await waitRunning(page, '[data-subtab="launcher"]');
      await page.click('[data-subtab="launcher"]');
      await waitRunning(page, '[data-setting="ui_sounds_enabled"]');
      await saveOnce(page, 1);
      await eventually(async () => assert.equal(await page.locator(".toast").count(), 1));
      await page.clock.runFor(3000);
      await saveOnce(page, 2);
      await eventually(async () => assert.match(await page.locator(".toast-count").innerText(), /×2/));
      assert.equal(await page.locator(".toast").count(), 1);
      await page.clock.runFor(3500);
      assert.equal(await page.locator('.toast[data-leaving="false"]').count(), 1, "still shown 3.75 s after the merge");
      await page.clock.runFor(1000);
      assert.equal(await page.locator(".toast").count(), 0);
    });
  },

  async "a clicked toast leaves at once"() {
    await withShell({ clock: T0 }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-tab="settings"]');
      await waitRunning(page, '[data-subtab="launcher"]');
      await page.click('[data-subtab="launcher"]');
      await waitRunning(page, '[data-setting="ui_sounds_enabled"]');
      await saveOnce(page, 1);
      await page.locator(".toast").click();
      assert.equal(await page.locator('.toast[data-leaving="true"]').count(), 1);
      await page.clock.runFor(210);
      assert.equal(await page.locator(".toast").count(), 0);
    });
  },

  async "the notification list groups more than three equal messages"() {
    await withShell({ clock: T0 }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-tab="settings"]');
      await waitRunning(page, '[data-subtab="launcher"]');
      await page.click('[data-subtab="launcher"]');
      await waitRunning(page, '[data-setting="ui_sounds_enabled"]');
      for (let i = 1; i <= 3; i++) await saveOnce(page, i);
      assert.equal(await page.locator(".session-bell-badge").innerText(), "3");
      await page.click(".session-bell-button");
      assert.equal(await page.locator(".session-row").count(), 3, "three equal messages stay separate rows");
      assert.equal(await page.locator(".session-bell-badge").count(), 0, "opening marks everything seen");

      // A press outside closes the panel; the fourth equal message folds the rows into one.
      await page.click(".titlebar-product");
      assert.equal(await page.locator(".session-panel").count(), 0);
      await saveOnce(page, 4);
      assert.equal(await page.locator(".session-bell-badge").innerText(), "1");
      await page.click(".session-bell-button");
      assert.equal(await page.locator(".session-row").count(), 1);
      assert.equal(await page.locator(".session-row").getAttribute("data-count"), "4");
      assert.match(await page.locator(".session-group-badge").innerText(), /4/);
      await page.click(".session-bell-button");

      await page.click(".session-bell-button");
      await page.click(".session-panel-clear");
      assert.match(await page.locator(".session-panel-empty").innerText(), /.+/);
    });
  },

  async "the download overlay follows a version install's progress events"() {
    await withShell(
      {
        table: {
          fetch_versions_for_loader: { ok: [{ id: "1.21.4", url: "https://meta.example/1.21.4.json", version_type: "release" }] },
          install_version: { hold: true },
        },
      },
      async ({ page }) => {
        const install = '[data-testid="main-button"][data-label="app.playAction.install"]';
        await page.waitForSelector(install);
        assert.equal(await page.locator(".download-overlay").count(), 0);
        await page.click(install);
        const card = page.locator('.download-card[data-job-id="version:1.21.4"]');
        await card.waitFor();
        assert.doesNotMatch(await card.locator(".download-card-percent").innerText(), /%/);
        await eventually(async () => assert.equal((await invokes(page, "install_version")).length, 1));
        assert.deepEqual((await invokes(page, "install_version"))[0].args, {
          versionId: "1.21.4",
          versionUrl: "https://meta.example/1.21.4.json",
        });

        await emit(page, "download-progress", { version_id: "1.21.4", downloaded: 426, total: 1000, percent: 42.6 });
        await eventually(async () => assert.equal(await card.locator(".download-card-percent").innerText(), "43%"));
        assert.equal(await card.locator(".download-card-bar").evaluate((e) => e.style.width), "43%");
        // Another version's progress does not move this card.
        await emit(page, "download-progress", { version_id: "1.20.1", downloaded: 1, total: 1, percent: 100 });
        await emit(page, "download-progress", { version_id: "1.21.4", downloaded: 1000, total: 1000, percent: 100 });
        await eventually(async () => assert.equal(await card.locator(".download-card-percent").innerText(), "100%"));

        await settle(page, "install_version", { ok: null });
        await eventually(async () => assert.equal(await page.locator(".download-overlay").count(), 0));
        await eventually(async () => assert.equal(await page.locator(".toast-success").count(), 1));
      },
    );
  },
};

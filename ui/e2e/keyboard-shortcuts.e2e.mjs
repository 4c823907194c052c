// The keyboard shortcuts of the Play and Modpacks tabs, the way back through the Modpacks tab's
// views, and the interface sounds switch, against the fake bridge: what each press does is read
// from the page, and whether it was consumed from the key event itself.
import assert from "node:assert/strict";
import { emit, eventually, invokes, withShell } from "./fake-bridge.mjs";
import { MODPACK_TABLE } from "./modpacks-list.e2e.mjs";

/** Records, for every key press, whether something on the page consumed it. */
function recordKeys() {
  window.__keys = [];
  window.addEventListener("keydown", (e) => {
    setTimeout(() => window.__keys.push({ key: e.key, ctrl: e.ctrlKey || e.metaKey, prevented: e.defaultPrevented }), 0);
  });
}
/** Audio that never sounds but tells which files were played. */
function stubAudio() {
  window.__played = [];
  const Real = window.Audio;
  window.Audio = class extends Real {
    play() {
      window.__played.push(decodeURIComponent(new URL(this.src).pathname));
      return Promise.resolve();
    }
  };
}

/** A clipboard that keeps what was written to it. */
function stubClipboard() {
  window.__copied = [];
  Object.defineProperty(navigator, "clipboard", { value: { writeText: async (text) => void window.__copied.push(text) } });
}

const lastKey = async (page) => {
  await eventually(async () => assert.ok((await page.evaluate(() => window.__keys.length)) > 0));
  return page.evaluate(() => window.__keys.pop());
};
/** The Modpacks view on screen (views once opened stay mounted, hidden). */
const view = (page) =>
  page.evaluate(() => [...document.querySelectorAll(".mp-tab [data-view]")].find((v) => v.checkVisibility())?.getAttribute("data-view") ?? "list");

// The record of the combination's last key: the modifiers' own keydowns are recorded too, and on a
// busy machine they may be all that has arrived when the records are first read.
async function press(page, keys) {
  await page.evaluate(() => (window.__keys.length = 0));
  await page.keyboard.press(keys);
  const name = keys.split("+").pop().toLowerCase();
  return eventually(async () => {
    const found = await page.evaluate((n) => window.__keys.find((k) => k.key.toLowerCase() === n), name);
    assert.ok(found, `no keydown of ${name} recorded`);
    return found;
  });
}

export const tests = {
  async "Ctrl+N and Ctrl+I open the Modpacks tab's create and import views only where they apply"() {
    await withShell({ table: MODPACK_TABLE, initScripts: [[recordKeys]] }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      // On the Play tab the Modpacks shortcuts are not there: the key passes on.
      assert.equal((await press(page, "Control+n")).prevented, false);

      await page.click('[data-tab="modpacks"]');
      await page.waitForSelector(".mp-card");
      const cases = [
        { keys: "Control+Shift+n", prevented: false, view: "list", why: "Shift held" },
        { keys: "Control+Alt+n", prevented: false, view: "list", why: "Alt held" },
        { keys: "Alt+n", prevented: false, view: "list", why: "no Ctrl" },
        { keys: "Control+n", prevented: true, view: "create", why: "Ctrl+N" },
        { keys: "Control+i", prevented: true, view: "import", why: "Ctrl+I" },
        { keys: "Meta+n", prevented: true, view: "create", why: "Command counts as Ctrl" },
      ];
      for (const c of cases) {
        const k = await press(page, c.keys);
        assert.equal(k.prevented, c.prevented, `${c.why}: consumed`);
        await eventually(async () => assert.equal(await view(page), c.view, c.why));
      }

      // Inside a text field the shortcut stays the field's.
      await page.click('.mp-view-head button:has-text("Back")');
      await eventually(async () => assert.equal(await view(page), "list"));
      await page.locator(".mp-tab input").first().focus();
      assert.equal((await press(page, "Control+i")).prevented, false);
      assert.equal(await view(page), "list");

      // An auto-repeated press is not a new shortcut.
      await page.locator(".mp-card").first().focus();
      await page.evaluate(() => {
        window.__keys.length = 0;
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "n", ctrlKey: true, repeat: true, bubbles: true, cancelable: true }));
      });
      assert.equal((await lastKey(page)).prevented, false);
      assert.equal(await view(page), "list");
    });
  },

  async "with the Modpacks tab in a split pane its shortcuts work while the other pane is active"() {
    const layout = { direction: "horizontal", primary: "play", secondary: "modpacks", focused: "primary", ratio: 0.5 };
    await withShell(
      {
        table: { ...MODPACK_TABLE, get_settings: { ok: { interface_language: "en", onboarding_completed: true, split_view_enabled: true } } },
        storage: { tab_split_layout_v1: JSON.stringify(layout) },
        initScripts: [[recordKeys]],
      },
      async ({ page }) => {
        await page.waitForSelector(".mp-card");
        assert.equal((await press(page, "Control+n")).prevented, true);
        await eventually(async () => assert.equal(await view(page), "create"));
        // The layout the shortcut ran in stays as it was stored.
        assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("tab_split_layout_v1"))), layout);
      },
    );
  },

  async "back and forward return to the Modpacks tab's views, and its sidebar entry leads back to the list"() {
    await withShell({ table: MODPACK_TABLE, initScripts: [[recordKeys]] }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-tab="modpacks"]');
      await page.waitForSelector(".mp-card");
      const side = (button) =>
        page.evaluate((b) => {
          for (const type of ["mousedown", "mouseup"]) document.body.dispatchEvent(new MouseEvent(type, { button: b, bubbles: true, cancelable: true }));
        }, button);
      await press(page, "Control+n");
      await eventually(async () => assert.equal(await view(page), "create"));
      await press(page, "Control+i");
      await eventually(async () => assert.equal(await view(page), "import"));
      await side(3);
      await eventually(async () => assert.equal(await view(page), "create"), 3000);
      await side(3);
      await eventually(async () => assert.equal(await view(page), "list"));
      await side(4);
      await eventually(async () => assert.equal(await view(page), "create"));

      // The sidebar's Modpacks entry, pressed on the tab's own view, goes back to the list.
      await page.click('[data-tab="modpacks"]');
      await eventually(async () => assert.equal(await view(page), "list"));
      // From another tab, back returns to the Modpacks tab on the view it showed.
      await page.click('[data-tab="mods"]');
      // The Mods tab loads its catalog first; back is pressed once it is the tab shown.
      await eventually(async () => assert.equal(await page.locator(".main-screen").getAttribute("data-active-tab"), "mods"));
      await side(3);
      await eventually(async () => assert.equal(await page.locator(".main-screen").getAttribute("data-active-tab"), "modpacks"));
      assert.equal(await view(page), "list");
    });
  },

  async "the Play tab's console shortcuts: the key passes on without a shown console; with one, Ctrl+Shift+C copies its lines and Ctrl+Shift+D detaches it"() {
    await withShell({ initScripts: [[recordKeys]] }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      assert.equal((await press(page, "Control+Shift+c")).prevented, false, "no console on the tab");
    });
    const settings = { interface_language: "en", onboarding_completed: true, show_console_on_launch: true };
    const table = {
      get_settings: { ok: settings },
      get_effective_settings: { ok: settings },
      "plugin:event|emit": { ok: null },
      "plugin:window|get_all_windows": { ok: ["main"] },
      "plugin:webview|create_webview_window": { ok: null },
      "plugin:window|set_title": { ok: null },
      "plugin:window|set_focus": { ok: null },
    };
    await withShell({ table, initScripts: [[recordKeys], [stubClipboard]] }, async ({ page }) => {
      const toggle = page.locator('.console-panel [data-console-action="toggle"]');
      await toggle.waitFor();
      // On the tab but hidden: nothing to copy, the key passes on.
      assert.equal((await press(page, "Control+Shift+c")).prevented, false, "a hidden console");
      await toggle.click();
      await emit(page, "game-console-line", { line: "[Vanilla] Скачивание клиента 1.21.4", source: "stdout" });
      await emit(page, "game-console-line", { line: "[Vanilla] Готово", source: "stdout" });
      await page.locator(".console-lines", { hasText: "Готово" }).waitFor();
      assert.equal((await press(page, "Control+Shift+c")).prevented, true);
      await eventually(async () => assert.deepEqual(await page.evaluate(() => window.__copied), ["[Vanilla] Скачивание клиента 1.21.4\n[Vanilla] Готово"]));
      assert.equal((await press(page, "Control+Shift+d")).prevented, true);
      await eventually(async () => assert.equal((await invokes(page, "plugin:webview|create_webview_window")).length, 1));
    });
  },

  async "with the sounds off nothing is played; switching them on plays the tab switch again"() {
    const table = {
      get_settings: { ok: { interface_language: "en", onboarding_completed: true, ui_sounds_enabled: false } },
      list_launcher_accounts: { ok: [{ id: "a1", label: "Alex", kind: "offline", is_active: true }, { id: "a2", label: "Bo", kind: "offline", is_active: false }] },
      switch_launcher_account: { err: "the account store is locked" },
      get_launcher_cache_size: { ok: 0 },
      list_themes: { ok: [] },
    };
    await withShell({ table, initScripts: [[stubAudio]] }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const played = () => page.evaluate(() => window.__played);
      // Tab switches, a sub-tab switch and an error toast: each would sound with the switch on.
      await page.click('[data-tab="mods"]');
      await page.click('[data-tab="accounts"]');
      await page.click('[data-testid="account-switcher"]');
      await page.click('.account-switcher-row[data-account-id="a2"] .account-switcher-pick');
      await page.locator(".toast", { hasText: "the account store is locked" }).waitFor();
      await page.click('[data-tab="settings"]');
      await page.click('[data-subtab="launcher"]');
      await page.waitForSelector('[data-setting="ui_sounds_enabled"]');
      assert.deepEqual(await played(), []);

      await page.click('[data-setting="ui_sounds_enabled"] button:nth-of-type(1)');
      await eventually(async () => assert.equal((await invokes(page, "set_settings")).at(-1)?.args.settings.ui_sounds_enabled, true));
      await page.click('[data-tab="mods"]');
      await eventually(async () => assert.ok((await played()).includes("/launcher-assets/sounds/tab switch.mp3"), `played ${await played()}`));

      // And off again: the next switch is silent.
      await page.click('[data-tab="settings"]');
      const before = (await played()).length;
      await page.click('[data-setting="ui_sounds_enabled"] button:nth-of-type(2)');
      await eventually(async () => assert.equal((await invokes(page, "set_settings")).at(-1)?.args.settings.ui_sounds_enabled, false));
      await page.click('[data-tab="play"]');
      await page.click('[data-tab="mods"]');
      assert.equal((await played()).length, before);
    });
  },
};

// The window frame walked with the keyboard alone: every dialog and popover is opened, used and
// closed without the mouse, and the focused control is always visible, named and on top.
import assert from "node:assert/strict";
import { eventually, invokes, withShell } from "./fake-bridge.mjs";
import { MODPACK_TABLE } from "./modpacks-list.e2e.mjs";

const ACCOUNTS = [
  { id: "a1", label: "Alex", kind: "offline", is_active: true },
  { id: "a2", label: "Steve", kind: "microsoft", is_active: false },
];
const TABLE = {
  list_launcher_accounts: { ok: ACCOUNTS },
  get_profile: { ok: { nickname: "Alex", ely_username: null, mc_username: null, ms_id_token: null } },
  remove_launcher_account: { ok: null },
  get_launcher_cache_size: { ok: 0 },
  list_themes: { ok: [] },
  fetch_versions_for_loader: { ok: [{ id: "1.21.1", version_type: "release", url: "https://x/1.json", release_time: "2024-08-08T00:00:00Z" }] },
};

/**
 * What the focused element looks like: its accessible name, whether a focus ring shows on it or
 * on something inside it, whether it is the topmost thing at its centre, and the dialog or popover
 * it sits in.
 */
export const focusInfo = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { none: true };
    const ringed = (e) => {
      const s = getComputedStyle(e);
      return s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0;
    };
    const ring = ringed(el) || [...el.querySelectorAll("*")].some(ringed);
    const r = el.getBoundingClientRect();
    const x = Math.min(Math.max(r.left + r.width / 2, 0), innerWidth - 1);
    const y = Math.min(Math.max(r.top + r.height / 2, 0), innerHeight - 1);
    const hit = document.elementFromPoint(x, y);
    const labelled = el.getAttribute("aria-labelledby");
    const name = (
      el.getAttribute("aria-label") ||
      (labelled ? document.getElementById(labelled)?.textContent : "") ||
      el.getAttribute("title") ||
      (el instanceof HTMLInputElement ? el.labels?.[0]?.textContent || el.placeholder : "") ||
      el.textContent ||
      ""
    ).trim();
    const scope = el.closest('[role="dialog"], [role="menu"], [role="listbox"]');
    return {
      what: `${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/).join(".")} "${name.slice(0, 40)}"`,
      name,
      ring,
      onTop: hit !== null && (hit === el || el.contains(hit)),
      hit: hit ? `${hit.tagName.toLowerCase()}.${String(hit.className).trim().split(/\s+/).join(".")} "${hit.textContent.slice(0, 80)}"` : "nothing",
      inView: r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth,
      scope: scope ? scope.getAttribute("aria-label") || scope.getAttribute("aria-labelledby") || scope.getAttribute("role") : null,
      testid: el.getAttribute("data-testid"),
    };
  });

/** Fails unless the focused control is named, ringed, in view and not covered by anything. */
export async function checkFocus(page, where) {
  const f = await focusInfo(page);
  assert.ok(!f.none, `${where}: focus was lost to the page`);
  assert.ok(f.name, `${where}: ${f.what} has no accessible name`);
  assert.ok(f.ring, `${where}: ${f.what} shows no focus ring`);
  assert.ok(f.inView, `${where}: ${f.what} is out of view`);
  assert.ok(f.onTop, `${where}: ${f.what} is behind ${f.hit}`);
  return f;
}

/** Presses Tab (or Shift+Tab) until `want(info)` holds, checking every stop on the way. */
export async function tabTo(page, want, where, { max = 60, back = false } = {}) {
  for (let i = 0; i < max; i++) {
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
    if ((await focusInfo(page)).none) continue; // past the page's last control, before its first
    const f = await checkFocus(page, where);
    if (await want(f)) return f;
  }
  throw new Error(`${where}: the wanted control was not reached within ${max} presses`);
}

export const activeMatches = (page, selector) => page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector);
/** Focus comes back to `selector` (a closing popover hands it back a moment later). */
export const focusBack = (page, selector, what) => eventually(async () => assert.ok(await activeMatches(page, selector), what));

/** Tabs round a dialog a full turn and more: focus never leaves it. */
async function staysInside(page, dialogSelector, where, presses = 12) {
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
    await checkFocus(page, where);
    assert.ok(
      await page.evaluate((s) => Boolean(document.querySelector(s)?.contains(document.activeElement)), dialogSelector),
      `${where}: Tab left the dialog`,
    );
  }
}

export const tests = {
  async "the frame's controls are reached in a cycle, each named, ringed and on top"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const seen = [];
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press("Tab");
        if ((await focusInfo(page)).none) continue; // the document itself sits between the last and the first stop
        const f = await checkFocus(page, "frame");
        if (seen.includes(f.what)) break;
        seen.push(f.what);
      }
      for (const needed of ["About the launcher", "Notifications", "Switch account", "Minimize", "Maximize", "Close", "Settings", "Accounts"])
        assert.ok(seen.some((w) => w.includes(`"${needed}`)), `${needed} is not on the Tab path: ${seen.join(", ")}`);
    });
  },

  async "the about dialog keeps Tab inside and gives focus back on Escape; the tour is walked by keyboard"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await tabTo(page, (f) => f.name === "About the launcher", "to help");
      await page.keyboard.press("Enter");
      await page.waitForSelector(".about-dialog");
      assert.ok(await page.evaluate(() => document.querySelector(".about-dialog").contains(document.activeElement)), "the dialog took focus");
      await staysInside(page, ".about-dialog", "about");
      await page.keyboard.press("Escape");
      assert.equal(await page.locator(".about-dialog").count(), 0);
      await focusBack(page, '.titlebar-button[title="About the launcher"]', "focus went back to the help button");

      // Replaying the tour from the dialog: every step is walked with Enter, focus on the card.
      await page.keyboard.press("Enter");
      await page.waitForSelector(".about-dialog");
      await tabTo(page, (f) => f.name === "Replay the tour" || /tour/i.test(f.name), "to replay");
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="product-tour"]');
      for (let step = 0; step < 10; step++) {
        await eventually(async () => assert.equal((await focusInfo(page)).testid, "tour-next", `step ${step + 1}: focus is on the forward button`));
        assert.ok(await page.evaluate(() => document.querySelector('[data-testid="product-tour"]').contains(document.activeElement)));
        await page.keyboard.press("Tab");
        assert.ok(await page.evaluate(() => document.querySelector('[data-testid="product-tour"]').contains(document.activeElement)), `step ${step + 1}: Tab left the tour`);
        await page.keyboard.press("Shift+Tab");
        await page.keyboard.press("Enter");
      }
      await eventually(async () => assert.equal(await page.locator('[data-testid="product-tour"]').count(), 0));
    });
  },

  async "the notifications panel closes on Escape and when focus leaves it"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const bell = ".session-bell-button";
      await tabTo(page, (f) => f.name === "Notifications", "to the bell");
      await page.keyboard.press("Enter");
      await page.waitForSelector(".session-panel");
      assert.equal(await page.getAttribute(bell, "aria-expanded"), "true");
      await page.keyboard.press("Escape");
      assert.equal(await page.locator(".session-panel").count(), 0, "Escape closes the panel");
      await focusBack(page, bell, "focus is back on the bell");
      await checkFocus(page, "bell after Escape");

      await page.keyboard.press("Enter");
      await page.waitForSelector(".session-panel");
      await page.keyboard.press("Tab");
      assert.equal(await page.locator(".session-panel").count(), 0, "moving focus away closes the panel");
      await checkFocus(page, "after the panel");
    });
  },

  async "the account switcher and its removal question work by keyboard"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const switcher = '[data-testid="account-switcher"]';
      await tabTo(page, (f) => f.testid === "account-switcher", "to the switcher");
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="account-switcher-menu"]');
      await page.keyboard.press("Escape");
      assert.equal(await page.locator('[data-testid="account-switcher-menu"]').count(), 0, "Escape closes the menu");
      await focusBack(page, switcher, "focus came back");

      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="account-switcher-menu"]');
      await tabTo(page, (f) => f.name === "Remove account" || f.name.startsWith("Remove"), "to remove", { max: 6 });
      await page.keyboard.press("Enter");
      await page.waitForSelector(".accounts-confirm");
      await staysInside(page, ".accounts-confirm", "removal question", 5);
      await page.keyboard.press("Escape");
      assert.equal(await page.locator(".accounts-confirm").count(), 0, "Escape cancels the question");
      assert.equal((await invokes(page, "remove_launcher_account")).length, 0);
      await focusBack(page, switcher, "focus is back on the switcher");

      // Tab past the menu's last item closes it; "manage" opens the accounts tab.
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="account-switcher-menu"]');
      await tabTo(page, (f) => f.testid === "switcher-manage", "to manage", { max: 8 });
      await page.keyboard.press("Tab");
      assert.equal(await page.locator('[data-testid="account-switcher-menu"]').count(), 0, "focus leaving closes the menu");
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Enter");
      await tabTo(page, (f) => f.testid === "switcher-manage", "to manage", { max: 8 });
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="accounts-manager"]');
      await checkFocus(page, "after manage");

      // The manager's settings dialog: opened, walked and closed by its close button.
      await tabTo(page, (f) => f.testid === "account-settings", "to account settings");
      await page.keyboard.press("Enter");
      await page.waitForSelector(".accounts-settings-dialog");
      await staysInside(page, ".accounts-settings-dialog", "account settings");
      await tabTo(page, (f) => f.name === "Close", "to close", { max: 8 });
      await page.keyboard.press("Enter");
      assert.equal(await page.locator(".accounts-settings-dialog").count(), 0);
      await focusBack(page, '[data-testid="account-settings"]', "focus is back on the settings button");
    });
  },

  async "the settings tab's popovers and dialogs open and close by keyboard"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await tabTo(page, (f) => f.what.includes("sidebar-item") && f.name === "Settings", "to settings");
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-subtab="launcher"]');
      await tabTo(page, () => activeMatches(page, '[data-subtab="launcher"]'), "to the launcher sub-tab", { max: 20 });
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-setting="sidebar_position"]');

      // The sidebar position list: Escape closes it and gives focus back.
      const chip = '[data-setting="sidebar_position"] .settings-chip';
      await tabTo(page, () => activeMatches(page, chip), "to the position", { max: 80 });
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-setting="sidebar_position"] [role="listbox"]');
      await page.keyboard.press("Tab");
      await checkFocus(page, "in the position list");
      await page.keyboard.press("Escape");
      assert.equal(await page.locator('[data-setting="sidebar_position"] [role="listbox"]').count(), 0);
      await focusBack(page, chip, "focus is back on the chip");

      // The accent colour popup.
      const swatch = '[data-setting="background_accent_color"] .settings-swatch';
      await page.focus(swatch);
      await page.keyboard.press("Enter");
      await page.waitForSelector(".settings-accent-popup");
      await page.keyboard.press("Tab");
      await checkFocus(page, "in the colour popup");
      await page.keyboard.press("Escape");
      assert.equal(await page.locator(".settings-accent-popup").count(), 0);
      await focusBack(page, swatch, "focus came back");

      // The reset question: focus inside, Escape cancels and gives focus back.
      const reset = '[data-setting="reset"] button';
      await page.focus(reset);
      await checkFocus(page, "reset");
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="confirm-reset"]');
      await staysInside(page, ".ui-modal", "reset question", 5);
      await page.keyboard.press("Escape");
      assert.equal(await page.locator('[data-testid="confirm-reset"]').count(), 0);
      await focusBack(page, reset, "focus came back");
      assert.equal((await invokes(page, "reset_settings")).length, 0);
      // Passing through the fields with Tab (the window size among them) changed nothing.
      assert.equal((await invokes(page, "set_settings")).length, 0, "walking the controls saved settings");
    });
  },

  async "a Modpacks profile card opens by keyboard; the backups and screenshots dialogs keep Tab inside"() {
    const table = { ...TABLE, ...MODPACK_TABLE, list_profile_backups: { ok: [] }, list_screenshots: { ok: [] }, resolve_profile_item_metadata: { ok: [] }, check_profile_content_updates: { ok: [] } };
    await withShell({ table }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-tab="modpacks"]');
      await page.waitForSelector(".mp-card");
      await page.focus('[data-tab="modpacks"]');
      await tabTo(page, async () => activeMatches(page, '[data-profile-id="p1"]'), "to the first profile card");
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-modpack-view="manage"]');
      for (const [title, dialog] of [["Backups", ".mp-backups"], ["Screenshots", ".mp-shots"]]) {
        await page.focus(`.mp-manage-right button[title="${title}"]`);
        await page.keyboard.press("Enter");
        await page.waitForSelector(dialog);
        await eventually(async () => assert.ok(await page.evaluate((s) => document.querySelector(s)?.contains(document.activeElement), dialog), `${title}: focus went into the dialog`));
        await staysInside(page, dialog, title);
        await page.keyboard.press("Escape");
        await page.waitForSelector(dialog, { state: "detached" });
      }
    });
  },

  async "the versions manager's drop-downs close on Escape and give focus back"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.focus('[data-tab="settings"]');
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-subtab="versions"]');
      await page.focus('[data-subtab="versions"]');
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="loader-filter"]');
      await page.focus('[data-testid="loader-filter"]');
      await page.keyboard.press("Enter");
      await page.keyboard.press("Tab");
      await checkFocus(page, "in the loader list");
      await page.keyboard.press("Escape");
      assert.equal(await page.getAttribute('[data-testid="loader-filter"]', "aria-expanded"), "false");
      await focusBack(page, '[data-testid="loader-filter"]', "focus came back");

      await page.focus('[data-testid="version-filter"]');
      await page.keyboard.press("Enter");
      await eventually(async () => assert.ok(await activeMatches(page, '[data-testid="version-search"]'), "the search field takes focus"));
      await checkFocus(page, "version search");
      await page.keyboard.type("1.21");
      await page.keyboard.press("Enter");
      assert.equal(await page.locator('[data-testid="version-filter"]').innerText(), "1.21.1");
      await focusBack(page, '[data-testid="version-filter"]', "choosing gives focus back to the drop-down");
    });
  },
};

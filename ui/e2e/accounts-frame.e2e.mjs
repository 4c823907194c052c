// The title bar's account switcher and the accounts manager against the fake bridge, with the
// screenshots of the switcher, the manager and their dialogs at both window sizes.
import assert from "node:assert/strict";
import { eventually, invokes, withShell } from "./fake-bridge.mjs";
import { shootAndCheck } from "./layout-check.mjs";

const ACCOUNTS = [
  { id: "a1", label: "Alex", kind: "offline", is_active: true },
  { id: "a2", label: "Steve", kind: "microsoft", is_active: false },
  { id: "a3", label: "ElyPlayer", kind: "ely", is_active: false },
];
const PROFILE = { nickname: "Alex", ely_username: null, mc_username: null, ms_id_token: null };
const TABLE = {
  list_launcher_accounts: { ok: ACCOUNTS },
  get_profile: { ok: PROFILE },
  switch_launcher_account: { ok: null },
  add_launcher_account: { ok: null },
  remove_launcher_account: { ok: null },
  set_profile: { ok: null },
};
const SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];

export const tests = {
  async "without WebGL the skins panel shows the skin flat, from the front, and no 3-D canvas"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-testid="account-switcher"]');
      await page.click('[data-testid="switcher-manage"]');
      await page.locator('[data-testid="skin-panel"] [data-testid="skin-flat"]').waitFor();
      const seen = await page.evaluate(async () => {
        const pixels = async (src) => {
          const img = new Image();
          img.src = src;
          await img.decode();
          const c = document.createElement("canvas");
          [c.width, c.height] = [img.naturalWidth, img.naturalHeight];
          const ctx = c.getContext("2d");
          ctx.drawImage(img, 0, 0);
          return { size: [c.width, c.height], at: (x, y) => [...ctx.getImageData(x, y, 1, 1).data] };
        };
        const shown = document.querySelector('[data-testid="skin-flat"]');
        const flat = await pixels(shown.src);
        const skin = await pixels("/launcher-assets/steve.png");
        // Front faces of the default skin (inner, outer) and where the flat picture has them.
        const parts = [
          [[8, 8], [40, 8], [4, 0], 8, 8],
          [[20, 20], [20, 36], [4, 8], 8, 12],
          [[44, 20], [44, 36], [0, 8], 4, 12],
          [[36, 52], [52, 52], [12, 8], 4, 12],
          [[4, 20], [4, 36], [4, 20], 4, 12],
          [[20, 52], [4, 52], [8, 20], 4, 12],
        ];
        const wrong = [];
        for (const [inner, outer, at, w, h] of parts)
          for (let y = 0; y < h; y++)
            for (let x = 0; x < w; x++) {
              // Where the outer layer is empty the inner texel shows as it is; where it is opaque, the outer one.
              const o = skin.at(outer[0] + x, outer[1] + y);
              const want = o[3] === 0 ? skin.at(inner[0] + x, inner[1] + y) : o[3] === 255 ? o : null;
              const got = flat.at(at[0] + x, at[1] + y);
              if (want && got.some((v, i) => Math.abs(v - want[i]) > 1)) wrong.push(`${at[0] + x},${at[1] + y}: ${got} not ${want}`);
            }
        const box = shown.getBoundingClientRect();
        const panel = document.querySelector('[data-testid="skin-preview"]').getBoundingClientRect();
        return { size: flat.size, wrong: wrong.slice(0, 5), canvas: Boolean(document.querySelector(".skin-preview-canvas")), inside: box.left >= panel.left && box.right <= panel.right && box.top >= panel.top && box.bottom <= panel.bottom, height: box.height };
      });
      assert.deepEqual(seen.size, [16, 32]);
      assert.deepEqual(seen.wrong, []);
      assert.equal(seen.canvas, false, "no 3-D canvas without WebGL");
      assert.ok(seen.inside && seen.height > 200, `the picture fills the preview: ${JSON.stringify(seen)}`);
    });
  },

  async "the switcher shows the active account and its actions call the right commands"() {
    await withShell({ table: TABLE }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const label = page.locator('[data-testid="account-switcher-label"]');
      await eventually(async () => assert.equal(await label.innerText(), "Alex"));
      // The start-up loads the list, and the offline nickname's save a moment after the profile
      // loaded loads it again: the count is taken once that save's reload has been asked.
      let before = -1;
      await eventually(async () => {
        const log = await invokes(page);
        const saved = log.findIndex((c) => c.cmd === "set_profile");
        assert.ok(saved >= 0, "the loaded nickname has been saved");
        assert.ok(log.slice(saved + 1).some((c) => c.cmd === "list_launcher_accounts"), "the save's reload has been asked");
        before = log.filter((c) => c.cmd === "list_launcher_accounts").length;
      }, 10000);
      await page.click('[data-testid="account-switcher"]');
      await page.waitForSelector('[data-testid="account-switcher-menu"]');
      assert.equal((await invokes(page, "list_launcher_accounts")).length, before + 1, "opening reloads the list");
      assert.equal((await invokes(page, "plugin:window|start_dragging")).length, 0, "the switcher never moves the window");
      assert.match(await page.locator('.account-switcher-row[data-account-id="a1"]').innerText(), /Offline · Active/);

      // The active row does nothing; another one switches.
      await page.click('.account-switcher-row[data-account-id="a1"] .account-switcher-pick');
      assert.equal((await invokes(page, "switch_launcher_account")).length, 0);
      await page.click('.account-switcher-row[data-account-id="a2"] .account-switcher-pick');
      await page.locator(".toast", { hasText: "Account switched." }).waitFor();
      assert.deepEqual((await invokes(page, "switch_launcher_account")).map((c) => c.args), [{ accountId: "a2" }]);
      assert.equal(await page.locator('[data-testid="account-switcher-menu"]').count(), 0);

      // Removal asks first; a press outside the question keeps the account.
      await page.click('[data-testid="account-switcher"]');
      await page.click('.account-switcher-row[data-account-id="a3"] .account-switcher-remove');
      await page.waitForSelector(".accounts-confirm");
      await page.mouse.click(10, 700);
      assert.equal(await page.locator(".accounts-confirm").count(), 0);
      assert.equal((await invokes(page, "remove_launcher_account")).length, 0);
      await page.click('[data-testid="account-switcher"]');
      await page.click('.account-switcher-row[data-account-id="a3"] .account-switcher-remove');
      await page.click('[data-testid="account-remove-confirm"]');
      await page.locator(".toast", { hasText: "Account removed." }).waitFor();
      assert.deepEqual((await invokes(page, "remove_launcher_account")).map((c) => c.args), [{ accountId: "a3" }]);

      // Adding names the account after the saved ones; "manage" opens the tab.
      await page.click('[data-testid="account-switcher"]');
      await page.click('[data-testid="switcher-add"]');
      await eventually(async () => assert.deepEqual((await invokes(page, "add_launcher_account")).map((c) => c.args), [{ nickname: "Player 4" }]));
      await page.click('[data-testid="account-switcher"]');
      await page.click('[data-testid="switcher-manage"]');
      await page.waitForSelector('[data-testid="accounts-manager"]');
    });
  },

  async "screenshots of the switcher, the manager and their dialogs hold their layout"() {
    for (const viewport of SIZES) {
      await withShell({ table: TABLE, viewport }, async ({ page }) => {
        const size = `${viewport.width}x${viewport.height}`;
        await page.waitForSelector(".main-screen");
        await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "Alex"));
        await page.click('[data-testid="account-switcher"]');
        await page.waitForSelector('[data-testid="account-switcher-menu"]');
        await shootAndCheck(page, `accounts-switcher-${size}`, '[data-testid="account-switcher-menu"]');
        await page.click('.account-switcher-row[data-account-id="a3"] .account-switcher-remove');
        await shootAndCheck(page, `accounts-remove-confirm-${size}`, ".accounts-confirm");
        await page.locator(".accounts-confirm button", { hasText: "Cancel" }).click();

        await page.click('[data-testid="account-switcher"]');
        await page.click('[data-testid="switcher-manage"]');
        await page.waitForSelector('[data-testid="accounts-manager"]');
        await shootAndCheck(page, `accounts-manager-${size}`, '[data-testid="accounts-manager"]');
        await page.click('[data-testid="account-settings"]');
        await shootAndCheck(page, `accounts-settings-${size}`, ".accounts-settings-dialog");
      });
    }
  },
};

// The Ely.by browser sign-in of the accounts manager against the fake bridge: the authorize address
// opened and shown while the back end waits, the completed account reloaded without a toast, and
// the failure event's text, a refused start and a browser that cannot be opened each ending the wait.
import assert from "node:assert/strict";
import { answerWith, emit, eventually, invokes, withShell } from "./fake-bridge.mjs";

const AUTHORIZE = "https://account.ely.by/oauth2/v1?client_id=tarnwickapp&state=S1";
const ACCOUNTS = [{ id: "a1", label: "Alex", kind: "offline", is_active: true }];
const SIGNED_IN = [{ id: "a1", label: "ElyPlayer", kind: "ely", is_active: true }];
const TABLE = {
  list_launcher_accounts: [{ ok: ACCOUNTS }],
  get_profile: { ok: { nickname: "Alex", ely_username: null, mc_username: null, ms_id_token: null } },
  set_profile: { ok: null },
  start_ely_oauth: { ok: AUTHORIZE },
  "plugin:opener|open_url": { ok: null },
};

async function openManager(page) {
  await page.waitForSelector(".main-screen");
  await page.click('[data-testid="account-switcher"]');
  await page.click('[data-testid="switcher-manage"]');
  await page.waitForSelector('[data-testid="accounts-manager"]');
}

const elyButton = '[data-testid="ely-button"]';
const waiting = '[data-testid="ely-waiting"]';

export const tests = {
  async "the Ely.by browser sign-in opens the address, waits, and takes the completed account"() {
    const table = { ...TABLE, list_launcher_accounts: [{ ok: ACCOUNTS }, { ok: ACCOUNTS }, { ok: SIGNED_IN }] };
    await withShell({ table }, async ({ page }) => {
      await openManager(page);
      await page.click(elyButton);
      await page.waitForSelector(waiting);
      assert.match(await page.locator(waiting).innerText(), /Ely\.by sign-in/);
      assert.equal(await page.locator(`${waiting} .accounts-waiting-url`).innerText(), AUTHORIZE);
      assert.deepEqual((await invokes(page, "plugin:opener|open_url")).map((c) => c.args), [{ url: AUTHORIZE }]);
      assert.deepEqual((await invokes(page, "start_ely_oauth")).map((c) => c.args), [{}]);
      // Both sign-ins wait for this one.
      assert.equal(await page.locator(elyButton).isDisabled(), true);
      assert.equal(await page.locator('[data-testid="ms-button"]').isDisabled(), true);

      const listsBefore = (await invokes(page, "list_launcher_accounts")).length;
      // The event names the account; the page reads its record from the back end.
      await answerWith(page, "get_profile", { ok: { nickname: "Alex", ely_username: "ElyPlayer", ely_uuid: "ffc8fdc95824509e8a57c99b940fb996", mc_username: null, ms_id_token: null } });
      await emit(page, "ely-login-complete", SIGNED_IN[0]);
      await page.waitForSelector(waiting, { state: "detached" });
      await eventually(async () => assert.match(await page.locator(elyButton).innerText(), /Signed in$/));
      assert.equal(await page.locator(elyButton).isDisabled(), false);
      await eventually(async () => assert.equal((await invokes(page, "list_launcher_accounts")).length, listsBefore + 1));
      await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "ElyPlayer"));
      assert.equal(await page.locator(".toast").count(), 0, "a completed sign-in shows no toast");
    });
  },

  async "a failed, refused or unopened Ely.by sign-in says why and leaves the buttons usable"() {
    const cases = [
      { name: "the failure event", table: {}, event: "Ely.by: access_denied — ", toast: "Ely.by: access_denied — " },
      { name: "a refused start", table: { start_ely_oauth: { err: "Не удалось начать вход" } }, toast: "Не удалось начать вход" },
      {
        name: "no browser",
        table: { "plugin:opener|open_url": { err: "xdg-open failed" } },
        toast: "Could not open the browser for Ely.by sign-in.",
      },
    ];
    for (const c of cases) {
      await withShell({ table: { ...TABLE, ...c.table } }, async ({ page }) => {
        await openManager(page);
        await page.click(elyButton);
        if (c.event) {
          await page.waitForSelector(waiting);
          await emit(page, "ely-login-failed", c.event);
        }
        await page.locator(".toast", { hasText: c.toast }).waitFor();
        await page.waitForSelector(waiting, { state: "detached" });
        assert.equal(await page.locator(elyButton).isDisabled(), false, c.name);
        assert.match(await page.locator(elyButton).innerText(), /Ely\.by$/, c.name);
        // A late event of the ended sign-in changes nothing.
        await emit(page, "ely-login-complete", { id: "a1", label: "Late", kind: "ely", is_active: true });
        assert.match(await page.locator(elyButton).innerText(), /Ely\.by$/, c.name);
      });
    }
  },
};

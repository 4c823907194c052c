// The accounts manager and the switcher against the real headless back end: an offline account's
// life, and a Microsoft sign-in through the loopback fakes with the test playing the browser.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { startMsServices } from "./fakes/ms-services.mjs";

const rows = (page) => page.locator(".accounts-row");
const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor({ timeout: 30000 });

async function openManager(page) {
  await page.click('[data-testid="account-switcher"]');
  await page.click('[data-testid="switcher-manage"]');
  await page.waitForSelector('[data-testid="accounts-manager"]');
}

function storedAccounts(dataHome) {
  return JSON.parse(readFileSync(join(dataHome, "Tarnwick", "accounts.json"), "utf8"));
}

export const tests = {
  async "an offline account is added, renamed after the pause, switched and removed"() {
    await withRealShell({ clock: Date.UTC(2026, 5, 1, 12) }, async ({ page, server, sent }) => {
      await openManager(page);
      const before = await rows(page).count();
      await page.click('[data-testid="account-add"]');
      await toast(page, "Account added.");
      await eventually(async () => assert.equal(await rows(page).count(), before + 1), 30000);
      assert.ok(await page.locator(".accounts-row-label", { hasText: `Player ${before + 1}` }).count());

      // The nickname reaches the back end 700 ms after the last change, not earlier.
      const now = await page.evaluate(() => Date.now());
      await page.clock.pauseAt(now + 2000);
      await page.click('[data-testid="nickname-edit"]');
      await page.fill('[data-testid="nickname-input"]', "Notch");
      await page.clock.runFor(650);
      assert.notEqual((await backEnd(page, "get_profile")).nickname, "Notch", "saved before the pause ended");
      await page.clock.runFor(60);
      await eventually(async () => assert.equal((await backEnd(page, "get_profile")).nickname, "Notch"), 5000).catch((e) => {
        throw new Error(`${e.message}\n${JSON.stringify(sent.filter((c) => c.cmd === "set_profile"))}`);
      });
      await page.press('[data-testid="nickname-input"]', "Enter");
      assert.equal(await page.locator('[data-testid="nickname"]').innerText(), "Notch");
      await page.clock.resume();

      // A second account, then back to the first.
      await page.click('[data-testid="account-add"]');
      // The real back end writes and lists the accounts first: slow with many launchers running at once.
      await eventually(async () => assert.equal(await rows(page).count(), before + 2), 30000);
      const inactive = page.locator(".accounts-row:not(.accounts-row-active)").first();
      const label = await inactive.locator(".accounts-row-label").innerText();
      const id = await inactive.getAttribute("data-account-id");
      await inactive.locator('[data-testid="account-switch"]').click();
      await toast(page, "Account switched.");
      await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), label));
      assert.equal(storedAccounts(server.dataHome).active_id, id);

      // Removing the other one asks first.
      const other = page.locator(".accounts-row:not(.accounts-row-active)").first();
      const otherId = await other.getAttribute("data-account-id");
      await other.locator('[data-testid="account-remove"]').click();
      await page.locator(".accounts-confirm button", { hasText: "Cancel" }).click();
      assert.equal(await rows(page).count(), before + 2);
      await other.locator('[data-testid="account-remove"]').click();
      await page.click('[data-testid="account-remove-confirm"]');
      await toast(page, "Account removed.");
      await eventually(async () => assert.equal(await rows(page).count(), before + 1));
      assert.ok(!JSON.stringify(storedAccounts(server.dataHome)).includes(otherId));
    });
  },

  async "a Microsoft sign-in completes through the fakes, and a failed one leaves the page usable"() {
    const ms = await startMsServices({ name: "Steve" });
    try {
      await withRealShell({ env: ms.env }, async ({ page, opened }) => {
        await openManager(page);
        await page.click('[data-testid="ms-button"]');
        await eventually(() => assert.equal(opened.length, 1), 10000);
        assert.ok(opened[0].startsWith(`${ms.url}/`), opened[0]);
        await page.locator('[data-testid="ms-waiting"]', { hasText: opened[0].slice(0, 40) }).waitFor();
        assert.equal(await page.locator('[data-testid="ely-button"]').isDisabled(), true);

        // The browser comes back to the listener with the code.
        const state = ms.expect(opened[0]);
        const answer = await fetch(`http://127.0.0.1:1420/?code=C0DE&state=${state}`, { signal: AbortSignal.timeout(30000) });
        assert.equal(answer.status, 200);
        await toast(page, "Signed in with Microsoft.");
        await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "Steve"));
        assert.equal(await page.locator('[data-testid="ms-button"]').innerText(), "Signed in");
        assert.equal(await page.locator('[data-testid="ms-waiting"]').count(), 0);

        await page.click('[data-testid="ms-button"]');
        await toast(page, "Logged out of Microsoft.");

        // The token endpoint refuses: the page says so and both buttons work again.
        ms.state.tokenStatus = 400;
        await page.locator('[data-testid="ms-button"]', { hasText: "Microsoft" }).click();
        await eventually(() => assert.equal(opened.length, 2), 10000);
        const refused = await fetch(`http://127.0.0.1:1420/?code=C0DE&state=${ms.expect(opened[1])}`, { signal: AbortSignal.timeout(30000) });
        assert.equal(refused.status, 400);
        await toast(page, "Failed to sign in with Microsoft.");
        await eventually(async () => assert.equal(await page.locator('[data-testid="ms-button"]').isDisabled(), false));
        assert.equal(await page.locator('[data-testid="ely-button"]').isDisabled(), false);
      });
    } finally {
      await ms.close();
    }
  },

  async "signing out of Microsoft and in again, twice, lists no nameless account and no extra copy"() {
    const ms = await startMsServices({ name: "Steve" });
    try {
      await withRealShell({ env: ms.env }, async ({ page, opened, server }) => {
        await openManager(page);
        const labels = () => page.locator(".accounts-row-label").allInnerTexts();
        const signIn = async () => {
          await page.locator('[data-testid="ms-button"]', { hasText: "Microsoft" }).click();
          await eventually(() => assert.ok(opened.length > 0), 10000);
          const answer = await fetch(`http://127.0.0.1:1420/?code=C0DE&state=${ms.expect(opened.pop())}`, { signal: AbortSignal.timeout(30000) });
          assert.equal(answer.status, 200);
          await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "Steve"), 30000);
        };
        await signIn();
        const signedIn = await labels();
        assert.ok(!signedIn.some((label) => label.trim() === "\u2014"), `after the first sign-in: ${signedIn}`);
        for (let round = 0; round < 2; round++) {
          await page.click('[data-testid="ms-button"]');
          await toast(page, "Logged out of Microsoft.");
          await eventually(async () => {
            for (const label of await labels()) assert.notEqual(label.trim(), "\u2014", `after sign-out ${round + 1}: ${await labels()}`);
          }, 10000);
          await signIn();
          await eventually(async () => {
            const now = await labels();
            for (const label of now) assert.notEqual(label.trim(), "\u2014", `after sign-in ${round + 2}: ${now}`);
            assert.equal(now.length, signedIn.length, `after sign-in ${round + 2}: ${now}`);
          }, 10000);
        }
        for (const entry of storedAccounts(server.dataHome).accounts) assert.ok(entry.profile.nickname.trim() || entry.profile.mc_username, JSON.stringify(entry.profile.nickname));
      });
    } finally {
      await ms.close();
    }
  },

  async "the wizard after a declined Microsoft consent shows why at once, tries again and goes on"() {
    const ms = await startMsServices({ name: "Steve" });
    try {
      await withRealShell({ env: ms.env, settings: { onboarding_completed: false }, ready: '[data-testid="onboarding"]' }, async ({ page, opened, events }) => {
        await page.click('[data-testid="welcome-cta"]');
        await page.click('[data-testid="wizard-next"]');
        await page.click('[data-testid="provider-microsoft"]');
        await page.click('[data-testid="ms-start"]');
        await eventually(() => assert.equal(opened.length, 1), 10000);
        await page.locator(".wizard-url").waitFor();

        // The player declines: Microsoft sends the browser back with the error and the state.
        const declined = await fetch(
          `http://127.0.0.1:1420/?error=access_denied&error_description=The+user+has+denied+access+to+the+scope+requested+by+the+client+application.&state=${ms.expect(opened[0])}`,
          { signal: AbortSignal.timeout(30000) },
        );
        assert.equal(declined.status, 400);
        await page
          .locator('[data-testid="wizard-error"]', { hasText: "Microsoft: access_denied — The user has denied access to the scope requested by the client application." })
          .waitFor({ timeout: 10000 });
        assert.equal(await page.locator('[data-testid="ms-start"]').isDisabled(), false);
        assert.equal(await page.locator('[data-testid="ms-skip"]').isDisabled(), false);

        // Trying again signs in; the wizard goes on to the import.
        await page.click('[data-testid="ms-start"]');
        await eventually(() => assert.equal(opened.length, 2), 10000);
        const answer = await fetch(`http://127.0.0.1:1420/?code=C0DE&state=${ms.expect(opened[1])}`, { signal: AbortSignal.timeout(30000) });
        assert.equal(answer.status, 200);
        await page.locator('[data-testid="onboarding"][data-step="import-migration"]').waitFor({ timeout: 10000 });
        assert.equal(await page.locator('[data-testid="wizard-error"]').count(), 0);

        // The page heard of both ends, and of no token.
        assert.deepEqual(events.filter((e) => e.event.startsWith("ms-login")).map((e) => e.event), ["ms-login-failed", "ms-login-complete"]);
        for (const { event, payload } of events) {
          const text = JSON.stringify(payload ?? null);
          assert.doesNotMatch(text, /_token"/, event);
          for (const token of ["MS-AT-1", "MS-RT-1", "MS-ID-1", "MC-AT", "XBL-T", "XSTS-T"]) assert.ok(!text.includes(token), `${event} carries ${token}`);
        }
      });
    } finally {
      await ms.close();
    }
  },
};

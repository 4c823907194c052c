// Another account on the machine holds a sign-in's port before the player signs in, on [::1] or on
// 127.0.0.1 (127.0.0.1:25568 for Ely.by, 127.0.0.1:1420 for Microsoft): the real back end fails the
// sign-in at its start, and neither the accounts manager nor the first-start wizard sends the
// browser off to the other account's listener.
import assert from "node:assert/strict";
import { createServer } from "node:net";
import { eventually } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";

/** A listener of "another account" on `host`:`port`; `connections` counts what reached it. */
async function holdPort(host, port) {
  const held = { connections: 0 };
  const server = createServer((socket) => {
    held.connections++;
    socket.destroy();
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen({ host, port, ipv6Only: host === "::1" }, resolve);
  });
  held.close = () => new Promise((resolve) => server.close(resolve));
  return held;
}

const providers = [
  { name: "Ely.by", port: 25568, start: "start_ely_oauth", button: '[data-testid="ely-button"]', wizardProvider: "provider-ely", wizardStart: "ely-oauth" },
  { name: "Microsoft", port: 1420, start: "start_ms_oauth", button: '[data-testid="ms-button"]', wizardProvider: "provider-microsoft", wizardStart: "ms-start" },
];

/**
 * Waits until the page has the failed start's answer, then for one more round trip on the same
 * socket: whatever the page did with the answer (asking the opener, say) was sent before it.
 */
async function afterTheStartAnswer(page, answered, start) {
  await eventually(() => assert.ok(answered.includes(start), `${start} not answered yet`), 10000);
  await backEnd(page, "get_settings");
}

async function openManager(page) {
  await page.click('[data-testid="account-switcher"]');
  await page.click('[data-testid="switcher-manage"]');
  await page.waitForSelector('[data-testid="accounts-manager"]');
}

export const tests = {
  async "a sign-in port taken on either loopback fails the sign-in in the accounts manager and the browser stays closed"() {
    for (const host of ["::1", "127.0.0.1"]) {
      for (const p of providers) {
        const held = await holdPort(host, p.port);
        try {
          await withRealShell({}, async ({ page, opened, answered, events }) => {
            await openManager(page);
            await page.click(p.button);
            const busy = `Порт ${p.port} занят: Address already in use`;
            await page.locator(".toast", { hasText: busy }).waitFor({ timeout: 10000 });
            await afterTheStartAnswer(page, answered, p.start);
            assert.deepEqual(opened, [], `${p.name} with [${host}] taken opened the browser`);
            assert.equal(held.connections, 0);
            assert.ok(events.some((e) => e.event.endsWith("-login-failed")));
            assert.equal(await page.locator(p.button).isDisabled(), false, `${p.name}: the button is usable again`);
          });
        } finally {
          await held.close();
        }
      }
    }
  },

  async "a sign-in port taken on either loopback fails the wizard's sign-in and the browser stays closed"() {
    for (const host of ["::1", "127.0.0.1"]) {
      for (const p of providers) {
        const held = await holdPort(host, p.port);
        try {
          await withRealShell({ settings: { onboarding_completed: false }, ready: '[data-testid="onboarding"]' }, async ({ page, opened, answered }) => {
            await page.click('[data-testid="welcome-cta"]');
            await page.click('[data-testid="wizard-next"]');
            await page.click(`[data-testid="${p.wizardProvider}"]`);
            await page.click(`[data-testid="${p.wizardStart}"]`);
            await page.locator('[data-testid="wizard-error"]', { hasText: `Порт ${p.port} занят: Address already in use` }).waitFor({ timeout: 10000 });
            await afterTheStartAnswer(page, answered, p.start);
            assert.deepEqual(opened, [], `${p.name} with [${host}] taken opened the browser`);
            assert.equal(held.connections, 0);
            assert.equal(await page.locator(`[data-testid="${p.wizardStart}"]`).isDisabled(), false);
          });
        } finally {
          await held.close();
        }
      }
    }
  },
};

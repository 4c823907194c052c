// The Ely.by sign-ins against the real headless back end: the browser sign-in with the platform's
// token exchange and Ely.by's account service on a loopback fake and the test playing the browser on
// port 25568, and the password sign-in of an account with a second factor against the auth server's
// real answers, in the accounts manager and in the first-start wizard.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { corpusText, eventually } from "./support.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";
import { startFake } from "./fakes/server.mjs";

const TOKEN_PATH = "/platform/integrations/ely/oauth/token";
const elyButton = '[data-testid="ely-button"]';

async function openManager(page) {
  await page.click('[data-testid="account-switcher"]');
  await page.click('[data-testid="switcher-manage"]');
  await page.waitForSelector('[data-testid="accounts-manager"]');
}

/** No event the page received carries a token: no token key, none of the fakes' token values. */
function assertNoTokenInEvents(events, tokens) {
  for (const { event, payload } of events) {
    const text = JSON.stringify(payload ?? null);
    assert.doesNotMatch(text, /_token"|accessToken|clientToken/, `${event} carries a token key: ${text}`);
    for (const token of tokens) assert.ok(!text.includes(token), `${event} carries ${token}`);
  }
}

const callback = (state) =>
  fetch(`http://127.0.0.1:25568/callback?code=C0DE&state=${state}`, { signal: AbortSignal.timeout(30000) });

export const tests = {
  async "an Ely.by browser sign-in completes through the fakes, and a refused exchange leaves the page usable"() {
    const platform = { status: 200 };
    const fake = await startFake({
      [TOKEN_PATH]: () =>
        platform.status === 200
          ? { body: JSON.stringify({ access_token: "ELY-AT", token_type: "Bearer", expires_in: 3600, refresh_token: "ELY-RT" }) }
          : { status: platform.status, body: "exchange refused", type: "text/plain" },
      "/api/account/v1/info": { body: JSON.stringify({ id: 7, uuid: "ffc8fdc9-5824-509e-8a57-c99b940fb996", username: "ElyPlayer" }) },
      "/auth/invalidate": { status: 204 },
    });
    const env = { TARNWICK_ELY_ACCOUNT_URL: fake.url, TARNWICK_ELY_AUTH_URL: fake.url, PLATFORM_API_BASE_URL: `${fake.url}/platform` };
    try {
      await withRealShell({ env }, async ({ page, opened, server, events }) => {
        await openManager(page);
        await page.click(elyButton);
        await eventually(() => assert.equal(opened.length, 1), 10000);
        assert.ok(opened[0].startsWith(`${fake.url}/oauth2/v1?client_id=`), opened[0]);
        await page.locator('[data-testid="ely-waiting"]', { hasText: opened[0].slice(0, 40) }).waitFor();

        const answer = await callback(new URL(opened[0]).searchParams.get("state"));
        assert.equal(answer.status, 200);
        assert.match(await answer.text(), /Авторизация завершена/);
        await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "ElyPlayer"), 10000);
        assert.deepEqual(events.filter((e) => e.event === "ely-login-complete").map((e) => Object.keys(e.payload)), [["id", "label", "kind", "is_active"]]);
        assert.match(await page.locator(elyButton).innerText(), /Signed in$/);
        assert.equal(await page.locator('[data-testid="ely-waiting"]').count(), 0);
        const exchange = fake.requests.filter((r) => r.path === TOKEN_PATH);
        assert.equal(exchange[0].body.toString(), '{"code":"C0DE","grant_type":"authorization_code","redirect_uri":"http://localhost:25568/callback"}');
        const stored = JSON.parse(readFileSync(join(server.dataHome, "Tarnwick", "profile.json"), "utf8"));
        assert.equal(stored.ely_uuid, "ffc8fdc95824509e8a57c99b940fb996");

        await page.click(elyButton);
        await page.locator(".toast", { hasText: "Logged out of Ely.by." }).waitFor({ timeout: 10000 });
        await page.locator(elyButton, { hasText: /Ely\.by$/ }).waitFor({ timeout: 10000 });

        // The platform refuses the code: the browser and the page both say why.
        platform.status = 500;
        await page.click(elyButton);
        await eventually(() => assert.equal(opened.length, 2), 10000);
        const refused = await callback(new URL(opened[1]).searchParams.get("state"));
        assert.match(await refused.text(), /Ошибка входа/);
        const text = "Ely.by OAuth2 token: 500 Internal Server Error — exchange refused";
        await page.locator(".toast", { hasText: text }).waitFor({ timeout: 10000 });
        await eventually(async () => assert.equal(await page.locator(elyButton).isDisabled(), false));
        assert.equal(await page.locator('[data-testid="ms-button"]').isDisabled(), false);
        assertNoTokenInEvents(events, ["ELY-AT", "ELY-RT"]);
      });
    } finally {
      await fake.close();
    }
  },

  async "an Ely.by account with a second factor signs in through the code field, in the manager and in the wizard"() {
    // The auth server as it answers: the two-factor refusal until the password carries the code.
    const refusal = corpusText("api-real", "ely", "auth-error-two-factor.json");
    const signedIn = corpusText("api-real", "ely", "auth-authenticate.json");
    const name = JSON.parse(signedIn).selectedProfile.name;
    const fake = await startFake({
      "/auth/authenticate": (r) => {
        const { password } = JSON.parse(r.body.toString());
        return password === "pw:123456" ? { body: signedIn } : { status: 401, body: refusal };
      },
    });
    const passwords = () => fake.requests.filter((r) => r.path === "/auth/authenticate").map((r) => JSON.parse(r.body.toString()).password);
    const tokens = [JSON.parse(signedIn).accessToken, JSON.parse(signedIn).clientToken];
    const env = { TARNWICK_ELY_AUTH_URL: fake.url };
    try {
      await withRealShell({ env }, async ({ page, events }) => {
        await openManager(page);
        await page.click('[data-testid="ely-password-open"]');
        await page.fill('[data-testid="ely-password-login"]', " ely-player ");
        await page.fill('[data-testid="ely-password-password"]', "pw");
        await page.click('[data-testid="ely-password-submit"]');
        await page.locator('[data-testid="ely-password-code-hint"]').waitFor({ timeout: 10000 });
        assert.equal(await page.getByText("ELYBY_2FA_REQUIRED").count(), 0);
        assert.equal(await page.locator('[data-testid="ely-password-submit"]').isDisabled(), true, "no code yet");
        await page.fill('[data-testid="ely-password-code"]', "123456");
        await page.click('[data-testid="ely-password-submit"]');
        await page.locator(".toast", { hasText: "Signed in with Ely.by." }).waitFor({ timeout: 10000 });
        await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), name), 10000);
        await page.locator(".accounts-row", { hasText: name }).waitFor();
        assert.equal(await page.locator('[data-testid="ely-password-form"]').count(), 0);
        assert.deepEqual(passwords(), ["pw", "pw:123456"]);
        assertNoTokenInEvents(events, tokens);
      });

      fake.requests.length = 0;
      await withRealShell({ env, settings: { onboarding_completed: false }, ready: '[data-testid="onboarding"]' }, async ({ page, events }) => {
        await page.click('[data-testid="welcome-cta"]');
        await page.click('[data-testid="wizard-next"]');
        await page.click('[data-testid="provider-ely"]');
        await page.fill('[data-testid="ely-login"]', "ely-player");
        await page.fill('[data-testid="ely-password"]', "pw");
        await page.click('[data-testid="ely-submit"]');
        await page.locator('[data-testid="ely-code-hint"]').waitFor({ timeout: 10000 });
        assert.equal(await page.getByText("ELYBY_2FA_REQUIRED").count(), 0);
        await page.fill('[data-testid="ely-code"]', "123456");
        await page.click('[data-testid="ely-submit"]');
        await page.locator('[data-testid="onboarding"][data-step="import-migration"]').waitFor({ timeout: 10000 });
        assert.deepEqual(passwords(), ["pw", "pw:123456"]);
        assertNoTokenInEvents(events, tokens);
      });
    } finally {
      await fake.close();
    }
  },
};

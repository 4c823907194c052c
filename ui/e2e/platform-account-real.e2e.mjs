// The platform account panel against the real back end (headless), with PLATFORM_API_BASE_URL at the
// fake platform: a sign-up with an e-mail code, then a notification pushed over the socket toasts.
// Every call goes through the page's HTTP client in the back end.
import assert from "node:assert/strict";
import { eventually } from "./support.mjs";
import { withFakePlatform } from "./fakes/platform.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";

const id = (name) => `[data-testid="${name}"]`;
const waitToast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor({ timeout: 30000 });

export const tests = {
  async "signs up with an e-mail code through the back end's HTTP client, and a notification toasts"() {
    await withFakePlatform({ emailCode: "975310" }, async (fake) => {
      fake.addUser({ nickname: "Bo" });
      await withRealShell({ env: fake.env }, async ({ page, sent, server }) => {
        await page.click('[data-tab="accounts"]');
        await page.click(id("account-settings"));
        await page.click(id("platform-tab-signup"));
        await page.fill(id("platform-login"), "alex@example.test");
        await page.fill(id("platform-signup-nickname"), "Alex");
        await page.fill(id("platform-password"), "password123");
        await page.check(id("platform-consent-box"));
        await eventually(async () => assert.equal(await page.locator(id("platform-submit")).innerText(), "Next"), 20000);
        await page.click(id("platform-submit"));
        await page.waitForSelector(id("platform-verify"), { timeout: 30000 });
        await page.locator(id("platform-code")).fill("975310");
        await page.click(id("platform-create"));
        await page.waitForSelector(".platform-account.is-signed-in", { timeout: 30000 });
        await waitToast(page, "Account created");
        assert.deepEqual(fake.calls("/auth/register").map((r) => r.body), [
          { nickname: "Alex", email: "alex@example.test", password: "password123", verification_code: "975310" },
        ]);
        const alex = fake.user("Alex");
        assert.ok(fake.calls("/me", "GET").some((r) => r.userId === alex.id), "the profile is asked with the new bearer");

        // The socket opens with the new token; a pushed notification becomes a toast.
        await eventually(() => assert.ok(fake.connected("Alex"), "the socket is open"), 30000);
        fake.notify("Alex", "friend_request", { from_nickname: "Bo" });
        await waitToast(page, "Friend request from Bo");

        // The page reached the service only through the back end's client.
        const fetched = sent.filter((c) => c.cmd === "plugin:http|fetch").map((c) => c.args.clientConfig?.url);
        assert.ok(fetched.some((u) => String(u).startsWith(`${fake.url}/auth/register`)), `the register call went through the back end: ${fetched.join(", ")}`);
        // A request of the browser itself would carry the page's origin.
        assert.deepEqual(fake.requests.filter((r) => r.headers.origin).map((r) => r.path), [], "no request from the browser itself");
        const secrets = [...fake.state.accessTokens.keys(), ...fake.state.refreshTokens.keys()];
        const stderr = server.stderr();
        for (const s of secrets) assert.ok(!stderr.includes(s), "no token in the launcher's stderr");
        assert.ok(!/Bearer /.test(stderr), "no Authorization value in the launcher's stderr");
      });
    });
  },
};

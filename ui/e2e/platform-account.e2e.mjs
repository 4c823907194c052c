// The platform account panel, the notifications section with its live toasts and the achievements
// column of the accounts manager, against the fake bridge and the fake platform service; and their
// layout at 1280x720 and 960x600.
import assert from "node:assert/strict";
import { eventually, invokes, withShell } from "./fake-bridge.mjs";
import { withFakePlatform as withPlatform } from "./fakes/platform.mjs";
import { shootAtBothSizes } from "./layout-check.mjs";

const id = (name) => `[data-testid="${name}"]`;
const toast = (page, text) => page.locator(".toast", { hasText: text });
const waitToast = (page, text) => toast(page, text).first().waitFor({ timeout: 15000 });

/** Opens the accounts tab and its settings dialog on `section`. */
async function openSection(page, section) {
  await page.waitForSelector(".main-screen");
  await page.click('[data-tab="accounts"]');
  await page.click(id("account-settings"));
  await page.click(id(`accounts-section-${section}`));
}

const shootBoth = (page, name, root) => shootAtBothSizes(page, `platform-${name}`, root);

const rows = (page) => page.locator("[data-notification-id]");
const DIALOG = ".accounts-settings-dialog";

export const tests = {
  async "a notification toasts and reloads the open list, whose read-all marks it read"() {
    await withPlatform({}, async (fake) => {
      fake.addUser({ nickname: "Alex" });
      await withShell(fake.shellOptions({ as: "Alex" }), async ({ page }) => {
        await openSection(page, "notifications");
        await page.waitForSelector(id("notifications-refresh") + ":not([disabled])");
        await eventually(() => assert.ok(fake.connected("Alex"), "the socket is open"), 15000);
        assert.equal(await rows(page).count(), 0);
        fake.notify("Alex", "friend_request", { from_nickname: "Bo" });
        await waitToast(page, "Friend request from Bo");
        await eventually(async () => assert.equal(await rows(page).count(), 1), 10000);
        assert.match(await page.locator(id("notifications-unread")).innerText(), /1/);
        await page.click(id("notifications-read-all"));
        await eventually(async () => assert.equal(await page.locator(id("notification-read")).count(), 0), 10000);
        assert.equal(fake.calls("/notifications/read-all", "PATCH").length, 1);
        assert.equal(await page.locator(id("notifications-read-all")).isDisabled(), true);
      });
    });
  },

  async "with new-message toasts off a notification only reloads the list"() {
    await withPlatform({}, async (fake) => {
      fake.addUser({ nickname: "Alex" });
      const settings = { interface_language: "en", onboarding_completed: true, notify_new_message: false };
      await withShell(fake.shellOptions({ as: "Alex", table: { get_settings: { ok: settings }, get_effective_settings: { ok: settings } } }), async ({ page }) => {
        await openSection(page, "notifications");
        await page.waitForSelector(id("notifications-refresh") + ":not([disabled])");
        await eventually(() => assert.ok(fake.connected("Alex"), "the socket is open"), 15000);
        const loads = fake.calls("/notifications", "GET").length;
        fake.notify("Alex", "room_invite", { from_nickname: "Bo" });
        await eventually(async () => assert.equal(await rows(page).count(), 1), 10000);
        assert.ok(fake.calls("/notifications", "GET").length > loads);
        // The toast would have been raised by the same socket message, before the reload answered.
        assert.equal(await toast(page, "Bo invited you to a room").count(), 0);
      });
    });
  },

  async "the achievements column lists the service's entries without the hidden one"() {
    await withPlatform({}, async (fake) => {
      const alex = fake.addUser({ nickname: "Alex" });
      fake.addUser({ nickname: "Bo" });
      fake.makeFriends("Alex", "Bo");
      fake.unlock(alex.id, "five_friends");
      await withShell(fake.shellOptions({ as: "Alex" }), async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await page.click('[data-tab="accounts"]');
        const list = page.locator(`${id("achievements")} [data-code]`);
        await eventually(async () => assert.equal(await list.count(), 12), 10000);
        const codes = await list.evaluateAll((els) => els.map((e) => e.getAttribute("data-code")));
        assert.ok(!codes.includes("five_friends"));
        assert.equal(await page.locator(id("achievements-progress")).innerText(), "2 / 12 unlocked");
        const welcome = page.locator(`${id("achievements")} [data-code="welcome"]`);
        assert.match(await welcome.getAttribute("class"), /is-unlocked/);
        assert.match(await welcome.innerText(), /Welcome aboard[\s\S]*Unlocked /);
        assert.match(await page.locator(`${id("achievements")} [data-code="first_room"]`).innerText(), /Host[\s\S]*Locked/);
        assert.equal(fake.calls("/achievements", "GET").length >= 1, true);
        // The header names the platform account from the service's profile.
        assert.equal(await page.locator(id("platform-name")).innerText(), "Alex");
      });
    });
  },

  async "a friend's profile card lists that user's achievements, asked by their id"() {
    await withPlatform({}, async (fake) => {
      const alex = fake.addUser({ nickname: "Alex" });
      const bo = fake.addUser({ nickname: "Bo" });
      fake.makeFriends(alex, bo);
      fake.unlock(bo.id, "first_room");
      await withShell(fake.shellOptions({ as: "Alex" }), async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await page.click('[data-tab="friends"]');
        await page.click(`[data-testid="friend-row"][data-user-id="${bo.id}"] .friends-row-main`);
        const card = `${id("profile-card")} ${id("achievements-panel")}`;
        await eventually(async () => assert.equal(await page.locator(`${card} [data-code]`).count(), 12), 15000);
        assert.equal(await page.locator(`${card} ${id("achievements-progress")}`).innerText(), "3 / 12 unlocked");
        assert.match(await page.locator(`${card} [data-code="first_room"]`).getAttribute("class"), /is-unlocked/);
        assert.equal(fake.calls(`/users/${bo.id}/achievements`, "GET").length >= 1, true);
      });
    });
  },

  async "sign-up asks for consent first, then an e-mail code, and signs in; a 7-character sign-in password never leaves"() {
    await withPlatform({ emailCode: "424242" }, async (fake) => {
      fake.addUser({ nickname: "Taken", email: "taken@example.test" });
      await withShell(fake.shellOptions(), async ({ page }) => {
        await openSection(page, "platform");
        await page.fill(id("platform-login"), "taken");
        await page.fill(id("platform-password"), "1234567");
        await page.click(id("platform-submit"));
        await waitToast(page, "Password must be at least 8 characters.");
        assert.equal(fake.calls("/auth/login").length, 0);

        await page.click(id("platform-tab-signup"));
        await page.fill(id("platform-login"), "alex@example.test");
        await page.fill(id("platform-signup-nickname"), "Alex");
        await page.fill(id("platform-password"), "password123");
        await eventually(async () => assert.equal(await page.locator(id("platform-submit")).innerText(), "Next"), 10000);
        await page.click(id("platform-submit"));
        await waitToast(page, "To create an account, please accept the Privacy Policy.");
        assert.match(await page.locator(id("platform-consent")).getAttribute("class"), /is-highlighted/);
        assert.equal(fake.calls("/auth/email/send-code").length, 0);

        await page.check(id("platform-consent-box"));
        await page.click(id("platform-submit"));
        await page.waitForSelector(id("platform-verify"));
        await waitToast(page, "Verification code sent to your email.");
        assert.deepEqual(fake.calls("/auth/email/send-code").map((r) => r.body), [{ email: "alex@example.test" }]);
        await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "platform-code"));
        await page.keyboard.type("42x42");
        assert.equal(await page.locator(id("platform-code")).inputValue(), "4242");
        assert.equal(await page.locator(id("platform-create")).isDisabled(), true);
        await page.keyboard.type("42");
        await page.keyboard.press("Enter");
        await page.waitForSelector(".platform-account.is-signed-in");
        await waitToast(page, "Account created");
        assert.deepEqual(fake.calls("/auth/register").map((r) => r.body), [
          { nickname: "Alex", email: "alex@example.test", password: "password123", verification_code: "424242" },
        ]);
        assert.equal(await page.locator(id("platform-nickname")).innerText(), "Alex");
        await eventually(async () => assert.equal(await page.evaluate(() => localStorage.getItem("mctarnwick:api_nickname_v1")), "Alex"));
      });
    });
  },

  async "Discord signs in through the system browser's opener"() {
    await withPlatform({ discord: true }, async (fake) => {
      await withShell(fake.shellOptions({ table: { "plugin:opener|open_url": { ok: null } } }), async ({ page }) => {
        await openSection(page, "platform");
        await page.click(id("platform-discord"));
        await eventually(async () => assert.equal((await invokes(page, "plugin:opener|open_url")).length, 1), 10000);
        const [{ args }] = await invokes(page, "plugin:opener|open_url");
        const session = new URL(args.url).searchParams.get("session");
        assert.ok(args.url.startsWith(`${fake.url}/discord/authorize?session=`));
        fake.completeDiscord(session, { nickname: "Cord" });
        await page.waitForSelector(".platform-account.is-signed-in", { timeout: 15000 });
        await waitToast(page, "Account created");
        assert.equal(await page.locator(id("platform-nickname")).innerText(), "Cord");
      });
    });
  },

  async "links send nothing without the provider's token and the uuid as 32 lower-case hex digits"() {
    await withPlatform({}, async (fake) => {
      fake.addUser({ nickname: "Alex" });
      const account = {
        nickname: "Steve",
        ely_username: "ElySteve",
        ely_uuid: "11112222-3333-4444-5555-666677778888",
        ely_access_token: null,
        mc_username: "SteveMC",
        mc_uuid: "0F0E0D0C-0B0A-0908-0706-0504030201AB",
        mc_access_token: "mc-game-token",
        ms_id_token: "id",
      };
      await withShell(fake.shellOptions({ as: "Alex", table: { get_profile: { ok: account } } }), async ({ page }) => {
        await openSection(page, "platform");
        await page.waitForSelector(id("link-ely") + ":not([disabled])");
        await page.click(id("link-ely"));
        await waitToast(page, "Sign in with Ely.by, then click Link again.");
        assert.equal(fake.calls("/identities/link").length, 0);

        await page.click(id("link-minecraft"));
        await waitToast(page, "Minecraft linked to account");
        const [link] = fake.calls("/identities/link");
        assert.deepEqual(link.body, {
          provider: "minecraft",
          provider_uuid: "0f0e0d0c0b0a090807060504030201ab",
          provider_username: "SteveMC",
          provider_access_token: "mc-game-token",
          provider_client_token: null,
        });
        assert.match(link.headers.authorization, /^Bearer /);
        assert.equal(await page.locator(id("link-minecraft")).innerText(), "Microsoft · Linked");
        assert.equal(await page.locator(id("link-minecraft")).isDisabled(), true);
      });
    });
  },

  async "a wrong password keeps the session on deletion, and log-out while unreachable still signs out"() {
    await withPlatform({}, async (fake) => {
      fake.addUser({ nickname: "Alex", password: "password123" });
      await withShell(fake.shellOptions({ as: "Alex" }), async ({ page }) => {
        await openSection(page, "platform");
        await page.waitForSelector(".platform-account.is-signed-in");
        await page.click(id("platform-delete"));
        await page.fill(id("platform-delete-password"), "not-my-password");
        await page.click(id("platform-delete-confirm"));
        await waitToast(page, "Invalid password.");
        assert.equal(fake.calls("/auth/delete-account").length, 1);
        assert.equal(fake.calls("/auth/refresh").length, 0);
        assert.equal(await page.locator(".platform-account.is-signed-in").count(), 1);
        assert.ok(await page.evaluate(() => localStorage.getItem("mctarnwick:api_access_token_v1")));

        fake.script("POST /auth/logout", [{ drop: true }, { drop: true }, { drop: true }]);
        await page.click(id("platform-logout"));
        await waitToast(page, "You have logged out");
        await page.waitForSelector(".platform-account.is-signed-out");
        assert.equal(await page.evaluate(() => localStorage.getItem("mctarnwick:api_access_token_v1")), null);
        assert.ok(fake.calls("/auth/logout").length >= 1);
      });
    });
  },

  async "the account panel's sign-in, sign-up and code step hold their layout at both sizes"() {
    await withPlatform({ emailCode: "111111" }, async (fake) => {
      await withShell(fake.shellOptions(), async ({ page }) => {
        await openSection(page, "platform");
        await page.waitForSelector(id("platform-tab-login"));
        await shootBoth(page, "account-sign-in", DIALOG);
        await page.click(id("platform-tab-signup"));
        await shootBoth(page, "account-sign-up", DIALOG);
        await page.fill(id("platform-login"), "new@example.test");
        await page.fill(id("platform-signup-nickname"), "Newcomer");
        await page.fill(id("platform-password"), "password123");
        await page.check(id("platform-consent-box"));
        await page.click(id("platform-submit"));
        await page.waitForSelector(id("platform-verify"));
        await page.locator(id("platform-code")).fill("111");
        await shootBoth(page, "account-code-step", DIALOG);
      });
    });
  },

  async "the signed-in panel, the notifications and the achievements hold their layout at both sizes"() {
    await withPlatform({}, async (fake) => {
      const alex = fake.addUser({ nickname: "Alexander_The_Long_Nickname", is_sponsor: true });
      fake.unlock(alex.id, "first_launch");
      fake.notify(alex.id, "friend_request", { from_nickname: "Bo_With_A_Rather_Long_Nickname_Indeed" });
      fake.notify(alex.id, "room_invite", { from_nickname: "Bo" }, { read: true });
      await withShell(fake.shellOptions({ as: alex.id }), async ({ page }) => {
        await openSection(page, "platform");
        await eventually(async () => assert.equal(await page.locator(id("platform-nickname-input")).inputValue(), "Alexander_The_Long_Nickname"), 10000);
        assert.equal(await page.locator(`${id("platform-name")} .sponsor-badge`).count(), 1);
        await page.click(id("platform-delete"));
        await shootBoth(page, "account-signed-in", DIALOG);
        await page.click(id("accounts-section-notifications"));
        await eventually(async () => assert.equal(await rows(page).count(), 3), 10000);
        await shootBoth(page, "notifications", DIALOG);
        await page.click(".ui-modal-close");
        await eventually(async () => assert.equal(await page.locator(`${id("achievements")} [data-code]`).count(), 12), 10000);
        await shootBoth(page, "achievements", id("accounts-manager"));
      });
    });
  },
};

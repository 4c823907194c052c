// The friends tab and the profile card against the fake platform through the fake bridge: what the
// page sends, what it shows, and its layout at two window sizes.
import assert from "node:assert/strict";
import { eventually, withShell } from "./fake-bridge.mjs";
import { withFakePlatform as withPlatform } from "./fakes/platform.mjs";
import { shootAtBothSizes } from "./layout-check.mjs";

/** The shell signed in as `as` (or signed out), on the friends tab once it has loaded. */
async function onFriendsTab(fake, as, body, language = "en") {
  const inLanguage = { table: { get_settings: { ok: { interface_language: language, onboarding_completed: true } } }, storage: { launcher_language: language } };
  await withShell(fake.shellOptions({ as, ...inLanguage }), async (shell) => {
    const { page } = shell;
    await page.waitForSelector(".main-screen");
    await page.click('[data-tab="friends"]');
    await page.waitForSelector(`[data-testid="friends-tab"][data-signed-in="${as ? "true" : "false"}"]`);
    if (as) await page.waitForSelector('[data-testid="friends-tab"][data-loading="false"]');
    await body(shell);
  });
}

const toasts = (page) => page.locator(".toast-message").allTextContents();
const pathsSince = (fake, from) =>
  fake.requests
    .slice(from)
    .filter((r) => !["/presence/heartbeat", "/launcher/sessions", "/stats/report"].includes(r.path) && !r.path.startsWith("/launcher/sessions/") && r.method !== "OPTIONS")
    .map((r) => `${r.method} ${r.path}`);

const shoot = (page, name, root) => shootAtBothSizes(page, `friends-${name}`, root);

/** Steve with two friends (one online in a public room of six, one offline), a request and rooms. */
function seedFull(fake) {
  const steve = fake.addUser({ nickname: "Steve" });
  const alice = fake.addUser({ nickname: "Alice", is_sponsor: true });
  const bob = fake.addUser({ nickname: "Bob" });
  const carol = fake.addUser({ nickname: "Carol" });
  const dave = fake.addUser({ nickname: "Dave" });
  fake.makeFriends(steve, alice);
  fake.makeFriends(steve, bob);
  fake.makeFriends(steve, carol);
  fake.setPresence(alice, { online: true, activity: { kind: "playing_modpack", modpack_name: "Skyblock" } });
  fake.setPresence(bob, { online: false, last_seen: new Date(Date.now() - 3 * 3600_000).toISOString() });
  // Alice's public room with six members, Bob's private room Steve is not in, Carol's full room.
  const open = fake.createRoom(alice, { name: "Skyblock with friends", max_players: 8 });
  for (let i = 0; i < 5; i++) fake.joinRoom(open.id, fake.addUser({ nickname: `Guest${i}` }));
  fake.createRoom(bob, { name: "Secret base", visibility: "private", password: "hunter2" });
  const full = fake.createRoom(carol, { name: "Duo", max_players: 2 });
  fake.joinRoom(full.id, dave);
  fake.addFriendRequest(dave, steve);
  return { steve, alice, bob, carol, dave, open, full };
}

export const tests = {
  async "signed out: the gate and its button to the accounts tab, at both sizes"() {
    await withPlatform(async (fake) => {
      await onFriendsTab(fake, null, async ({ page }) => {
        await shoot(page, "signed-out", ".main-screen");
        await page.click('[data-testid="friends-tab"] .ui-signin button');
        await page.waitForSelector('[data-testid="accounts-manager"]');
        assert.deepEqual(pathsSince(fake, 0).filter((p) => p.includes("/friends")), []);
      });
    });
  },

  async "signed in without friends: the empty list with its steps, at both sizes"() {
    await withPlatform(async (fake) => {
      const steve = fake.addUser({ nickname: "Steve" });
      await onFriendsTab(fake, steve, async ({ page }) => {
        await page.waitForSelector('[data-testid="friends-howto"] li >> nth=3');
        assert.equal(await page.locator('[data-testid="friend-row"]').count(), 0);
        await shoot(page, "empty", ".main-screen");
        await page.click('[data-testid="friends-empty-add"]');
        await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "friends-add-input"));
      });
    });
  },

  async "the own nickname with blanks warns and sends nothing; another case reaches the service"() {
    await withPlatform(async (fake) => {
      const steve = fake.addUser({ nickname: "Steve" });
      fake.addUser({ nickname: "Bob" });
      await onFriendsTab(fake, steve, async ({ page }) => {
        await page.fill('[data-testid="friends-add-input"]', "  Steve  ");
        await page.click('[data-testid="friends-add"]');
        await eventually(async () => assert.ok((await toasts(page)).includes("You cannot send a request to yourself")));
        assert.equal(fake.calls("/friends/requests", "POST").length, 0);

        // The service, not the page, refuses the same name in another case.
        await page.fill('[data-testid="friends-add-input"]', "steve");
        await page.press('[data-testid="friends-add-input"]', "Enter");
        await eventually(() => assert.equal(fake.calls("/friends/requests", "POST").length, 1));
        assert.deepEqual(fake.calls("/friends/requests", "POST")[0].body, { to_nickname: "steve" });
        await eventually(async () => assert.ok((await toasts(page)).includes("cannot send a friend request to yourself")));

        await page.fill('[data-testid="friends-add-input"]', " Bob ");
        await page.click('[data-testid="friends-add"]');
        await eventually(async () => assert.ok((await toasts(page)).includes("Request sent")));
        assert.deepEqual(fake.calls("/friends/requests", "POST")[1].body, { to_nickname: "Bob" });
        assert.equal(await page.inputValue('[data-testid="friends-add-input"]'), "");
      });
    });
  },

  async "accepting reloads friends, requests, presence and rooms; declining refetches only the requests"() {
    await withPlatform(async (fake) => {
      const steve = fake.addUser({ nickname: "Steve" });
      const eve = fake.addUser({ nickname: "Eve" });
      const mallory = fake.addUser({ nickname: "Mallory" });
      fake.addFriendRequest(eve, steve);
      await onFriendsTab(fake, steve, async ({ page }) => {
        await page.waitForSelector('[data-testid="friend-request"]');
        // Mallory's request arrives while the tab is open: the socket frame reloads the lists.
        fake.addFriendRequest(mallory, steve);
        await eventually(async () => assert.equal(await page.locator('[data-testid="friend-request"]').count(), 2), 10000);

        let from = fake.requests.length;
        await page.click('[data-testid="friend-request"]:has-text("Eve") [data-testid="request-accept"]');
        await page.waitForSelector('[data-testid="friend-row"]:has-text("Eve")');
        await eventually(() => assert.equal(pathsSince(fake, from).length, 5));
        const accepted = pathsSince(fake, from);
        assert.match(accepted[0], /^POST \/friends\/requests\/.+\/accept$/);
        assert.deepEqual(accepted.slice(1).sort(), ["GET /friends", "GET /friends/requests", "GET /presence/friends", "GET /rooms/friends"]);
        assert.ok((await toasts(page)).includes("Request accepted"));

        from = fake.requests.length;
        await page.click('[data-testid="friend-request"]:has-text("Mallory") [data-testid="request-reject"]');
        // The refusal's round trip and the refetch of the list, as long as the reload above may take.
        await eventually(async () => assert.equal(await page.locator('[data-testid="friend-request"]').count(), 0), 10000);
        await eventually(() => assert.equal(pathsSince(fake, from).length, 2));
        const declined = pathsSince(fake, from);
        assert.match(declined[0], /^POST \/friends\/requests\/.+\/reject$/);
        assert.deepEqual(declined.slice(1), ["GET /friends/requests"]);
        assert.ok((await toasts(page)).includes("Request declined"));
      });
    });
  },

  async "friends' rooms: a private one hidden, a full one without join, four avatars and +2; the full tab at both sizes"() {
    await withPlatform(async (fake) => {
      const { steve, carol, open } = seedFull(fake);
      await onFriendsTab(fake, steve, async ({ page }) => {
        await page.waitForSelector('[data-testid="friend-room-card"] >> nth=1');
        const cards = page.locator('[data-testid="friend-room-card"]');
        assert.deepEqual(await cards.locator(".friends-room-title").allTextContents(), ["Skyblock with friends", "Duo"]);
        assert.equal(await page.locator('[data-testid="friends-stat-rooms"] .friends-stat-value').textContent(), "2");
        const six = cards.filter({ hasText: "Skyblock with friends" });
        assert.equal(await six.locator(".friends-room-member").count(), 4);
        assert.equal(await six.locator('[data-testid="room-more"]').textContent(), "+2");
        assert.equal(await six.locator('[data-testid="room-join"]').isEnabled(), true);
        const duo = cards.filter({ hasText: "Duo" });
        assert.equal(await duo.locator('[data-testid="room-status"]').textContent(), "full");
        assert.equal(await duo.locator('[data-testid="room-join"]').isEnabled(), false);
        const carolRow = page.locator(`[data-testid="friend-row"][data-user-id="${carol.id}"]`);
        assert.match(await carolRow.locator('[data-testid="friend-room"]').textContent(), /In a room/);
        assert.equal(await carolRow.locator('[data-testid="friend-join"]').count(), 0);
        // Presence lines: Alice plays a modpack, Bob was seen three hours ago.
        assert.deepEqual(await page.locator('[data-testid="friend-status"]').allTextContents(), ["Playing modpack Skyblock", "3 h ago", "hasn't been online recently"]);
        await shoot(page, "full", ".main-screen");

        await six.locator('[data-testid="room-join"]').click();
        await page.waitForSelector('.main-screen[data-active-tab="rooms"]');
        assert.deepEqual(fake.calls("/rooms/join", "POST")[0].body, { room_id: open.id });
      });
    });
  },

  async "the full tab in Russian, with a long sponsor nickname and a room-world presence, at both sizes"() {
    await withPlatform(async (fake) => {
      const { steve, alice } = seedFull(fake);
      fake.user(alice).nickname = "Alice_with_a_rather_long_nickname";
      fake.setPresence(alice, { online: true, activity: { kind: "playing_room_world", world_name: "Isle", room_peer_name: "Bob", room_name: "Base" } });
      await onFriendsTab(
        fake,
        steve,
        async ({ page }) => {
          await page.waitForSelector('[data-testid="friend-room-card"] >> nth=1');
          assert.equal(await page.locator(`[data-testid="friend-row"][data-user-id="${alice.id}"] [data-testid="friend-status"]`).textContent(), "Играет в Isle с Bob в комнате Base");
          await shoot(page, "full-ru", ".main-screen");
        },
        "ru",
      );
    });
  },

  async "the profile card of a friend: fetched profile, presence, no add block; at both sizes"() {
    await withPlatform(async (fake) => {
      const { steve, alice } = seedFull(fake);
      await onFriendsTab(fake, steve, async ({ page }) => {
        await page.click(`[data-testid="friend-row"][data-user-id="${alice.id}"] .friends-row-main`);
        await page.waitForSelector('[data-testid="profile-card"]');
        await eventually(() => assert.equal(fake.calls(`/users/${alice.id}`).length, 1));
        assert.equal(await page.locator('[data-testid="profile-presence"]').textContent(), "Online");
        assert.equal(await page.locator('[data-testid="profile-card"] .sponsor-badge').count(), 1);
        assert.equal(await page.locator('[data-testid="profile-relation"]').count(), 0);
        await shoot(page, "profile-card", ".ui-modal");
        await page.click(".ui-modal-backdrop", { position: { x: 5, y: 5 } });
        await page.waitForSelector('[data-testid="profile-card"]', { state: "detached" });
      });
    });
  },
};

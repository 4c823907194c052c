// The rooms tab against the fake platform (rooms REST and the socket) with the fake bridge: creating a
// private room, joining by password alone, the room view following the lists, the room's game
// settings handed to the Play tab once per version, and what the friends' list shows.
import assert from "node:assert/strict";
import { eventually, invokes, withShell } from "./fake-bridge.mjs";
import { withFakePlatform as withPlatform } from "./fakes/platform.mjs";

const VERSIONS = [{ id: "1.21.1" }, { id: "1.20.1" }, { id: "1.20.4" }];

/** The shell signed in as `who`, on the rooms tab. */
async function onRoomsTab(fake, who, body) {
  const options = fake.shellOptions({ as: who, table: { fetch_versions_for_loader: { ok: VERSIONS }, get_local_lan_ip: { ok: null }, lan_bridge_stop: { ok: null } } });
  await withShell(options, async (shell) => {
    await shell.page.locator('[data-tab="rooms"]').click();
    await shell.page.getByTestId("rooms-tab").waitFor({ state: "visible", timeout: 15000 });
    await body(shell);
  });
}

const toasts = (page) => page.locator(".toast-message").allTextContents();
async function toastShown(page, text) {
  await eventually(async () => assert.ok((await toasts(page)).some((t) => t.includes(text)), `no toast "${text}" in ${JSON.stringify(await toasts(page))}`), 10000);
}

export const tests = {
  async "a private room's password must have 4 to 32 characters; the created room opens with its version applied"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      await onRoomsTab(fake, alice, async ({ page }) => {
        await page.getByTestId("rooms-create").click();
        await eventually(async () => assert.equal(await page.getByTestId("create-version").inputValue(), "1.21.1"), 10000);
        await page.getByTestId("create-name").fill("Castle");
        await page.getByTestId("visibility-menu").click();
        await page.getByRole("option", { name: "Private" }).click();
        for (const password of ["  abc  ", "x".repeat(33)]) {
          await page.getByTestId("create-password").fill(password);
          await page.getByTestId("create-submit").click();
          await toastShown(page, "Private rooms need a password");
        }
        assert.equal(fake.calls("/rooms", "POST").length, 0, "a refused password sent a room");
        const password = "p".repeat(32);
        await page.getByTestId("create-password").fill(password);
        await page.getByTestId("create-submit").click();
        await page.getByTestId("room-view").waitFor({ timeout: 10000 });
        const [sent] = fake.calls("/rooms", "POST");
        assert.deepEqual(sent.body, { name: "Castle", visibility: "private", password, game_version: "1.21.1", loader: "vanilla" });
        await toastShown(page, "Room created");
        await toastShown(page, "Room version: vanilla 1.21.1 - switched in Play");
        assert.equal(await page.getByTestId("copy-password").textContent(), `Password: ${password}`);
        assert.equal(await page.getByTestId("link-line").textContent(), "waiting for player");
      });
    });
  },

  async "a password typed alone joins the private room it belongs to"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const room = fake.createRoom(bob, { name: "Bob's den", visibility: "private", password: "hunter22", game_version: "1.20.1", loader: "vanilla" });
      await onRoomsTab(fake, alice, async ({ page }) => {
        await page.getByTestId("rooms-join-toggle").click();
        await page.getByTestId("join-password").fill("hunter22");
        await page.getByTestId("join-password").press("Enter");
        await page.getByTestId("room-view").waitFor({ timeout: 10000 });
        assert.deepEqual(fake.calls("/rooms/join", "POST").map((r) => r.body), [{ name: "hunter22" }]);
        assert.ok(fake.state.rooms.get(room.id).members.some((m) => m.user_id === alice.id));
        await toastShown(page, "Joined the room");
        assert.match(await page.getByTestId("room-line").textContent(), /2 \/ 8/);
      });
    });
  },

  async "a member's row opens their profile card with their achievements, whose friend request reloads the lists"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const room = fake.createRoom(bob, { name: "Bob's den", visibility: "public", game_version: "1.20.1", loader: "vanilla" });
      fake.joinRoom(room.id, alice);
      await onRoomsTab(fake, alice, async ({ page }) => {
        await page.getByText("Bob's den").first().click();
        await page.getByTestId("room-view").waitFor({ timeout: 10000 });
        await page.getByTestId("member").filter({ hasText: "Bob" }).getByTestId("member-open").click();
        const card = page.getByTestId("profile-card");
        await card.waitFor({ timeout: 10000 });
        assert.equal(await card.getAttribute("data-user-id"), bob.id);
        // The member's own achievements, as the friends tab's card shows them.
        const achievements = card.getByTestId("achievements-panel");
        await eventually(async () => assert.match(await achievements.locator('[data-code="first_room"]').getAttribute("class"), /is-unlocked/), 15000);
        assert.ok(fake.calls(`/users/${bob.id}/achievements`, "GET").length >= 1);
        const listsBefore = fake.calls("/rooms", "GET").length;
        await card.getByTestId("profile-add").click();
        await eventually(async () => assert.deepEqual(fake.calls("/friends/requests", "POST").map((r) => r.body), [{ to_nickname: "Bob" }]), 10000);
        await eventually(async () => assert.ok(fake.calls("/rooms", "GET").length > listsBefore, "the lists were not reloaded"), 10000);
        await page.keyboard.press("Escape");
        await card.waitFor({ state: "detached", timeout: 10000 });
        assert.ok(await page.getByTestId("room-view").isVisible());
      });
    });
  },

  async "the room view closes when the room leaves the own list, though a friend still lists it"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      fake.makeFriends(alice, bob);
      const room = fake.createRoom(bob, { name: "Open house", game_version: "1.20.1" });
      fake.joinRoom(room.id, alice);
      await onRoomsTab(fake, alice, async ({ page }) => {
        await page.getByTestId("own-room").first().click();
        await page.getByTestId("room-view").waitFor({ timeout: 10000 });
        // Wait for the socket, which brings the room messages.
        await eventually(() => assert.ok(fake.connected(alice)), 15000);
        fake.leaveRoom(room.id, alice);
        await page.getByTestId("room-view").waitFor({ state: "detached", timeout: 10000 });
        await eventually(async () => assert.equal(await page.getByTestId("friend-room").count(), 1), 10000);
        assert.equal(await page.getByTestId("own-room").count(), 0);
      });
    });
  },

  async "a room's game settings reach the Play tab once per version"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const room = fake.createRoom(bob, { name: "Modded", game_version: "1.20.1", loader: "fabric" });
      fake.joinRoom(room.id, alice);
      await onRoomsTab(fake, alice, async ({ page }) => {
        const applied = async (text) => (await toasts(page)).filter((t) => t.includes(text)).length;
        const counts = () => page.locator(".toast-count").allTextContents();
        await page.getByTestId("own-room").first().click();
        await toastShown(page, "Room version: fabric 1.20.1");
        await page.getByTestId("room-back").click();
        await page.getByTestId("own-room").first().click();
        await page.getByTestId("room-view").waitFor();
        // The Play tab switched to Fabric's list once (the loader's version list is asked for it).
        await eventually(async () => assert.ok((await invokes(page, "fetch_versions_for_loader")).some((c) => c.args.loader === "fabric")), 10000);
        assert.equal(await applied("fabric 1.20.1"), 1);
        assert.deepEqual(await counts(), []);

        await eventually(() => assert.ok(fake.connected(alice)), 15000);
        fake.state.rooms.get(room.id).game_version = "1.20.4";
        fake.sendFrame(alice, { type: "room_updated", payload: fake.roomView(room.id, null) });
        await toastShown(page, "Room version: fabric 1.20.4");
        // The first version's toast may have timed out by now; it was not shown again.
        assert.ok((await applied("fabric 1.20.1")) <= 1);
      });
    });
  },

  async "friends' rooms: a private one the user is not in is hidden, a full one cannot be joined"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const carol = fake.addUser({ nickname: "Carol" });
      const dave = fake.addUser({ nickname: "Dave" });
      fake.makeFriends(alice, bob);
      fake.makeFriends(alice, carol);
      fake.createRoom(bob, { name: "Secret", visibility: "private", password: "letmein" });
      const full = fake.createRoom(carol, { name: "Packed", max_players: 2 });
      fake.joinRoom(full.id, dave);
      await onRoomsTab(fake, alice, async ({ page }) => {
        await eventually(async () => assert.equal(await page.getByTestId("friend-room").count(), 1), 10000);
        const row = page.getByTestId("friend-room");
        assert.match(await row.textContent(), /Packed/);
        assert.match(await row.textContent(), /full/);
        assert.equal(await row.getByRole("button", { name: "Join", exact: true }).isDisabled(), true);
      });
    });
  },

  async "inviting oneself by one's own nickname is refused without a request"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      fake.createRoom(alice, { name: "Mine" });
      await onRoomsTab(fake, alice, async ({ page }) => {
        await page.getByTestId("own-room").first().click();
        await page.getByTestId("invite-nickname").fill(" alice ");
        await page.getByTestId("invite-nickname").press("Enter");
        await toastShown(page, "You cannot invite yourself");
        assert.equal(fake.calls("/rooms/invite", "POST").length, 0);
      });
    });
  },
};

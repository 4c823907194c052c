// The friends tab against the real headless back end with the fake platform: the page's calls go
// through the launcher's HTTP client with the bearer, the socket's frames change what it shows,
// and no token shows up in the launcher's output or the page console. The rooms tab's heads: each
// person asked for once, whether shown in a list row, the room view or both.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";
import { STORAGE_KEYS, withFakePlatform } from "./fakes/platform.mjs";

/** The text of every log file under the launcher's data folder. */
function logFiles(dataHome) {
  return readdirSync(dataHome, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && /\.log$/.test(e.name))
    .map((e) => readFileSync(join(e.parentPath, e.name), "utf8"))
    .join("\n");
}

const statusOf = (page, userId) => page.locator(`[data-testid="friend-row"][data-user-id="${userId}"] [data-testid="friend-status"]`);

const uuidOf = (i) => `0000000000000000000000000000000${i}`.slice(-32);

export const tests = {
  async "a room of eight members whose heads are all unknown asks the back end once per member"() {
    await withFakePlatform(async (fake) => {
      const owner = fake.addUser({ nickname: "Owner", mc_uuid: uuidOf(1) });
      const room = fake.createRoom(owner, { name: "Eight", game_version: "1.21.4", loader: "vanilla" });
      const members = [2, 3, 4, 5, 6, 7, 8].map((i) => fake.addUser({ nickname: `M${i}`, mc_uuid: uuidOf(i) }));
      for (const m of members) fake.joinRoom(room.id, m);
      fake.makeFriends(owner, members[0]);
      const origin = fake.env.PLATFORM_API_BASE_URL;
      // The skin services are the fake too, which knows no player: every head is unknown.
      const env = { ...fake.env, TARNWICK_GAME_SESSION_URL: origin, TARNWICK_SKIN_RENDER_URL: origin };
      await withRealShell({ env, storage: fake.storageFor(owner) }, async ({ page, sent, server }) => {
        const asked = () => sent.filter((c) => c.cmd === "get_mc_avatar").map((c) => c.args.uuid);
        const ended = () => (server.stderr().match(/\[avatar\] failed to fetch Mojang skin/g) ?? []).length;
        await page.click('[data-tab="rooms"]');
        await page.getByTestId("own-room").click();
        await eventually(async () => assert.equal(await page.getByTestId("member").count(), 8), 15000);
        await eventually(() => assert.equal(ended(), 8), 15000);
        // Back to the list and into the view again, and a pushed change that reloads every list.
        await page.getByTestId("room-back").click();
        await page.getByTestId("own-room").click();
        await eventually(() => assert.ok(fake.connected(owner), "no socket"), 15000);
        fake.sendFrame(owner, { type: "room_updated", payload: { room_id: room.id, status: "open", member_count: 8 } });
        await eventually(() => assert.ok(fake.calls("/rooms", "GET").length >= 2, "no reload"), 10000);
        await eventually(async () => assert.equal(await page.getByTestId("member").count(), 8), 10000);
        assert.deepEqual(asked().sort(), [1, 2, 3, 4, 5, 6, 7, 8].map(uuidOf));
        for (let i = 1; i <= 8; i++) assert.equal(fake.calls(`/session/minecraft/profile/${uuidOf(i)}`).length, 1, `player ${i}`);
      });
    });
  },


  async "friends and their presence are shown, and changed by the socket's frames"() {
    await withFakePlatform(async (fake) => {
      const steve = fake.addUser({ nickname: "Steve" });
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      fake.makeFriends(steve, alice);
      fake.makeFriends(steve, bob);
      fake.setPresence(alice, { online: true, activity: { kind: "launcher", launcher_tab: "play" } });
      const storage = fake.storageFor(steve);
      const consoleLines = [];
      await withRealShell({ env: fake.env }, async ({ page, server }) => {
        page.on("console", (m) => consoleLines.push(m.text()));
        // Signed in before the page starts: the stored session, as a sign-in leaves it.
        await page.evaluate((entries) => Object.entries(entries).forEach(([k, v]) => localStorage.setItem(k, v)), storage);
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="friends"]');
        await page.waitForSelector(`[data-testid="friend-row"][data-user-id="${alice.id}"]`, { timeout: 15000 });
        assert.equal(await statusOf(page, alice.id).textContent(), "In launcher");
        assert.equal(await statusOf(page, bob.id).textContent(), "hasn't been online recently");
        assert.equal(await page.locator('[data-testid="friends-stat-online"] .friends-stat-hint').textContent(), "1 of 2 online");

        // Every friends call reached the fake with the stored bearer, through the launcher.
        for (const path of ["/friends", "/friends/requests", "/presence/friends", "/rooms/friends"]) {
          const call = fake.calls(path, "GET")[0];
          assert.ok(call, `no ${path}`);
          assert.equal(call.userId, steve.id, path);
          assert.equal(call.headers.authorization, `Bearer ${storage[STORAGE_KEYS.access]}`, path);
          assert.equal(call.headers.origin, undefined, `${path} was sent by the page, not the launcher`);
        }

        await eventually(() => assert.ok(fake.connected(steve), "no socket"), 15000);
        fake.setPresence(alice, { online: true, activity: { kind: "playing_server", server_name: "Hypixel" } });
        await eventually(async () => assert.equal(await statusOf(page, alice.id).textContent(), "Playing on Hypixel"), 10000);
        fake.sendFrame(steve, { type: "user_online", payload: { user_id: bob.id } });
        await eventually(async () => assert.equal(await statusOf(page, bob.id).textContent(), "Online"), 10000);
        assert.equal(await page.locator('[data-testid="friends-section-online"] [data-testid="friend-row"]').count(), 2);
        assert.equal(await page.locator('[data-testid="friends-stat-online"] .friends-stat-hint').textContent(), "2 of 2 online");
        fake.sendFrame(steve, { type: "user_offline", payload: { user_id: alice.id } });
        await eventually(async () => assert.equal(await statusOf(page, alice.id).textContent(), "just now"), 10000);

        // A friend added elsewhere appears on the frame the service pushes.
        const carol = fake.addUser({ nickname: "Carol" });
        fake.makeFriends(steve, carol);
        fake.sendFrame(steve, { type: "friend_request_accepted", payload: { user_id: carol.id } });
        await page.waitForSelector(`[data-testid="friend-row"][data-user-id="${carol.id}"]`, { timeout: 10000 });

        const tokens = [...fake.state.accessTokens.keys(), ...Object.values(storage).filter((v) => v !== "Steve")];
        const leaks = (text) => tokens.filter((t) => text.includes(t)).length;
        assert.equal(leaks(server.stderr()), 0, "a token in the launcher's output");
        assert.equal(leaks(consoleLines.join("\n")), 0, "a token in the page console");
        assert.equal(leaks(logFiles(server.dataHome)), 0, "a token in the launcher's log file");
        assert.ok(!/authorization:\s*bearer/i.test(server.stderr()), "an Authorization value in the launcher's output");
      });
    });
  },
};

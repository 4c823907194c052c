// The friends tab against the real headless back end with the fake platform: the page's calls go
// through the launcher's HTTP client with the bearer, the socket's frames change what it shows,
// and no token shows up in the launcher's output or the page console.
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

export const tests = {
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
        assert.equal(await statusOf(page, alice.id).textContent(), "In the launcher");
        assert.equal(await statusOf(page, bob.id).textContent(), "Never seen");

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
        fake.sendFrame(steve, { type: "user_offline", payload: { user_id: alice.id } });
        await eventually(async () => assert.equal(await statusOf(page, alice.id).textContent(), "Seen just now"), 10000);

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

// The shell's platform loops (socket, presence heartbeat, launcher session) against the fake
// platform with the fake bridge: the page, served from another loopback origin, calls the service
// with the browser's fetch across origins.
import assert from "node:assert/strict";
import { eventually, withShell } from "./fake-bridge.mjs";
import { startFakePlatform, STORAGE_KEYS } from "./fakes/platform.mjs";

async function withPlatform(body) {
  const fake = await startFakePlatform();
  try {
    await body(fake);
  } finally {
    await fake.close();
  }
}

// Collects the socket's events on the page.
function collectSocketEvents() {
  window.__wsEvents = [];
  window.addEventListener("mctarnwick:ws-event", (e) => window.__wsEvents.push(e.detail));
}

export const tests = {
  async "a signed-in page beats, opens a launcher session and a socket, hears pushed frames and reopens after a drop"() {
    await withPlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      await withShell(fake.shellOptions({ as: alice, initScripts: [[collectSocketEvents]] }), async ({ page }) => {
        await eventually(() => assert.ok(fake.connected(alice), "no socket"), 15000);
        const opened = fake.connections.filter((c) => c.opened);
        assert.deepEqual(opened[0].protocols.slice(0, 1), ["mctarnwick.bearer"]);
        await eventually(() => {
          assert.equal(fake.calls("/presence/heartbeat").length, 1);
          assert.equal(fake.calls("/launcher/sessions").length, 1);
        }, 10000);
        for (const r of [...fake.calls("/presence/heartbeat"), ...fake.calls("/launcher/sessions")]) assert.equal(r.userId, alice.id, r.path);
        assert.equal(fake.calls("/presence/heartbeat")[0].body.activity.kind, "launcher");
        // The session id the service gave is the one the page keeps.
        const session = [...fake.state.launcherSessions.values()][0];
        await eventually(async () => assert.equal(await page.evaluate(() => localStorage.getItem("mctarnwick:launcher_session_id_v1")), session.id));

        fake.sendFrame(alice, { type: "friend_request_created", payload: { request_id: "r1" } });
        await eventually(async () => assert.ok((await page.evaluate(() => window.__wsEvents)).some((e) => e.type === "friend_request_created")));

        fake.dropSockets(alice);
        // The page reconnects on its own schedule (2,500 ms) with the same token.
        await eventually(() => assert.equal(fake.connections.filter((c) => c.opened).length, 2), 15000);
        assert.ok(fake.connected(alice));
        assert.equal(fake.connections.filter((c) => c.opened && !c.closedAt).length, 1);
      });
    });
  },

  async "a token the service refuses at the handshake is refreshed and the socket opens with a new one"() {
    await withPlatform(async (fake) => {
      const bob = fake.addUser({ nickname: "Bob" });
      const storage = fake.storageFor(bob);
      fake.revokeAccess(bob);
      await withShell(fake.shellOptions({ storage }), async ({ page }) => {
        await eventually(() => assert.ok(fake.connected(bob)), 15000);
        assert.equal(fake.connections[0].refused, 401);
        assert.ok(fake.calls("/auth/refresh").length >= 1);
        const stored = await page.evaluate((k) => localStorage.getItem(k), STORAGE_KEYS.access);
        assert.notEqual(stored, storage[STORAGE_KEYS.access]);
        assert.notEqual(fake.connections.find((c) => c.opened).protocols[1], storage[STORAGE_KEYS.access]);
      });
    });
  },

  async "an outage (handshakes refused, renewals answered 503) keeps the session, and the socket comes back after it"() {
    await withPlatform(async (fake) => {
      const carol = fake.addUser({ nickname: "Carol" });
      const options = fake.shellOptions({ as: carol });
      await withShell(options, async ({ page }) => {
        await eventually(() => assert.ok(fake.connected(carol)), 15000);
        fake.script("/ws", [{ status: 401 }, { drop: true }, { status: 401 }]);
        fake.script("/auth/refresh", [{ status: 503, body: { error: "maintenance" } }, { status: 503 }, { status: 502 }]);
        fake.dropSockets(carol);
        await eventually(() => assert.equal(fake.connections.filter((c) => c.opened).length, 2), 25000);
        assert.deepEqual(
          fake.connections.slice(1).map((c) => c.refused ?? "opened"),
          [401, "dropped", 401, "opened"],
        );
        assert.equal(fake.calls("/auth/refresh").length, 3);
        const stored = await page.evaluate((k) => localStorage.getItem(k), STORAGE_KEYS.refresh);
        assert.equal(stored, options.storage[STORAGE_KEYS.refresh], "the session was kept");
      });
    });
  },
};

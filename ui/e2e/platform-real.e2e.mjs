// The shell's platform loops against the real headless back end and the fake platform: every call
// goes through the page's HTTP client (the back end's plugin:http fetch) with its bearer, the socket
// goes straight to the service and comes back after a drop, and no token or Authorization value
// shows up in the launcher's stderr, its files or the page console.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";
import { startFakePlatform, STORAGE_KEYS } from "./fakes/platform.mjs";

// Collects the socket's events on the page.
function collectSocketEvents() {
  window.__wsEvents = [];
  window.addEventListener("mctarnwick:ws-event", (e) => window.__wsEvents.push(e.detail));
}

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    return e.isDirectory() ? filesUnder(p) : e.isFile() ? [p] : [];
  });
}

/** Where one of `secrets` stands in `texts` ({where: text}), as "where: secret…" lines. */
function leaks(texts, secrets) {
  const found = [];
  for (const [where, text] of Object.entries(texts)) {
    for (const s of secrets) if (text.includes(s)) found.push(`${where}: ${s.slice(0, 24)}…`);
    if (/bearer\s+[\w-]+\./i.test(text)) found.push(`${where}: a Bearer value`);
  }
  return found;
}

/**
 * Starts the fake platform and the launcher with Alice signed in (a token with less than a minute
 * left, which the first call renews) and her friend Bob, waits for the loops' first calls, runs
 * `body`, then checks that every call of the page came through the back end's client with a token
 * the service issued, and that no token stands in the launcher's stderr, its files or the console.
 */
async function withSignedInShell(body) {
  const fake = await startFakePlatform();
  try {
    const alice = fake.addUser({ nickname: "Alice" });
    const bob = fake.addUser({ nickname: "Bob" });
    fake.makeFriends(alice, bob);
    const storage = fake.storageFor(alice, { lifetime: 30 });
    await withRealShell({ env: fake.env, storage }, async ({ page, server, sent, consoleLines }) => {
      await page.evaluate(collectSocketEvents);
      await eventually(() => {
        assert.ok(fake.connected(alice), "no socket");
        assert.ok(fake.calls("/presence/heartbeat").some((r) => r.status === 200), "no heartbeat");
        assert.ok(fake.calls("/launcher/sessions").some((r) => r.status === 201), "no launcher session");
      }, 20000);
      assert.equal(fake.calls("/auth/refresh").length, 1, "one shared renewal");
      const renewed = await page.evaluate((k) => localStorage.getItem(k), STORAGE_KEYS.access);
      assert.notEqual(renewed, storage[STORAGE_KEYS.access]);
      assert.equal(fake.connections.find((c) => c.opened).protocols[1], renewed, "the socket took the renewed token");
      // One launcher session for this run, whatever the renewal did.
      assert.equal(fake.state.launcherSessions.size, 1);

      await body({ fake, page, alice, bob });

      // Every call came from the back end's client (no browser fetch headers), with a bearer the
      // service issued where the call needs one. (The back end's own calls to the platform host,
      // the release feed and the integrations proxy, are not the page's.)
      const fromPage = fake.requests.filter((r) => !/^\/(releases|integrations)\//.test(r.path));
      for (const r of fromPage) {
        assert.equal(r.headers["sec-fetch-mode"], undefined, `${r.method} ${r.path} came from the browser`);
        if (r.path !== "/auth/refresh") assert.ok(fake.issued.includes(r.bearer), `${r.method} ${r.path} without an issued bearer`);
      }
      const fetched = new Set(sent.filter((c) => c.cmd === "plugin:http|fetch").map((c) => `${c.args.clientConfig.method} ${c.args.clientConfig.url}`));
      for (const r of fromPage) assert.ok(fetched.has(`${r.method} ${fake.url}${r.path}`), `${r.method} ${r.path} was not the page's fetch`);

      const texts = { stderr: server.stderr(), console: consoleLines.join("\n") };
      for (const f of filesUnder(server.dataHome)) if (statSync(f).size < 4 << 20) texts[f] = readFileSync(f, "latin1");
      assert.deepEqual(leaks(texts, fake.issued), []);
    });
  } finally {
    await fake.close();
  }
}

const beat = (page) => page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));

export const tests = {
  async "calls go through the back end with their bearer, a refused token is renewed once, a broken call leaks nothing"() {
    await withSignedInShell(async ({ fake, page, alice }) => {
      // A heartbeat whose token the service no longer takes: the page renews once and repeats
      // with the new token.
      const beatsSince = (n) => fake.calls("/presence/heartbeat").slice(n);
      fake.revokeAccess(alice);
      let before = fake.calls("/presence/heartbeat").length;
      await beat(page);
      // (On a slow machine the periodic heartbeat may go out with the old token beside this one.)
      await eventually(() => {
        const since = beatsSince(before);
        const refused = since.findIndex((r) => r.status === 401);
        assert.ok(refused >= 0, "no refused heartbeat");
        const repeated = since.slice(refused + 1).find((r) => r.status === 200);
        assert.ok(repeated, "no heartbeat after the refusal");
        assert.notEqual(repeated.bearer, since[refused].bearer);
      }, 15000);
      assert.equal(fake.calls("/auth/refresh").length, 2);
      // One whose connection breaks unanswered: nothing of it may be written anywhere either. (A
      // client may repeat a request once when a reused connection closes before any answer.)
      fake.script("POST /presence/heartbeat", [{ drop: true }]);
      before = fake.calls("/presence/heartbeat").length;
      await beat(page);
      await eventually(() => assert.ok(beatsSince(before).some((r) => r.dropped)), 10000);
    });
  },

  async "pushed frames arrive, the socket reopens after a drop, and a sign-out still posts offline and closes the session"() {
    await withSignedInShell(async ({ fake, page, alice, bob }) => {
      fake.setPresence(bob, { online: true, activity: { kind: "launcher", launcher_tab: "play" } });
      await eventually(async () => {
        const events = await page.evaluate(() => window.__wsEvents);
        assert.ok(events.some((e) => e.type === "presence_updated" && e.payload.presence.user_id === bob.id), JSON.stringify(events));
      });

      fake.dropSockets(alice);
      await eventually(() => assert.equal(fake.connections.filter((c) => c.opened).length, 2), 15000);
      await eventually(() => assert.ok(fake.connected(alice)));

      // A sign-out (the tokens cleared, as the account panel does): the offline post and the
      // session's close still carry the last token, and the socket closes.
      const [session] = fake.state.launcherSessions.values();
      await page.evaluate((keys) => {
        for (const k of Object.values(keys)) localStorage.removeItem(k);
        window.dispatchEvent(new CustomEvent("mctarnwick:api-auth-changed"));
      }, STORAGE_KEYS);
      await eventually(() => {
        assert.equal(fake.calls("/presence/offline")[0]?.status, 204);
        assert.equal(fake.calls(`/launcher/sessions/${session.id}/close`)[0]?.status, 200);
        assert.ok(!fake.connected(alice));
      }, 10000);
      assert.equal(fake.calls("/presence/offline")[0].bearer, fake.calls("/presence/heartbeat").at(-1).bearer);
    });
  },
};

// World sharing between two pages linked peer to peer: the owner's and a member's shell, each with
// its fake bridge, signalled through the fake platform. The browser gets loopback host candidates
// (and the fake passes on only those), so the link opens on this machine without any server between
// the pages. The LAN bridge itself is the fake bridge's: the test plays the back end's events.
import assert from "node:assert/strict";
import { emit, eventually, invokes, openShell, startServer } from "./fake-bridge.mjs";
import { withFakePlatform } from "./fakes/platform.mjs";
import { startTurn } from "./fakes/turn.mjs";
import { rtcBrowser, shared } from "./support.mjs";

const VERSION = { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" };
const GUEST_PORT = 41234;
const TABLE = {
  fetch_versions_for_loader: { ok: [VERSION] },
  list_installed_versions: { ok: ["1.21.4"] },
  set_profile: { ok: null },
  get_installed_fabric_profile_id: { ok: null },
  lan_bridge_start_host: { ok: null },
  lan_bridge_start_guest: { ok: GUEST_PORT },
  lan_bridge_write_batch: { ok: null },
  lan_bridge_ack_reads: { ok: null },
  lan_bridge_stop: { ok: null },
  lan_bridge_guest_allow_forward: { ok: null },
  get_local_lan_ip: { ok: "192.168.1.20" },
};

/** The chunks a page wrote to the back end for a session, in order, across its batched writes. */
async function written(page, sessionId) {
  return (await invokes(page, "lan_bridge_write_batch")).filter((c) => c.args.sessionId === sessionId).flatMap((c) => c.args.chunksB64);
}

const pageServer = () => shared("rooms page server", () => startServer(), (s) => s.close());

async function openRoom(fake, who, kind, initScripts = []) {
  // Online on the platform before any page reads the room (the pages start together): a page that
  // read the room before the other's socket had connected would see that member offline, expect no
  // link, and link only at the room view's 30-second refresh.
  fake.setPresence(who);
  const accounts = { list_launcher_accounts: { ok: [{ id: "a1", label: who.nickname, kind, is_active: true }] } };
  const shell = await openShell(await rtcBrowser(), await pageServer(), fake.shellOptions({ as: who, table: { ...TABLE, ...accounts }, initScripts }));
  // With the camera and microphone granted, host candidates carry their addresses instead of mDNS names.
  await shell.context.grantPermissions(["clipboard-read", "clipboard-write", "camera", "microphone"]);
  await shell.page.locator('[data-tab="rooms"]').click();
  await shell.page.getByTestId("own-room").first().click({ timeout: 15000 });
  await shell.page.getByTestId("room-view").waitFor();
  // The name a failed test's console dump goes under.
  shell.who = `${who.nickname} ${String(who.id).slice(0, 8)}`;
  return shell;
}

const toastShown = (page, text) =>
  eventually(async () => assert.ok((await page.locator(".toast-message").allTextContents()).some((t) => t.includes(text)), `no toast "${text}"`), 10000);
const linkLine = (page) => page.getByTestId("link-line").textContent();

async function withPages(setup, body) {
  await withFakePlatform(async (fake) => {
    const shells = [];
    try {
      await body(fake, await setup(fake, (who, kind = "microsoft", initScripts = []) => openRoom(fake, who, kind, initScripts).then((s) => (shells.push(s), s))));
    } catch (e) {
      // The stack carries the message as it was thrown: the pages' consoles go out on their own.
      for (const s of shells) console.log(`page console of ${s.who}:\n  ${s.consoleLines.slice(-40).join("\n  ")}`);
      // Each frame: its direction, the user's id (its first 8 characters), its type, and whether it was passed on or delivered.
      console.log(`signalling: ${JSON.stringify(fake.frames.filter((f) => f.type !== "heartbeat" && f.type !== "heartbeat_ack").slice(-40).map((f) => [f.dir, String(f.userId).slice(0, 8), f.type, f.refused ?? f.relayed ?? f.delivered ?? null]))}`);
      console.log(`dropped candidates: ${JSON.stringify(fake.droppedCandidates.slice(0, 6).map((d) => d.why))}`);
      throw e;
    } finally {
      for (const s of shells) await s.context.close();
    }
  });
}

// In the page: the first peer connection's data channel never reaches the page, though the
// connection itself comes up: a member's handler for the channel is dropped, the owner's channel
// never tells of its opening or closing and never reads "open" (its browser end opens all the same,
// as the connection is sound). Later connections are left alone. `__peerConnections()` counts the
// connections whose channel the page asked for, `__peerConnectionTimes` when each came. The owner's
// first connection answers `getStats` only once its channel has opened underneath, as a busy machine
// answers it late: the page's look at the connected pair then comes after the opening.
function swallowFirstDataChannel() {
  const proto = window.RTCPeerConnection.prototype;
  const own = Object.getOwnPropertyDescriptor(proto, "ondatachannel");
  const create = proto.createDataChannel;
  const getStats = proto.getStats;
  const readyState = Object.getOwnPropertyDescriptor(window.RTCDataChannel.prototype, "readyState").get;
  let made = 0;
  const times = [];
  let first = null;
  window.__peerConnections = () => made;
  window.__peerConnectionTimes = () => times;
  Object.defineProperty(proto, "ondatachannel", {
    configurable: true,
    get() {
      return own.get.call(this);
    },
    set(handler) {
      made += 1;
      times.push(Date.now());
      if (made > 1) own.set.call(this, handler);
    },
  });
  proto.createDataChannel = function (...args) {
    made += 1;
    times.push(Date.now());
    const channel = create.apply(this, args);
    if (made === 1) {
      first = { pc: this, channel };
      for (const name of ["onopen", "onclose", "onmessage", "onerror"]) {
        Object.defineProperty(channel, name, { configurable: true, get: () => null, set: () => undefined });
      }
      Object.defineProperty(channel, "readyState", {
        configurable: true,
        get() {
          const state = readyState.call(this);
          return state === "open" ? "connecting" : state;
        },
      });
    }
    return channel;
  };
  proto.getStats = async function (...args) {
    if (first && this === first.pc) {
      const end = Date.now() + 5000;
      while (readyState.call(first.channel) !== "open" && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
    }
    return getStats.apply(this, args);
  };
}

const TURN_SECRET = "relay-secret-7f3a";

/** Runs `body(relay)` with Debian's coturn relaying on loopback for the user "u" with `TURN_SECRET`, once it listens. */
async function withTurn(body) {
  const relay = await startTurn({ username: "u", password: TURN_SECRET });
  try {
    return await body(relay);
  } catch (e) {
    console.log(`turnserver output:\n${relay.output().slice(-2000)}`);
    throw e;
  } finally {
    await relay.stop();
  }
}

export const tests = {
  async "the owner shares after a tunnel:open, bytes cross both ways and follow a retried link, and a reconnect stops every session"() {
    await withPages(
      async (fake, open) => {
        const alice = fake.addUser({ nickname: "Alice" });
        const bob = fake.addUser({ nickname: "Bob" });
        const room = fake.createRoom(alice, { name: "Castle", game_version: "1.21.4", loader: "vanilla" });
        fake.joinRoom(room.id, bob);
        const [owner, member] = await Promise.all([open(alice), open(bob)]);
        return { alice, bob, room, owner, member };
      },
      async (fake, { alice, bob, room, owner, member }) => {
        const op = owner.page;
        const mp = member.page;
        await eventually(async () => {
          assert.equal(await linkLine(op), "ready · direct");
          assert.equal(await linkLine(mp), "ready · direct");
        }, 30000);
        assert.deepEqual(fake.droppedCandidates.filter((d) => d.candidate?.candidate?.includes(" 127.0.0.1 ")), []);

        // The member joins before anything is shared: guest end, then the game pointed at it.
        await mp.getByTestId("join-world").click();
        await eventually(async () => assert.deepEqual((await invokes(mp, "launch_game")).map((c) => c.args.serverAddress), [`127.0.0.1:${GUEST_PORT}`]), 10000);
        assert.deepEqual((await invokes(mp, "lan_bridge_start_guest")).map((c) => c.args), [{ sessionId: alice.id, paced: true }]);
        await toastShown(mp, `Game → 127.0.0.1:${GUEST_PORT}`);
        // Its game connects to the guest end: tunnel:open goes to the owner, who has nothing shared yet.
        await emit(mp, "lan-bridge-status", { session_id: alice.id, state: "connected", detail: "game connected" });

        for (const port of ["0", "65536", "abc"]) {
          await op.getByTestId("lan-port").fill(port);
          await op.getByTestId("share-world").click();
          await toastShown(op, "Укажите порт Open to LAN (1–65535)");
        }
        assert.deepEqual(await invokes(op, "lan_bridge_start_host"), []);
        await op.getByTestId("lan-port").fill("25565abc");
        await op.getByTestId("share-world").click();
        await toastShown(op, "Мир готов к подключению");
        await eventually(async () => assert.deepEqual((await invokes(op, "lan_bridge_start_host")).map((c) => c.args), [{ sessionId: bob.id, lanPort: 25565, paced: true }]));
        assert.equal(await op.getByTestId("share-world").textContent(), "Access open");
        assert.equal(await op.getByTestId("connect-address").textContent(), "192.168.1.20:25565");

        // The host end reached the LAN world: tunnel:ready lets the member's guest end forward.
        await emit(op, "lan-bridge-status", { session_id: bob.id, state: "connected", detail: "127.0.0.1:25565" });
        await eventually(async () => assert.deepEqual((await invokes(mp, "lan_bridge_guest_allow_forward")).map((c) => c.args), [{ sessionId: alice.id }]), 10000);

        // Bytes both ways, in order.
        const chunks = ["AAEC", "AwQF", "BgcI"];
        for (const c of chunks) await emit(op, "lan-bridge-data", { session_id: bob.id, data_b64: c });
        for (const c of chunks) await emit(mp, "lan-bridge-data", { session_id: ` ${alice.id} `, data_b64: c });
        await eventually(async () => {
          assert.deepEqual(await written(mp, alice.id), chunks);
          assert.deepEqual(await written(op, bob.id), chunks);
        }, 10000);

        // The same game connection opens again: a second tunnel:open starts no second host end.
        await emit(mp, "lan-bridge-status", { session_id: alice.id, state: "connected", detail: "game connected" });
        // Joining again while the game runs copies the address instead of launching.
        await mp.getByTestId("join-world").click();
        await toastShown(mp, `127.0.0.1:${GUEST_PORT}`);
        await eventually(async () => assert.equal((await invokes(mp, "lan_bridge_start_guest")).length, 2));
        assert.equal((await invokes(mp, "launch_game")).length, 1);
        assert.equal(await mp.evaluate(() => navigator.clipboard.readText()), `127.0.0.1:${GUEST_PORT}`);
        assert.equal((await invokes(op, "lan_bridge_start_host")).length, 1);

        // The service says the member left the pair: the owner's link closes and returns on the
        // manager's schedule, and both pumps follow the new connection.
        const offers = () => fake.frames.filter((f) => f.dir === "in" && f.type === "offer").length;
        const offersBefore = offers();
        const leftAt = Date.now();
        fake.sendFrame(alice, { type: "peer_leave", payload: { room_id: room.id, user_id: bob.id } });
        await eventually(() => assert.ok(offers() > offersBefore, "no new offer"), 30000);
        // Seen no earlier than it came: the first retry waits 3,000 ms after the failure.
        assert.ok(Date.now() - leftAt >= 3000, `a new offer ${Date.now() - leftAt} ms after the leave`);
        await eventually(async () => {
          assert.equal(await linkLine(op), "ready · direct");
          assert.equal(await linkLine(mp), "ready · direct");
        }, 40000);
        const writesBefore = { owner: (await written(op, bob.id)).length, member: (await written(mp, alice.id)).length };
        await eventually(async () => {
          await emit(op, "lan-bridge-data", { session_id: bob.id, data_b64: "CQoL" });
          await emit(mp, "lan-bridge-data", { session_id: alice.id, data_b64: "DA0O" });
          assert.ok((await written(mp, alice.id)).slice(writesBefore.member).includes("CQoL"), "the owner's pump did not follow");
          assert.ok((await written(op, bob.id)).slice(writesBefore.owner).includes("DA0O"), "the member's pump did not follow");
        }, 15000);
        assert.equal((await invokes(op, "lan_bridge_stop")).length, 0, "a link retry stopped a session");

        // A reconnect of every link stops every LAN bridge session; the owner shares anew.
        await op.getByTestId("reconnect").click();
        await eventually(async () => assert.deepEqual((await invokes(op, "lan_bridge_stop")).map((c) => c.args), [{ sessionId: null }]));
        assert.equal(await op.getByTestId("share-world").textContent(), "Open access");
      },
    );
  },

  async "a link that reads connected while its data channel never opens is stuck, and links again by itself"() {
    await withPages(
      async (fake, open) => {
        const alice = fake.addUser({ nickname: "Alice" });
        const bob = fake.addUser({ nickname: "Bob" });
        const room = fake.createRoom(alice, { name: "Castle", game_version: "1.21.4" });
        fake.joinRoom(room.id, bob);
        const swallow = [[swallowFirstDataChannel, null]];
        const [owner, member] = await Promise.all([open(alice, "microsoft", swallow), open(bob, "microsoft", swallow)]);
        return { alice, owner, member };
      },
      async (fake, { alice, owner, member }) => {
        const made = (page) => page.evaluate(() => window.__peerConnections());
        // The count and the line read together, so a slow test cannot mix a late line with an early count.
        const seen = (page) =>
          page.evaluate(() => ({ made: window.__peerConnections(), line: document.querySelector('[data-testid="link-line"]')?.textContent }));
        await eventually(async () => assert.deepEqual([await made(owner.page), await made(member.page)], [1, 1]), 15000);
        // The owner's page has looked at its connected pair (and told the service), its channel open
        // underneath by then: a line read now has seen every report of the first connection.
        const established = () => fake.frames.some((f) => f.dir === "in" && f.userId === alice.id && f.type === "connection_established");
        await eventually(() => assert.ok(established(), "the owner's first connection never came up"), 15000);
        // Connected without a channel is no open link on either side: the lines wait, then the
        // watchdog's 12 s and the first retry's 3 s bring second connections, which open.
        // Each side's line, read while the member still has its first connection only (its count rises
        // with the second connection, whichever side makes it).
        for (const s of [owner, member]) {
          const before = await made(member.page);
          const now = await seen(s.page);
          if (before === 1 && (await made(member.page)) === 1) assert.equal(now.line, "connecting…");
        }
        await eventually(async () => assert.equal(await made(member.page), 2), 25000);
        const [first, second] = await member.page.evaluate(() => window.__peerConnectionTimes());
        assert.ok(second - first >= 10000, `the link was dropped ${second - first} ms after it was made, before the watchdog's limit`);
        for (const s of [owner, member]) await eventually(async () => assert.equal(await linkLine(s.page), "ready · direct"), 20000);
      },
    );
  },

  async "three expected members with one linked read 1/3; a member who leaves ends only its own tunnel"() {
    await withPages(
      async (fake, open) => {
        const alice = fake.addUser({ nickname: "Alice" });
        const members = ["Bob", "Carol", "Dave"].map((nickname) => fake.addUser({ nickname }));
        const room = fake.createRoom(alice, { name: "Big", game_version: "1.21.4" });
        for (const m of members) fake.joinRoom(room.id, m);
        // Carol and Dave are online on the platform but have no launcher open: expected, never linked.
        fake.setPresence(members[1]);
        fake.setPresence(members[2]);
        const [owner, member] = await Promise.all([open(alice), open(members[0])]);
        return { alice, room, members, owner, member };
      },
      async (fake, { room, members, owner }) => {
        const op = owner.page;
        await eventually(async () => assert.equal(await linkLine(op), "ready (1/3) · direct"), 30000);
        await op.getByTestId("share-world").click();
        await toastShown(op, "Мир готов к подключению");
        // Carol leaves the room: her tunnel alone ends, the share stays.
        fake.leaveRoom(room.id, members[1]);
        await eventually(async () => assert.deepEqual((await invokes(op, "lan_bridge_stop")).map((c) => c.args), [{ sessionId: members[1].id }]), 15000);
        assert.equal(await op.getByTestId("share-world").textContent(), "Access open");
        await eventually(async () => assert.equal(await linkLine(op), "ready (1/2) · direct"), 15000);
      },
    );
  },

  async "a link that only relay candidates can make reads relay, and the service hears so"() {
    await withTurn(async (relay) => {
      await withPages(
        async (fake, open) => {
          fake.setIce({ turn: relay.answer });
          fake.setCandidatePolicy("relay");
          const alice = fake.addUser({ nickname: "Alice" });
          const members = ["Bob", "Carol", "Dave"].map((nickname) => fake.addUser({ nickname }));
          const room = fake.createRoom(alice, { name: "Relayed", game_version: "1.21.4" });
          for (const m of members) fake.joinRoom(room.id, m);
          fake.setPresence(members[1]);
          fake.setPresence(members[2]);
          const [owner, member] = await Promise.all([open(alice), open(members[0])]);
          return { owner, member, room };
        },
        async (fake, { owner, member, room }) => {
          await eventually(async () => {
            assert.equal(await linkLine(owner.page), "ready (1/3) · relay");
            assert.equal(await linkLine(member.page), "ready · relay");
          }, 40000);
          await eventually(() => assert.equal(fake.state.rooms.get(room.id).session.connection_type, "relay"), 10000);
          const established = fake.frames.filter((f) => f.dir === "in" && f.type === "connection_established");
          assert.ok(established.length > 0 && established.every((f) => f.payload.connection_type === "relay"));
          // No credential of the relay reaches a console.
          for (const s of [owner, member]) assert.ok(!s.consoleLines.some((l) => l.includes(TURN_SECRET)), "a TURN credential was logged");
        },
      );
    });
  },
};

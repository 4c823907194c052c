// The rooms tunnel as players have it: two headless launchers, each with its page in Chromium, linked
// peer to peer over loopback through the fake platform; the owner shares a Node TCP "LAN world" and
// the member's "game" joins the guest end. Every byte goes the page's way: the back end's bridge, the
// page's pump, the data channel, the other page's pump, the other back end.
// Printed, with baselines measured in the same run:
//   - a 48 MiB burst from the world to the game (a member joining a world) through the tunnel, beside
//     the same burst over a bare loopback TCP connection: MB/s each and the ratio (goal: within 3 x);
//     and, for scale, the same burst over a bare data channel between two pages (the WebRTC part
//     alone, without bridges or pumps);
//   - the round trip of 64 bytes the world echoes, through the tunnel, beside the same echo over a
//     bare data channel between two pages of the same browser: medians and the difference (goal:
//     within 5 ms).
// Run by hand after a build, from the repository: `node bench/rooms_tunnel_bench.mjs [MiB, 48]`
// (TARNWICK_BINARY or TARNWICK_BUILD_DIR choose the launcher, as for the page tests).
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { createConnection, createServer } from "node:net";
import { closeShared, eventually, rtcBrowser } from "../ui/e2e/support.mjs";
import { openLauncher } from "../ui/e2e/fakes/room-launchers.mjs";
import { withFakePlatform } from "../ui/e2e/fakes/platform.mjs";

const MIB = 1024 * 1024;
const size = Number(process.argv[2] ?? 48) * MIB;
const ROUNDS = 200;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mbps = (bytes, ms) => bytes / 1e6 / (ms / 1000);

/** Waits until `socket` has delivered `n` bytes; answers them. */
function take(socket, n) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let got = 0;
    const onData = (d) => {
      parts.push(d);
      got += d.length;
      if (got >= n) {
        socket.off("data", onData);
        resolve(Buffer.concat(parts));
      }
    };
    socket.on("data", onData);
    socket.once("error", reject);
  });
}

/** A burst of `data` from a server to its client over bare loopback TCP: milliseconds. */
async function bareBurst(data) {
  const server = createServer((s) => s.end(data));
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const t0 = performance.now();
  const client = createConnection({ host: "127.0.0.1", port: server.address().port });
  const got = await take(client, data.length);
  const ms = performance.now() - t0;
  client.destroy();
  await new Promise((r) => server.close(r));
  assert.ok(got.equals(data));
  return ms;
}

/**
 * A bare data channel between two pages of the same browser: the milliseconds of `size` bytes sent
 * in 16 KiB frames (held back by the buffered amount as the pump is), and the round trips of 64 bytes.
 */
async function bareChannel(size, origin) {
  const context = await (await rtcBrowser()).newContext();
  try {
    await context.grantPermissions(["camera", "microphone"]);
    const [a, b] = [await context.newPage(), await context.newPage()];
    // Pages of a loopback origin, as the launcher's are.
    for (const p of [a, b]) await p.goto(`${origin}/bench-blank`).catch(() => undefined);
    const gather = () =>
      new Promise((r) => (window.pc.iceGatheringState === "complete" ? r() : (window.pc.onicegatheringstatechange = () => window.pc.iceGatheringState === "complete" && r())));
    const offer = await a.evaluate(async (gatherText) => {
      window.pc = new RTCPeerConnection();
      window.ch = window.pc.createDataChannel("bench", { ordered: true });
      window.ch.binaryType = "arraybuffer";
      await window.pc.setLocalDescription(await window.pc.createOffer());
      await eval(gatherText)();
      return window.pc.localDescription.toJSON();
    }, `(${gather})`);
    const answer = await b.evaluate(async ({ offer, gatherText }) => {
      window.pc = new RTCPeerConnection();
      window.pc.ondatachannel = (e) => {
        const ch = e.channel;
        ch.binaryType = "arraybuffer";
        let got = 0;
        // Small frames are echoed; a burst is counted and its end answered.
        ch.onmessage = (m) => {
          const n = m.data.byteLength;
          if (n <= 64) return ch.send(m.data);
          got += n;
          if (got >= window.expect) ch.send(new Uint8Array(65));
        };
      };
      await window.pc.setRemoteDescription(offer);
      await window.pc.setLocalDescription(await window.pc.createAnswer());
      await eval(gatherText)();
      return window.pc.localDescription.toJSON();
    }, { offer, gatherText: `(${gather})` });
    await b.evaluate((n) => (window.expect = n), size);
    return await a.evaluate(
      async ({ answer, rounds, size }) => {
        await window.pc.setRemoteDescription(answer);
        const ch = window.ch;
        if (ch.readyState !== "open") await new Promise((r) => (ch.onopen = r));
        ch.bufferedAmountLowThreshold = 256 * 1024;
        const frame = new Uint8Array(16 * 1024);
        const t0 = performance.now();
        const done = new Promise((r) => (ch.onmessage = r));
        for (let sent = 0; sent < size; sent += frame.length) {
          while (ch.bufferedAmount >= 2 * 1024 * 1024) await new Promise((r) => (ch.onbufferedamountlow = r));
          ch.send(frame);
        }
        await done;
        const burstMs = performance.now() - t0;
        const times = [];
        const payload = new Uint8Array(64);
        for (let i = 0; i < rounds; i++) {
          const r0 = performance.now();
          await new Promise((r) => {
            ch.onmessage = r;
            ch.send(payload);
          });
          times.push(performance.now() - r0);
        }
        return { burstMs, times };
      },
      { answer, rounds: ROUNDS, size },
    );
  } finally {
    await context.close().catch(() => undefined);
  }
}

await withFakePlatform(async (fake) => {
  const alice = fake.addUser({ nickname: "Alice" });
  const bob = fake.addUser({ nickname: "Bob" });
  const room = fake.createRoom(alice, { name: "Bench", game_version: "1.21.4", loader: "vanilla" });
  fake.joinRoom(room.id, bob);

  const burst = randomBytes(size);
  let worldSocket = null;
  const world = createServer((s) => {
    worldSocket = s;
    s.setNoDelay(true);
  });
  await new Promise((r) => world.listen(0, "127.0.0.1", r));
  const opened = [];
  let game = null;
  try {
    // Unrouted: every command goes straight to the launcher, as in the window.
    const [owner, member] = await Promise.all([openLauncher(fake, alice, [], { routed: false }), openLauncher(fake, bob, [], { routed: false })]);
    opened.push(owner, member);
    await eventually(async () => {
      assert.equal(await owner.page.getByTestId("link-line").textContent(), "ready · direct");
      assert.equal(await member.page.getByTestId("link-line").textContent(), "ready · direct");
    }, 40000);
    await owner.page.getByTestId("lan-port").fill(String(world.address().port));
    await owner.page.getByTestId("share-world").click();
    await owner.page.getByText("Access open").waitFor({ timeout: 10000 });
    await member.page.getByTestId("join-world").click();
    const address = await eventually(async () => {
      const text = (await member.page.getByTestId("connect-address").textContent({ timeout: 1000 })) ?? "";
      const m = /127\.0\.0\.1:(\d+)/.exec(text);
      assert.ok(m, "no guest address yet");
      return Number(m[1]);
    }, 20000);
    game = createConnection({ host: "127.0.0.1", port: address });
    game.setNoDelay(true);
    await eventually(() => assert.ok(worldSocket, "the owner's bridge never reached the world"), 30000);

    // One small exchange first: the tunnel is open both ways before anything is timed.
    worldSocket.write("hello");
    await take(game, 5);

    const bare = await bareBurst(burst);
    const channel = await bareChannel(size, fake.url);
    const t0 = performance.now();
    const got = take(game, burst.length);
    worldSocket.write(burst);
    const through = await got;
    const tunnel = performance.now() - t0;
    assert.ok(through.subarray(0, burst.length).equals(burst), "the burst arrived changed");
    console.log(`burst ${size / MIB} MiB world -> game: tunnel ${mbps(size, tunnel).toFixed(1)} MB/s (${tunnel.toFixed(0)} ms), bare loopback TCP ${mbps(size, bare).toFixed(1)} MB/s (${bare.toFixed(0)} ms), ratio ${(tunnel / bare).toFixed(2)} x (goal <= 3 x)`);
    console.log(`  for scale: a bare data channel between two pages moves it at ${mbps(size, channel.burstMs).toFixed(1)} MB/s (${channel.burstMs.toFixed(0)} ms); tunnel / bare channel ${(tunnel / channel.burstMs).toFixed(2)} x`);

    // The echo: the world answers every byte it gets.
    worldSocket.on("data", (d) => worldSocket.write(d));
    const payload = Buffer.alloc(64, 7);
    const times = [];
    for (let i = 0; i < ROUNDS; i++) {
      const r0 = performance.now();
      const back = take(game, 64);
      game.write(payload);
      await back;
      times.push(performance.now() - r0);
    }
    const [t, c] = [median(times), median(channel.times)];
    console.log(`round trip of 64 bytes: tunnel median ${t.toFixed(2)} ms, bare data channel median ${c.toFixed(2)} ms, added ${(t - c).toFixed(2)} ms (goal <= 5 ms)`);
  } catch (e) {
    for (const s of opened) console.log(`page console:\n  ${s.lines.slice(-20).join("\n  ")}\nlauncher stderr:\n${s.launcher.stderr().slice(-1500)}`);
    throw e;
  } finally {
    game?.destroy();
    for (const s of opened) await s.close();
    await new Promise((r) => world.close(r));
    await closeShared();
  }
});

// The rooms tunnel's cost, on the end-to-end set-up of the page tests (two headless launchers, their
// linked pages, the fake platform): a 100-byte ping-pong between a "game" socket and an echoing LAN
// world through the tunnel (both LAN bridges, both pumps, the data channel), beside the same
// ping-pong over a bare data channel between the same two pages, the baseline of this run; then
// 16 MiB each way through the tunnel.
// Run: `cd ui && npx vite build --logLevel warn && node bench/rooms_tunnel.mjs` (needs build/src/tarnwick).
// Goal: the tunnel adds at most 5 ms to the median round trip. Printed, not asserted.
import { createConnection, createServer } from "node:net";
import { closeShared, eventually } from "../e2e/support.mjs";
import { withFakePlatform } from "../e2e/fakes/platform.mjs";
import { openLauncher } from "../e2e/fakes/room-launchers.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 300);
const BULK = 16 * 1024 * 1024;
const PING = Buffer.alloc(100, 7);

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

/** Reads exactly `n` bytes more from the socket. */
function reader(socket) {
  let buffered = 0;
  let want = null;
  socket.on("data", (d) => {
    buffered += d.length;
    if (want && buffered >= want.n) {
      buffered -= want.n;
      const w = want;
      want = null;
      w.resolve();
    }
  });
  return (n) =>
    new Promise((resolve) => {
      if (buffered >= n) {
        buffered -= n;
        resolve();
      } else want = { n, resolve };
    });
}

async function tunnelPingPong(game) {
  const read = reader(game);
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t = process.hrtime.bigint();
    game.write(PING);
    await read(PING.length);
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  const t = process.hrtime.bigint();
  game.write(Buffer.alloc(BULK, 1));
  await read(BULK);
  return { times, bulkSeconds: Number(process.hrtime.bigint() - t) / 1e9 };
}

/** A second, bare data channel between the two pages (signalled by the bench), echoed by the member. */
async function barePingPong(ownerPage, memberPage, rounds) {
  const offer = await ownerPage.evaluate(async () => {
    const pc = new RTCPeerConnection();
    window.__bench = { pc, ch: pc.createDataChannel("bench", { ordered: true }) };
    window.__bench.ch.binaryType = "arraybuffer";
    await pc.setLocalDescription(await pc.createOffer());
    await new Promise((r) => (pc.iceGatheringState === "complete" ? r() : pc.addEventListener("icegatheringstatechange", () => pc.iceGatheringState === "complete" && r())));
    return pc.localDescription.toJSON();
  });
  const answer = await memberPage.evaluate(async (o) => {
    const pc = new RTCPeerConnection();
    pc.ondatachannel = (e) => {
      e.channel.binaryType = "arraybuffer";
      e.channel.onmessage = (m) => e.channel.send(m.data);
    };
    window.__bench = { pc };
    await pc.setRemoteDescription(o);
    await pc.setLocalDescription(await pc.createAnswer());
    await new Promise((r) => (pc.iceGatheringState === "complete" ? r() : pc.addEventListener("icegatheringstatechange", () => pc.iceGatheringState === "complete" && r())));
    return pc.localDescription.toJSON();
  }, offer);
  return ownerPage.evaluate(
    async ([a, n]) => {
      const { pc, ch } = window.__bench;
      await pc.setRemoteDescription(a);
      if (ch.readyState !== "open") await new Promise((r) => ch.addEventListener("open", r, { once: true }));
      const ping = new Uint8Array(100).fill(7);
      const times = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        const back = new Promise((r) => ch.addEventListener("message", r, { once: true }));
        ch.send(ping);
        await back;
        times.push(performance.now() - t);
      }
      return times;
    },
    [answer, rounds],
  );
}

await withFakePlatform(async (fake) => {
  const alice = fake.addUser({ nickname: "Alice" });
  const bob = fake.addUser({ nickname: "Bob" });
  const room = fake.createRoom(alice, { name: "Bench", game_version: "1.21.4", loader: "vanilla" });
  fake.joinRoom(room.id, bob);
  // Game sockets send small packets at once (the game's network layer turns Nagle off): so do these.
  const world = createServer((s) => (s.setNoDelay(true), s.pipe(s)));
  await new Promise((r) => world.listen(0, "127.0.0.1", r));
  const opened = [];
  let game = null;
  try {
    const [owner, member] = await Promise.all([openLauncher(fake, alice, [], { routed: false }), openLauncher(fake, bob, [], { routed: false })]);
    opened.push(owner, member);
    await eventually(async () => {
      if ((await owner.page.getByTestId("link-line").textContent()) !== "ready · direct") throw new Error("owner not linked");
      if ((await member.page.getByTestId("link-line").textContent()) !== "ready · direct") throw new Error("member not linked");
    }, 60000);
    await owner.page.getByTestId("lan-port").fill(String(world.address().port));
    await owner.page.getByTestId("share-world").click();
    await owner.page.getByText("Access open").waitFor({ timeout: 15000 });
    await member.page.getByTestId("join-world").click();
    // The launch fails (no version is installed), after the guest end listens: its address shows.
    const address = member.page.getByTestId("connect-address");
    await address.waitFor({ timeout: 20000 });
    game = createConnection({ host: "127.0.0.1", port: Number((await address.textContent()).split(":")[1]) });
    await new Promise((r) => game.once("connect", r));
    game.setNoDelay(true);

    const tunnel = await tunnelPingPong(game);
    const bare = await barePingPong(owner.page, member.page, ROUNDS);
    // The first rounds warm both paths up.
    const t = tunnel.times.slice(10);
    const b = bare.slice(10);
    const med = { tunnel: quantile(t, 0.5), bare: quantile(b, 0.5) };
    console.log(`rooms tunnel, ${ROUNDS} round trips of 100 bytes`);
    console.log(`  bare data channel (baseline): median ${med.bare.toFixed(3)} ms, p99 ${quantile(b, 0.99).toFixed(3)} ms`);
    console.log(`  through the tunnel:           median ${med.tunnel.toFixed(3)} ms, p99 ${quantile(t, 0.99).toFixed(3)} ms`);
    console.log(`  added to the median: ${(med.tunnel - med.bare).toFixed(3)} ms (goal: at most 5 ms); ratio ${(med.tunnel / med.bare).toFixed(2)}x`);
    console.log(`  16 MiB each way through the tunnel: ${tunnel.bulkSeconds.toFixed(2)} s, ${(BULK / 1e6 / tunnel.bulkSeconds).toFixed(1)} MB/s each way`);
  } finally {
    game?.destroy();
    for (const s of opened) await s.close();
    await new Promise((r) => world.close(r));
  }
});
await closeShared();

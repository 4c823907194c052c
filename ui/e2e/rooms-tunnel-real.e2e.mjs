// A LAN world carried end to end: two headless launchers (owner and member), each with its page in a
// browser whose pages link peer to peer over loopback, signalled through the fake platform. The
// owner shares the port of a Node TCP "LAN world"; the member's Join world starts the real guest
// end, and the test's "game" connects to it; a world-join burst (48 MiB from the world, 8 MiB from
// the game at once) crosses both LAN bridges and the data channel whole and in order, and the link
// still reads ready afterwards. The launch itself is answered by the test (no game is started).
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { createConnection, createServer } from "node:net";
import { eventually } from "./support.mjs";
import { collect, openLauncher } from "./fakes/room-launchers.mjs";
import { withFakePlatform } from "./fakes/platform.mjs";

const MIB = 1024 * 1024;
const TO_GAME = 48 * MIB;
const TO_WORLD = 8 * MIB;

/** A LAN world that greets each connection with its number and a MiB, and keeps its sockets. */
async function numberedWorld() {
  const sockets = [];
  const server = createServer((s) => {
    sockets.push(s);
    s.on("error", () => undefined);
    s.write(Buffer.concat([Buffer.from(`world#${sockets.length};`), randomBytes(MIB)]));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { sockets, port: server.address().port, close: () => new Promise((r) => server.close(r)) };
}

const within = (promise, ms, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(what)), ms))]);

async function joinAndConnect(member, launches) {
  await eventually(async () => assert.equal(await member.page.getByTestId("link-line").textContent(), "ready · direct"), 40000);
  const before = launches.length;
  await member.page.getByTestId("join-world").click();
  await eventually(() => assert.equal(launches.length, before + 1), 15000);
  const port = Number(launches.at(-1).serverAddress.split(":")[1]);
  const game = createConnection({ host: "127.0.0.1", port });
  game.on("error", () => undefined);
  return game;
}

export const tests = {
  async "a world-join burst crosses both LAN bridges and the data channel whole and in order"() {
    await withFakePlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const room = fake.createRoom(alice, { name: "Castle", game_version: "1.21.4", loader: "vanilla" });
      fake.joinRoom(room.id, bob);

      // The owner's LAN world: sends the world's chunks and gathers the client's bytes.
      const toClient = randomBytes(TO_GAME);
      const toServer = randomBytes(TO_WORLD);
      let serverGot = null;
      const world = createServer((s) => {
        serverGot = collect(s, TO_WORLD);
        s.write(toClient);
      });
      await new Promise((r) => world.listen(0, "127.0.0.1", r));
      const lanPort = world.address().port;

      const launches = [];
      const opened = [];
      let game = null;
      try {
        const [owner, member] = await Promise.all([openLauncher(fake, alice, []), openLauncher(fake, bob, launches)]);
        opened.push(owner, member);
        await eventually(async () => {
          assert.equal(await owner.page.getByTestId("link-line").textContent(), "ready · direct");
          assert.equal(await member.page.getByTestId("link-line").textContent(), "ready · direct");
        }, 40000);
        await owner.page.getByTestId("lan-port").fill(String(lanPort));
        await owner.page.getByTestId("share-world").click();
        await owner.page.getByText("Access open").waitFor({ timeout: 10000 });

        await member.page.getByTestId("join-world").click();
        await eventually(() => assert.equal(launches.length, 1), 15000);
        const address = launches[0].serverAddress;
        assert.match(address, /^127\.0\.0\.1:\d+$/);

        // The "game" joins the tunnel's local end.
        game = createConnection({ host: "127.0.0.1", port: Number(address.split(":")[1]) });
        const clientGot = collect(game, TO_GAME);
        game.write(toServer);
        const [a, b] = await Promise.all([
          clientGot,
          eventually(() => {
            assert.ok(serverGot, "the owner's bridge never reached the LAN world");
            return serverGot;
          }, 30000),
        ]);
        assert.ok(a.equals(toClient), "the member's game got other bytes");
        assert.ok((await b).equals(toServer), "the LAN world got other bytes");
        for (const s of [owner, member]) assert.equal(await s.page.getByTestId("link-line").textContent(), "ready · direct");
        // Every token of the fake is a JWT, whose header begins so.
        for (const s of opened) {
          assert.ok(!s.lines.some((l) => l.includes("eyJhbGci")), "a token reached a page console");
          assert.ok(!s.launcher.stderr().includes("eyJhbGci"), "a token reached the launcher's stderr");
        }
      } catch (e) {
        for (const s of opened) console.log(`page console:\n  ${s.lines.slice(-30).join("\n  ")}\nlauncher stderr:\n${s.launcher.stderr().slice(-1500)}`);
        throw e;
      } finally {
        game?.destroy();
        for (const s of opened) await s.close();
        await new Promise((r) => world.close(r));
      }
    });
  },

  async "a member whose launcher was killed and started again gets a fresh world connection"() {
    await withFakePlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const room = fake.createRoom(alice, { name: "Castle", game_version: "1.21.4", loader: "vanilla" });
      fake.joinRoom(room.id, bob);
      const world = await numberedWorld();
      const opened = [];
      const games = [];
      try {
        const launches = [];
        const [owner, member] = await Promise.all([openLauncher(fake, alice, []), openLauncher(fake, bob, launches)]);
        opened.push(owner, member);
        await eventually(async () => assert.equal(await owner.page.getByTestId("link-line").textContent(), "ready · direct"), 40000);
        await owner.page.getByTestId("lan-port").fill(String(world.port));
        await owner.page.getByTestId("share-world").click();
        await owner.page.getByText("Access open").waitFor({ timeout: 10000 });
        games.push(await joinAndConnect(member, launches));
        const first = await within(collect(games[0], 8), 30000, "the first game got no world");
        assert.equal(first.subarray(0, 8).toString(), "world#1;");

        // The member's machine loses its launcher (and with it its page) at once.
        member.launcher.child.kill("SIGKILL");
        await member.close();
        opened.splice(opened.indexOf(member), 1);
        games[0].destroy();

        const again = await openLauncher(fake, bob, launches);
        opened.push(again);
        // A room view refreshed while the member was away saw it offline and reset the links: the
        // owner opens access again, as a player would.
        await eventually(async () => assert.equal(await owner.page.getByTestId("link-line").textContent(), "ready · direct"), 40000);
        if ((await owner.page.getByTestId("share-world").textContent()) !== "Access open") {
          await owner.page.getByTestId("share-world").click();
          await owner.page.getByText("Access open").waitFor({ timeout: 10000 });
        }
        games.push(await joinAndConnect(again, launches));
        const fresh = await within(collect(games[1], 8 + MIB), 30000, "the new game got no world");
        assert.equal(fresh.subarray(0, 8).toString(), "world#2;", "the new game landed on the old world connection");
        assert.equal(world.sockets.length, 2);
        await eventually(() => assert.ok(world.sockets[0].destroyed || world.sockets[0].readableEnded, "the old world connection stayed open"), 10000);
      } catch (e) {
        for (const s of opened) console.log(`page console:\n  ${s.lines.slice(-30).join("\n  ")}\nlauncher stderr:\n${s.launcher.stderr().slice(-1500)}`);
        throw e;
      } finally {
        for (const g of games) g.destroy();
        for (const s of opened) await s.close();
        await world.close();
      }
    });
  },
};

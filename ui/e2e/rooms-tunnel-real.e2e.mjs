// A LAN world carried end to end: two headless launchers (owner and member), each with its page in a
// browser whose pages link peer to peer over loopback, signalled through the fake platform. The
// owner shares the port of a Node TCP "LAN world"; the member's Join world starts the real guest
// end, and the test's "game" connects to it; a MiB each way crosses both LAN bridges and the data
// channel in order. The launch itself is answered by the test (no game is started).
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createConnection, createServer } from "node:net";
import { eventually, rtcBrowser, startHeadless } from "./support.mjs";
import { routeCommands } from "./fakes/real-shell.mjs";
import { withFakePlatform } from "./fakes/platform.mjs";

const VERSION = { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" };
const MIB = 1024 * 1024;


/** A launcher with its page signed in as `who`; the test answers the launch and the version list. */
async function openLauncher(fake, who, launches) {
  const launcher = await startHeadless([], {
    env: fake.env,
    prepare(dataHome) {
      mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
      writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
    },
  });
  const context = await (await rtcBrowser()).newContext({ viewport: { width: 1280, height: 720 } });
  const lines = [];
  const answers = {
    list_launcher_accounts: () => [{ id: "e1", label: who.nickname, kind: "ely", is_active: true }],
    fetch_versions_for_loader: () => [VERSION],
    list_installed_versions: () => ["1.21.4"],
    set_profile: () => null,
    launch_game: (args) => (launches.push(args), null),
  };
  try {
    await context.grantPermissions(["camera", "microphone"]);
    await context.addInitScript((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, fake.storageFor(who));
    const page = await context.newPage();
    page.on("console", (m) => lines.push(`${m.type()}: ${m.text()}`));
    const origin = new URL(launcher.url).origin;
    await page.route((url) => !url.href.startsWith(origin) && !url.href.startsWith(fake.url), (route) => route.abort());
    await routeCommands(page, answers);
    await page.goto(launcher.url);
    await page.locator('[data-tab="rooms"]').click({ timeout: 20000 });
    await page.getByTestId("own-room").first().click({ timeout: 20000 });
    await page.getByTestId("room-view").waitFor();
    return { page, lines, launcher, close: async () => (await context.close(), await launcher.stop()) };
  } catch (e) {
    await context.close();
    await launcher.stop();
    throw e;
  }
}

/** Collects bytes from a socket until `size` arrived. */
function collect(socket, size) {
  const parts = [];
  let got = 0;
  return new Promise((resolve, reject) => {
    socket.on("data", (d) => {
      parts.push(d);
      got += d.length;
      if (got >= size) resolve(Buffer.concat(parts));
    });
    socket.on("error", reject);
  });
}

export const tests = {
  async "a MiB each way crosses both LAN bridges and the data channel in order"() {
    await withFakePlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const bob = fake.addUser({ nickname: "Bob" });
      const room = fake.createRoom(alice, { name: "Castle", game_version: "1.21.4", loader: "vanilla" });
      fake.joinRoom(room.id, bob);

      // The owner's LAN world: sends its MiB and gathers the client's.
      const toClient = randomBytes(MIB);
      const toServer = randomBytes(MIB);
      let serverGot = null;
      const world = createServer((s) => {
        serverGot = collect(s, MIB);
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
        const clientGot = collect(game, MIB);
        game.write(toServer);
        const [a, b] = await Promise.all([
          clientGot,
          eventually(() => {
            assert.ok(serverGot, "the owner's bridge never reached the LAN world");
            return serverGot;
          }, 30000),
        ]);
        assert.ok(a.subarray(0, MIB).equals(toClient), "the member's game got other bytes");
        assert.ok((await b).subarray(0, MIB).equals(toServer), "the LAN world got other bytes");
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
};

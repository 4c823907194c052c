// Two headless launchers for the rooms' end-to-end runs (the page tests and the tunnel benchmark):
// each with its page, signed in to the fake platform as one user, in the browser whose pages link over
// loopback. The test answers the launch and the version list through the routed bridge socket; every
// LAN bridge command reaches the real back end.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { rtcBrowser, startHeadless } from "../support.mjs";
import { routeCommands } from "./real-shell.mjs";

const VERSION = { id: "1.21.4", version_type: "release", url: "https://meta.example/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" };


/**
 * A launcher with its page signed in as `who`, the room view of its first own room open; launches
 * land in `launches`. With `routed` false the page talks to its back end directly (and no launch is
 * answered: Join world then ends at the launch, after the guest end started).
 */
export async function openLauncher(fake, who, launches, { routed = true } = {}) {
  // Online on the platform before any page reads the room (the launchers start together): a page
  // that read the room before the other's socket had connected would see that member offline,
  // expect no link, and link only at the room view's 30-second refresh.
  fake.setPresence(who);
  const launcher = await startHeadless([], {
    env: fake.env,
    prepare(dataHome) {
      mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
      writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      // Unrouted, the back end's own account store must hold an online account for Join world.
      if (!routed) {
        const ely = { nickname: who.nickname, ely_username: who.nickname, ely_uuid: "0a1b2c3d4e5f60718293a4b5c6d7e8f9", ely_access_token: "ELY-AT", ely_client_token: "ELY-CT", ely_refresh_token: null };
        writeFileSync(join(dataHome, "Tarnwick", "profile.json"), JSON.stringify(ely));
      }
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
    // Routing every bridge frame through the test costs each command a hop: the benchmark goes direct.
    if (routed) await routeCommands(page, answers);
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
export function collect(socket, size) {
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

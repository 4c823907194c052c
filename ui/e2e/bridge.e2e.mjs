// The page against the real headless back end.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assertEqual, call, runSecondStart, startHeadless, withLentPage, withPage } from "./support.mjs";

// The page addresses a launcher (and the launchers it restarts, which share its output) print.
function pageAddresses(child) {
  const seen = [];
  let out = "";
  child.stdout.on("data", (d) => {
    out += d;
    seen.splice(0, seen.length, ...out.split("\n").filter((l) => l.startsWith("http://")));
  });
  return seen;
}

async function until(what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const ended = (child) => (child.exitCode !== null ? Promise.resolve(child.exitCode) : new Promise((r) => child.once("exit", (code) => r(code))));

export const tests = {
  async "a restart serves the page from a new launcher that holds the single instance; the old one ends"() {
    const server = await startHeadless();
    try {
      const addresses = pageAddresses(server.child);
      await withLentPage(server.url, {}, async (page) => {
        await page.goto(server.url.replace("/#", "/?view=bridge-check#"));
        await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
        assertEqual(await call(page, "plugin:process|restart"), { ok: null }, "restart");
        assertEqual(await ended(server.child), 0, "the old launcher's status");
        await until("the new launcher's address", () => addresses.length >= 1 && addresses.at(-1) !== server.url);
        const fresh = addresses.at(-1);
        // The new address differs from the old one in its key alone, after the "#": a new load.
        await page.goto("about:blank");
        await page.goto(fresh.replace("/#", "/?view=bridge-check#"));
        await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
        const version = await call(page, "plugin:app|version");
        assertEqual(typeof version.ok, "string", "the new launcher answers");
        // A second start now reaches the new launcher, which holds the single instance.
        assertEqual(await runSecondStart(server, []), 0, "second start after the restart");
        page.evaluate(() => window.__tarnwick.invoke("plugin:process|exit", { code: 0 })).catch(() => undefined);
        // The new launcher is not this test's child: it has ended once its address no longer answers.
        const origin = new URL(fresh).origin;
        const end = Date.now() + 15000;
        while (await fetch(`${origin}/`).then(() => true, () => false)) {
          if (Date.now() > end) throw new Error("the restarted launcher did not end");
          await new Promise((r) => setTimeout(r, 100));
        }
      });
    } finally {
      await server.stop();
    }
  },

  async "plugin:process|exit ends the launcher with the page's status"() {
    const server = await startHeadless();
    try {
      await withLentPage(server.url, {}, async (page) => {
        await page.goto(server.url.replace("/#", "/?view=bridge-check#"));
        await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
        page.evaluate(() => window.__tarnwick.invoke("plugin:process|exit", { code: 3 })).catch(() => undefined);
        assertEqual(await ended(server.child), 3, "exit status");
      });
    } finally {
      await server.stop();
    }
  },

  async "set_settings stores the record and brings the autostart entry in line"() {
    await withPage([], async (page, server) => {
      await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
      const { ok: current } = await call(page, "get_settings");
      assertEqual(current.ram_mb, 4096, "default memory");
      const entry = join(server.dataHome, "autostart", "Tarnwick.desktop");
      assertEqual(await call(page, "set_settings", { settings: { ...current, ram_mb: 6144, autostart_enabled: true } }), { ok: null }, "save");
      const stored = JSON.parse(readFileSync(join(server.dataHome, "Tarnwick", "settings.json"), "utf8"));
      assertEqual([stored.ram_mb, stored.autostart_enabled], [6144, true], "settings.json");
      assertEqual(existsSync(entry), true, "autostart entry written");
      assertEqual(await call(page, "set_settings", { settings: { ...stored, autostart_enabled: false } }), { ok: null }, "save again");
      assertEqual(existsSync(entry), false, "autostart entry removed");
      const refused = await call(page, "set_settings", { settings: { ...stored, ram_mb: "4096" } });
      assertEqual(typeof refused.err === "string" && refused.err.startsWith("invalid args `settings` for command `set_settings`: invalid type"), true, `refusal: ${refused.err}`);
    });
  },

  async "a second start hands its requests to the running launcher and ends"() {
    const folder = mkdtempSync(join(tmpdir(), "tarnwick-pack-"));
    const pack = join(folder, "Pack.mrpack");
    writeFileSync(pack, "");
    try {
      await withPage([], async (page, server) => {
        await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
        await page.evaluate(() => {
          window.__seen = [];
          for (const name of ["mrpack-open-request", "profile-launch-request", "game-console-sync"]) {
            window.__tarnwick.listen(name, (payload) => window.__seen.push([name, payload]));
          }
        });
        assertEqual(await runSecondStart(server, [pack, "--launch-profile", "P1"]), 0, "second start exit status");
        await page.waitForFunction(() => window.__seen.length >= 2, null, { timeout: 5000 });
        // An event the page sends itself comes after everything the second start caused, so once it
        // is here no further request can be on its way.
        await page.evaluate(() => window.__tarnwick.invoke("plugin:event|emit", { event: "game-console-sync", payload: "end" }));
        await page.waitForFunction(() => window.__seen.some(([name]) => name === "game-console-sync"), null, { timeout: 5000 });
        assertEqual(
          await page.evaluate(() => window.__seen),
          [
            ["mrpack-open-request", { path: pack }],
            ["profile-launch-request", { profile_id: "P1" }],
            ["game-console-sync", "end"],
          ],
          "events of the second start",
        );
      });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  },

  async "a --launch-profile request is taken once, then null"() {
    await withPage(["--launch-profile", "X"], async (page) => {
      await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
      // The page takes it on load and shows it; a later take answers null.
      assertEqual(await page.textContent('[data-testid="pending-launch"]'), "X", "shown launch request");
      assertEqual(await call(page, "take_pending_profile_launch"), { ok: null }, "second take");
      assertEqual(await call(page, "take_pending_mrpack_open"), { ok: null }, "no mrpack request");
    });
  },

  async "the download-cancel commands answer null"() {
    await withPage([], async (page) => {
      await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
      assertEqual(await call(page, "cancel_download"), { ok: null }, "cancel_download");
      assertEqual(await call(page, "cancel_download", { extra: 1 }), { ok: null }, "cancel_download again");
      assertEqual(await call(page, "reset_download_cancel"), { ok: null }, "reset_download_cancel");
    });
  },

  async "names are matched exactly"() {
    await withPage([], async (page) => {
      await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
      for (const name of [
        "Take_pending_profile_launch",
        "TAKE_PENDING_PROFILE_LAUNCH",
        "takePendingProfileLaunch",
        "take_pending_profile_launch ",
        " cancel_download",
        "cancelDownload",
        "Import_mrpack",
        "import_mrpack ",
        "",
      ]) {
        assertEqual(await call(page, name), { err: `Command ${name} not found` }, `name ${JSON.stringify(name)}`);
      }
    });
  },

  async "plug-in operations are checked against the permission table"() {
    await withPage([], async (page) => {
      await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
      const version = await call(page, "plugin:app|version");
      if (typeof version.ok !== "string" || !version.ok) throw new Error(`app version: ${JSON.stringify(version)}`);
      for (const op of ["plugin:window|show", "plugin:autostart|enable", "plugin:window|start_dragging"]) {
        assertEqual(await call(page, op), { err: `Command ${op} not allowed by ACL` }, op);
      }
    });
  },

  async "events sent by one window reach every window"() {
    await withPage([], async (page) => {
      await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
      const got = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const stop = window.__tarnwick.listen("game-console-sync", (payload) => {
              stop();
              resolve(payload);
            });
            window.__tarnwick.invoke("plugin:event|emit", { event: "game-console-sync", payload: { n: 1 } });
          }),
      );
      assertEqual(got, { n: 1 }, "event payload");
    });
  },

  async "a fake bridge installed before page scripts replaces the socket"() {
    const initScript = () => {
      window.__TARNWICK_FAKE_BRIDGE__ = {
        invoke: async (cmd) => {
          if (cmd === "take_pending_profile_launch") return "from-fake";
          if (cmd === "plugin:app|version") return "9.9.9";
          return null;
        },
        listen: () => () => {},
      };
    };
    await withPage(
      [],
      async (page) => {
        await page.waitForSelector('main[data-state="ready"]', { timeout: 15000 });
        assertEqual(await page.textContent('[data-testid="pending-launch"]'), "from-fake", "fake answer");
        assertEqual(await page.textContent('[data-testid="version"]'), "9.9.9", "fake version");
      },
      { initScript },
    );
  },
};

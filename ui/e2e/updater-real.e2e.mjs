// The launcher's own update on the whole executable, started from a copy in a temporary folder with
// its release feeds and news on loopback fakes: the popup and the "OUTDATED" badge, a download
// signed by a key that is not the build's refused with nothing changed beside the copy, a feed at
// the build's own version giving "LAST", and the restart bringing the launcher back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, call, eventually, startHeadless, withLentPage } from "./support.mjs";
import { startFake } from "./fakes/server.mjs";

const CORS = { "access-control-allow-origin": "*" };
const FEED_PATH = "/pellmore/tarnwick/releases/latest/download/latest.json";
const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");
const toasts = (page) => page.$$eval(".toast-message", (els) => els.map((e) => e.textContent));

/** A key pair made now (not the build's) and the base64 ".minisig" text of `artifact` for `version`. */
function signWithTestKey(dir, artifact, version) {
  execFileSync("minisign", ["-G", "-W", "-p", join(dir, "test.pub"), "-s", join(dir, "test.key")], { stdio: "ignore" });
  execFileSync("minisign", ["-S", "-s", join(dir, "test.key"), "-m", artifact, "-x", join(dir, "artifact.minisig"), "-t", `version:${version}`], { stdio: "ignore" });
  return readFileSync(join(dir, "artifact.minisig")).toString("base64");
}

/** Resolves with the next page address the launcher (or the one it started) prints. */
function nextAddress(child) {
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no new page address within 20 s: ${out}`)), 20000);
    const onData = (d) => {
      out += d;
      const line = out.split("\n").find((l) => l.startsWith("http"));
      if (line) {
        clearTimeout(timer);
        child.stdout.off("data", onData);
        resolve(line.trim());
      }
    };
    child.stdout.on("data", onData);
  });
}

export const tests = {
  async "the whole executable: outdated, a download refused for its key, up to date, and the restart"() {
    const folder = mkdtempSync(join(tmpdir(), "tarnwick-update-"));
    const work = mkdtempSync(join(tmpdir(), "tarnwick-update-keys-"));
    const program = join(folder, "tarnwick");
    copyFileSync(binary, program);
    chmodSync(program, 0o755);
    const before = sha256(program);
    const artifact = join(work, "artifact");
    writeFileSync(artifact, "a launcher the release signer never made");
    let offered = "99.0.0";
    const signature = signWithTestKey(work, artifact, offered);
    const fake = await startFake({
      "/artifact": { body: readFileSync(artifact), type: "application/octet-stream" },
      "/banner.json": { body: JSON.stringify([{ type: "popup", imageUrl: "none.png", title: "Big update" }]), headers: CORS },
      "/notifications.json": { body: '{"notifications": []}', headers: CORS },
    });
    fake.route(FEED_PATH, () => ({
      body: JSON.stringify({ version: offered, notes: "Notes", pub_date: "2026-06-01T00:00:00Z", platforms: { "linux-x86_64": { url: `${fake.url}/artifact`, signature } } }),
    }));
    const server = await startHeadless([], {
      program,
      env: { TARNWICK_CODE_HOST_URL: fake.url, PLATFORM_API_BASE_URL: `${fake.url}/platform`, TARNWICK_NEWS_URL: fake.url, TARNWICK_NEWS_MIRROR_URL: `${fake.url}/mirror` },
      prepare(dataHome) {
        mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
        writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      },
    });
    let restarted = null;
    try {
      await withLentPage(server.url, { viewport: { width: 1280, height: 720 } }, async (page) => {
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        const popup = page.locator('[data-testid="update-popup"]');
        await popup.waitFor({ timeout: 20000 });
        assert.equal(await page.locator("[data-badge]").textContent(), "OUTDATED");
        assert.equal(await popup.locator("h2").textContent(), "Big update");

        await popup.locator('[data-action="update-now"]').click();
        await eventually(async () => assert.ok((await toasts(page)).includes("Could not check for updates. You may already have the latest version.")), 20000);
        const button = popup.locator('[data-action="update-now"]');
        await eventually(async () => assert.deepEqual([await button.textContent(), await button.isDisabled()], ["Update", false]));
        assert.equal(await page.locator("[data-badge]").textContent(), "OUTDATED");
        assert.ok(fake.requests.some((r) => r.path === "/artifact"), "the artifact was fetched");
        // Nothing left beside the copy, and the copy is the same file.
        assert.deepEqual(readdirSync(folder), ["tarnwick"]);
        assert.equal(sha256(program), before);

        // A feed at the build's own version: up to date, asked by hand.
        offered = (await call(page, "plugin:app|version")).ok;
        await page.keyboard.press("Escape");
        await page.click('[data-tab="settings"]');
        await page.click('[data-subtab="launcher"]', { timeout: 15000 });
        await page.click('button:has-text("Check for updates")', { timeout: 15000 });
        await eventually(async () => assert.ok((await toasts(page)).includes("No updates found.")), 20000);
        assert.equal(await page.locator("[data-badge]").textContent(), "LAST");
        assert.equal(await page.locator("[data-badge]").getAttribute("data-badge"), "latest");

        // The restart: a new launcher serves the page (at the same origin, with a new key) and this one ends.
        const address = nextAddress(server.child);
        const exited = new Promise((r) => server.child.once("exit", r));
        await call(page, "plugin:process|restart");
        restarted = await address;
        assert.notEqual(restarted, server.url);
        await exited;
        // The new address differs from the old one in its key alone, after the "#": a new load.
        await page.goto("about:blank");
        await page.goto(restarted);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        // The new one ends as a close does.
        await call(page, "plugin:process|exit", { code: 0 }).catch(() => null);
        restarted = null;
      });
    } finally {
      await server.stop();
      await fake.close();
      rmSync(folder, { recursive: true, force: true });
      rmSync(work, { recursive: true, force: true });
    }
  },
};

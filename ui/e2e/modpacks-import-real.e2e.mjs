// A Modrinth pack given on the command line, against the real headless back end: the import view
// imports it, its file comes from a loopback stand-in of the file host, and the new profile shows
// in the Modpacks list and on disk, with the config and settings the launcher wrote for it.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { eventually, startHeadless, withLentPage } from "./support.mjs";
import { fabricPackIndex, packFile, storedZip } from "./packs.mjs";

async function fileHost(files) {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push(req.url);
    const body = files[req.url];
    res.writeHead(body === undefined ? 404 : 200);
    res.end(body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${server.address().port}`, seen, close: () => new Promise((r) => server.close(r)) };
}

export const tests = {
  async "a pack from the command line becomes a profile in the list"() {
    const jar = "PK fake mod bytes";
    const host = await fileHost({ "/data/mod.jar": jar });
    const index = fabricPackIndex("Page Pack", [packFile("mods/mod.jar", `${host.url}/data/mod.jar`, jar)]);
    const packs = mkdtempSync(join(tmpdir(), "tarnwick-e2e-packs-"));
    const packPath = join(packs, "Page Pack.mrpack");
    // The pack also tries to bring the build's own files: they are passed over.
    const stolen = { id: "stolen", name: "Stolen", game_version: "1.0", loader: "forge", created_at: 1 };
    writeFileSync(
      packPath,
      storedZip([
        ["modrinth.index.json", JSON.stringify(index)],
        ["overrides/config/page.txt", "from the pack"],
        ["overrides/config.json", JSON.stringify(stolen)],
        ["overrides/settings.json", JSON.stringify({ jvm_args: "-Dfrom.the.pack=1" })],
      ]),
    );
    const server = await startHeadless([packPath], {
      prepare: (dataHome) => {
        const root = join(dataHome, "Tarnwick");
        mkdirSync(root, { recursive: true });
        writeFileSync(join(root, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      },
    });
    try {
      const instances = join(server.dataHome, "Tarnwick", "game", "instances");
      await withLentPage(server.url, { viewport: { width: 1280, height: 720 } }, async (page) => {
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        // The import opens the new profile's page when it ends; wait for its files, then go to the list.
        await eventually(() => {
          const dirs = existsSync(instances) ? readdirSync(instances) : [];
          assert.ok(dirs.length === 1 && existsSync(join(instances, dirs[0], "mods", "mod.jar")), "the pack's files on disk");
        }, 30000);
        // The files are in place before the import answers the page; the page then opens the new
        // profile's page, and only after that does the list count.
        await page.locator('[data-modpack-view="manage"] h1', { hasText: "Page Pack" }).waitFor({ timeout: 30000 });
        await page.click('.mp-manage-right button:has-text("Back to profiles")');
        await page.locator("[data-profile-card]", { hasText: "Page Pack" }).waitFor({ timeout: 20000 });
      });
      const dirs = readdirSync(instances);
      assert.equal(dirs.length, 1);
      const dir = join(instances, dirs[0]);
      assert.equal(readFileSync(join(dir, "mods", "mod.jar"), "utf8"), jar);
      assert.equal(readFileSync(join(dir, "config", "page.txt"), "utf8"), "from the pack");
      const config = JSON.parse(readFileSync(join(dir, "config.json"), "utf8"));
      assert.equal(config.name, "Page Pack");
      assert.equal(config.loader, "fabric");
      assert.equal(config.game_version, "1.20.1");
      assert.notEqual(config.id, "stolen");
      assert.equal(JSON.parse(readFileSync(join(dir, "settings.json"), "utf8")).jvm_args, null);
      assert.deepEqual(host.seen, ["/data/mod.jar"]);
    } finally {
      await server.stop();
      await host.close();
      rmSync(packs, { recursive: true, force: true });
    }
  },
};

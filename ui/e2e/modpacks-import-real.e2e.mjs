// A Modrinth pack given on the command line, against the real headless back end: the import view
// imports it, its file comes from a loopback stand-in of the file host, and the new profile shows
// in the Modpacks list and on disk.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { crc32 } from "node:zlib";
import { eventually, startHeadless, withContext } from "./support.mjs";

/** A ZIP archive of stored (uncompressed) entries. */
export function storedZip(entries) {
  const locals = [];
  const central = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name, "utf8");
    const data = Buffer.from(text);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // UTF-8 names
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, data);
    const head = Buffer.alloc(46);
    head.writeUInt32LE(0x02014b50, 0);
    head.writeUInt16LE(0x031e, 4);
    head.writeUInt16LE(20, 6);
    head.writeUInt16LE(0x0800, 8);
    head.writeUInt32LE(crc, 16);
    head.writeUInt32LE(data.length, 20);
    head.writeUInt32LE(data.length, 24);
    head.writeUInt16LE(nameBytes.length, 28);
    head.writeUInt32LE(offset, 42);
    central.push(head, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const dir = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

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
    const hash = (alg) => createHash(alg).update(jar).digest("hex");
    const index = {
      formatVersion: 1,
      game: "minecraft",
      name: "Page Pack",
      dependencies: { minecraft: "1.20.1", "fabric-loader": "0.16.9" },
      files: [{ path: "mods/mod.jar", hashes: { sha1: hash("sha1"), sha512: hash("sha512") }, downloads: [`${host.url}/data/mod.jar`], fileSize: jar.length }],
    };
    const packs = mkdtempSync(join(tmpdir(), "tarnwick-e2e-packs-"));
    const packPath = join(packs, "Page Pack.mrpack");
    writeFileSync(packPath, storedZip([["modrinth.index.json", JSON.stringify(index)], ["overrides/config/page.txt", "from the pack"]]));
    const server = await startHeadless([packPath], {
      prepare: (dataHome) => {
        const root = join(dataHome, "Tarnwick");
        mkdirSync(root, { recursive: true });
        writeFileSync(join(root, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      },
    });
    try {
      const instances = join(server.dataHome, "Tarnwick", "game", "instances");
      await withContext({ viewport: { width: 1280, height: 720 } }, async (context) => {
        const page = await context.newPage();
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        // The import opens the new profile's page when it ends; wait for its files, then go to the list.
        await eventually(() => {
          const dirs = existsSync(instances) ? readdirSync(instances) : [];
          assert.ok(dirs.length === 1 && existsSync(join(instances, dirs[0], "mods", "mod.jar")), "the pack's files on disk");
        }, 30000);
        await page.click('[data-tab="modpacks"]');
        const card = page.locator("[data-profile-card]", { hasText: "Page Pack" });
        if (!(await card.isVisible())) await page.click('[data-tab="modpacks"]');
        await card.waitFor({ timeout: 20000 });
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
      assert.deepEqual(host.seen, ["/data/mod.jar"]);
    } finally {
      await server.stop();
      await host.close();
      rmSync(packs, { recursive: true, force: true });
    }
  },
};

// The game's version list, one small version (client jar, one library, an asset index of a few
// objects) and the asset store on one loopback fake. `hold()` keeps the asset objects waiting until
// `release()`, so a test can watch an install while it runs.
import { createHash } from "node:crypto";
import { startFake } from "./server.mjs";
import { storedZip } from "../packs.mjs";
import { apiReal } from "./api-real.mjs";

const sha1 = (b) => createHash("sha1").update(b).digest("hex");
const bytes = (n, seed) => Buffer.from(Array.from({ length: n }, (_, i) => (i * 31 + seed) % 251));

// The game's real version list (shared/corpora/api-real/mojang) as it stood when `newest` was the
// newest version: its entries from `newest` on, each at `urlOf(id)`, and the hashes of the
// descriptions a fake serves itself (`sha1Of`, by id) in place of the real ones. Its `latest` names
// `newest` as the snapshot and the newest release from it on as the release.
export function realVersionList(newest, urlOf, sha1Of = {}) {
  const real = apiReal("mojang/version_manifest_v2.json");
  const from = real.versions.findIndex((v) => v.id === newest);
  if (from < 0) throw new Error(`the real version list has no ${newest}`);
  const versions = real.versions.slice(from).map((v) => ({ ...v, url: urlOf(v.id), ...(sha1Of[v.id] ? { sha1: sha1Of[v.id] } : {}) }));
  const release = versions.find((v) => v.type === "release")?.id ?? newest;
  return { latest: { release, snapshot: newest }, versions };
}

// With `natives`, the version also has a library with a natives jar for this system (unpacked into
// versions/<id>/natives on install); its path is `nativesPath`.
export async function startGameMeta({ id = "1.20.1", natives = false } = {}) {
  let gate = null;
  const fake = await startFake();
  const origin = fake.url;
  const client = bytes(20000, 7);
  const library = bytes(4000, 3);
  const libPath = "com/example/demo/1.0/demo-1.0.jar";
  const objects = {};
  for (let i = 0; i < 4; i++) {
    const body = bytes(300 + i, 40 + i);
    const hash = sha1(body);
    objects[`minecraft/sounds/s${i}.ogg`] = { hash, size: body.length };
    fake.route(`/assets/${hash.slice(0, 2)}/${hash}`, async () => {
      if (gate) await gate.promise;
      return { body, type: "application/octet-stream" };
    });
  }
  const index = JSON.stringify({ objects });
  const description = {
    id,
    type: "release",
    mainClass: "net.minecraft.client.main.Main",
    releaseTime: "2023-06-12T13:25:51+00:00",
    time: "2023-06-12T13:25:51+00:00",
    assets: "5",
    assetIndex: { id: "5", url: `${origin}/v/index.json`, sha1: sha1(index), size: index.length, totalSize: 1206 },
    downloads: { client: { url: `${origin}/v/client.jar`, sha1: sha1(client), size: client.length } },
    libraries: [{ name: "com.example:demo:1.0", downloads: { artifact: { path: libPath, url: `${origin}/lib/${libPath}`, sha1: sha1(library), size: library.length } } }],
  };
  const nativesPath = "org/example/demo-natives/1.0/demo-natives-1.0-natives-linux.jar";
  if (natives) {
    const jar = storedZip([["libdemo.so", bytes(3000, 9)], ["META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"]]);
    description.libraries.push({
      name: "org.example:demo-natives:1.0",
      natives: { linux: "natives-linux", windows: "natives-windows", osx: "natives-osx" },
      downloads: { classifiers: { "natives-linux": { path: nativesPath, url: `${origin}/lib/${nativesPath}`, sha1: sha1(jar), size: jar.length } } },
    });
    fake.route(`/lib/${nativesPath}`, { body: jar, type: "application/java-archive" });
  }
  const text = JSON.stringify(description);
  fake.route("/mc/game/version_manifest_v2.json", {
    body: JSON.stringify(realVersionList(id, (v) => `${origin}/v/${v}.json`, { [id]: sha1(text) })),
  });
  fake.route(`/v/${id}.json`, { body: text });
  fake.route("/v/index.json", { body: index });
  fake.route("/v/client.jar", { body: client, type: "application/java-archive" });
  fake.route(`/lib/${libPath}`, { body: library, type: "application/java-archive" });
  return {
    ...fake,
    libPath,
    nativesPath,
    assetObjects: objects,
    env: { TARNWICK_GAME_META_URL: origin, TARNWICK_GAME_ASSETS_URL: `${origin}/assets` },
    hold() {
      let release;
      const promise = new Promise((r) => (release = r));
      gate = { promise, release };
    },
    release() {
      gate?.release();
      gate = null;
    },
  };
}

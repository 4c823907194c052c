// The launch tests' tiny game (tests/services/game/game_fixture.hpp) as a client jar, a loopback
// stand-in of the game services that serves it as version 1.20.1, and a managed runtime whose java is
// the machine's: what a test or a benchmark needs to install and play a game that really runs.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { repoRoot } from "../support.mjs";
import { apiRealText } from "./api-real.mjs";
import { realVersionList } from "./game-meta.mjs";
import { startFake } from "./server.mjs";

const sha1 = (b) => createHash("sha1").update(b).digest("hex");
const write = (path, body) => {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, body);
};

/** The launch tests' game, taken from their fixture and packed as a client jar; null without a JDK. */
export function buildGameJar() {
  if (!existsSync("/usr/bin/javac") || !existsSync("/usr/bin/jar")) return null;
  const fixture = readFileSync(join(repoRoot, "tests", "services", "game", "game_fixture.hpp"), "utf8");
  const source = fixture.slice(fixture.indexOf('R"JAVA(') + 7, fixture.indexOf(')JAVA"'));
  const dir = mkdtempSync(join(tmpdir(), "tarnwick-play-game-"));
  try {
    write(join(dir, "src", "Main.java"), source);
    const javac = spawnSync("/usr/bin/javac", ["--release", "17", "-d", join(dir, "classes"), join(dir, "src", "Main.java")], { encoding: "utf8" });
    if (javac.status !== 0) throw new Error(`javac failed: ${javac.stderr}`);
    const jar = spawnSync("/usr/bin/jar", ["--create", "--file", join(dir, "client.jar"), "-C", join(dir, "classes"), "."], { encoding: "utf8" });
    if (jar.status !== 0) throw new Error(`jar failed: ${jar.stderr}`);
    return readFileSync(join(dir, "client.jar"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The version list, the version 1.20.1 that starts `Main` (and any further `versions`, newest
 * last, described alike), its asset index and assets. */
export async function startGameServices(clientJar, versions = ["1.20.1"]) {
  const fake = await startFake();
  const origin = fake.url;
  const objects = {};
  for (let i = 0; i < 3; i++) {
    const body = Buffer.from(`sound ${i}`);
    const hash = sha1(body);
    objects[`minecraft/sounds/s${i}.ogg`] = { hash, size: body.length };
    fake.route(`/assets/${hash.slice(0, 2)}/${hash}`, { body, type: "application/octet-stream" });
  }
  const index = JSON.stringify({ objects });
  const describe = (id) => JSON.stringify({
    id,
    type: "release",
    mainClass: "Main",
    assets: "5",
    releaseTime: "2023-06-12T13:25:51+00:00",
    time: "2023-06-12T13:25:51+00:00",
    javaVersion: { component: "java-runtime-gamma", majorVersion: 17 },
    assetIndex: { id: "5", url: `${origin}/v/index.json`, sha1: sha1(index), size: index.length, totalSize: 21 },
    downloads: { client: { url: `${origin}/v/client.jar`, sha1: sha1(clientJar), size: clientJar.length } },
    // As every real description since 1.17 does, it names its LWJGL: the launch then needs no
    // fallback from the LWJGL mirror. The stand-in's own jar stands in for it.
    libraries: [
      {
        name: "org.lwjgl:lwjgl-glfw:3.3.1",
        downloads: { artifact: { path: "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1.jar", url: `${origin}/lib/lwjgl-glfw-3.3.1.jar`, sha1: sha1(clientJar), size: clientJar.length } },
      },
    ],
    arguments: {
      game: ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}"],
      jvm: ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
    },
  });
  const descriptions = Object.fromEntries(versions.map((id) => [id, describe(id)]));
  fake.route("/mc/game/version_manifest_v2.json", {
    body: JSON.stringify(realVersionList(versions.at(-1), (id) => `${origin}/v/${id}.json`, Object.fromEntries(versions.map((id) => [id, sha1(descriptions[id])])))),
  });
  for (const id of versions) fake.route(`/v/${id}.json`, { body: descriptions[id] });
  fake.route("/v/index.json", { body: index });
  fake.route("/v/client.jar", { body: clientJar, type: "application/java-archive" });
  fake.route("/lib/lwjgl-glfw-3.3.1.jar", { body: clientJar, type: "application/java-archive" });
  return { ...fake, env: { TARNWICK_GAME_META_URL: origin, TARNWICK_GAME_ASSETS_URL: `${origin}/assets` } };
}

/** A ready managed runtime whose java is the machine's. */
export function plantRuntime(gameDir) {
  const dir = join(gameDir, "runtimes", "java-runtime-gamma-java17");
  write(join(dir, "bin", "java"), "#!/bin/sh\nexec /usr/bin/java \"$@\"\n");
  chmodSync(join(dir, "bin", "java"), 0o755);
  write(join(dir, "lib", "jvm.cfg"), "-server KNOWN\n");
  write(join(dir, "lib", "modules"), Buffer.alloc(1048576, 109));
  write(join(dir, ".install-complete"), "ok");
}

/** Fabric's meta service and maven on `fake` for game version `game` (1.20.1 unless named): the real game list, the loader list (newest
 * first, in the shape of the real answer) and, for each loader version, a profile whose libraries
 * are that loader's jar and the intermediary, with their ".sha1" sidecars. The profile starts the
 * tiny game's `Main`, so the loader's jar shows on the game's class path. */
export function serveFabric(fake, loaderVersions, game = "1.20.1") {
  const jar = (path, body) => {
    fake.route(`/fmaven/${path}`, { body, type: "application/java-archive" });
    fake.route(`/fmaven/${path}.sha1`, { body: `${sha1(body)}\n`, type: "text/plain" });
  };
  jar(`net/fabricmc/intermediary/${game}/intermediary-${game}.jar`, Buffer.from(`intermediary ${game}`));
  const list = loaderVersions.map((v, i) => ({
    loader: { separator: ".", build: 100 - i, maven: `net.fabricmc:fabric-loader:${v}`, version: v, stable: true },
    intermediary: { maven: `net.fabricmc:intermediary:${game}`, version: game, stable: true },
    launcherMeta: { version: 1, libraries: { client: [], common: [], server: [] }, mainClass: { client: "net.fabricmc.loader.impl.launch.knot.KnotClient" } },
  }));
  fake.route("/fabric/v2/versions/game", { body: apiRealText("fabric/versions-game.json") });
  fake.route(`/fabric/v2/versions/loader/${game}`, { body: JSON.stringify(list) });
  for (const v of loaderVersions) {
    jar(`net/fabricmc/fabric-loader/${v}/fabric-loader-${v}.jar`, Buffer.from(`fabric loader ${v}`));
    const profile = {
      inheritsFrom: game,
      releaseTime: "2023-06-18T15:19:26+0000",
      mainClass: "Main",
      libraries: [
        { name: `net.fabricmc:intermediary:${game}`, url: `${fake.url}/fmaven/` },
        { name: `net.fabricmc:fabric-loader:${v}`, url: `${fake.url}/fmaven/` },
      ],
      arguments: { jvm: ["-DFabricMcEmu= net.minecraft.client.main.Main "], game: [] },
      id: `fabric-loader-${v}-${game}`,
      time: "2023-06-18T15:19:26+0000",
      type: "release",
    };
    fake.route(`/fabric/v2/versions/loader/${game}/${v}/profile/json`, { body: JSON.stringify(profile) });
  }
  return { TARNWICK_FABRIC_META_URL: `${fake.url}/fabric`, TARNWICK_FABRIC_MAVEN_URL: `${fake.url}/fmaven` };
}

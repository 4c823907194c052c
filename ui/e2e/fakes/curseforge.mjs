// A loopback stand-in for the platform service's CurseForge proxy as the back end calls it
// (PLATFORM_API_BASE_URL = `platformUrl`): search, a mod's details, description and files, a file's
// download address and bytes, mods by id, categories, game versions, and a fingerprint lookup that
// knows the files whose bytes it serves. `mods` maps an id to { mod (a `cfMod`), description (HTML;
// without it the description route has no answer), files: [`cfFile`s], bytes: { fileName: text } }.
//
// The bodies are CurseForge's own answers kept in shared/corpora/api-real/curseforge (JEI's mod and
// one of its files, a search, the class list); the fake rewrites only the download address, hashes,
// length and fingerprint of each file whose bytes it serves. Routes with no kept answer follow
// CurseForge's published API reference (docs.curseforge.com, "Curse REST API"): the files list
// ({ data: [File], pagination }), a file's download URL ({ data: string }), a mod's description
// (GET /v1/mods/{modId}/description, { data: string }), mods by id (POST /v1/mods with
// { modIds, filterPcOnly }, { data: [Mod] }), the Minecraft versions ({ data: [MinecraftGameVersion] })
// and the fingerprint matches (POST /v1/fingerprints/{gameId}, { data: FingerprintsMatchesResult }
// whose exactMatches are { id: the mod's id, file, latestFiles }).
//
// The search and a mod's files list filter as CurseForge does: by `classId`, `searchFilter` (in the
// name), `gameVersion` and `modLoaderType` (a file's loader is a tag among its game versions); a mod
// is found when one of its files passes.
import { createHash } from "node:crypto";
import { apiReal } from "./api-real.mjs";
import { startFake } from "./server.mjs";

const ROOT = "/api/integrations/curseforge/v1";
const json = (value) => ({ body: JSON.stringify(value) });
const realMod = () => apiReal("curseforge/mod-238222.json").data;
const realFile = () => apiReal("curseforge/mod-238222-file-4615177.json").data;
// CurseForge's file fingerprint: MurmurHash2 (seed 1) of the bytes without tab, line feed, carriage return and space.
export function cfFingerprint(bytes) {
  const kept = Buffer.from(bytes).filter((b) => b !== 9 && b !== 10 && b !== 13 && b !== 32);
  const m = 0x5bd1e995;
  let h = (1 ^ kept.length) >>> 0;
  let i = 0;
  for (; i + 4 <= kept.length; i += 4) {
    let k = kept.readUInt32LE(i);
    k = Math.imul(k, m);
    k ^= k >>> 24;
    k = Math.imul(k, m);
    h = Math.imul(h, m) ^ k;
  }
  if (i < kept.length) {
    for (let j = kept.length - 1; j >= i; j--) h ^= kept[j] << (8 * (j - i));
    h = Math.imul(h, m);
  }
  h ^= h >>> 13;
  h = Math.imul(h, m);
  h ^= h >>> 15;
  return h >>> 0;
}

// CurseForge's ModLoaderType numbers.
const LOADER_TYPES = { 1: "forge", 4: "fabric", 5: "quilt", 6: "neoforge" };

/** Whether `file` passes a request's `gameVersion` and `modLoaderType` parameters (either absent). */
const filePasses = (file, query) => {
  const tags = (file.gameVersions ?? []).map((t) => t.toLowerCase());
  const version = query.get("gameVersion");
  const loader = LOADER_TYPES[query.get("modLoaderType")];
  return (!version || tags.includes(version.toLowerCase())) && (!loader || tags.includes(loader));
};

const pagination = (index, pageSize, count) => ({ ...apiReal("curseforge/mods-search-jei.json").pagination, index, pageSize, resultCount: count, totalCount: count });

export async function startCurseForgeFake({ mods = {} } = {}) {
  // The classes (classesOnly=true) as kept; a class's own categories as the kept mod record carries them.
  const categories = (req) => {
    if (req.query.get("classesOnly") === "true") return json(apiReal("curseforge/categories-classes.json"));
    const classId = Number(req.query.get("classId") ?? 6);
    return json({ data: realMod().categories.filter((c) => c.classId === classId) });
  };
  const fake = await startFake({
    [`${ROOT}/mods/search`]: (req) => {
      const classId = req.query.get("classId");
      const text = (req.query.get("searchFilter") ?? "").toLowerCase();
      const data = Object.values(mods)
        .filter((m) => !classId || String(m.mod.classId) === classId)
        .filter((m) => !text || m.mod.name.toLowerCase().includes(text))
        .filter((m) => (!req.query.get("gameVersion") && !req.query.get("modLoaderType")) || (m.files ?? []).some((f) => filePasses(f, req.query)))
        .map((m) => m.mod);
      return json({ data, pagination: pagination(Number(req.query.get("index") ?? 0), Number(req.query.get("pageSize") ?? 50), data.length) });
    },
    [`${ROOT}/categories`]: categories,
    [`${ROOT}/minecraft/version`]: json({
      data: [{
        id: 9990, gameVersionId: 9990, versionString: "1.20.1", jarDownloadUrl: "", jsonDownloadUrl: "", approved: true,
        dateModified: "2023-06-12T13:25:51.000Z", gameVersionTypeId: 75125, gameVersionStatus: 1, gameVersionTypeStatus: 1,
      }],
    }),
    [`${ROOT}/fingerprints/432`]: (req) => {
      const asked = (JSON.parse(req.body.toString() || "{}").fingerprints ?? []).map((f) => f >>> 0);
      const exactMatches = asked.flatMap((f) => known.filter((k) => k.file.fileFingerprint === f));
      const exactFingerprints = exactMatches.map((k) => k.file.fileFingerprint);
      return json({
        data: {
          isCacheBuilt: true, exactMatches, exactFingerprints, partialMatches: [], partialMatchFingerprints: {},
          installedFingerprints: asked, unmatchedFingerprints: asked.filter((f) => !exactFingerprints.includes(f)),
        },
      });
    },
    [`${ROOT}/mods`]: (req) => {
      if (req.method !== "POST") return { status: 404, body: "" };
      const { modIds = [] } = JSON.parse(req.body.toString() || "{}");
      return json({ data: modIds.filter((id) => mods[id]).map((id) => mods[id].mod) });
    },
  });
  const known = []; // one fingerprint match per served file
  for (const [id, entry] of Object.entries(mods)) {
    const files = (entry.files ?? []).map((file) => {
      const bytes = entry.bytes?.[file.fileName];
      if (bytes === undefined || entry.mod.allowModDistribution === false) return file;
      const data = Buffer.from(bytes);
      const digest = (algo) => createHash(algo).update(data).digest("hex");
      return {
        ...file, downloadUrl: `${fake.url}/cdn/${id}/${file.fileName}`, fileLength: data.length,
        hashes: [{ value: digest("sha1"), algo: 1 }, { value: digest("md5"), algo: 2 }], fileFingerprint: cfFingerprint(data),
      };
    });
    for (const file of files) if (entry.bytes?.[file.fileName] !== undefined) known.push({ id: Number(id), file, latestFiles: files });
    fake.route(`${ROOT}/mods/${id}`, json({ data: entry.mod }));
    if (entry.description !== undefined) fake.route(`${ROOT}/mods/${id}/description`, json({ data: entry.description }));
    fake.route(`${ROOT}/mods/${id}/files`, (req) => {
      const passing = files.filter((f) => filePasses(f, req.query));
      return json({ data: passing, pagination: pagination(0, 50, passing.length) });
    });
    for (const file of files) {
      fake.route(`${ROOT}/mods/${id}/files/${file.id}`, json({ data: file }));
      // A project whose authors allow no third-party download has no address: its files' records
      // carry a null "downloadUrl" and the address request is refused.
      fake.route(`${ROOT}/mods/${id}/files/${file.id}/download-url`, () =>
        entry.mod.allowModDistribution === false ? { status: 403, body: "" } : json({ data: `${fake.url}/cdn/${id}/${file.fileName}` }));
      // The address carries the name as uploaded (blanks, brackets); the request arrives escaped.
      fake.route(`/cdn/${id}/${encodeURIComponent(file.fileName)}`, { type: "application/java-archive", body: Buffer.from(entry.bytes?.[file.fileName] ?? "") });
    }
  }
  const searches = () => fake.requests.filter((r) => r.path === `${ROOT}/mods/search`);
  return { ...fake, platformUrl: `${fake.url}/api`, searches };
}

/** CurseForge's real mod record (JEI's) made mod `id`: its id, slug and name, no files of JEI's, and whatever `extra` sets. */
export const cfMod = (id, extra = {}) => ({
  ...realMod(), id, slug: `mod-${id}`, name: `Mod ${id}`, mainFileId: 0, latestFiles: [], latestFilesIndexes: [], latestEarlyAccessFilesIndexes: [], ...extra,
});

/** CurseForge's real file record (one of JEI's) made file `id` of mod `modId` named `fileName`, with whatever `extra` sets. */
export const cfFile = (id, modId, fileName, extra = {}) => ({
  ...realFile(), id, modId, displayName: fileName, fileName, downloadUrl: null, ...extra,
});

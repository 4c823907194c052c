// A loopback stand-in for the platform service's CurseForge proxy as the back end calls it
// (PLATFORM_API_BASE_URL = `platformUrl`): search, a mod's details and files, a file's download
// address and bytes, categories, game versions, and a fingerprint lookup that matches nothing.
// `mods` maps an id to { mod (a `cfMod`), files: [`cfFile`s], bytes: { fileName: text } }.
//
// The bodies are CurseForge's own answers kept in shared/corpora/api-real/curseforge (JEI's mod and
// one of its files, a search, the class list); the fake rewrites only the download address, hashes
// and length of each file whose bytes it serves. Routes with no kept answer follow CurseForge's
// published API reference (docs.curseforge.com, "Curse REST API"): the files list ({ data: [File],
// pagination }), a file's download URL ({ data: string }), the Minecraft versions
// ({ data: [MinecraftGameVersion] }) and the fingerprint matches ({ data: FingerprintsMatchesResult }).
import { createHash } from "node:crypto";
import { apiReal } from "./api-real.mjs";
import { startFake } from "./server.mjs";

const ROOT = "/api/integrations/curseforge/v1";
const json = (value) => ({ body: JSON.stringify(value) });
const realMod = () => apiReal("curseforge/mod-238222.json").data;
const realFile = () => apiReal("curseforge/mod-238222-file-4615177.json").data;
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
      const data = Object.values(mods).map((m) => m.mod);
      return json({ data, pagination: pagination(Number(req.query.get("index") ?? 0), Number(req.query.get("pageSize") ?? 50), data.length) });
    },
    [`${ROOT}/categories`]: categories,
    [`${ROOT}/minecraft/version`]: json({
      data: [{
        id: 9990, gameVersionId: 9990, versionString: "1.20.1", jarDownloadUrl: "", jsonDownloadUrl: "", approved: true,
        dateModified: "2023-06-12T13:25:51.000Z", gameVersionTypeId: 75125, gameVersionStatus: 1, gameVersionTypeStatus: 1,
      }],
    }),
    [`${ROOT}/fingerprints/432`]: json({
      data: { isCacheBuilt: true, exactMatches: [], exactFingerprints: [], partialMatches: [], partialMatchFingerprints: {}, installedFingerprints: [], unmatchedFingerprints: [] },
    }),
  });
  for (const [id, entry] of Object.entries(mods)) {
    const files = (entry.files ?? []).map((file) => {
      const bytes = entry.bytes?.[file.fileName];
      if (bytes === undefined) return file;
      const data = Buffer.from(bytes);
      const digest = (algo) => createHash(algo).update(data).digest("hex");
      return {
        ...file, downloadUrl: `${fake.url}/cdn/${id}/${file.fileName}`, fileLength: data.length,
        hashes: [{ value: digest("sha1"), algo: 1 }, { value: digest("md5"), algo: 2 }],
      };
    });
    fake.route(`${ROOT}/mods/${id}`, json({ data: entry.mod }));
    fake.route(`${ROOT}/mods/${id}/files`, json({ data: files, pagination: pagination(0, 50, files.length) }));
    for (const file of files) {
      fake.route(`${ROOT}/mods/${id}/files/${file.id}`, json({ data: file }));
      fake.route(`${ROOT}/mods/${id}/files/${file.id}/download-url`, () => json({ data: `${fake.url}/cdn/${id}/${file.fileName}` }));
      fake.route(`/cdn/${id}/${file.fileName}`, { type: "application/java-archive", body: Buffer.from(entry.bytes?.[file.fileName] ?? "") });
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

// A loopback stand-in for the platform service's CurseForge proxy as the back end calls it
// (PLATFORM_API_BASE_URL = `platformUrl`): search, a mod's details and files, a file's download
// address and bytes, categories, game versions, and a fingerprint lookup that matches nothing.
// `mods` maps an id to { mod (CurseForge's record), files: [CurseForge file records], bytes: { fileName: text } }.
import { startFake } from "./server.mjs";

const ROOT = "/api/integrations/curseforge/v1";
const json = (value) => ({ body: JSON.stringify(value) });

export async function startCurseForgeFake({ mods = {} } = {}) {
  const fake = await startFake({
    [`${ROOT}/mods/search`]: (req) => {
      const data = Object.values(mods).map((m) => m.mod);
      return json({ data, pagination: { index: Number(req.query.get("index") ?? 0), pageSize: data.length, totalCount: data.length } });
    },
    [`${ROOT}/categories`]: json({ data: [] }),
    [`${ROOT}/minecraft/version`]: json({ data: [{ versionString: "1.20.1" }] }),
    [`${ROOT}/fingerprints/432`]: json({ data: { exactMatches: [] } }),
  });
  for (const [id, entry] of Object.entries(mods)) {
    fake.route(`${ROOT}/mods/${id}`, json({ data: entry.mod }));
    fake.route(`${ROOT}/mods/${id}/files`, json({ data: entry.files ?? [] }));
    for (const file of entry.files ?? []) {
      fake.route(`${ROOT}/mods/${id}/files/${file.id}/download-url`, () => json({ data: `${fake.url}/cdn/${id}/${file.fileName}` }));
      fake.route(`/cdn/${id}/${file.fileName}`, { type: "application/java-archive", body: Buffer.from(entry.bytes?.[file.fileName] ?? "") });
    }
  }
  const searches = () => fake.requests.filter((r) => r.path === `${ROOT}/mods/search`);
  return { ...fake, platformUrl: `${fake.url}/api`, searches };
}

/** A CurseForge mod record with the fields the back end requires. */
export const cfMod = (id, extra = {}) => ({
  id, slug: `mod-${id}`, name: `Mod ${id}`, summary: `About mod ${id}`, description: "", downloadCount: 1000, classId: 6,
  authors: [{ name: "someone" }], ...extra,
});

// A loopback stand-in for the Modrinth API as the page calls it: search, tags, a project's details
// and versions, and the files those versions point at. Answers carry the CORS header the real API
// sends. `projects` maps an id to { project, versions, files: { name: bytes } }; `search(request)`
// may replace the search answer (to delay or vary it).
import { createHash } from "node:crypto";
import { apiReal } from "./api-real.mjs";
import { startFake } from "./server.mjs";

const CORS = { "access-control-allow-origin": "*" };
const json = (value, status = 200) => ({ status, headers: CORS, body: JSON.stringify(value) });

export async function startModrinthFake({ hits = [], totalHits, categories = [], gameVersions = [], projects = {}, search } = {}) {
  const state = { hits, totalHits, projects };
  const fake = await startFake({
    "/v2/search": async (req) => (search ? await search(req, state) : json({ hits: state.hits, total_hits: state.totalHits ?? state.hits.length })),
    "/v2/tag/category": json(categories),
    "/v2/tag/game_version": json(gameVersions),
  });
  const addProject = (id, entry) => {
    state.projects[id] = entry;
    const path = `/v2/project/${encodeURIComponent(id)}`;
    fake.route(path, () => (entry.project ? json(entry.project) : json({ error: "not_found" }, 404)));
    fake.route(`${path}/version`, (req) => json(filteredVersions(entry.versions ?? [], req.query.get("loaders"), req.query.get("game_versions"))));
    for (const [name, bytes] of Object.entries(entry.files ?? {})) {
      fake.route(`/files/${id}/${name}`, () => ({ headers: CORS, type: "application/java-archive", body: Buffer.from(bytes) }));
    }
  };
  for (const [id, entry] of Object.entries(projects)) addProject(id, entry);
  const searches = () => fake.requests.filter((r) => r.path === "/v2/search");
  return { ...fake, state, addProject, searches, json, fileUrl: (id, name) => `${fake.url}/files/${id}/${name}` };
}

/** The address table the page asks the back end for, with Modrinth at `modrinthUrl`. */
export const originsWith = (modrinthUrl) => ({
  news: "http://127.0.0.1:9/",
  news_mirror: "http://127.0.0.1:9/",
  platform_api: "http://127.0.0.1:9",
  modrinth_api: modrinthUrl,
  ely_account: "http://127.0.0.1:9",
  ely_auth: "http://127.0.0.1:9",
  ely_skins: "http://127.0.0.1:9",
  skin_render: "http://127.0.0.1:9",
  forge_mirror: "http://127.0.0.1:9",
});

/** A search hit as Modrinth sends it (the one of search-emi-lava.json) made project `id`, with whatever `extra` sets. */
export const hit = (id, extra = {}) => ({
  ...apiReal("modrinth/search-emi-lava.json").hits[0],
  project_id: id,
  slug: `${id}-slug`,
  title: `Project ${id}`,
  description: `About ${id}`,
  icon_url: "",
  downloads: 1234567,
  follows: 10,
  author: "someone",
  project_type: "mod",
  ...extra,
});

/** A project as Modrinth sends it (Fabric API's, project-fabric-api.json) made project `id`: none of Fabric API's icon and gallery (the fake serves no image), and whatever `extra` sets. */
export const mrProject = (id, extra = {}) => ({ ...apiReal("modrinth/project-fabric-api.json"), id, slug: id, icon_url: null, gallery: [], ...extra });

/** A category tag as Modrinth's documentation shows it (doc-tag-category.json) named `name`, for `project_type`. */
export const mrCategory = (name, project_type = "mod") => ({ ...apiReal("modrinth/doc-tag-category.json")[0], name, project_type });

/** A game version tag as Modrinth's documentation shows it (doc-tag-game-version.json): `version`, of `version_type`. */
export const mrGameVersion = (version, version_type = "release") => ({
  ...apiReal("modrinth/doc-tag-game-version.json")[0], version, version_type, major: version_type === "release",
});

const chunky = () => apiReal("modrinth/project-versions-chunky-fabric-1.21.1.json")[0];

/** A version as Modrinth sends it (Chunky 1.4.16 as recorded in 2024) made version `id` of `project`, named as its number, without dependencies, and whatever `extra` sets (its files are `mrFile`s). */
export const mrVersion = (id, project, extra = {}) => ({
  ...chunky(), id, project_id: project, name: extra.version_number ?? id, dependencies: [], ...extra,
});

/** A version's file as Modrinth sends it (Chunky's, which has no `id`) at `url` named `filename`, with whatever `extra` sets (the hashes of what is served there). */
export const mrFile = (url, filename, extra = {}) => ({ ...chunky().files[0], url, filename, ...extra });

const digest = (algo, bytes) => createHash(algo).update(bytes).digest("hex");

/**
 * A real version answer as this fake serves it: each file's address becomes the fake's own
 * (/files/<project>/<name>) and its hashes those of `bytes[name]`, which the fake then serves; every
 * other key stays as Modrinth sent it (a file without `id` stays without one).
 */
export function servedVersion(fake, version, bytes) {
  const files = version.files.map((f) => {
    const body = bytes[f.filename];
    if (body === undefined) return f;
    fake.route(`/files/${version.project_id}/${f.filename}`, () => ({ headers: CORS, type: "application/java-archive", body: Buffer.from(body) }));
    return { ...f, url: fake.fileUrl(version.project_id, f.filename), hashes: { ...f.hashes, sha1: digest("sha1", body), sha512: digest("sha512", body) } };
  });
  return { ...version, files };
}

/** Whether Modrinth lets `version` through a filter: one of its loaders among `loaders` and one of its game versions among `gameVersions`; an empty or absent list lets every version through. */
export const passesFilter = (version, loaders, gameVersions) => {
  const shares = (wanted, have) => !wanted?.length || (have ?? []).some((x) => wanted.includes(x));
  return shares(loaders, version.loaders) && shares(gameVersions, version.game_versions);
};

/** A project's versions as GET /project/{id}/version answers its `loaders` and `game_versions` parameters (JSON arrays, either absent). */
export const filteredVersions = (versions, loaders, gameVersions) =>
  versions.filter((v) => passesFilter(v, loaders ? JSON.parse(loaders) : null, gameVersions ? JSON.parse(gameVersions) : null));

/**
 * Answers POST /version_files(/update) from `table` (SHA-1 to version, or to the project's versions
 * newest first), as Modrinth does: only the hashes it knows, each with the first version that passes
 * the body's `loaders` and `game_versions`.
 */
export const byHash = (table) => (req) => {
  const { hashes, loaders, game_versions } = JSON.parse(req.body.toString() || "{}");
  const pick = (h) => [table[h]].flat().find((v) => v && passesFilter(v, loaders, game_versions));
  return json(Object.fromEntries((hashes ?? []).filter((h) => pick(h)).map((h) => [h, pick(h)])));
};

/** Answers GET /projects?ids=[...] from a real projects answer: the elements asked for, in its order. */
export const projectsAnswer = (projects) => (req) => {
  const ids = JSON.parse(req.query.get("ids") ?? "[]");
  return json(projects.filter((p) => ids.includes(p.id) || ids.includes(p.slug)));
};

// A loopback stand-in for the Modrinth API as the page calls it: search, tags, a project's details
// and versions, and the files those versions point at. Answers carry the CORS header the real API
// sends. `projects` maps an id to { project, versions, files: { name: bytes } }; `search(request)`
// may replace the search answer (to delay or vary it).
import { createHash } from "node:crypto";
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
    fake.route(`${path}/version`, () => json(entry.versions ?? []));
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

export const hit = (id, extra = {}) => ({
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

/** Answers POST /version_files(/update) from `table` (SHA-1 to version), as Modrinth does: only the hashes it knows. */
export const byHash = (table) => (req) => {
  const { hashes } = JSON.parse(req.body.toString() || "{}");
  return json(Object.fromEntries((hashes ?? []).filter((h) => table[h]).map((h) => [h, table[h]])));
};

/** Answers GET /projects?ids=[...] from a real projects answer: the elements asked for, in its order. */
export const projectsAnswer = (projects) => (req) => {
  const ids = JSON.parse(req.query.get("ids") ?? "[]");
  return json(projects.filter((p) => ids.includes(p.id) || ids.includes(p.slug)));
};

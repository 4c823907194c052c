// A loopback stand-in for the Modrinth API as the page calls it: search, tags, a project's details
// and versions, and the files those versions point at. Answers carry the CORS header the real API
// sends. `projects` maps an id to { project, versions, files: { name: bytes } }; `search(request)`
// may replace the search answer (to delay or vary it).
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

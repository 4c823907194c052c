// The content catalog's rules, free of the page: queries of both providers, stored preferences, the
// recent list, the pager, list mapping and the profile's version and loader. The names are in
// catalogTypes.ts and the project page's rules in catalogProject.ts; both are re-exported here.
import type { CurseForgeSearchHit } from "../../bridge/generated";
import { buildLoaders } from "./catalogProject";
import { readStored, writeStored } from "../../state/storage";
import {
  PAGE_SIZE,
  PROVIDERS,
  RECENT_LIMIT,
  SORTS,
  type CatalogProject,
  type CatalogCategory,
  type CatalogQuery,
  type ContentType,
  type Layout,
  type LoaderFilter,
  type Provider,
  type RecentProject,
  type SortId,
} from "./catalogTypes";

export * from "./catalogTypes";
export * from "./catalogProject";

// ---- stored preferences ----

export const STORED = {
  provider: "mods_content_provider",
  sort: "mods_sort",
  layout: "mods_layout",
  recent: "mods_recent",
} as const;

const oneOf = <T extends string>(list: readonly T[], value: string | null, fallback: T): T =>
  value !== null && (list as readonly string[]).includes(value) ? (value as T) : fallback;

export const storedProvider = () => oneOf(PROVIDERS, readStored(STORED.provider), "modrinth");
export const storedSort = () => oneOf(SORTS, readStored(STORED.sort), "downloads");
export const storedLayout = () => oneOf<Layout>(["list", "grid"], readStored(STORED.layout), "list");

export function readRecent(): RecentProject[] {
  const raw = readStored(STORED.recent);
  if (raw === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(
    (e): e is RecentProject =>
      typeof e === "object" && e !== null && typeof e.provider === "string" && typeof e.id === "string" && typeof e.title === "string",
  );
}

/** The recent list with a project put first (once), at most 20 entries. */
export function withRecent(list: readonly RecentProject[], entry: RecentProject): RecentProject[] {
  return [entry, ...list.filter((e) => !(e.provider === entry.provider && e.id === entry.id))].slice(0, RECENT_LIMIT);
}

export function storeRecent(list: readonly RecentProject[]) {
  writeStored(STORED.recent, JSON.stringify(list));
}

// ---- searches ----

export function modrinthFacets(q: Pick<CatalogQuery, "contentType" | "gameVersion" | "loader" | "categories" | "client" | "server">): string[][] {
  const facets: string[][] = [[`project_type:${q.contentType}`]];
  const version = q.gameVersion.trim();
  if (version) facets.push([`versions:${version}`]);
  // One facet of the build's loaders: Modrinth lets a project through when it has any of them.
  if (q.contentType === "mod" && q.loader !== "any") facets.push(buildLoaders(q.loader).map((l) => `categories:${l}`));
  for (const id of q.categories) if (id) facets.push([`categories:${id}`]);
  if (q.client !== "any") facets.push([`client_side:${q.client}`]);
  if (q.server !== "any") facets.push([`server_side:${q.server}`]);
  return facets;
}

export const modrinthSortIndex = (sort: SortId) => (sort === "popularity" ? "downloads" : sort);

/** The query string of /v2/search (values percent-encoded, in the fixed order). */
export function modrinthSearchParams(q: CatalogQuery): URLSearchParams {
  const params = new URLSearchParams();
  params.set("limit", String(PAGE_SIZE));
  params.set("index", modrinthSortIndex(q.sort));
  params.set("offset", String(q.page * PAGE_SIZE));
  const text = q.query.trim();
  if (text) params.set("query", text);
  params.set("facets", JSON.stringify(modrinthFacets(q)));
  return params;
}

const CF_SORT: Record<SortId, number> = { relevance: 1, popularity: 2, updated: 3, newest: 11, downloads: 6 };

export function curseforgeSearchArgs(q: CatalogQuery) {
  const first = q.categories[0];
  const categoryId = first !== undefined && /^\d+$/.test(first) ? Number(first) : null;
  return {
    contentType: q.contentType,
    searchFilter: q.query,
    gameVersion: q.gameVersion,
    loader: q.loader,
    index: q.page * PAGE_SIZE,
    pageSize: PAGE_SIZE,
    sortField: CF_SORT[q.sort],
    categoryId,
  };
}

/** Selecting a category: CurseForge holds at most one, Modrinth any number. */
export function toggleCategory(provider: Provider, selected: readonly string[], id: string): string[] {
  if (provider === "curseforge") return selected[0] === id ? [] : [id];
  return selected.includes(id) ? selected.filter((c) => c !== id) : [...selected, id];
}

const LOADER_CATEGORY_NAMES = new Set(["fabric", "forge", "neoforge", "quilt", "liteloader", "modloader", "rift", "datapack", "iris", "optifine", "canvas", "vanilla"]);

export function modrinthCategories(tags: readonly { name?: unknown; project_type?: unknown }[], type: ContentType): CatalogCategory[] {
  return tags
    .filter((t): t is { name: string; project_type: string } => typeof t.name === "string" && t.project_type === type && !LOADER_CATEGORY_NAMES.has(t.name))
    .map((t) => ({ id: t.name, name: t.name.replace(/-/g, " "), slug: t.name }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

export function modrinthHitToProject(hit: Record<string, unknown>): CatalogProject {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return {
    key: text(hit.project_id),
    slug: text(hit.slug),
    title: text(hit.title),
    description: text(hit.description),
    icon_url: typeof hit.icon_url === "string" && hit.icon_url ? hit.icon_url : null,
    downloads: num(hit.downloads),
    follows: num(hit.follows),
    author: text(hit.author),
    project_type: text(hit.project_type),
  };
}

export function curseforgeHitToProject(hit: CurseForgeSearchHit, type: ContentType): CatalogProject {
  return {
    key: String(hit.id),
    slug: hit.slug,
    title: hit.name,
    description: hit.summary,
    icon_url: hit.thumbnailUrl,
    downloads: hit.downloadCount,
    follows: 0,
    author: hit.author,
    project_type: type,
  };
}

export function recentToProject(r: RecentProject): CatalogProject {
  return { key: r.id, slug: r.slug, title: r.title, description: "", icon_url: r.iconUrl, downloads: 0, follows: 0, author: "", project_type: r.contentType };
}

export function pagerFor(total: number, page: number): { shown: boolean; pages: number; canPrev: boolean; canNext: boolean } {
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  return { shown: total > PAGE_SIZE, pages, canPrev: page > 0, canNext: page < pages - 1 };
}

/** The loader filter a profile's loader sets, or null when it leaves the filter alone. */
export function loaderFilterForProfile(loader: string | null | undefined): LoaderFilter | null {
  if (!loader) return null;
  const l = loader.toLowerCase();
  if (l === "vanilla") return "any";
  return l === "forge" || l === "fabric" || l === "quilt" || l === "neoforge" ? l : null;
}

/** Download counts use Russian digit grouping in every interface language. */
export const formatCount = (n: number) => n.toLocaleString("ru-RU");

// ---- error texts ----

/** A non-blank text as it is, an error's non-blank message, else the fallback. */
export function errorTextOr(e: unknown, fallback: string): string {
  if (typeof e === "string" && e.trim()) return e;
  if (e && typeof e === "object" && "message" in e && typeof e.message === "string" && e.message.trim()) return e.message;
  return fallback;
}


// The content catalog's rules, free of the page: queries of both providers, stored preferences, the
// recent list, the pager, list mapping, the profile's version and loader, and the install outcomes.
import type { CurseForgeFileItem, CurseForgeModDetails, CurseForgeSearchHit, ModrinthResolvedDownload } from "../../bridge/generated";
import { readStored, writeStored } from "../../state/storage";
import { safeAddress } from "./description";

export type Provider = "modrinth" | "curseforge";
export type ContentType = "mod" | "resourcepack" | "shader" | "modpack";
export type SortId = "relevance" | "downloads" | "popularity" | "updated" | "newest";
export type Environment = "any" | "required" | "optional" | "unsupported";
export type LoaderFilter = "any" | "forge" | "fabric" | "quilt" | "neoforge";
export type Source = "catalog" | "recent";
export type Layout = "list" | "grid";

export const PROVIDERS: readonly Provider[] = ["modrinth", "curseforge"];
export const CONTENT_TYPES: readonly ContentType[] = ["mod", "resourcepack", "shader", "modpack"];
export const CONTENT_TAB_KEYS: Record<ContentType, string> = {
  mod: "mods.tab.mods",
  resourcepack: "mods.tab.resources",
  shader: "mods.tab.shaders",
  modpack: "mods.tab.modpacks",
};
export const SORTS: readonly SortId[] = ["relevance", "downloads", "popularity", "updated", "newest"];
export const ENVIRONMENTS: readonly Environment[] = ["any", "required", "optional", "unsupported"];
export const LOADER_CHOICES: readonly { value: LoaderFilter; label: string | null }[] = [
  { value: "forge", label: "Forge" },
  { value: "fabric", label: "Fabric" },
  { value: "quilt", label: "Quilt" },
  { value: "neoforge", label: "NeoForge" },
  { value: "any", label: null },
];
export const PAGE_SIZE = 30;
export const RECENT_LIMIT = 20;

/** The profile folder a content type's files go to; a modpack has none. */
export function folderFor(type: ContentType): string {
  return type === "mod" ? "mods" : type === "resourcepack" ? "resourcepacks" : type === "shader" ? "shaderpacks" : "";
}

export interface CatalogQuery {
  provider: Provider;
  contentType: ContentType;
  query: string;
  gameVersion: string;
  loader: LoaderFilter;
  page: number;
  sort: SortId;
  categories: readonly string[];
  client: Environment;
  server: Environment;
}

export interface CatalogCategory {
  id: string;
  name: string;
  slug: string;
}

export interface CatalogProject {
  key: string;
  slug: string;
  title: string;
  description: string;
  icon_url: string | null;
  downloads: number;
  follows: number;
  author: string;
  project_type: string;
}

export interface RecentProject {
  provider: Provider;
  id: string;
  slug: string;
  title: string;
  iconUrl: string | null;
  contentType: ContentType;
  savedAt: number;
}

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
  if (q.contentType === "mod" && q.loader !== "any") facets.push([`categories:${q.loader}`]);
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

// ---- project page ----

export interface ProjectLinks {
  website?: string;
  wiki?: string;
  issues?: string;
  source?: string;
  discord?: string;
}

export interface ProjectDetail {
  key: string;
  slug: string;
  title: string;
  summary: string;
  body: string;
  bodyFormat: "markdown" | "html";
  icon_url: string | null;
  downloads: number;
  follows: number;
  author: string;
  project_type: string;
  categories: string[];
  gallery: { url: string; title: string }[];
  links: ProjectLinks;
}

export interface CatalogVersion {
  id: string;
  version_number: string;
  game_versions: string[];
  loaders: string[];
  file_url: string;
  filename: string;
  /** The file's published hashes (Modrinth); the back end checks the download against them. */
  sha1: string | null;
  sha512: string | null;
}

/** Page links and pictures keep only http(s) addresses. */
function safeLinks(links: Record<string, unknown>): ProjectLinks {
  const out: ProjectLinks = {};
  for (const k of ["website", "wiki", "issues", "source", "discord"] as const) {
    const url = safeAddress(typeof links[k] === "string" ? (links[k] as string) : null);
    if (url) out[k] = url;
  }
  return out;
}

function safeGallery(list: unknown): { url: string; title: string }[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((g) => {
    const url = safeAddress(typeof g?.url === "string" ? g.url : null);
    return url ? [{ url, title: typeof g.title === "string" ? g.title : "" }] : [];
  });
}

const strOr = (...values: unknown[]) => {
  for (const v of values) if (typeof v === "string" && v) return v;
  return "";
};

export function modrinthDetail(p: Record<string, unknown>, entry: CatalogProject | undefined, type: ContentType, siteUrl: string): ProjectDetail {
  const slug = strOr(p.slug, entry?.slug, p.id);
  const projectType = strOr(p.project_type) || type;
  return {
    key: strOr(p.id, entry?.key),
    slug,
    title: strOr(p.title, entry?.title),
    summary: strOr(p.description, entry?.description),
    body: strOr(p.body, p.description),
    bodyFormat: "markdown",
    icon_url: strOr(p.icon_url) || null,
    downloads: typeof p.downloads === "number" ? p.downloads : 0,
    follows: typeof p.followers === "number" ? p.followers : 0,
    author: strOr(entry?.author) || "—",
    project_type: projectType,
    categories: Array.isArray(p.categories) ? p.categories.filter((c): c is string => typeof c === "string" && c !== "") : [],
    gallery: safeGallery(p.gallery),
    links: safeLinks({ website: webPageUrl("modrinth", projectType, slug, siteUrl), wiki: p.wiki_url, issues: p.issues_url, source: p.source_url, discord: p.discord_url }),
  };
}

export function curseforgeDetail(m: CurseForgeModDetails, entry: CatalogProject | undefined, type: ContentType): ProjectDetail {
  return {
    key: String(m.id),
    slug: strOr(entry?.slug) || String(m.id),
    title: m.name,
    summary: strOr(m.summary, entry?.description),
    body: strOr(m.description, m.summary),
    bodyFormat: "html",
    icon_url: m.thumbnailUrl,
    downloads: m.downloadCount,
    follows: 0,
    author: strOr(entry?.author, m.author) || "—",
    project_type: type,
    categories: m.categories.map((c) => c.name).filter(Boolean),
    gallery: safeGallery(m.screenshots.map((s) => ({ url: s.url, title: s.title }))),
    links: safeLinks({ website: m.websiteUrl, wiki: m.wikiUrl, issues: m.issuesUrl, source: m.sourceUrl }),
  };
}

export function curseforgeSection(type: string): string {
  return type === "resourcepack" ? "texture-packs" : type === "shader" ? "customization" : type === "modpack" ? "modpacks" : "mc-mods";
}

export function webPageUrl(provider: Provider, projectType: string, slug: string, siteUrl: string): string {
  const base = siteUrl.replace(/\/+$/, "");
  return provider === "modrinth" ? `${base}/${projectType}/${slug}` : `${base}/minecraft/${curseforgeSection(projectType)}/${slug}`;
}

/** The versions a filter shows, as `CatalogVersion`s. Modrinth lists must match; CurseForge only when not empty. */
export function modrinthVersions(list: readonly Record<string, unknown>[], gameVersion: string, loader: LoaderFilter, type: ContentType): CatalogVersion[] {
  return list.flatMap((v) => {
    const games = Array.isArray(v.game_versions) ? (v.game_versions as string[]) : [];
    const loaders = Array.isArray(v.loaders) ? (v.loaders as string[]) : [];
    if (gameVersion && !games.includes(gameVersion)) return [];
    if (type === "mod" && loader !== "any" && !loaders.includes(loader)) return [];
    const files = Array.isArray(v.files) ? (v.files as Record<string, unknown>[]) : [];
    const file = files.find((f) => f.primary === true) ?? files[0];
    const hashes = (file?.hashes ?? {}) as Record<string, unknown>;
    const hash = (key: string) => (typeof hashes[key] === "string" && hashes[key] ? (hashes[key] as string) : null);
    return [{
      id: strOr(v.id),
      version_number: strOr(v.version_number),
      game_versions: games,
      loaders,
      file_url: strOr(file?.url),
      filename: strOr(file?.filename),
      sha1: hash("sha1"),
      sha512: hash("sha512"),
    }];
  });
}

export function curseforgeVersions(list: readonly CurseForgeFileItem[], gameVersion: string, loader: LoaderFilter, type: ContentType): CatalogVersion[] {
  return list.flatMap((f) => {
    if (gameVersion && f.gameVersions.length > 0 && !f.gameVersions.includes(gameVersion)) return [];
    if (type === "mod" && loader !== "any" && f.loaders.length > 0 && !f.loaders.map((l) => l.toLowerCase()).includes(loader)) return [];
    return [{ id: String(f.id), version_number: f.displayName, game_versions: f.gameVersions, loaders: f.loaders, file_url: f.downloadUrl ?? "", filename: f.fileName, sha1: null, sha512: null }];
  });
}

/** The Modrinth versions request's query: one-element JSON arrays of the filters that apply. */
export function modrinthVersionParams(gameVersion: string, loader: LoaderFilter, type: ContentType): URLSearchParams {
  const params = new URLSearchParams();
  if (gameVersion) params.set("game_versions", JSON.stringify([gameVersion]));
  if (type === "mod" && loader !== "any") params.set("loaders", JSON.stringify([loader]));
  return params;
}

/** The toast of a Modrinth mod install with its dependencies. */
export function dependencyInstallToast(
  files: readonly ModrinthResolvedDownload[],
  filename: string,
  hasProfile: boolean,
): { key: string; vars: Record<string, string | number> } {
  const skipped = files.filter((f) => f.skipped).length;
  const downloaded = files.length - skipped;
  if (downloaded === 0) return { key: "mods.alreadyInstalled", vars: { filename } };
  if (skipped > 0) return { key: "mods.saveSuccessWithDepsSkipped", vars: { downloaded, skipped } };
  if (downloaded - 1 > 0) return { key: "mods.saveSuccessWithDeps", vars: { filename, count: downloaded - 1 } };
  return hasProfile ? { key: "mods.saveSuccessProfile", vars: { filename } } : { key: "mods.saveSuccessFolder", vars: { filename, folder: "mods" } };
}

/** The folder a shared-folder save names. */
export const savedFolderFor = (type: ContentType) => (type === "modpack" ? "modpacks" : folderFor(type));

/** The percent of a modpack import's progress, or null when it tells none. */
export function importPercent(p: { phase: string; current: number | null; total: number | null }): number | null {
  if ((p.phase === "files" || p.phase === "mods") && p.current !== null && p.total !== null && p.total > 0) return (p.current / p.total) * 100;
  return null;
}

export function importBarPercent(p: { current: number | null; total: number | null } | null): number {
  if (!p || p.total === null || p.total <= 0) return 0;
  return Math.min(100, Math.max(0, Math.round(((p.current ?? 0) / p.total) * 100)));
}

/** The type chip of a project in the interface language; a type the catalogue does not name shows as sent. */
export function typeBadge(t: (key: string) => string, projectType: string): string {
  const key = `mods.typeBadge.${projectType}`;
  const text = /^[a-z]+$/.test(projectType) ? t(key) : key;
  return text === key ? projectType : text;
}

export const IMPORT_PHASE_KEYS: Record<string, string> = {
  start: "mods.modpackImport.start",
  overrides: "mods.modpackImport.overrides",
  files: "mods.modpackImport.files",
  mods: "mods.modpackImport.files",
  done: "mods.modpackImport.done",
};

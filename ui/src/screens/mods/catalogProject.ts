// The catalog's project page: the details and versions of both providers, the project's web page,
// the install outcomes and a modpack import's progress.
import { loadersAlsoRun, type CurseForgeFileItem, type CurseForgeModDetails, type ModrinthResolvedDownload } from "../../bridge/generated";
import { folderFor, type CatalogProject, type ContentType, type LoaderFilter, type Provider } from "./catalogTypes";
import { safeAddress } from "./description";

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

/** The loaders whose mods a build with `loader` runs, as the back end asks for them: its own, then
 * those its builds also run (a Quilt build runs Fabric mods); none for "any". */
export function buildLoaders(loader: LoaderFilter): string[] {
  if (loader === "any") return [];
  return [loader, ...(loadersAlsoRun[loader] ?? [])];
}

const runsOneOf = (loader: LoaderFilter, fileLoaders: readonly string[]) => {
  const have = fileLoaders.map((l) => l.toLowerCase());
  return buildLoaders(loader).some((l) => have.includes(l));
};

/** The versions a filter shows, as `CatalogVersion`s. Modrinth lists must match; CurseForge only when not empty. */
export function modrinthVersions(list: readonly Record<string, unknown>[], gameVersion: string, loader: LoaderFilter, type: ContentType): CatalogVersion[] {
  return list.flatMap((v) => {
    const games = Array.isArray(v.game_versions) ? (v.game_versions as string[]) : [];
    const loaders = Array.isArray(v.loaders) ? (v.loaders as string[]) : [];
    if (gameVersion && !games.includes(gameVersion)) return [];
    if (type === "mod" && loader !== "any" && !runsOneOf(loader, loaders)) return [];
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
    if (type === "mod" && loader !== "any" && f.loaders.length > 0 && !runsOneOf(loader, f.loaders)) return [];
    return [{ id: String(f.id), version_number: f.displayName, game_versions: f.gameVersions, loaders: f.loaders, file_url: f.downloadUrl ?? "", filename: f.fileName, sha1: null, sha512: null }];
  });
}

/** The Modrinth versions request's query: JSON arrays of the filters that apply (the game version; the build's loaders). */
export function modrinthVersionParams(gameVersion: string, loader: LoaderFilter, type: ContentType): URLSearchParams {
  const params = new URLSearchParams();
  if (gameVersion) params.set("game_versions", JSON.stringify([gameVersion]));
  if (type === "mod" && loader !== "any") params.set("loaders", JSON.stringify(buildLoaders(loader)));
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
  if (skipped > 0) return { key: "mods.saveSuccessWithDepsSkipped", vars: { count: downloaded, skipped } };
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

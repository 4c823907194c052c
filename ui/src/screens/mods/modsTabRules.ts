// The Mods tab's rules that need no screen: which projects the list shows, when the filters are
// locked to the profile or changed from their defaults, and the texts of a failed load.
import { errorTextOr, recentToProject, type CatalogProject, type ContentType, type Environment, type Provider, type RecentProject, type SortId, type Source } from "./catalogModel";
import { safeAddress } from "./description";
import { CURSEFORGE_SITE_URL, MODRINTH_SITE_URL } from "./sites";

export const siteFor = (p: Provider) => (p === "modrinth" ? MODRINTH_SITE_URL : CURSEFORGE_SITE_URL);

/** The version and loader pickers follow the selected profile until the player unlocks them. */
export const filtersLocked = (profileId: string | null, contentType: ContentType, unlocked: boolean) => Boolean(profileId) && contentType !== "modpack" && !unlocked;

/** The projects of the chosen source: the recent ones of this provider and type, or the search's hits. */
export function listedProjects(
  source: Source,
  recent: readonly RecentProject[],
  provider: Provider,
  contentType: ContentType,
  modrinthHits: CatalogProject[],
  curseHits: CatalogProject[],
): CatalogProject[] {
  if (source === "recent") return recent.filter((r) => r.provider === provider && r.contentType === contentType).map(recentToProject);
  return provider === "modrinth" ? modrinthHits : curseHits;
}

/** The cards shown and the count the pager pages over. */
export function shownProjects(listed: CatalogProject[], source: Source, installedOnly: boolean, installedKeys: ReadonlySet<string>, total: number) {
  const shown = installedOnly ? listed.filter((p) => installedKeys.has(p.key)) : listed;
  const shownTotal = source === "recent" ? listed.length : installedOnly ? shown.length : total;
  return { shown, shownTotal };
}

/** The keys whose known file names meet one of the profile's files. */
export const installedKeysOf = (keys: readonly string[], fileNames: ReadonlyMap<string, string[]>, installedFiles: ReadonlySet<string>) =>
  keys.filter((k) => (fileNames.get(k) ?? []).some((f) => installedFiles.has(f)));

/** A modpack is never marked installed: installing one makes a new profile. */
export const installedShown = (contentType: ContentType, installedKeys: ReadonlySet<string>, key: string) => contentType !== "modpack" && installedKeys.has(key);

/** Whether any filter of the side panel differs from its default, so the reset button shows. */
export const filtersChanged = (f: { categories: readonly string[]; client: Environment; server: Environment; installedOnly: boolean; sort: SortId }) =>
  f.categories.length > 0 || f.client !== "any" || f.server !== "any" || f.installedOnly || f.sort !== "downloads";

/** The release versions among Modrinth's game version tags. */
export const releaseVersions = (tags: readonly { version?: unknown; version_type?: unknown }[]) =>
  tags.filter((v) => v.version_type === "release" && typeof v.version === "string").map((v) => v.version as string);

/** The chosen game version, cleared when the new list no longer holds it. */
export const keptGameVersion = (current: string, list: readonly string[]) => (current && !list.includes(current) ? "" : current);

/** A CurseForge category as the filter lists it; a category without a slug is named by its id. */
export const curseforgeCategory = (c: { id: number | string; name: string; slug?: string | null }) => ({ id: String(c.id), name: c.name, slug: c.slug || String(c.id) });

/** How long a Modrinth search may take, head and body, before it counts as unreachable. */
export const SEARCH_TIMEOUT_MS = 15_000;

/** The status of a failed answer, when the failure was one. */
const statusOf = (e: unknown) => (e && typeof e === "object" && typeof (e as { status?: unknown }).status === "number" ? (e as { status: number }).status : null);

/**
 * The text of a failed catalog load: CurseForge's own error where it gave one; for Modrinth, busy
 * when it answered 429 or a 5xx, else (no answer in time, no connection, an answer that is not the
 * catalog's) unreachable.
 */
export function loadFailureText(provider: Provider, e: unknown, t: (key: string) => string) {
  if (provider === "curseforge") return errorTextOr(e, t("mods.downloadFailedCurseforge"));
  const status = statusOf(e);
  return status !== null && (status === 429 || status >= 500) ? t("mods.catalogBusy") : t("mods.catalogUnreachable");
}

/** A pack file the installation could not fetch, as the warning names it: the project's own page when
 * CurseForge gave an http(s) one, else the site's page for the project's id (which leads to it). */
export function missingFileShown(f: { projectId: number; fileId: number; fileName: string | null; projectName: string | null; projectUrl: string | null }) {
  return {
    key: `${f.projectId}/${f.fileId}`,
    file: f.fileName || `${f.projectId}/${f.fileId}`,
    project: f.projectName || String(f.projectId),
    link: safeAddress(f.projectUrl) ?? `${CURSEFORGE_SITE_URL}/projects/${f.projectId}`,
  };
}

// The versions manager's rules that need no screen: entries per loader, installed marks, the
// install target of each loader, the installer log, the version filter and the delete plan.
import type { ProfileSummary, VersionInstallDetails, VersionListEntry } from "../../bridge/generated";
import { forgeInstallerOnMaven } from "../../bridge/origins";

export const LOADERS = ["vanilla", "fabric", "quilt", "forge", "neoforge"] as const;
export type Loader = (typeof LOADERS)[number];

export const INSTALL_LOG_LIMIT = 200;
const INSTALLER_TAGS = ["[Vanilla]", "[Fabric]", "[Quilt]", "[Forge]"];

export interface ManagerEntry {
  id: string;
  version_type: string;
  url?: string | null;
  release_time: string;
  installer_url?: string | null;
  loader: string;
}

export interface InstalledSets {
  versions: ReadonlySet<string>;
  fabric: ReadonlySet<string>;
  quilt: ReadonlySet<string>;
}

export interface ForgeBuildLike {
  id?: unknown;
  mc_version?: unknown;
  forge_build?: unknown;
  installer_url?: unknown;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function entriesFromList(loader: string, list: readonly VersionListEntry[]): ManagerEntry[] {
  return list.map((v) => ({ ...v, loader }));
}

/** Forge and NeoForge builds as entries; a build without an id is left out. */
export function entriesFromBuilds(loader: "forge" | "neoforge", answer: unknown): ManagerEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((b: ForgeBuildLike) => {
    const id = text(b?.id);
    if (!id) return [];
    return [{ id, version_type: loader, release_time: "", installer_url: text(b.installer_url) || null, loader }];
  });
}

/** The game version an entry belongs to. */
export function baseGameVersion(entry: Pick<ManagerEntry, "id" | "loader">): string {
  const marker = entry.loader === "forge" ? "-forge-" : entry.loader === "neoforge" ? "-neoforge-" : null;
  if (!marker) return entry.id;
  const at = entry.id.lastIndexOf(marker);
  return at >= 0 ? entry.id.slice(0, at) : entry.id;
}

export function isInstalled(entry: ManagerEntry, sets: InstalledSets): boolean {
  if (entry.loader === "fabric") return sets.fabric.has(entry.id);
  if (entry.loader === "quilt") return sets.quilt.has(entry.id);
  return sets.versions.has(entry.id);
}

/**
 * The Forge version id and installer address for an install with a chosen loader version; a build
 * the Forge list does not know is fetched from `forgeMirror` (the Forge maven mirror's address).
 */
export function forgeTarget(
  entry: ManagerEntry,
  loaderVersion: string | null,
  builds: readonly ForgeBuildLike[],
  forgeMirror: string,
): { versionId: string; installerUrl: string | null } {
  if (!loaderVersion) return { versionId: entry.id, installerUrl: entry.installer_url || null };
  const game = baseGameVersion(entry);
  const known = builds.find((b) => text(b.mc_version) === game && text(b.forge_build) === loaderVersion);
  return {
    versionId: text(known?.id) || `${game}-forge-${loaderVersion}`,
    installerUrl: text(known?.installer_url) || forgeInstallerOnMaven(forgeMirror, game, loaderVersion),
  };
}

export interface LogLine {
  line: string;
  source: "stdout" | "stderr";
}

/** An installer's line from a "game-console-line" payload, or null for anything else. */
export function installerLine(payload: unknown): LogLine | null {
  let line: string;
  let source: LogLine["source"] = "stdout";
  if (typeof payload === "string") line = payload;
  else if (payload && typeof payload === "object" && typeof (payload as { line?: unknown }).line === "string") {
    line = (payload as { line: string }).line;
    source = (payload as { source?: unknown }).source === "stderr" ? "stderr" : "stdout";
  } else return null;
  if (!line) return null;
  const head = line.trimEnd();
  return INSTALLER_TAGS.some((tag) => head.startsWith(tag)) ? { line, source } : null;
}

export function appendLine(log: readonly LogLine[], line: LogLine): LogLine[] {
  const next = [...log, line];
  return next.length > INSTALL_LOG_LIMIT ? next.slice(next.length - INSTALL_LOG_LIMIT) : next;
}

/** The entries whose id contains the trimmed search text, in any case. */
export function matchingEntries(entries: readonly ManagerEntry[], search: string): ManagerEntry[] {
  const needle = search.trim().toLowerCase();
  return needle ? entries.filter((e) => e.id.toLowerCase().includes(needle)) : entries.slice();
}

/** Enter in the search field: the entry named exactly (any case), else the first listed one. */
export function entryForEnter(entries: readonly ManagerEntry[], search: string): ManagerEntry | null {
  const needle = search.trim().toLowerCase();
  const listed = matchingEntries(entries, search);
  return listed.find((e) => e.id.toLowerCase() === needle) ?? listed[0] ?? null;
}

export type DeletePlan =
  | { kind: "nothing" }
  | { kind: "choice"; gameVersion: string; loaderSuffix: string }
  | { kind: "simple"; scope: "game" | "loader" | "all" };

export function deletePlan(entry: ManagerEntry, details: VersionInstallDetails): DeletePlan {
  const { hasGameFiles, hasLoader } = details;
  if (!hasGameFiles && !hasLoader) return { kind: "nothing" };
  if (entry.loader !== "vanilla" && hasGameFiles && hasLoader) {
    const versions = details.loaderVersions ?? [];
    return { kind: "choice", gameVersion: details.gameVersion, loaderSuffix: versions.length ? ` (${versions.join(", ")})` : "" };
  }
  return { kind: "simple", scope: hasGameFiles && hasLoader ? "all" : hasGameFiles ? "game" : "loader" };
}

/** The names of the builds a removal leaves without their game: every build of the game version
 * (for a loader's entry, those of that loader), in the order the profiles list them. */
export function buildsUsing(
  entry: Pick<ManagerEntry, "loader">,
  details: Pick<VersionInstallDetails, "gameVersion">,
  profiles: readonly Pick<ProfileSummary, "name" | "game_version" | "loader">[],
): string[] {
  return profiles
    .filter((p) => p.game_version === details.gameVersion && (entry.loader === "vanilla" || (p.loader ?? "").toLowerCase() === entry.loader))
    .map((p) => p.name);
}

/** Release time in the interface language's locale, or a dash. */
export function formatReleaseTime(value: string, locale: string): string {
  if (!value) return "—";
  const at = new Date(value);
  if (Number.isNaN(at.getTime())) return value;
  try {
    return at.toLocaleString(locale);
  } catch {
    return at.toISOString();
  }
}

/** The loader versions of a "fetch_*_loaders" answer. */
export function loaderVersionsOf(answer: unknown): string[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((v) => (v && typeof v === "object" && typeof (v as { version?: unknown }).version === "string" ? [(v as { version: string }).version] : []));
}

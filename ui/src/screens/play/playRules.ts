// The Play tab's rules, free of React: loaders, version records and their texts, what counts as
// installed, how a selection is chosen, the recent profiles and the install progress.
import type { DownloadProgress, ProfileSummary, VersionListEntry } from "../../bridge/generated";

export const LOADERS = ["vanilla", "fabric", "forge", "quilt", "neoforge"] as const;
export type Loader = (typeof LOADERS)[number];

export const LOADER_NAMES: Record<Loader, string> = {
  vanilla: "Vanilla",
  fabric: "Fabric",
  forge: "Forge",
  quilt: "Quilt",
  neoforge: "NeoForge",
};

export const LOADER_STORAGE_KEY = "selected_loader";
export const selectedVersionKey = (loader: Loader) => `selected_version_id_${loader}`;

export function asLoader(value: unknown): Loader | null {
  return typeof value === "string" && (LOADERS as readonly string[]).includes(value) ? (value as Loader) : null;
}

/** A Forge build as the back end lists it. */
export interface ForgeBuild {
  id: string;
  mc_version: string;
  forge_build: string;
  installer_url: string;
}

/** A NeoForge build as the back end lists it. */
export interface NeoForgeBuild {
  id: string;
  mc_version: string;
  neoforge_build: string;
  installer_url: string;
}

/** One entry of the version picker: a game version, or a Forge or NeoForge build. */
export type VersionRecord = Partial<VersionListEntry> & Partial<ForgeBuild> & Partial<NeoForgeBuild> & { id: string };

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function isForgeRecord(r: VersionRecord | null | undefined): r is VersionRecord & ForgeBuild {
  return !!r && typeof r.forge_build === "string" && typeof r.installer_url === "string";
}

export function isNeoForgeRecord(r: VersionRecord | null | undefined): r is VersionRecord & NeoForgeBuild {
  return !!r && typeof r.neoforge_build === "string" && typeof r.installer_url === "string";
}

/** The records of an answer the back end does not type yet: objects with a text id. */
export function readVersionRecords(value: unknown): VersionRecord[] {
  if (!Array.isArray(value)) return [];
  return value.filter((r): r is VersionRecord => !!r && typeof r === "object" && typeof (r as { id?: unknown }).id === "string");
}

export function pickerLabel(r: VersionRecord): string {
  if (isForgeRecord(r)) return `${r.mc_version} (Forge ${r.forge_build})`;
  if (isNeoForgeRecord(r)) return `${r.mc_version} (NeoForge ${r.neoforge_build})`;
  return r.id;
}

export function downloadLabel(r: VersionRecord): string {
  if (isForgeRecord(r)) return `Forge ${r.mc_version}-${r.forge_build}`;
  if (isNeoForgeRecord(r)) return `NeoForge ${r.mc_version}-${r.neoforge_build}`;
  return r.id;
}

/** The version folder a NeoForge build installs into. */
export function neoForgeVersionId(r: NeoForgeBuild): string {
  const id = text(r.id).trim();
  if (id) return id;
  const mc = text(r.mc_version).trim();
  const build = text(r.neoforge_build).trim();
  if (!mc || !build) throw new Error("invalid NeoForge version");
  return `${mc}-neoforge-${build}`;
}

export interface InstalledFacts {
  loader: Loader;
  installedIds: ReadonlySet<string>;
  /** Fabric or Quilt: the game versions that have the loader installed. */
  loaderGameVersions: ReadonlySet<string>;
  /** Fabric or Quilt: the installed loader version folder of the selected game version (of the
   * pinned loader version when the active build names one). */
  loaderProfileId: string | null;
  /** Fabric or Quilt: the loader version the active build names for the selected game version. */
  pinnedLoaderVersion?: string | null;
}

export function isInstalled(record: VersionRecord | null, facts: InstalledFacts): boolean {
  if (!record) return false;
  if ((facts.loader === "fabric" || facts.loader === "quilt") && !isForgeRecord(record)) {
    // A build pinned to its loader is ready only with that loader; another one of its game version
    // is not the build the player set up.
    if (facts.pinnedLoaderVersion) return !!facts.loaderProfileId;
    return !!facts.loaderProfileId || facts.loaderGameVersions.has(record.id);
  }
  return facts.installedIds.has(record.id);
}

/** The ids the picker tints as installed. */
export function pickerInstalledIds(facts: InstalledFacts): ReadonlySet<string> {
  return facts.loader === "fabric" || facts.loader === "quilt" ? facts.loaderGameVersions : facts.installedIds;
}

/** The selection after a list loaded: a pending request, else the stored id, else the first record. */
export function chooseSelected(list: readonly VersionRecord[], pendingGameVersion: string | null, storedId: string | null): VersionRecord | null {
  const wanted = pendingGameVersion ?? storedId;
  return (wanted !== null ? list.find((r) => r.id === wanted) : undefined) ?? list[0] ?? null;
}

/** The first record that matches a profile's game version and loader version. */
export function recordForProfile(list: readonly VersionRecord[], gameVersion: string, loaderVersion: string | null | undefined): VersionRecord | null {
  const g = gameVersion;
  const v = (loaderVersion ?? "").trim();
  return (
    list.find((r) => {
      if (isForgeRecord(r)) return v ? r.id === `${g}-forge-${v}` || (r.mc_version === g && r.forge_build === v) : r.mc_version === g || r.id === g;
      if (isNeoForgeRecord(r)) return v ? r.id === `${g}-neoforge-${v}` || (r.mc_version === g && r.neoforge_build === v) : r.mc_version === g || r.id === g;
      return r.id === g;
    }) ?? null
  );
}

/** The Fabric or Quilt loader version the active build names for the selected record, or null
 * when it names none (or is of another loader or game version): the list's newest is then chosen. */
export function pinnedLoaderVersion(
  loader: Loader,
  record: VersionRecord | null,
  profile: { game_version: string; loader?: string | null; loader_version?: string | null } | null,
): string | null {
  if ((loader !== "fabric" && loader !== "quilt") || !record || !profile) return null;
  if (isForgeRecord(record) || isNeoForgeRecord(record)) return null;
  if ((profile.loader ?? "").toLowerCase() !== loader || profile.game_version !== record.id) return null;
  return (profile.loader_version ?? "").trim() || null;
}

export type MainButtonKey = "app.playAction.launching" | "app.playAction.stop" | "app.playAction.play" | "app.playAction.install";

export function mainButtonKey(s: { launching: boolean; running: boolean; stopping: boolean; installed: boolean }): MainButtonKey {
  if (s.launching) return "app.playAction.launching";
  if (s.running || s.stopping) return "app.playAction.stop";
  return s.installed ? "app.playAction.play" : "app.playAction.install";
}

export function searchVersions(list: readonly VersionRecord[], query: string): VersionRecord[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((r) => pickerLabel(r).toLowerCase().includes(q) || r.id.toLowerCase().includes(q));
}

/** Enter in the picker's search: an exact id, else an exact label, else the first match. */
export function pickForQuery(list: readonly VersionRecord[], query: string): VersionRecord | null {
  const q = query.trim().toLowerCase();
  if (!q) return null;
  return (
    list.find((r) => r.id.toLowerCase() === q) ??
    list.find((r) => pickerLabel(r).toLowerCase() === q) ??
    searchVersions(list, query)[0] ??
    null
  );
}

const SNAPSHOT_PATTERNS = [/^\d{2}w\d{2}[a-z]$/i, /^\d+\.\d+(\.\d+)?-pre\d+$/i, /^\d+\.\d+(\.\d+)?-rc\d+$/i, /^\d+\.\d+(\.\d+)?-snapshot$/i];

export function looksLikeSnapshot(query: string): boolean {
  const q = query.trim();
  return SNAPSHOT_PATTERNS.some((p) => p.test(q));
}

/** The four most recently played profiles (ties by play time). */
export function recentProfiles<P extends Pick<ProfileSummary, "last_played_at" | "play_time_seconds">>(profiles: readonly P[]): P[] {
  const n = (v: number | null | undefined) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return [...profiles]
    .sort((a, b) => n(b.last_played_at) - n(a.last_played_at) || n(b.play_time_seconds) - n(a.play_time_seconds))
    .slice(0, 4);
}

/** The width of the install bar in percent, and whether a real count is known. */
export function progressView(progress: DownloadProgress | null): { width: number; known: boolean } {
  const p = progress?.percent;
  const width = typeof p === "number" && Number.isFinite(p) ? Math.min(100, Math.max(0, Math.round(p))) : 0;
  return { width, known: !!progress && typeof progress.total === "number" && progress.total > 0 };
}

/** The address a vanilla launch passes on, so that the back end reads the description afresh. */
export function launchVersionUrl(loader: Loader, record: VersionRecord): string | null {
  if (loader !== "vanilla" || isForgeRecord(record) || isNeoForgeRecord(record)) return null;
  return record.version_type !== "custom" && record.url ? record.url : null;
}

/** The version folder the Play tab launches. */
export function launchVersionId(loader: Loader, record: VersionRecord, loaderProfileId: string | null): string {
  if ((loader === "fabric" || loader === "quilt") && loaderProfileId) return loaderProfileId;
  return record.id;
}

/** One install's command, chosen by the loader and the record. */
export type InstallStep =
  | { kind: "local"; versionId: string }
  | { kind: "vanilla"; versionId: string; versionUrl: string }
  | { kind: "fabric"; gameVersion: string; loaderVersion: string | null }
  | { kind: "quilt"; gameVersion: string; loaderVersion: string | null }
  | { kind: "forge"; versionId: string; installerUrl: string }
  | { kind: "neoforge"; versionId: string }
  | { kind: "neoforge-for-game"; gameVersion: string }
  | { kind: "unknown" };

/** `pinned`: the loader version the active build names (Fabric, Quilt), null for the list's newest. */
export function installStep(loader: Loader, r: VersionRecord, pinned: string | null = null): InstallStep {
  const plain = !isForgeRecord(r) && !isNeoForgeRecord(r);
  if (loader === "vanilla" && plain) {
    return r.version_type === "custom" || !r.url ? { kind: "local", versionId: r.id } : { kind: "vanilla", versionId: r.id, versionUrl: r.url };
  }
  if (loader === "fabric" && plain) return { kind: "fabric", gameVersion: r.id, loaderVersion: pinned };
  if (loader === "quilt" && plain) return { kind: "quilt", gameVersion: r.id, loaderVersion: pinned };
  if (loader === "forge" && isForgeRecord(r)) return { kind: "forge", versionId: r.id, installerUrl: r.installer_url };
  if (loader === "neoforge" && isNeoForgeRecord(r)) return { kind: "neoforge", versionId: neoForgeVersionId(r) };
  if (loader === "neoforge" && plain) return { kind: "neoforge-for-game", gameVersion: r.id };
  return { kind: "unknown" };
}

/** The version folder an install fills (the job's name in the downloads overlay). */
export function installVersionId(r: VersionRecord): string {
  return isNeoForgeRecord(r) ? neoForgeVersionId(r) : r.id;
}

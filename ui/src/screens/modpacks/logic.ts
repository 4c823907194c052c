// The Modpacks tab's rules that need no screen: groups and their storage, the search, the layout,
// default names, file filters, the resource-pack move and the texts built from several parts.
import type { ProfileSummary } from "../../bridge/generated";

export const GROUP_COLORS = ["purple", "orange", "red", "yellow", "green"] as const;
export type GroupColor = (typeof GROUP_COLORS)[number];

export interface ProfileGroup {
  id: string;
  name: string;
  color: GroupColor;
  profileIds: string[];
  collapsed: boolean;
}

export const STORAGE = {
  selectedProfile: "modpacks_selected_profile_id",
  layout: "modpacks_profiles_layout",
  groups: "modpacks_profile_groups",
  consoleExpanded: "modpack_manage_console_expanded",
  mainWidthFrac: "modpack_manage_main_width_frac",
} as const;

export type Layout = "list" | "grid";
export const readLayout = (raw: string | null): Layout => (raw === "grid" ? "grid" : "list");

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** Each id stays only in the first group (in array order) that lists it, once. */
export function applyCrossGroupRule(groups: ProfileGroup[]): ProfileGroup[] {
  const seen = new Set<string>();
  return groups.map((g) => {
    const ids: string[] = [];
    for (const id of g.profileIds) {
      if (seen.has(id)) continue;
      seen.add(id);
      ids.push(id);
    }
    return ids.length === g.profileIds.length ? g : { ...g, profileIds: ids };
  });
}

/** The stored groups; anything malformed is left out, and unreadable text gives none. */
export function readGroups(raw: string | null): ProfileGroup[] {
  if (raw === null) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    const groups: ProfileGroup[] = [];
    for (const g of parsed) {
      if (!isObject(g) || typeof g.id !== "string" || typeof g.name !== "string") continue;
      if (!GROUP_COLORS.includes(g.color as GroupColor) || !Array.isArray(g.profileIds)) continue;
      const ids = [...new Set(g.profileIds.filter((x): x is string => typeof x === "string"))];
      groups.push({ id: g.id, name: g.name, color: g.color as GroupColor, profileIds: ids, collapsed: Boolean(g.collapsed) });
    }
    return applyCrossGroupRule(groups);
  } catch {
    return [];
  }
}

export function newGroupId(now: number = Date.now(), random: number = Math.random()): string {
  return `grp_${now}_${random.toString(36).slice(2, 9)}`;
}

const withoutIds = (groups: ProfileGroup[], ids: Set<string>) =>
  groups.map((g) => (g.profileIds.some((id) => ids.has(id)) ? { ...g, profileIds: g.profileIds.filter((id) => !ids.has(id)) } : g));
const withoutEmpty = (groups: ProfileGroup[]) => groups.filter((g) => g.profileIds.length > 0);

/** Drops ids of profiles that no longer exist; answers the same array when nothing changed. */
export function pruneGroups(groups: ProfileGroup[], existing: readonly string[]): ProfileGroup[] {
  const known = new Set(existing);
  const next = applyCrossGroupRule(groups.map((g) => ({ ...g, profileIds: g.profileIds.filter((id) => known.has(id)) })));
  return JSON.stringify(next) === JSON.stringify(groups) ? groups : next;
}

/** A drop: on a group id the ids join it (after its own), on null they become ungrouped. */
export function dropProfiles(groups: ProfileGroup[], target: string | null, ids: readonly string[]): ProfileGroup[] {
  if (ids.length === 0) return groups;
  const moved = new Set(ids);
  if (target === null) return withoutEmpty(withoutIds(groups, moved));
  const next = groups.map((g) => {
    if (g.id === target) {
      const extra = ids.filter((id) => !g.profileIds.includes(id));
      return extra.length ? { ...g, profileIds: [...g.profileIds, ...extra] } : g;
    }
    return g.profileIds.some((id) => moved.has(id)) ? { ...g, profileIds: g.profileIds.filter((id) => !moved.has(id)) } : g;
  });
  return applyCrossGroupRule(withoutEmpty(next));
}

export interface GroupDraft {
  name: string;
  color: GroupColor;
  profileIds: string[];
}

/**
 * Saves the group dialog: an edited group (still present) moves to the end with exactly the chosen
 * ids; a new one is appended. Chosen ids leave every other group and empty groups go.
 */
export function saveGroup(groups: ProfileGroup[], editingId: string | null, draft: GroupDraft, makeId = newGroupId): ProfileGroup[] {
  const name = draft.name.trim();
  const chosen = new Set(draft.profileIds);
  const edited = editingId === null ? undefined : groups.find((g) => g.id === editingId);
  if (edited) {
    const others = withoutEmpty(withoutIds(groups.filter((g) => g.id !== edited.id), chosen));
    return applyCrossGroupRule([...others, { ...edited, name, color: draft.color, profileIds: [...draft.profileIds] }]);
  }
  const kept = chosen.size ? withoutEmpty(withoutIds(groups, chosen)) : groups;
  return applyCrossGroupRule([...kept, { id: makeId(), name, color: draft.color, profileIds: [...draft.profileIds], collapsed: false }]);
}

export function deleteGroup(groups: ProfileGroup[], id: string): ProfileGroup[] {
  return withoutEmpty(groups.filter((g) => g.id !== id));
}

export function matchesSearch(profile: Pick<ProfileSummary, "name" | "game_version">, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return (profile.name ?? "").toLowerCase().includes(q) || (profile.game_version ?? "").toLowerCase().includes(q);
}

// ---- create view ----

export const LOADERS = [
  { id: "vanilla", name: "Vanilla" },
  { id: "forge", name: "Forge" },
  { id: "fabric", name: "Fabric" },
  { id: "quilt", name: "Quilt" },
  { id: "neoforge", name: "NeoForge" },
] as const;
export type LoaderId = (typeof LOADERS)[number]["id"];

export const NAME_LIMIT = 50;

export function loaderName(loader: string): string {
  return LOADERS.find((l) => l.id === loader)?.name ?? loader;
}

/** "Fabric 1.20" for Fabric and 1.20.1; a version without two numeric parts stays whole. */
export function defaultProfileName(loader: string, gameVersion: string): string {
  const parts = gameVersion.split(".");
  const short = parts.length >= 2 && /^\d+$/.test(parts[0]) && /^\d+$/.test(parts[1]) ? `${parts[0]}.${parts[1]}` : gameVersion;
  return `${loaderName(loader)} ${short}`.slice(0, NAME_LIMIT);
}

export interface LoaderVersionEntry {
  version: string;
  channel?: string | null;
}

/** The chosen loader version when the list still has it, else the first stable one, else the first. */
export function keepOrDefaultLoaderVersion(list: readonly LoaderVersionEntry[], chosen: string): string {
  if (chosen && list.some((e) => e.version === chosen)) return chosen;
  return (list.find((e) => e.channel === "stable") ?? list[0])?.version ?? "";
}

/** The text of a failure for a toast's {msg}. */
export function errorMessage(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === "string") return e;
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}

// ---- manage view ----

export const CONTENT_TABS = ["mods", "resourcepacks", "shaderpacks"] as const;
export type ContentTab = (typeof CONTENT_TABS)[number];

export const TAB_EXTENSIONS: Record<ContentTab, string[]> = {
  mods: ["jar"],
  shaderpacks: ["zip"],
  resourcepacks: ["zip", "rar", "7z", "mcpack"],
};

const extensionOf = (path: string) => {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
};

export function filesForTab(paths: readonly string[], tab: ContentTab): string[] {
  return paths.filter((p) => TAB_EXTENSIONS[tab].includes(extensionOf(p)));
}

export const FRACTION_DEFAULT = 0.68;
export const FRACTION_MIN = 0.22;
export const FRACTION_MAX = 0.9;

export function readFraction(raw: string | null): number {
  if (raw === null || raw.trim() === "") return FRACTION_DEFAULT;
  const n = Number(raw);
  return Number.isFinite(n) && n >= FRACTION_MIN && n <= FRACTION_MAX ? n : FRACTION_DEFAULT;
}

export const clampFraction = (n: number) => Math.min(FRACTION_MAX, Math.max(FRACTION_MIN, n));

/** Moves the item at `from` to `to` (indices of the list before the move). */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(Math.min(to, next.length), 0, item);
  return next;
}

// ---- version change ----

export interface IncompatibleItem {
  title?: string | null;
  filename?: string | null;
}

/** The toast after a version change: its kind, key and parameters. A compatibility check that failed (`checkFailed`, its error text) is said before anything else: no mod was judged. */
export function versionChangeMessage(
  updated: number,
  incompatible: readonly IncompatibleItem[],
  more: (count: number) => string,
  checkFailed: string | null = null,
): { kind: "success" | "warning"; key: string; params?: Record<string, string | number> } {
  if (checkFailed !== null) return { kind: "warning", key: "modpacks.changeVersion.incompatibleCheckFailed", params: { msg: checkFailed } };
  const names = incompatible.map((i) => (i.title || i.filename || "").trim()).filter(Boolean);
  const mods = names.slice(0, 8).join(", ");
  const rest = names.length > 8 ? more(names.length - 8) : "";
  if (updated > 0 && names.length) return { kind: "warning", key: "modpacks.changeVersion.successWithUpdatesAndIncompatible", params: { count: updated, mods, more: rest } };
  if (updated > 0) return { kind: "success", key: "modpacks.changeVersion.successWithContentUpdates", params: { count: updated } };
  if (names.length) return { kind: "warning", key: "modpacks.changeVersion.successWithIncompatible", params: { mods, more: rest } };
  return { kind: "success", key: "modpacks.changeVersion.success" };
}

/** System memory for the memory slider: a finite answer of at least 1 rounded into 1..64, else 16. */
export function systemMemoryFrom(answer: unknown): number {
  return typeof answer === "number" && Number.isFinite(answer) && answer >= 1 ? Math.min(64, Math.max(1, Math.round(answer))) : 16;
}

// ---- screenshots ----

/** Thumbnails in order of arrival; the earliest leaves once more than `limit` are held. */
export function addThumbnail(cache: ReadonlyMap<string, string>, name: string, uri: string, limit = 48): Map<string, string> {
  const next = new Map(cache);
  next.delete(name);
  next.set(name, uri);
  while (next.size > limit) next.delete(next.keys().next().value as string);
  return next;
}

/** A seconds-since-epoch time as a short date and time, or "—". */
export function formatShortDateTime(seconds: unknown, locale: string): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "—";
  try {
    return new Date(seconds * 1000).toLocaleString(locale, { dateStyle: "short", timeStyle: "short" });
  } catch {
    return "—";
  }
}

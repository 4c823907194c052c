// The import view's rules that need no screen: the launchers to scan, a pack's job label, the found
// instances' order, and how a running import reads.
import type { CommandArgs } from "../../bridge";
import type { ExternalInstance } from "../../bridge/generated";
import type { ImportProgress } from "./calls";

export type LauncherType = CommandArgs<"list_importable_instances">["launcherType"];

export const LAUNCHER_TYPES: readonly { value: LauncherType; label: string | null }[] = [
  { value: "auto", label: null },
  { value: "multi_m_c", label: "MultiMC" },
  { value: "prism_launcher", label: "PrismLauncher" },
  { value: "a_t_launcher", label: "ATLauncher" },
  { value: "g_d_launcher", label: "GDLauncher" },
  { value: "curse_forge", label: "CurseForge" },
];

export type SortOrder = "name" | "date" | "size";

/** The picture of an instance whose own one is missing or cannot be shown. */
export const FALLBACK_ICON = "/launcher-assets/modpack_icon.png";

/** The job label of a pack file: its name without the folder and a final ".mrpack". */
export function mrpackLabel(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  return name.replace(/\.mrpack$/i, "") || "Modpack";
}

export function sortInstances(list: readonly ExternalInstance[], search: string, order: SortOrder): ExternalInstance[] {
  const q = search.trim().toLowerCase();
  const kept = q
    ? list.filter((i) => [i.display_name, i.path, i.loader, i.game_version].some((v) => (v ?? "").toLowerCase().includes(q)))
    : [...list];
  if (order === "name") kept.sort((a, b) => a.display_name.toLowerCase().localeCompare(b.display_name.toLowerCase()));
  else if (order === "date") kept.sort((a, b) => (b.last_modified ?? 0) - (a.last_modified ?? 0));
  else kept.sort((a, b) => (b.approx_size_bytes ?? 0) - (a.approx_size_bytes ?? 0));
  return kept;
}

type Translate = (key: string, vars?: Record<string, string | number>) => string;

/** The percent of a pack's download for its job card, or null outside the files phase. */
export const mrpackJobPercent = (p: ImportProgress): number | null =>
  p.phase === "files" && p.current !== null && p.total && p.total > 0 ? (p.current / p.total) * 100 : null;

/** The line over a running pack import. */
export function importProgressText(progress: ImportProgress | null, t: Translate): string {
  if (!progress) return t("modpacks.import.progress.importing");
  if (progress.phase === "start") return t("modpacks.import.progress.preparing");
  if (progress.phase === "overrides") return t("modpacks.import.progress.extractingOverrides");
  if (progress.phase === "files" && progress.total && progress.total > 0)
    return t("modpacks.import.progress.downloading", { current: progress.current ?? 0, total: progress.total, msg: progress.message ? ` — ${progress.message}` : "" });
  return t("modpacks.import.progress.importing");
}

/** The width of the import's bar, or null while the import tells no count. */
export const importBar = (progress: ImportProgress | null): number | null =>
  progress && progress.total && progress.total > 0 && progress.current !== null ? Math.round((progress.current / progress.total) * 100) : null;

/** The launcher an instance is imported as: its own, or the chosen one where it was not told. */
export const instanceLauncher = (instance: ExternalInstance, chosen: LauncherType): LauncherType =>
  instance.launcher_type === "unknown" || instance.launcher_type === "auto" ? chosen : instance.launcher_type;

/** The name a launcher choice shows; "auto" has none of its own. */
export const launcherLabelOf = (value: string, t: Translate) => LAUNCHER_TYPES.find((l) => l.value === value)?.label ?? t("modpacks.externalImport.auto");

/** The facts line of a found instance: loader, version, mod count and size, each when known. */
export const instanceFacts = (i: ExternalInstance, t: Translate, size: (n: number) => string) =>
  [i.loader, i.game_version, i.mods_count !== null ? t("common.format.modsMeta", { count: i.mods_count }) : null, i.approx_size_bytes !== null ? size(i.approx_size_bytes) : null]
    .filter(Boolean)
    .join(" • ");

// The instances of other launchers as the import step lists them.
import type { CommandArgs } from "../../bridge";
import type { ExternalInstance as ListedInstance } from "../../bridge/generated";
import type { Translator } from "../../i18n";

/** A launcher as the import commands name it. */
export type LauncherType = CommandArgs<"list_importable_instances">["launcherType"];

export const LAUNCHERS = ["auto", "prism_launcher", "multi_m_c", "curse_forge", "a_t_launcher", "g_d_launcher"] as const satisfies readonly LauncherType[];

const KNOWN: readonly string[] = [...LAUNCHERS, "unknown"];
const launcherOf = (v: unknown): LauncherType => (typeof v === "string" && KNOWN.includes(v) ? (v as LauncherType) : "unknown");

const NAMES: Record<string, string> = {
  prism_launcher: "Prism Launcher",
  multi_m_c: "MultiMC",
  curse_forge: "CurseForge",
  a_t_launcher: "ATLauncher",
  g_d_launcher: "GDLauncher",
};

/** What the step shows and imports of a listed instance. */
export type ExternalInstance = Pick<ListedInstance, "launcher_type" | "path" | "display_name" | "loader" | "game_version" | "icon_path" | "icon_data_uri">;

export function launcherLabel(id: string, t: Translator): string {
  if (id === "auto") return t("onboarding.import.launcherAuto");
  return NAMES[id] ?? t("onboarding.import.unknownLauncher");
}

export const instanceKey = (i: Pick<ExternalInstance, "launcher_type" | "path">) => `${i.launcher_type}::${i.path}`;

const str = (v: unknown) => (typeof v === "string" ? v : null);

function readInstance(v: unknown): ExternalInstance | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  const path = str(o.path);
  if (!path) return null;
  return {
    launcher_type: launcherOf(o.launcher_type),
    path,
    display_name: str(o.display_name) ?? path,
    loader: str(o.loader),
    game_version: str(o.game_version),
    icon_path: str(o.icon_path),
    icon_data_uri: str(o.icon_data_uri),
  };
}

/**
 * The instances of several scans: duplicates (same launcher and folder) once, sorted by display
 * name when `sort` is set. A null answer counts as empty.
 */
export function mergeScans(answers: readonly unknown[], sort = true): ExternalInstance[] {
  const seen = new Map<string, ExternalInstance>();
  for (const answer of answers) {
    if (!Array.isArray(answer)) continue;
    for (const raw of answer) {
      const i = readInstance(raw);
      if (i && !seen.has(instanceKey(i))) seen.set(instanceKey(i), i);
    }
  }
  const list = [...seen.values()];
  if (sort) list.sort((a, b) => a.display_name.toLowerCase().localeCompare(b.display_name.toLowerCase()));
  return list;
}

/** The launcher, game version and loader of a row, joined, empty parts left out. */
export function instanceSubtitle(i: ExternalInstance, t: Translator): string {
  return [launcherLabel(i.launcher_type, t), i.game_version ?? "", i.loader ?? ""].filter((p) => p).join(" · ");
}

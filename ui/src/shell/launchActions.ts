// The version id under which one profile is launched, from its game version and loader.
import type { CommandArgs, ProfileSummary } from "../bridge/generated";

type LoaderProfileLookup = "get_installed_fabric_profile_id" | "get_installed_quilt_profile_id";

/** The installed loader profile's version folder for a game version, or null when none is installed. */
export type VersionLookup = (cmd: LoaderProfileLookup, args: CommandArgs<LoaderProfileLookup>) => Promise<string | null>;

export async function versionIdForProfile(
  profile: Pick<ProfileSummary, "game_version" | "loader" | "loader_version">,
  lookup: VersionLookup,
  texts: { fabricNotInstalled: string; quiltNotInstalled: string },
): Promise<string> {
  const g = profile.game_version;
  const v = (profile.loader_version ?? "").trim() || null;
  const loader = (profile.loader ?? "").toLowerCase();
  if (loader === "fabric" || loader === "quilt") {
    const cmd = loader === "fabric" ? "get_installed_fabric_profile_id" : "get_installed_quilt_profile_id";
    const id = await lookup(cmd, { gameVersion: g, loaderVersion: v });
    if (!id) {
      throw new Error(loader === "fabric" ? texts.fabricNotInstalled : texts.quiltNotInstalled);
    }
    return id;
  }
  if (loader === "forge" && v) return `${g}-forge-${v}`;
  if (loader === "neoforge" && v) return `${g}-neoforge-${v}`;
  return g;
}

/** What the player is told when a game launched here ends; null when nothing needs saying. */
export function exitNotice(code: number | null, runMs: number | null): { kind: "error" | "warning"; code: number } | null {
  if (code !== null && code !== 0) return { kind: "error", code };
  if (runMs !== null && runMs < 5000) return { kind: "warning", code: code ?? 0 };
  return null;
}

const CRASH_WORDS = ["exception", "fatal", "crash", "ошибка"];

/** The status after the game's end: a running game whose last line looks like a crash crashed. */
export function statusAfterExit<S extends string>(status: S | "running", lastLine: string | null): S | "running" | "stopped" | "crashed" {
  if (status !== "running") return status;
  const lower = (lastLine ?? "").toLowerCase();
  return CRASH_WORDS.some((w) => lower.includes(w)) ? "crashed" : "stopped";
}

/** A play-time report applied to the profile list; `delta` is the whole seconds added. */
export function applyPlaytime<P extends { id: string; play_time_seconds: number }>(
  profiles: readonly P[],
  payload: { profile_id?: unknown; delta_seconds?: unknown; total_seconds?: unknown } | null | undefined,
): { profiles: P[] | null; delta: number } {
  const rawDelta = Number(payload?.delta_seconds ?? 0);
  const delta = Number.isFinite(rawDelta) && rawDelta > 0 ? Math.floor(rawDelta) : 0;
  const rawTotal = payload?.total_seconds;
  const total = typeof rawTotal === "number" && Number.isFinite(rawTotal) ? Math.max(0, Math.trunc(rawTotal)) : null;
  const id = typeof payload?.profile_id === "string" ? payload.profile_id : "";
  if (!id) return { profiles: null, delta };
  const next = profiles.map((p) => {
    if (p.id !== id) return p;
    if (total !== null) return { ...p, play_time_seconds: total };
    return delta > 0 ? { ...p, play_time_seconds: (p.play_time_seconds ?? 0) + delta } : p;
  });
  return { profiles: next, delta };
}

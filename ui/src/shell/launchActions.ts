// The version id under which one profile is launched, from its game version and loader.
import type { ProfileSummary } from "./types";

export type VersionLookup = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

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
    if (typeof id !== "string" || !id) {
      throw new Error(loader === "fabric" ? texts.fabricNotInstalled : texts.quiltNotInstalled);
    }
    return id;
  }
  if (loader === "forge" && v) return `${g}-forge-${v}`;
  if (loader === "neoforge" && v) return `${g}-neoforge-${v}`;
  return g;
}

/** A command's error as text; cancellations are told apart so they can be shown as info. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

export function isCancellation(text: string): boolean {
  const lower = text.toLowerCase();
  return text.includes("отменена") || lower.includes("cancelled") || lower.includes("canceled");
}

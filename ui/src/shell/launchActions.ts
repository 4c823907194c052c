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

/** A cancelled download is told apart so that it can be shown as info. */
export function isCancellation(text: string): boolean {
  const lower = text.toLowerCase();
  return text.includes("отменена") || lower.includes("cancelled") || lower.includes("canceled");
}

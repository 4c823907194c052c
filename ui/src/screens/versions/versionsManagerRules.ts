// The versions manager's rules that need no screen: which command lists a loader's versions, how a
// row and the choice of what to delete read, the reinstall dialog's state and the stored repair flag.
import type { DownloadProgress, VersionInstallDetails } from "../../bridge/generated";
import { readStored, writeStored } from "../../state/storage";
import type { ManagerEntry } from "./versionsModel";

export const REPAIR_FLAG_KEY = "skip_version_repair_prompt";

export const readFlag = () => readStored(REPAIR_FLAG_KEY) === "1";
export const writeFlag = (on: boolean) => writeStored(REPAIR_FLAG_KEY, on ? "1" : "0");

export interface ReinstallState {
  entry: ManagerEntry;
  gameVersion: string;
  selected: string | null;
  versions: string[];
  loading: boolean;
  listOpen: boolean;
}

export type LoaderListCommand = "fetch_fabric_loaders" | "fetch_quilt_loaders" | "fetch_forge_builds_for_game" | "fetch_neoforge_builds_for_game";

export const LOADER_LISTS: Record<string, LoaderListCommand> = {
  fabric: "fetch_fabric_loaders",
  quilt: "fetch_quilt_loaders",
  forge: "fetch_forge_builds_for_game",
  neoforge: "fetch_neoforge_builds_for_game",
};

/** The filled part of a row's progress bar, in percent (0 to 100). */
export const progressWidth = (p: Pick<DownloadProgress, "percent">) => Math.min(100, Math.max(0, p.percent));

/** The loader versions a partial deletion names, as " (a, b)", or nothing when there are none. */
export const loaderSuffix = (details: Pick<VersionInstallDetails, "loaderVersions">) => (details.loaderVersions.length ? ` (${details.loaderVersions.join(", ")})` : "");

/** The install whose lines the log shows: its version, and its failure's text once it failed. */
export interface InstallLogOf {
  version: string;
  failure: string | null;
}

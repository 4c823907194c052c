// Installs a profile's game version and loader before it can start: used by the create view and by
// the version change. The first failure ends the chain and reaches the caller.
import { invoke, logFailure } from "../../bridge";
import { forgeMirrorInstaller } from "../../bridge/origins";
import type { VersionListEntry } from "../../bridge/generated";
import type { Translator } from "../../i18n";
import type { NotificationKind } from "../host";
import { installedVersionsChanged } from "../play/installedVersions";
import { readForgeBuilds } from "./calls";

export interface InstallChainDeps {
  t: Translator;
  notify: (kind: NotificationKind, message: string) => void;
  prepareInstallConsole?: (profileId: string) => void;
  registerJob?: (job: { id: string; label: string; kind: "version" }) => void;
  finishJob?: (id: string) => void;
  /** Takes away the card of a job that did not finish. */
  removeJob?: (id: string) => void;
}

export interface InstallTarget {
  profileId: string;
  gameVersion: string;
  versionUrl: string;
  loader: string;
  loaderVersion: string | null;
}

export async function runInstallChain(target: InstallTarget, deps: InstallChainDeps): Promise<void> {
  try {
    await installChainSteps(target, deps);
  } finally {
    // Whatever part of the chain ran, the installed signs elsewhere read what is there now.
    installedVersionsChanged();
  }
}

async function installChainSteps(target: InstallTarget, deps: InstallChainDeps): Promise<void> {
  const { t, notify } = deps;
  const { gameVersion, loaderVersion } = target;
  await invoke("reset_download_cancel").catch((e) => logFailure("reset_download_cancel", e));
  deps.prepareInstallConsole?.(target.profileId);

  const installed = await invoke("list_installed_versions");
  if (!installed.includes(gameVersion)) {
    const jobId = `version:${gameVersion}`;
    deps.registerJob?.({ id: jobId, label: gameVersion, kind: "version" });
    notify("info", t("modpacks.toast.versionNotInstalled", { version: gameVersion }));
    try {
      await invoke("install_version", { versionId: gameVersion, versionUrl: target.versionUrl });
    } catch (e) {
      (deps.removeJob ?? deps.finishJob)?.(jobId);
      throw e;
    }
    deps.finishJob?.(jobId);
    notify("success", t("modpacks.toast.versionInstalled", { version: gameVersion }));
  }

  if (!loaderVersion) return;
  switch (target.loader) {
    case "fabric":
      notify("info", t("modpacks.toast.installingFabric", { version: loaderVersion }));
      await invoke("install_fabric", { gameVersion, loaderVersion });
      break;
    case "quilt":
      notify("info", t("modpacks.toast.installingQuilt", { version: loaderVersion }));
      await invoke("install_quilt", { gameVersion, loaderVersion });
      break;
    case "forge": {
      const builds = readForgeBuilds(await invoke("fetch_forge_versions"));
      const entry = builds.find((b) => b.mc_version === gameVersion && b.forge_build === loaderVersion);
      // A build the Forge list does not name comes from the Forge mirror the back end uses too.
      const installerUrl = entry?.installer_url || (await forgeMirrorInstaller(gameVersion, loaderVersion));
      notify("info", t("modpacks.toast.installingForge"));
      await invoke("install_forge", { versionId: entry?.id || `${gameVersion}-forge-${loaderVersion}`, installerUrl });
      break;
    }
    case "neoforge":
      notify("info", t("modpacks.toast.installingNeoForge"));
      await invoke("install_neoforge", { versionId: `${gameVersion}-neoforge-${loaderVersion}` });
      break;
  }
}

/** The description address of a game version: from the loaded list, else from a fresh one. */
export async function versionAddress(id: string, loaded: readonly VersionListEntry[]): Promise<string | null> {
  const known = loaded.find((v) => v.id === id)?.url;
  if (known) return known;
  try {
    return (await invoke("fetch_all_versions")).find((v) => v.id === id)?.url ?? null;
  } catch (e) {
    logFailure("fetch_all_versions", e);
    return null;
  }
}

export const LOADER_VERSION_COMMANDS = {
  fabric: "fetch_fabric_loaders",
  quilt: "fetch_quilt_loaders",
  forge: "fetch_forge_builds_for_game",
  neoforge: "fetch_neoforge_builds_for_game",
} as const;

// The versions manager's actions: install (with each loader's own steps), reinstall with a chosen
// loader version, file check and repair, deletion in whole or in part, and the custom import.
import { useCallback, type Dispatch, type MutableRefObject, type SetStateAction } from "react";
import { dialogs, errorText, invoke, logFailure } from "../../bridge";
import { loadPageOrigins } from "../../bridge/origins";
import type { VersionInstallDetails, VersionIntegrityReport } from "../../bridge/generated";
import { installedVersionsChanged } from "../play/installedVersions";
import type { Translator } from "../../i18n";
import type { ShowNotification } from "../host";
import { baseGameVersion, buildsUsing, deletePlan, forgeTarget, loaderVersionsOf, type ForgeBuildLike, type InstalledSets, type Loader, type LogLine, type ManagerEntry } from "./versionsModel";
import { LOADER_LISTS, readFlag, type InstallLogOf, type ReinstallState } from "./versionsManagerRules";

type Setter<T> = Dispatch<SetStateAction<T>>;

export function useVersionActions({
  showNotification, t, loadInstalled, reloadInstalled, fetchEntries, load, installingRef, reinstall,
  setInstallingId, setLog, setLogOf, setReinstall, setVerifyingId, setRepairFlag, setRepair, setDeletingId, setSimpleDelete, setChoiceDelete, setSets, setEntries, setJarPrompt,
}: {
  showNotification: ShowNotification;
  t: Translator;
  loadInstalled(): Promise<InstalledSets>;
  reloadInstalled(): Promise<void>;
  fetchEntries(which: Loader): Promise<ManagerEntry[]>;
  load(failKey?: string): Promise<void>;
  installingRef: MutableRefObject<string | null>;
  reinstall: ReinstallState | null;
  setInstallingId: Setter<string | null>;
  setLog: Setter<LogLine[]>;
  setLogOf: Setter<InstallLogOf | null>;
  setReinstall: Setter<ReinstallState | null>;
  setVerifyingId: Setter<string | null>;
  setRepairFlag: Setter<boolean>;
  setRepair: Setter<{ entry: ManagerEntry; report: VersionIntegrityReport } | null>;
  setDeletingId: Setter<string | null>;
  setSimpleDelete: Setter<{ entry: ManagerEntry; scope: "game" | "loader" | "all"; label: string; usedBy: string[] } | null>;
  setChoiceDelete: Setter<{ entry: ManagerEntry; details: VersionInstallDetails; usedBy: string[] } | null>;
  setSets: Setter<InstalledSets>;
  setEntries: Setter<ManagerEntry[]>;
  setJarPrompt: Setter<string | null>;
}) {
  // ---- install ----
  const install = useCallback(
    async (entry: ManagerEntry, loaderVersion?: string | null, silent = false): Promise<boolean> => {
      installingRef.current = entry.id;
      setInstallingId(entry.id);
      setLog([]);
      setLogOf({ version: entry.id, failure: null });
      const chosen = loaderVersion?.trim() || null;
      try {
        const game = baseGameVersion(entry);
        if (entry.loader === "forge") {
          const builds: ForgeBuildLike[] = chosen ? await invoke("fetch_forge_versions") : [];
          const mirror = chosen ? (await loadPageOrigins()).forge_mirror : "";
          const target = forgeTarget(entry, chosen, Array.isArray(builds) ? builds : [], mirror);
          if (!target.installerUrl) throw new Error("no installer address");
          await invoke("install_forge", { versionId: target.versionId, installerUrl: target.installerUrl });
        } else if (entry.loader === "neoforge") {
          await invoke("install_neoforge", { versionId: chosen ? `${game}-neoforge-${chosen}` : entry.id });
        } else if (entry.loader === "fabric") {
          const version = chosen ?? loaderVersionsOf(await invoke("fetch_fabric_loaders", { gameVersion: entry.id }))[0];
          if (!version) throw new Error("no Fabric loader for this version");
          await invoke("install_fabric", { gameVersion: entry.id, loaderVersion: version });
        } else if (entry.loader === "quilt") {
          await invoke("install_quilt", { gameVersion: entry.id, loaderVersion: chosen });
        } else if (entry.version_type === "custom" || !entry.url) {
          await invoke("install_local_version", { versionId: entry.id });
        } else {
          await invoke("install_version", { versionId: entry.id, versionUrl: entry.url });
        }
        setLogOf(null);
        if (!silent) showNotification("success", t("settings.versions.installSuccess", { version: entry.id }), { sound: true });
        await reloadInstalled();
        return true;
      } catch (e) {
        console.error("Failed to install version:", e);
        // The reason goes with the failure, in the toast and under the install's lines.
        const failure = errorText(e);
        setLogOf((of) => (of?.version === entry.id ? { ...of, failure } : of));
        showNotification("error", `${t("settings.versions.installFailed", { version: entry.id })} ${failure}`);
        return false;
      } finally {
        if (installingRef.current === entry.id) {
          installingRef.current = null;
          setInstallingId(null);
        }
      }
    },
    [reloadInstalled, showNotification, t],
  );

  const startReinstall = useCallback(
    async (entry: ManagerEntry) => {
      if (entry.loader === "vanilla") {
        void install(entry);
        return;
      }
      const gameVersion = baseGameVersion(entry);
      let selected: string | null = null;
      try {
        selected = (await invoke("get_version_install_details", { loader: entry.loader, itemId: entry.id })).loaderVersions[0] ?? null;
      } catch (e) {
        logFailure("get_version_install_details", e);
      }
      setReinstall({ entry, gameVersion, selected, versions: [], loading: true, listOpen: false });
      let versions: string[] = [];
      try {
        versions = loaderVersionsOf(await invoke(LOADER_LISTS[entry.loader] ?? "fetch_fabric_loaders", { gameVersion }));
      } catch (e) {
        logFailure(LOADER_LISTS[entry.loader], e);
      }
      setReinstall((r) => (r && r.entry.id === entry.id ? { ...r, versions, loading: false, selected: r.selected ?? versions[0] ?? null } : r));
    },
    [install],
  );

  const confirmReinstall = useCallback(async () => {
    if (!reinstall) return;
    const selection = reinstall.selected?.trim() ?? "";
    if (!selection) {
      showNotification("error", t("settings.versions.manage.loaderRequired"));
      return;
    }
    const { entry } = reinstall;
    setReinstall(null);
    try {
      if (entry.loader !== "vanilla") {
        const details = await invoke("get_version_install_details", { loader: entry.loader, itemId: entry.id });
        if (details.hasLoader && details.loaderVersions.length > 0 && !details.loaderVersions.includes(selection)) {
          await invoke("delete_minecraft_installation", { loader: entry.loader, itemId: entry.id, scope: "loader" });
          installedVersionsChanged();
        }
      }
    } catch (e) {
      console.error("Failed to reinstall version:", e);
      return;
    }
    await install(entry, selection);
  }, [install, reinstall, showNotification, t]);

  // ---- check and repair ----
  const repairEntry = useCallback(
    async (entry: ManagerEntry) => {
      if (await install(entry, null, true)) showNotification("warning", t("settings.versions.verify.rewritten", { version: entry.id }), { sound: true });
    },
    [install, showNotification, t],
  );

  const check = useCallback(
    async (entry: ManagerEntry) => {
      setVerifyingId(entry.id);
      try {
        const report = await invoke("check_version_files_integrity", { versionId: entry.id, versionUrl: entry.url || null });
        if (report.is_ok) showNotification("success", t("settings.versions.verify.ok", { version: entry.id }), { sound: true });
        else if (readFlag()) void repairEntry(entry);
        else {
          setRepairFlag(false);
          setRepair({ entry, report });
        }
      } catch (e) {
        logFailure("check_version_files_integrity", e);
        showNotification("error", t("settings.versions.verify.failed", { version: entry.id }));
      } finally {
        setVerifyingId(null);
      }
    },
    [repairEntry, showNotification, t],
  );

  // ---- delete ----
  const failDelete = useCallback((e: unknown) => showNotification("error", t("settings.versions.delete.failed", { msg: errorText(e) })), [showNotification, t]);

  const startDelete = useCallback(
    async (entry: ManagerEntry) => {
      let details: VersionInstallDetails;
      try {
        details = await invoke("get_version_install_details", { loader: entry.loader, itemId: entry.id });
      } catch (e) {
        failDelete(e);
        return;
      }
      const plan = deletePlan(entry, details);
      // The confirmation names the builds that use the version; without the list it asks as before.
      let usedBy: string[] = [];
      if (plan.kind !== "nothing") {
        try {
          usedBy = buildsUsing(entry, details, await invoke("get_profiles"));
        } catch (e) {
          logFailure("get_profiles", e);
        }
      }
      if (plan.kind === "nothing") showNotification("warning", t("settings.versions.delete.failed", { msg: t("javaSettings.manageDialog.notInstalled") }));
      else if (plan.kind === "choice") setChoiceDelete({ entry, details, usedBy });
      else setSimpleDelete({ entry, scope: plan.scope, label: entry.id, usedBy });
    },
    [failDelete, showNotification, t],
  );

  const runDelete = useCallback(
    async (entry: ManagerEntry, scope: "game" | "loader" | "all", label: string) => {
      setDeletingId(entry.id);
      try {
        await invoke("delete_minecraft_installation", { loader: entry.loader, itemId: entry.id, scope });
        installedVersionsChanged();
        showNotification("success", t("settings.versions.delete.success", { target: label }), { sound: true });
        setSets(await loadInstalled());
        setEntries(await fetchEntries(entry.loader as Loader));
      } catch (e) {
        failDelete(e);
      } finally {
        setDeletingId(null);
        setSimpleDelete(null);
        setChoiceDelete(null);
      }
    },
    [failDelete, fetchEntries, loadInstalled, showNotification, t],
  );

  // ---- custom import ----
  const chooseFile = async (name: string, extension: string): Promise<string | null> => {
    const answer = await dialogs.open({ multiple: false, directory: false, filters: [{ name, extensions: [extension] }] });
    const value = Array.isArray(answer) ? answer[0] : answer;
    return typeof value === "string" && value.trim() ? value : null;
  };
  const startImport = async () => {
    try {
      const json = await chooseFile("Minecraft version JSON", "json");
      if (json) setJarPrompt(json);
    } catch (e) {
      showNotification("error", t("settings.versions.custom.importFailed", { msg: errorText(e) }));
    }
  };
  const finishImport = async (jsonPath: string, withJar: boolean) => {
    setJarPrompt(null);
    try {
      const jarPath = withJar ? await chooseFile("Minecraft client JAR", "jar") : null;
      const id = await invoke("import_custom_version", { jsonPath, jarPath });
      installedVersionsChanged();
      showNotification("success", t("settings.versions.custom.importSuccess", { version: id }), { sound: true });
      await load();
    } catch (e) {
      showNotification("error", t("settings.versions.custom.importFailed", { msg: errorText(e) }));
    }
  };

  return { install, startReinstall, confirmReinstall, repairEntry, check, startDelete, runDelete, startImport, finishImport };
}

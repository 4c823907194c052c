// The versions manager's state: the loader's list with its installed marks, the progress and the
// installer's lines, the dialogs' state and the drop-downs; the actions come from useVersionActions.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { invoke, listen, logFailure } from "../../bridge";
import type { DownloadProgress, VersionInstallDetails, VersionIntegrityReport } from "../../bridge/generated";
import { installedVersionsChanged } from "../play/installedVersions";
import { usePopoverDismiss } from "../../components";
import { localeTagFor } from "../../i18n";
import { useLanguage, useSettings } from "../../state/contexts";
import type { ShowNotification } from "../host";
import { appendLine, entriesFromBuilds, entriesFromList, installerLine, matchingEntries, type InstalledSets, type Loader, type LogLine, type ManagerEntry } from "./versionsModel";
import { readFlag, type InstallLogOf, type ReinstallState } from "./versionsManagerRules";
import { useVersionActions } from "./useVersionActions";

const EMPTY_SETS: InstalledSets = { versions: new Set(), fabric: new Set(), quilt: new Set() };


export function useVersionsManager(notify: ShowNotification | undefined, active: boolean) {
  const { settings, updateSettings } = useSettings();
  const { language, t } = useLanguage();
  const showNotification = useCallback<ShowNotification>(
    (kind, message, options) => {
      if (notify) notify(kind, message, options);
      else console.warn(`[${kind}] ${message}`);
    },
    [notify],
  );

  const [loader, setLoader] = useState<Loader>("vanilla");
  const [versionFilter, setVersionFilter] = useState<string | null>(null);
  const [filterText, setFilterText] = useState("");
  const [loaderMenu, setLoaderMenu] = useState(false);
  const [filterMenu, setFilterMenu] = useState(false);
  const [entries, setEntries] = useState<ManagerEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [sets, setSets] = useState<InstalledSets>(EMPTY_SETS);
  const [progress, setProgress] = useState<Record<string, DownloadProgress>>({});
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [verifyingId, setVerifyingId] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [log, setLog] = useState<LogLine[]>([]);
  // Whose lines the log shows, and how that install failed: the log stays when the install ends,
  // until the next install starts.
  const [logOf, setLogOf] = useState<InstallLogOf | null>(null);
  const [reinstall, setReinstall] = useState<ReinstallState | null>(null);
  const [repair, setRepair] = useState<{ entry: ManagerEntry; report: VersionIntegrityReport } | null>(null);
  const [simpleDelete, setSimpleDelete] = useState<{ entry: ManagerEntry; scope: "game" | "loader" | "all"; label: string; usedBy: string[] } | null>(null);
  const [choiceDelete, setChoiceDelete] = useState<{ entry: ManagerEntry; details: VersionInstallDetails; usedBy: string[] } | null>(null);
  const [jarPrompt, setJarPrompt] = useState<string | null>(null);
  const [repairFlag, setRepairFlag] = useState(readFlag);

  const showSnapshots = settings?.show_snapshots === true;
  const showAlpha = settings?.show_alpha_versions === true;
  const generation = useRef(0);
  const activeRef = useRef(active);
  activeRef.current = active;
  const installingRef = useRef<string | null>(null);

  // ---- loading ----
  const loadInstalled = useCallback(async (): Promise<InstalledSets> => {
    const versions = new Set(await invoke("list_installed_versions"));
    const optional = (p: Promise<string[]>) => p.then((l) => new Set(l), () => new Set<string>());
    const [fabric, quilt] = await Promise.all([optional(invoke("list_installed_fabric_game_versions")), optional(invoke("list_installed_quilt_game_versions"))]);
    return { versions, fabric, quilt };
  }, []);

  const reloadInstalled = useCallback(async () => {
    installedVersionsChanged();
    try {
      setSets(await loadInstalled());
    } catch (e) {
      logFailure("list_installed_versions", e);
    }
  }, [loadInstalled]);

  const fetchEntries = useCallback(
    async (which: Loader): Promise<ManagerEntry[]> => {
      if (which === "forge" || which === "neoforge") {
        return entriesFromBuilds(which, which === "forge" ? await invoke("fetch_forge_versions") : await invoke("fetch_neoforge_versions"));
      }
      return entriesFromList(which, await invoke("fetch_versions_for_loader", { loader: which, showSnapshots, showAlpha }));
    },
    [showSnapshots, showAlpha],
  );

  const load = useCallback(
    async (failKey = "settings.versions.loadFailed") => {
      const mine = ++generation.current;
      setLoading(true);
      try {
        const [list, installed] = await Promise.all([fetchEntries(loader), loadInstalled()]);
        if (mine !== generation.current || !activeRef.current) return;
        setEntries(list);
        setSets(installed);
      } catch (e) {
        if (mine !== generation.current || !activeRef.current) return;
        console.error("Failed to load versions list:", e);
        // Entries of another loader are not shown under this one.
        setEntries((shown) => shown.filter((x) => x.loader === loader));
        showNotification("error", t(failKey));
      } finally {
        if (mine === generation.current) setLoading(false);
      }
    },
    [fetchEntries, loadInstalled, loader, showNotification, t],
  );

  useEffect(() => {
    if (!active) {
      generation.current++;
      return;
    }
    void load();
  }, [active, load, language]);

  useEffect(
    () =>
      listen("download-progress", (p) => {
        if (p && typeof p.version_id === "string") setProgress((m) => ({ ...m, [p.version_id]: p }));
      }),
    [],
  );

  // The installer's lines, while an install runs.
  useEffect(() => {
    if (!installingId) return;
    const stop = listen("game-console-line", (payload) => {
      const line = installerLine(payload);
      if (line) setLog((l) => appendLine(l, line));
    });
    return () => stop();
  }, [installingId]);

  const actions = useVersionActions({
    showNotification, t, loadInstalled, reloadInstalled, fetchEntries, load, installingRef, reinstall,
    setInstallingId, setLog, setLogOf, setReinstall, setVerifyingId, setRepairFlag, setRepair, setDeletingId, setSimpleDelete, setChoiceDelete, setSets, setEntries, setJarPrompt,
  });

  // ---- drop-downs ----
  const menus = useRef<HTMLDivElement>(null);
  // The drop-down button that opened the list now shown: Escape gives focus back to it.
  const menuOpener = useRef<HTMLElement | null>(null);
  usePopoverDismiss(
    menus,
    loaderMenu || filterMenu,
    () => {
      setLoaderMenu(false);
      setFilterMenu(false);
    },
    menuOpener,
  );

  const chooseLoader = (next: Loader) => {
    setLoader(next);
    setVersionFilter(null);
    setFilterText("");
    setLoaderMenu(false);
    setFilterMenu(false);
  };
  const listed = useMemo(() => matchingEntries(entries, filterText), [entries, filterText]);
  const chooseFilter = (id: string | null) => {
    setVersionFilter(id);
    setFilterMenu(false);
  };
  const searchInput = useRef<HTMLInputElement>(null);
  const filterList = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    if (!filterMenu) return;
    searchInput.current?.focus();
    const list = filterList.current;
    const chosen = list?.querySelector<HTMLElement>('[aria-selected="true"]');
    if (list && chosen) list.scrollTop = chosen.offsetTop - list.clientHeight / 2 + chosen.offsetHeight / 2;
  }, [filterMenu]);

  const shown = versionFilter ? entries.filter((e) => e.id === versionFilter) : entries;
  const locale = localeTagFor(language);

  return {
    settings, updateSettings, t, loader, versionFilter, filterText, setFilterText, loaderMenu, setLoaderMenu, filterMenu, setFilterMenu, entries, loading, sets,
    progress, installingId, verifyingId, deletingId, log, logOf, reinstall, setReinstall, repair, setRepair, simpleDelete, setSimpleDelete, choiceDelete, setChoiceDelete,
    jarPrompt, repairFlag, setRepairFlag, load, menus, menuOpener, chooseLoader, listed, chooseFilter, searchInput, filterList, shown, locale, ...actions,
  };
}

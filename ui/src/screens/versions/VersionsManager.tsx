// The versions sub-tab of the settings: for one loader at a time, the versions that can be
// installed with their installed marks; install, reinstall with a chosen loader version, file check
// and repair, deletion in whole or in part, and the import of a custom version description.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { dialogs, errorText, invoke, listen, logFailure } from "../../bridge";
import { loadPageOrigins } from "../../bridge/origins";
import type { DownloadProgress, VersionInstallDetails, VersionIntegrityReport } from "../../bridge/generated";
import { installedVersionsChanged } from "../play/installedVersions";
import { Button, ClearButton, SettingsToggle, Spinner, useEscapeKey, useFocusTrap, usePopoverDismiss } from "../../components";
import { localeTagFor } from "../../i18n";
import { useLanguage, useSettings } from "../../state/contexts";
import { readStored, writeStored } from "../../state/storage";
import type { ShowNotification } from "../host";
import {
  appendLine,
  baseGameVersion,
  deletePlan,
  entriesFromBuilds,
  entriesFromList,
  entryForEnter,
  forgeTarget,
  formatReleaseTime,
  installerLine,
  isInstalled,
  LOADERS,
  loaderVersionsOf,
  matchingEntries,
  type ForgeBuildLike,
  type InstalledSets,
  type Loader,
  type LogLine,
  type ManagerEntry,
} from "./versionsModel";
import "../../styles/versions.css";

export const REPAIR_FLAG_KEY = "skip_version_repair_prompt";

export interface VersionsManagerProps {
  showNotification?: ShowNotification;
  /** False while the settings tab shows another sub-tab: nothing loads then. */
  active?: boolean;
}

const EMPTY_SETS: InstalledSets = { versions: new Set(), fabric: new Set(), quilt: new Set() };

const readFlag = () => readStored(REPAIR_FLAG_KEY) === "1";
const writeFlag = (on: boolean) => writeStored(REPAIR_FLAG_KEY, on ? "1" : "0");

type LoaderListCommand = "fetch_fabric_loaders" | "fetch_quilt_loaders" | "fetch_forge_builds_for_game" | "fetch_neoforge_builds_for_game";

const LOADER_LISTS: Record<string, LoaderListCommand> = {
  fabric: "fetch_fabric_loaders",
  quilt: "fetch_quilt_loaders",
  forge: "fetch_forge_builds_for_game",
  neoforge: "fetch_neoforge_builds_for_game",
};

/** A dialog over the whole window; a click outside its box closes it. */
function Dialog({ label, onClose, children, className = "" }: { label: string; onClose: () => void; children: ReactNode; className?: string }) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, true);
  useEscapeKey(true, onClose);
  return createPortal(
    <div className="glass-overlay ui-modal-backdrop versions-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={box} tabIndex={-1} className={`glass-modal ui-modal versions-dialog ${className}`} role="dialog" aria-modal="true" aria-label={label}>
        {children}
      </div>
    </div>,
    document.body,
  );
}

interface ReinstallState {
  entry: ManagerEntry;
  gameVersion: string;
  selected: string | null;
  versions: string[];
  loading: boolean;
  listOpen: boolean;
}

export function VersionsManager({ showNotification: notify, active = true }: VersionsManagerProps) {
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
  const [reinstall, setReinstall] = useState<ReinstallState | null>(null);
  const [repair, setRepair] = useState<{ entry: ManagerEntry; report: VersionIntegrityReport } | null>(null);
  const [simpleDelete, setSimpleDelete] = useState<{ entry: ManagerEntry; scope: "game" | "loader" | "all"; label: string } | null>(null);
  const [choiceDelete, setChoiceDelete] = useState<{ entry: ManagerEntry; details: VersionInstallDetails } | null>(null);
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
    return () => {
      stop();
      setLog([]);
    };
  }, [installingId]);

  // ---- install ----
  const install = useCallback(
    async (entry: ManagerEntry, loaderVersion?: string | null, silent = false): Promise<boolean> => {
      installingRef.current = entry.id;
      setInstallingId(entry.id);
      setLog([]);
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
        if (!silent) showNotification("success", t("settings.versions.installSuccess", { version: entry.id }), { sound: true });
        await reloadInstalled();
        return true;
      } catch (e) {
        console.error("Failed to install version:", e);
        showNotification("error", t("settings.versions.installFailed", { version: entry.id }));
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
      if (plan.kind === "nothing") showNotification("warning", t("settings.versions.delete.failed", { msg: t("javaSettings.manageDialog.notInstalled") }));
      else if (plan.kind === "choice") setChoiceDelete({ entry, details });
      else setSimpleDelete({ entry, scope: plan.scope, label: entry.id });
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

  return (
    <div className="versions-manager" data-testid="versions-manager">
      <div className="versions-toggles">
        {(
          [
            ["show_snapshots", "settings.versions.showSnapshots.label"],
            ["show_alpha_versions", "settings.versions.showAlpha.label"],
            ["forge_proxy_fallback", "settings.versions.forgeProxyFallback.label"],
          ] as const
        ).map(([key, label]) => (
          <div key={key} data-setting={key}>
            <SettingsToggle
              label={t(label)}
              value={settings?.[key] === true}
              onChange={(value) => void updateSettings({ [key]: value })}
              yesLabel={t("common.yes")}
              noLabel={t("common.no")}
            />
          </div>
        ))}
      </div>

      <div className="versions-filters" ref={menus}>
        <div className="versions-filter">
          <span className="ui-caption">{t("settings.versions.loaderFilter.label")}</span>
          <button type="button" className="glass-control versions-dropdown" aria-expanded={loaderMenu} onClick={(e) => { menuOpener.current = e.currentTarget; setFilterMenu(false); setLoaderMenu(!loaderMenu); }} data-testid="loader-filter">
            {t(`settings.versions.loader.${loader}`)}
          </button>
          {loaderMenu ? (
            <ul className="glass-popover versions-menu" role="listbox">
              {LOADERS.map((l) => (
                <li key={l}>
                  <button type="button" role="option" aria-selected={l === loader} className={`versions-menu-item ${l === loader ? "is-on" : ""}`} onClick={() => chooseLoader(l)} data-loader={l}>
                    {t(`settings.versions.loader.${l}`)}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
        <div className="versions-filter">
          <span className="ui-caption">{t("settings.versions.versionFilter.label")}</span>
          <button type="button" className="glass-control versions-dropdown" aria-expanded={filterMenu} onClick={(e) => { menuOpener.current = e.currentTarget; setLoaderMenu(false); setFilterMenu(!filterMenu); }} data-testid="version-filter">
            {versionFilter ?? t("settings.versions.versionFilter.all")}
          </button>
          {filterMenu ? (
            <div className="glass-popover versions-menu versions-filter-menu">
              <span className="ui-input-wrap">
                <input
                  ref={searchInput}
                  className="glass-control ui-input ui-input-with-clear versions-search"
                  placeholder={t("play.version.searchPlaceholder")}
                  value={filterText}
                  onChange={(e) => setFilterText(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Escape") setFilterMenu(false);
                    else if (e.key === "Enter") {
                      e.preventDefault();
                      const found = entryForEnter(entries, filterText);
                      if (found) chooseFilter(found.id);
                      else setFilterMenu(false);
                    }
                  }}
                  data-testid="version-search"
                />
                <ClearButton value={filterText} onClear={() => setFilterText("")} className="ui-input-clear" aria-label={t("common.clear")} />
              </span>
              <ul ref={filterList} className="versions-filter-list custom-scrollbar" role="listbox">
                <li>
                  <button type="button" role="option" aria-selected={versionFilter === null} className={`versions-menu-item ${versionFilter === null ? "is-on" : ""}`} onClick={() => chooseFilter(null)}>
                    {t("settings.versions.versionFilter.all")}
                  </button>
                </li>
                {listed.length === 0 ? (
                  <li className="ui-meta versions-menu-empty">{t("settings.versions.versionFilter.noneFound")}</li>
                ) : (
                  listed.map((e) => (
                    <li key={e.id}>
                      <button type="button" role="option" aria-selected={versionFilter === e.id} className={`versions-menu-item ${versionFilter === e.id ? "is-on" : ""}`} onClick={() => chooseFilter(e.id)}>
                        {e.id}
                      </button>
                    </li>
                  ))
                )}
              </ul>
            </div>
          ) : null}
        </div>
      </div>

      <div className="versions-heading">
        <h3 className="ui-section">{t("settings.versions.available.label")}</h3>
        <div className="versions-heading-buttons">
          {loader === "vanilla" ? (
            <Button size="sm" variant="secondary" onClick={() => void startImport()} data-testid="version-import">
              {t("settings.versions.custom.importButton")}
            </Button>
          ) : null}
          <Button size="sm" variant="ghost" onClick={() => void load("settings.versions.refreshFailed")} data-testid="versions-refresh">
            {t("settings.versions.refresh")}
          </Button>
        </div>
      </div>

      <div className="glass-inset versions-list custom-scrollbar" data-testid="versions-list">
        {loading ? (
          <div className="versions-list-note ui-meta"><Spinner className="ui-spinner-14" /> {t("settings.versions.loading")}</div>
        ) : entries.length === 0 ? (
          <div className="versions-list-note ui-meta">{t("settings.versions.noneFound")}</div>
        ) : (
          shown.map((entry) => {
            const installed = isInstalled(entry, sets);
            const p = progress[entry.id];
            const installing = installingId === entry.id;
            const deleting = deletingId === entry.id;
            return (
              <div key={`${entry.loader}:${entry.id}`} className="versions-row" data-version={entry.id} data-installed={installed}>
                <div className="versions-row-main">
                  <div className="versions-row-title">
                    <span className="versions-row-id">{entry.id}</span>
                    <span className="versions-badge">{t(`settings.versions.loader.${entry.loader}`)}</span>
                    <span className="versions-badge">{entry.version_type}</span>
                    {installed ? <span className="versions-badge versions-badge-installed">{t("settings.versions.installedBadge")}</span> : null}
                  </div>
                  <span className="ui-caption">{formatReleaseTime(entry.release_time, locale)}</span>
                  {p && p.total > 0 ? (
                    <div className="versions-progress" data-testid="version-progress">
                      <div className="versions-progress-bar"><span style={{ width: `${Math.min(100, Math.max(0, p.percent))}%` }} /></div>
                      <span className="ui-caption">{Math.round(p.percent)}%</span>
                    </div>
                  ) : null}
                </div>
                <div className="versions-row-actions">
                  <Button size="sm" variant={installed ? "secondary" : "primary"} disabled={installing || deleting} onClick={() => void (installed ? startReinstall(entry) : install(entry))} data-action="install">
                    {installing ? t("settings.versions.action.installing") : installed ? t("settings.versions.action.reinstall") : t("settings.versions.action.install")}
                  </Button>
                  {installed ? (
                    <>
                      <Button size="sm" variant="ghost" disabled={verifyingId === entry.id || installing || deleting} onClick={() => void check(entry)} data-action="verify">
                        {verifyingId === entry.id ? t("settings.versions.verify.checking") : t("settings.versions.verify.button")}
                      </Button>
                      <Button size="sm" variant="danger" disabled={installing || deleting} onClick={() => void startDelete(entry)} data-action="delete">
                        {deleting ? t("settings.versions.action.deleting") : t("settings.versions.action.delete")}
                      </Button>
                    </>
                  ) : null}
                </div>
              </div>
            );
          })
        )}
      </div>

      {installingId ? (
        <div className="versions-log-box" data-testid="install-log">
          <h4 className="ui-section">{t("settings.versions.installLog", { version: installingId })}</h4>
          <InstallLog lines={log} waiting={t("play.install.logWaiting")} />
        </div>
      ) : null}

      {reinstall ? (
        <Dialog label={t("settings.versions.manage.reinstallTitle", { version: reinstall.entry.id })} onClose={() => setReinstall(null)}>
          <h2 className="ui-title">{t("settings.versions.manage.reinstallTitle", { version: reinstall.entry.id })}</h2>
          <p className="ui-meta">{t("settings.versions.manage.reinstallHint", { gameVersion: reinstall.gameVersion })}</p>
          <span className="ui-caption">{t("settings.versions.manage.loaderVersionLabel")}</span>
          <button type="button" className="glass-control versions-dropdown" onClick={() => setReinstall({ ...reinstall, listOpen: !reinstall.listOpen })} data-testid="reinstall-version">
            {reinstall.loading ? t("common.loading") : reinstall.selected ?? t("modpacks.common.select")}
          </button>
          {reinstall.listOpen ? (
            <ul className="glass-inset versions-reinstall-list custom-scrollbar" role="listbox">
              {reinstall.versions.map((v) => (
                <li key={v}>
                  <button type="button" role="option" aria-selected={v === reinstall.selected} className={`versions-menu-item ${v === reinstall.selected ? "is-on" : ""}`} onClick={() => setReinstall({ ...reinstall, selected: v, listOpen: false })}>
                    {v}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
          <div className="versions-dialog-buttons">
            <Button size="sm" variant="ghost" onClick={() => setReinstall(null)}>{t("common.cancel")}</Button>
            <Button size="sm" disabled={installingId === reinstall.entry.id} onClick={() => void confirmReinstall()} data-testid="reinstall-confirm">
              {t("settings.versions.manage.reinstallConfirm")}
            </Button>
          </div>
        </Dialog>
      ) : null}

      {repair ? (
        <Dialog label={t("settings.versions.verify.button")} onClose={() => setRepair(null)}>
          <p className="ui-body">
            {t("settings.versions.verify.promptText", {
              version: repair.entry.id,
              checked: repair.report.checked_files,
              missing: repair.report.missing_files,
              corrupted: repair.report.corrupted_files,
            })}
          </p>
          <label className="versions-check">
            <input
              type="checkbox"
              className="accent-checkbox"
              checked={repairFlag}
              onChange={(e) => {
                setRepairFlag(e.target.checked);
                writeFlag(e.target.checked);
              }}
              data-testid="repair-skip"
            />
            <span className="ui-meta">{t("settings.versions.verify.skipPrompt")}</span>
          </label>
          <div className="versions-dialog-buttons">
            <Button size="sm" variant="ghost" onClick={() => setRepair(null)}>{t("common.cancel")}</Button>
            <Button
              size="sm"
              onClick={() => {
                const { entry } = repair;
                setRepair(null);
                void repairEntry(entry);
              }}
              data-testid="repair-confirm"
            >
              {t("settings.versions.verify.rewriteButton")}
            </Button>
          </div>
        </Dialog>
      ) : null}

      {simpleDelete ? (
        <Dialog label={t("settings.versions.delete.title", { version: simpleDelete.entry.id })} onClose={() => setSimpleDelete(null)}>
          <p className="ui-body">{t("settings.versions.delete.simplePrompt", { version: simpleDelete.entry.id })}</p>
          <div className="versions-dialog-buttons">
            <Button size="sm" variant="ghost" onClick={() => setSimpleDelete(null)}>{t("common.cancel")}</Button>
            <Button size="sm" variant="danger" disabled={deletingId === simpleDelete.entry.id} onClick={() => void runDelete(simpleDelete.entry, simpleDelete.scope, simpleDelete.label)} data-testid="delete-confirm">
              {t("common.delete")}
            </Button>
          </div>
        </Dialog>
      ) : null}

      {choiceDelete ? (
        <Dialog label={t("settings.versions.delete.title", { version: choiceDelete.entry.id })} onClose={() => setChoiceDelete(null)}>
          <h2 className="ui-title">{t("settings.versions.delete.title", { version: choiceDelete.entry.id })}</h2>
          <p className="ui-meta">{t("settings.versions.delete.choicePrompt", { version: choiceDelete.entry.id })}</p>
          {(() => {
            const { entry, details } = choiceDelete;
            const busy = deletingId === entry.id;
            const suffix = details.loaderVersions.length ? ` (${details.loaderVersions.join(", ")})` : "";
            const gameLabel = t("settings.versions.delete.gameOnly", { gameVersion: details.gameVersion });
            const loaderLabel = t("settings.versions.delete.loaderOnly", { loaderSuffix: suffix });
            return (
              <div className="versions-dialog-choices">
                <Button size="sm" variant="secondary" disabled={busy} onClick={() => void runDelete(entry, "game", gameLabel)} data-scope="game">{gameLabel}</Button>
                <Button size="sm" variant="secondary" disabled={busy} onClick={() => void runDelete(entry, "loader", loaderLabel)} data-scope="loader">{loaderLabel}</Button>
                <Button size="sm" variant="danger" disabled={busy} onClick={() => void runDelete(entry, "all", entry.id)} data-scope="all">{t("settings.versions.delete.all")}</Button>
                <Button size="sm" variant="ghost" onClick={() => setChoiceDelete(null)}>{t("common.cancel")}</Button>
              </div>
            );
          })()}
        </Dialog>
      ) : null}

      {jarPrompt ? (
        <Dialog label={t("settings.versions.custom.importButton")} onClose={() => void finishImport(jarPrompt, false)}>
          <p className="ui-body">{t("settings.versions.custom.importJarPrompt")}</p>
          <div className="versions-dialog-buttons">
            <Button size="sm" variant="ghost" onClick={() => void finishImport(jarPrompt, false)} data-testid="import-jar-no">{t("common.no")}</Button>
            <Button size="sm" onClick={() => void finishImport(jarPrompt, true)} data-testid="import-jar-yes">{t("common.yes")}</Button>
          </div>
        </Dialog>
      ) : null}
    </div>
  );
}

function InstallLog({ lines, waiting }: { lines: LogLine[]; waiting: string }) {
  const box = useRef<HTMLPreElement>(null);
  useLayoutEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [lines]);
  return (
    <pre ref={box} className="glass-inset versions-log custom-scrollbar">
      {lines.length === 0 ? <span className="ui-meta">{waiting}</span> : lines.map((l, i) => (
        <span key={i} className={l.source === "stderr" ? "versions-log-err" : undefined}>
          {l.line}
          {"\n"}
        </span>
      ))}
    </pre>
  );
}

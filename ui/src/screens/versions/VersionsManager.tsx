// The versions sub-tab of the settings: for one loader at a time, the versions that can be
// installed with their installed marks; install, reinstall with a chosen loader version, file check
// and repair, deletion in whole or in part, and the import of a custom version description.
import { Button, ClearButton, SettingsToggle, Spinner } from "../../components";
import type { ShowNotification } from "../host";
import { entryForEnter, formatReleaseTime, isInstalled, LOADERS } from "./versionsModel";
import { progressWidth } from "./versionsManagerRules";
import { InstallLog, VersionsDialogs } from "./VersionsDialogs";
import { useVersionsManager } from "./useVersionsManager";
import "../../styles/versions.css";

export { REPAIR_FLAG_KEY } from "./versionsManagerRules";

export interface VersionsManagerProps {
  showNotification?: ShowNotification;
  /** False while the settings tab shows another sub-tab: nothing loads then. */
  active?: boolean;
}

export function VersionsManager({ showNotification: notify, active = true }: VersionsManagerProps) {
  const {
    settings, updateSettings, t, loader, versionFilter, filterText, setFilterText, loaderMenu, setLoaderMenu, filterMenu, setFilterMenu, entries, loading, sets,
    progress, installingId, verifyingId, deletingId, log, logOf, reinstall, setReinstall, repair, setRepair, simpleDelete, setSimpleDelete, choiceDelete, setChoiceDelete,
    jarPrompt, repairFlag, setRepairFlag, load, menus, menuOpener, chooseLoader, listed, chooseFilter, searchInput, filterList, shown, locale,
    install, startReinstall, confirmReinstall, repairEntry, check, startDelete, runDelete, startImport, finishImport,
  } = useVersionsManager(notify, active);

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
                      <div className="versions-progress-bar"><span style={{ width: `${progressWidth(p)}%` }} /></div>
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

      {logOf ? (
        <div className="versions-log-box" data-testid="install-log" data-state={installingId === logOf.version ? "running" : logOf.failure !== null ? "failed" : "done"}>
          <h4 className="ui-section">{t("settings.versions.installLog", { version: logOf.version })}</h4>
          {log.length > 0 || installingId === logOf.version ? <InstallLog lines={log} waiting={t("play.install.logWaiting")} /> : null}
          {logOf.failure !== null ? (
            <p className="versions-log-failure" data-testid="install-failure" role="alert">
              {t("settings.versions.installFailed", { version: logOf.version })} {logOf.failure}
            </p>
          ) : null}
        </div>
      ) : null}

      <VersionsDialogs
        t={t}
        installingId={installingId}
        deletingId={deletingId}
        reinstall={reinstall}
        setReinstall={setReinstall}
        confirmReinstall={confirmReinstall}
        repair={repair}
        setRepair={setRepair}
        repairFlag={repairFlag}
        setRepairFlag={setRepairFlag}
        repairEntry={repairEntry}
        simpleDelete={simpleDelete}
        setSimpleDelete={setSimpleDelete}
        choiceDelete={choiceDelete}
        setChoiceDelete={setChoiceDelete}
        runDelete={runDelete}
        jarPrompt={jarPrompt}
        finishImport={finishImport}
      />
    </div>
  );
}

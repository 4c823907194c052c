// The import view: a Modrinth pack (".mrpack") file, or an instance of another launcher.
import { logFailure, toAssetUrl } from "../../bridge";
import { formatByteSize } from "../../i18n";
import { TextInput } from "../../components";
import { chooseFiles } from "./calls";
import { FALLBACK_ICON, LAUNCHER_TYPES, instanceFacts } from "./importRules";
import { errorMessage } from "./logic";
import { useImportView, type ImportViewProps } from "./useImportView";

export { LAUNCHER_TYPES, mrpackLabel, sortInstances } from "./importRules";

export function ImportView(props: ImportViewProps) {
  const {
    t, language, importing, launcher, setLauncher, path, setPath, scanning, message, setMessage, setInstances, instances, resultSearch, setResultSearch,
    sort, setSort, menuOpen, setMenuOpen, externalImporting, externalProgress, importMrpack, cancelImport, scan, importInstance, shown, launcherLabel,
    progressText, bar,
  } = useImportView(props);

  return (
    <div className="mp-import" data-view="import">
      <header className="mp-view-head glass-panel">
        <h2 className="ui-section">{t("modpacks.import.title")}</h2>
        <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={props.onBack}>
          {t("modpacks.common.backToList")}
        </button>
      </header>
      {importing ? (
        <div className="mp-progress glass-panel" data-progress="mrpack">
          <span className="ui-body">{progressText}</span>
          {bar !== null ? (
            <div className="download-card-track">
              <div className="download-card-bar" style={{ width: `${bar}%` }} />
            </div>
          ) : null}
          <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={cancelImport}>
            {t("common.cancel")}
          </button>
        </div>
      ) : null}
      <div className="mp-dropzone glass-panel" onDragOver={(e) => e.preventDefault()} onDrop={(e) => e.preventDefault()}>
        <img src="/launcher-assets/download.png" alt="" width={36} height={36} />
        <div className="ui-subtitle">{t("modpacks.import.dropzone.title")}</div>
        <div className="ui-meta">{t("modpacks.import.dropzone.hint")}</div>
        <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" disabled={importing} onClick={() => void importMrpack()}>
          {t("modpacks.import.chooseFile")}
        </button>
      </div>
      <section className="mp-external glass-panel">
        <h3 className="ui-section">{t("modpacks.externalImport.title")}</h3>
        <p className="ui-meta">{t("modpacks.externalImport.hint")}</p>
        {externalImporting ? (
          <div className="mp-progress" data-progress="external">
            <span className="ui-body">{externalProgress?.phase === "copy" ? t("modpacks.externalImport.copying") : t("modpacks.externalImport.importing")}</span>
            <div className="download-card-track">
              <div className="download-card-bar" style={{ width: "50%" }} />
            </div>
          </div>
        ) : null}
        <div className="mp-external-row">
          <div className="mp-field mp-dropdown-wrap" data-menu-root>
            <span className="ui-meta">{t("modpacks.externalImport.launcher")}</span>
            <button type="button" className="glass-control mp-dropdown" onClick={() => setMenuOpen((m) => (m === "launcher" ? null : "launcher"))}>
              {launcherLabel(launcher)}
            </button>
            {menuOpen === "launcher" ? (
              <div className="glass-popover mp-dropdown-list" role="listbox">
                {LAUNCHER_TYPES.map((l) => (
                  <button
                    key={l.value}
                    type="button"
                    role="option"
                    aria-selected={l.value === launcher}
                    className={`mp-dropdown-item ${l.value === launcher ? "is-on" : ""}`}
                    onClick={() => {
                      setLauncher(l.value);
                      setPath("");
                      setInstances([]);
                      setMessage("");
                      setResultSearch("");
                      setSort("name");
                      setMenuOpen(null);
                    }}
                  >
                    {l.label ?? t("modpacks.externalImport.auto")}
                  </button>
                ))}
              </div>
            ) : null}
          </div>
          <label className="mp-field mp-grow">
            <span className="ui-meta">{t("modpacks.externalImport.path")}</span>
            <TextInput value={path} placeholder={t("modpacks.externalImport.pathPlaceholder")} onChange={(e) => setPath(e.target.value)} />
          </label>
          <button
            type="button"
            className="ui-button ui-button-secondary ui-button-md interactive-press"
            disabled={scanning || externalImporting}
            onClick={() =>
              void chooseFiles({ directory: true }).then(
                ([folder]) => folder && setPath(folder),
                (e) => {
                  logFailure("plugin:dialog|open", e);
                  setMessage(errorMessage(e));
                },
              )
            }
          >
            {t("common.browse")}
          </button>
          <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" disabled={scanning || externalImporting} onClick={() => void scan()}>
            {scanning ? t("modpacks.externalImport.scanning") : t("modpacks.externalImport.scan")}
          </button>
        </div>
        {message ? <p className="mp-scan-message">{message}</p> : null}
        {instances.length > 0 ? (
          <div className="mp-results">
            <div className="mp-external-row">
              <div className="mp-grow">
                <TextInput value={resultSearch} placeholder={t("common.search")} onChange={(e) => setResultSearch(e.target.value)} />
              </div>
              <div className="mp-field mp-dropdown-wrap" data-menu-root>
                <button type="button" className="glass-control mp-dropdown" aria-label={t("modpacks.externalImport.sort")} onClick={() => setMenuOpen((m) => (m === "sort" ? null : "sort"))}>
                  {t(`modpacks.externalImport.sort${sort[0].toUpperCase()}${sort.slice(1)}`)}
                </button>
                {menuOpen === "sort" ? (
                  <div className="glass-popover mp-dropdown-list" role="listbox">
                    {(["name", "date", "size"] as const).map((s) => (
                      <button key={s} type="button" className={`mp-dropdown-item ${s === sort ? "is-on" : ""}`} onClick={() => (setSort(s), setMenuOpen(null))}>
                        {t(`modpacks.externalImport.sort${s[0].toUpperCase()}${s.slice(1)}`)}
                      </button>
                    ))}
                  </div>
                ) : null}
              </div>
            </div>
            {shown.map((i) => (
              <div key={i.id} className="mp-instance glass-inset">
                <img
                  src={i.icon_data_uri || (i.icon_path ? toAssetUrl(i.icon_path) : FALLBACK_ICON)}
                  alt=""
                  width={40}
                  height={40}
                  onError={(e) => {
                    if (!e.currentTarget.src.endsWith(FALLBACK_ICON)) e.currentTarget.src = FALLBACK_ICON;
                  }}
                />
                <div className="mp-grow">
                  <div className="ui-subtitle">{i.display_name}</div>
                  <div className="ui-meta">
                    {instanceFacts(i, t, (n) => formatByteSize(language, n))}
                  </div>
                  <div className="ui-caption">{i.path}</div>
                </div>
                <button type="button" className="ui-button ui-button-primary ui-button-sm accent-bg interactive-press" disabled={externalImporting} onClick={() => void importInstance(i)}>
                  {t("modpacks.actions.import")}
                </button>
              </div>
            ))}
          </div>
        ) : null}
      </section>
    </div>
  );
}

// The build export dialog: pick the profile's files (tree, presets, chips, ignore patterns), see
// what the archive will hold, choose where it goes and follow the export.
import { ClearButton, Dialog } from "../../components";
import { ExportPanels, ExportTree } from "./ExportViews";
import { checkState } from "./exportLogic";
import { useExportDialog, type ExportDialogProps } from "./useExportDialog";

export function ExportDialog(props: ExportDialogProps) {
  const state = useExportDialog(props);
  const { open, profile } = props;
  const {
    t, size, nodes, scanning, selection, setSelection, search, setSearch, format, setFormat, ignoreText, setIgnoreText, previewing, exporting,
    loadTree, runPreview, startExport, close, switchRef, indicator, summary, change, applyPreset, chips,
  } = state;

  if (!open) return null;

  return (
    <Dialog backdropClassName="ui-modal-backdrop" className="glass-modal ui-modal mp-export" labelledBy="mp-export-title" testId="export-dialog" open onClose={close}>
      <div className="ui-modal-header">
        <div className="ui-modal-heading">
          <h2 id="mp-export-title" className="ui-title">{t("modpacks.exportModal.title")}</h2>
          <div className="ui-meta">{profile.name}</div>
        </div>
        <button type="button" className="ui-modal-close interactive-press" aria-label={t("common.close")} title={t("common.close")} disabled={exporting} onClick={close}>
          ×
        </button>
      </div>
      <div className="mp-export-columns custom-scrollbar">
        <div className="mp-export-settings">
          <div className="mp-export-label ui-caption">{t("modpacks.exportModal.format")}</div>
          <div className="mp-export-switch" ref={switchRef}>
            {indicator ? <span className="mp-export-switch-indicator" style={{ left: indicator.left, width: indicator.width }} aria-hidden="true" /> : null}
            {(["mrpack", "zip"] as const).map((f) => (
              <button key={f} type="button" data-format={f} className={format === f ? "is-on" : ""} aria-pressed={format === f} disabled={exporting} onClick={() => setFormat(f)}>
                {f === "mrpack" ? "MRPack" : "ZIP"}
              </button>
            ))}
          </div>
          <div className="ui-meta">{t(format === "mrpack" ? "modpacks.exportModal.mrpackHint" : "modpacks.exportModal.zipHint")}</div>
          <div className="mp-export-label ui-caption">{t("modpacks.exportModal.presets")}</div>
          <div className="mp-export-row">
            {(["recommended", "minimal", "full"] as const).map((p) => (
              <button key={p} type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" data-preset={p} disabled={exporting || !nodes} onClick={() => applyPreset(p)}>
                {t(`modpacks.exportModal.preset${p[0].toUpperCase()}${p.slice(1)}`)}
              </button>
            ))}
          </div>
          {chips.length ? (
            <>
              <div className="mp-export-label ui-caption">{t("modpacks.exportModal.quickFolders")}</div>
              <div className="mp-export-row">
                {chips.map((n) => {
                  const state = checkState(n, selection);
                  return (
                    <button
                      key={n.path}
                      type="button"
                      className={`mp-export-chip mp-export-chip-${state}`}
                      data-chip={n.name}
                      aria-pressed={state === "all" ? true : state === "some" ? "mixed" : false}
                      disabled={exporting}
                      onClick={() => change(n, state !== "all")}
                    >
                      {/* The state is also a mark, not only a colour. */}
                      {state !== "none" ? <span className="mp-export-chip-mark" aria-hidden="true">{state === "all" ? "✓" : "–"}</span> : null}
                      {n.name}
                    </button>
                  );
                })}
              </div>
            </>
          ) : null}
          <div className="mp-export-label ui-caption">{t("modpacks.exportModal.ignorePatterns")}</div>
          <div className="mp-export-ignores">
            <textarea rows={6} value={ignoreText} placeholder={"*.log\ncache/\nsaves/"} disabled={exporting} data-field="ignores" onChange={(e) => setIgnoreText(e.target.value)} />
            <ClearButton value={ignoreText} disabled={exporting} onClear={() => setIgnoreText("")} />
          </div>
          <div className="ui-meta">{t("modpacks.exportModal.ignoreHint")}</div>
        </div>
        <div className="mp-export-files">
          <div className="mp-export-files-head">
            <div>
              <div className="ui-body">{t("modpacks.exportModal.buildFiles")}</div>
              <div className="ui-meta" data-testid="export-summary">{t("modpacks.exportModal.selectedSummary", { count: summary.count, size: size(summary.size) })}</div>
            </div>
            <div className="mp-export-row">
              <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" disabled={exporting || scanning} onClick={() => void loadTree(true)}>
                {t("modpacks.exportModal.refresh")}
              </button>
              <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" disabled={exporting || scanning || !nodes} onClick={() => applyPreset("full")}>
                {t("modpacks.exportModal.selectAll")}
              </button>
              <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" disabled={exporting} onClick={() => setSelection(new Set())}>
                {t("modpacks.exportModal.clearAll")}
              </button>
            </div>
          </div>
          <div className="mp-export-search">
            <input type="text" value={search} placeholder={t("modpacks.exportModal.searchPlaceholder")} disabled={exporting || scanning} data-field="export-search" onChange={(e) => setSearch(e.target.value)} />
            <ClearButton value={search} disabled={exporting || scanning} onClear={() => setSearch("")} />
          </div>
          <ExportTree state={state} />
          <ExportPanels state={state} />
        </div>
      </div>
      {/* The actions stay in view below the scrolling body, however long the tree and the panels. */}
      <div className="mp-export-actions" data-testid="export-actions">
        <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" data-action="preview" disabled={exporting || previewing} onClick={() => void runPreview(false)}>
          {previewing ? t("modpacks.exportModal.previewing") : t("modpacks.exportModal.preview")}
        </button>
        <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" data-action="export" disabled={exporting} onClick={() => void startExport()}>
          {t("modpacks.exportModal.export")}
        </button>
      </div>
    </Dialog>
  );
}

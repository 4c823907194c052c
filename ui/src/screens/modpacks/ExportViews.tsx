// The export dialog's file tree, with its three-state checks, and the panels under it: the export's
// progress, the preview of the archive and the finished export.
import { useEffect, useRef } from "react";
import { logFailure, revealItemInDir } from "../../bridge";
import type { BuildFileNode } from "../../bridge/generated";
import { finishedParts as finishedPartsOf, previewFacts, toggledFold, treeRows } from "./exportDialogRules";
import { barPercent, checkState } from "./exportLogic";
import type { ExportDialogState } from "./useExportDialog";

const PREVIEW_LIMIT = 400;
const SKIPPED_LIMIT = 80;

function Check({ state, disabled, label, onChange }: { state: "none" | "some" | "all"; disabled: boolean; label: string; onChange(checked: boolean): void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === "some";
  }, [state]);
  return <input ref={box} type="checkbox" aria-label={label} checked={state === "all"} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />;
}

export function ExportTree({ state }: { state: ExportDialogState }) {
  const { t, size, nodes, scanning, selection, collapsed, setCollapsed, exporting, shown, searching, change } = state;
  const rows: { node: BuildFileNode; depth: number }[] = treeRows(shown, searching, collapsed);
  return (
    <div className="mp-export-tree custom-scrollbar" data-testid="export-tree">
      {scanning ? (
        <div className="ui-meta">{t("modpacks.exportModal.scanning")}</div>
      ) : !nodes ? (
        <div className="ui-meta">{t("modpacks.exportModal.noData")}</div>
      ) : nodes.length === 0 ? (
        <div className="ui-meta">{t("modpacks.exportModal.emptyFolder")}</div>
      ) : rows.length === 0 ? (
        <div className="ui-meta">{t("modpacks.exportModal.noSearchResults")}</div>
      ) : (
        rows.map(({ node, depth }) => {
          const state = checkState(node, selection);
          const isCollapsed = !searching && collapsed.has(node.path);
          return (
            <div key={node.path} className={`mp-export-node mp-export-node-${state}`} data-node={node.path} data-state={state} style={{ paddingLeft: 8 + 14 * depth }}>
              {node.is_dir ? (
                <button
                  type="button"
                  className="mp-export-chevron"
                  aria-label={node.name}
                  aria-expanded={!isCollapsed}
                  style={{ transform: isCollapsed ? "rotate(-90deg)" : undefined }}
                  onClick={() => setCollapsed((c) => toggledFold(c, node.path))}
                >
                  ▾
                </button>
              ) : (
                <span className="mp-export-chevron" aria-hidden="true" />
              )}
              <Check state={state} disabled={exporting} label={node.path} onChange={(checked) => change(node, checked)} />
              <img src={node.is_dir ? "/launcher-assets/folder.png" : "/launcher-assets/file.png"} alt="" width={14} height={14} />
              <span className="mp-export-name">{node.name}</span>
              <span className="ui-meta mp-export-size">{size(node.size)}</span>
            </div>
          );
        })
      )}
    </div>
  );
}

export function ExportPanels({ state }: { state: ExportDialogState }) {
  const { t, size, format, preview, exporting, progress, speed, finished } = state;
  const finishedParts = finishedPartsOf(finished, t);
  const percent = progress ? barPercent(progress.bytes_written, progress.total_bytes) : null;
  return (
    <>
      {exporting && progress ? (
        <div className="mp-export-progress glass-inset" data-testid="export-progress">
          <div className="mp-export-progress-head">
            <span className="mp-export-current">{progress.current_file || t("modpacks.exportModal.exporting")}</span>
            <span className="ui-meta" data-testid="export-speed">{speed}</span>
          </div>
          <div className="mp-export-bar">
            <div style={{ width: `${percent ?? 8}%` }} />
          </div>
          <div className="ui-meta" data-testid="export-bytes">
            {`${size(progress.bytes_written)} / ${size(progress.total_bytes)}`}
            {percent !== null ? ` · ${percent}%` : ""}
          </div>
        </div>
      ) : null}
      {preview ? (
        <div className="mp-export-preview glass-inset" data-testid="export-preview">
          <div className="ui-body">{t("modpacks.exportModal.finalContents")}</div>
          <div className="ui-meta">
            {previewFacts(preview, format, t, size)}
          </div>
          {preview.files.length === 0 ? (
            <div className="ui-meta">{t("modpacks.exportModal.nothingIncluded")}</div>
          ) : (
            <div className="mp-export-preview-list">
              {preview.files.slice(0, PREVIEW_LIMIT).map((f) => (
                <div key={f.path} className="mp-export-preview-file" data-preview-file={f.path}>
                  {f.source === "modrinth" ? <span className="mp-export-cdn">CDN</span> : null}
                  <span className="mp-export-name">{f.path}</span>
                  <span className="ui-meta">{size(f.size)}</span>
                </div>
              ))}
              {preview.files.length > PREVIEW_LIMIT ? <div className="ui-meta">{`… +${preview.files.length - PREVIEW_LIMIT}`}</div> : null}
            </div>
          )}
        </div>
      ) : null}
      {finished ? (
        <div className="mp-export-finished glass-inset" data-testid="export-finished">
          <div className="ui-body">{[t("modpacks.exportModal.done"), ...finishedParts].join(" · ")}</div>
          <button
            type="button"
            className="ui-button ui-button-secondary ui-button-sm interactive-press"
            data-action="reveal"
            onClick={() => revealItemInDir(finished.path).catch((e) => logFailure("plugin:opener|reveal_item_in_dir", e))}
          >
            {t("modpacks.exportModal.openFolder")}
          </button>
          <div className="ui-meta mp-export-path" data-testid="export-path">{finished.path}</div>
          {finished.skipped.length ? (
            <div className="ui-meta" data-testid="export-skipped">
              <div>{`(${finished.skipped.length})`}</div>
              {finished.skipped.slice(0, SKIPPED_LIMIT).map((s) => (
                <div key={s}>{s}</div>
              ))}
              {finished.skipped.length > SKIPPED_LIMIT ? <div>{`… +${finished.skipped.length - SKIPPED_LIMIT}`}</div> : null}
            </div>
          ) : null}
        </div>
      ) : null}
    </>
  );
}

// The build export dialog: pick the profile's files (tree, presets, chips, ignore patterns), see
// what the archive will hold, choose where it goes and follow the export.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, listen, logFailure, revealItemInDir } from "../../bridge";
import type { BuildFileNode, ExportPreview, ExportProgress, ProfileSummary } from "../../bridge/generated";
import { ClearButton, useEscapeKey, useFocusTrap, useResizeMeasure } from "../../components";
import { formatByteSize } from "../../i18n";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind } from "../host";
import { chooseSaveFile } from "../settings/fileDialogs";
import {
  barPercent,
  checkState,
  DEFAULT_IGNORE_TEXT,
  defaultArchiveName,
  defaultSelection,
  ignoreLines,
  indexTree,
  presetSelection,
  QUICK_CHIPS,
  sampleRate,
  searchTree,
  selectionKey,
  selectionSummary,
  toggleNode,
  type ExportFormat,
  type PresetName,
} from "./exportLogic";
import { errorMessage } from "./logic";

const PREVIEW_DELAY_MS = 450;
const PREVIEW_LIMIT = 400;
const SKIPPED_LIMIT = 80;

interface Finished {
  path: string;
  skipped: string[];
  resolved: number;
  overrides: number;
}

function Check({ state, disabled, label, onChange }: { state: "none" | "some" | "all"; disabled: boolean; label: string; onChange(checked: boolean): void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === "some";
  }, [state]);
  return <input ref={box} type="checkbox" aria-label={label} checked={state === "all"} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />;
}

export function ExportDialog({ open, profile, notify, onClose }: { open: boolean; profile: ProfileSummary; notify: (kind: NotificationKind, message: string) => void; onClose(): void }) {
  const { t, language } = useLanguage();
  const size = useCallback((n: number) => formatByteSize(language, n), [language]);
  const [tree, setTree] = useState<{ profileId: string; nodes: BuildFileNode[] } | null>(null);
  const [scanning, setScanning] = useState(false);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [search, setSearch] = useState("");
  const [format, setFormat] = useState<ExportFormat>("mrpack");
  const [ignoreText, setIgnoreText] = useState(DEFAULT_IGNORE_TEXT);
  const [preview, setPreview] = useState<ExportPreview | null>(null);
  const [previewing, setPreviewing] = useState(false);
  const requests = useRef(0);
  const [exporting, setExporting] = useState(false);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const [speed, setSpeed] = useState("");
  const sample = useRef<{ at: number; bytes: number } | null>(null);
  const [finished, setFinished] = useState<Finished | null>(null);
  const nodes = tree?.profileId === profile.id ? tree.nodes : null;
  const index = useMemo(() => indexTree(nodes ?? []), [nodes]);

  const loadTree = useCallback(
    async (force: boolean) => {
      if (!force && tree?.profileId === profile.id) return;
      setScanning(true);
      try {
        const list = await invoke("list_build_files", { buildId: profile.id });
        setTree({ profileId: profile.id, nodes: list });
        setSelection(defaultSelection(list));
        setCollapsed(new Set());
        setSearch("");
        setIgnoreText(DEFAULT_IGNORE_TEXT);
      } catch (e) {
        logFailure("list_build_files", e);
        notify("error", t("modpacks.export.readFilesFailed"));
        setTree(null);
      } finally {
        setScanning(false);
      }
    },
    [notify, profile.id, t, tree?.profileId],
  );

  // Opening: a fresh result area; the tree of this profile is kept from the last time.
  useEffect(() => {
    if (!open) return;
    setFinished(null);
    setProgress(null);
    setSpeed("");
    sample.current = null;
    setPreview(null);
    setSearch("");
    void loadTree(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, profile.id]);

  useEffect(() => {
    if (!open) return;
    const stops = [
      listen("export-progress", (p) => {
        setProgress(p);
        const now = Date.now();
        const rate = sampleRate(sample.current, now, p.bytes_written);
        if (rate !== null) setSpeed(`${formatByteSize(language, rate)}${t("modpacks.export.perSecond")}`);
        sample.current = { at: now, bytes: p.bytes_written };
      }),
      listen("export-finished", (r) => {
        setFinished({
          path: r.path,
          skipped: Array.isArray(r.skipped_files) ? r.skipped_files : [],
          resolved: typeof r.resolved_count === "number" ? r.resolved_count : 0,
          overrides: typeof r.override_count === "number" ? r.override_count : 0,
        });
        setExporting(false);
        setProgress(null);
        notify("success", t("modpacks.export.finished"));
      }),
    ];
    return () => stops.forEach((s) => s());
  }, [open, language, notify, t]);

  const runPreview = useCallback(
    async (silent: boolean) => {
      if (selection.size === 0) {
        setPreview(null);
        if (!silent) notify("warning", t("modpacks.export.selectAtLeastOnePath"));
        return;
      }
      const mine = ++requests.current;
      setPreviewing(true);
      if (!silent) setPreview(null);
      try {
        const answer = await invoke("preview_export", { buildId: profile.id, selected: [...selection], ignores: ignoreLines(ignoreText), format });
        if (mine === requests.current) setPreview(answer);
      } catch (e) {
        logFailure("preview_export", e);
        if (mine === requests.current && !silent) notify("error", t("modpacks.export.previewFailed"));
      } finally {
        if (mine === requests.current) setPreviewing(false);
      }
    },
    [format, ignoreText, notify, profile.id, selection, t],
  );

  // The automatic preview, 450 ms after the last change of what it depends on.
  const key = selectionKey(selection);
  const autoPreview = useRef(runPreview);
  autoPreview.current = runPreview;
  const canAuto = open && !exporting && !scanning && nodes !== null;
  useEffect(() => {
    if (!canAuto) return;
    const timer = window.setTimeout(() => void autoPreview.current(true), PREVIEW_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [canAuto, key, ignoreText, format, nodes, profile.id]);

  const startExport = async () => {
    if (selection.size === 0) {
      notify("warning", t("modpacks.export.selectAtLeastOnePath"));
      return;
    }
    let outPath: string | null;
    try {
      outPath = await chooseSaveFile({
        defaultPath: defaultArchiveName(profile.name, profile.id, format),
        filters: [format === "mrpack" ? { name: "Modrinth pack", extensions: ["mrpack"] } : { name: "Zip archive", extensions: ["zip"] }],
      });
    } catch (e) {
      // A dialog that cannot open is a failure to show, never a cancelled choice.
      logFailure("plugin:dialog|save", e);
      notify("error", t("modpacks.export.failed", { msg: errorMessage(e) }));
      return;
    }
    if (!outPath || !outPath.trim()) return;
    setExporting(true);
    setProgress({ bytes_written: 0, total_bytes: 0, current_file: "" });
    setFinished(null);
    setSpeed("");
    sample.current = null;
    try {
      await invoke("export_build", { buildId: profile.id, selected: [...selection], ignores: ignoreLines(ignoreText), format, outPath });
    } catch (e) {
      logFailure("export_build", e);
      notify("error", t("modpacks.export.failed", { msg: errorMessage(e) }));
      setExporting(false);
      setProgress(null);
    }
  };

  const close = () => {
    if (!exporting) onClose();
  };
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  useEscapeKey(open, close);

  // The format switch's sliding indicator, measured from the chosen button.
  const switchRef = useRef<HTMLDivElement>(null);
  const [indicator, setIndicator] = useState<{ left: number; width: number } | null>(null);
  useResizeMeasure(() => {
    const button = switchRef.current?.querySelector<HTMLElement>(`[data-format="${format}"]`);
    if (button) setIndicator({ left: button.offsetLeft, width: button.offsetWidth });
  }, [open, format]);

  const shown = useMemo(() => (nodes ? searchTree(nodes, search) : []), [nodes, search]);
  const searching = search.trim() !== "";
  const summary = useMemo(() => selectionSummary(nodes ?? [], selection), [nodes, selection]);
  const change = (node: BuildFileNode, checked: boolean) => {
    const full = index.get(node.path) ?? node;
    setSelection((s) => toggleNode(s, full, checked, index));
  };
  const applyPreset = (preset: PresetName) => nodes && setSelection(presetSelection(nodes, preset));
  const chips = QUICK_CHIPS.flatMap((name) => (nodes ?? []).filter((n) => n.name === name));

  if (!open) return null;

  const rows: { node: BuildFileNode; depth: number }[] = [];
  const walk = (list: BuildFileNode[], depth: number) => {
    for (const n of list) {
      rows.push({ node: n, depth });
      if (n.is_dir && (searching || !collapsed.has(n.path))) walk(n.children ?? [], depth + 1);
    }
  };
  walk(shown, 0);

  const finishedParts = finished
    ? [finished.resolved > 0 ? t("modpacks.exportModal.linkedMods", { count: finished.resolved }) : null, finished.overrides > 0 ? t("modpacks.exportModal.overrideFiles", { count: finished.overrides }) : null].filter(Boolean)
    : [];
  const percent = progress ? barPercent(progress.bytes_written, progress.total_bytes) : null;

  return (
    <div className="glass-overlay ui-modal-backdrop" onClick={close}>
      <div ref={box} tabIndex={-1} className="glass-modal ui-modal mp-export" role="dialog" aria-modal="true" aria-labelledby="mp-export-title" data-testid="export-dialog" onClick={(e) => e.stopPropagation()}>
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
                      <button key={n.path} type="button" className={`mp-export-chip mp-export-chip-${state}`} data-chip={n.name} disabled={exporting} onClick={() => change(n, state !== "all")}>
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
                          onClick={() =>
                            setCollapsed((c) => {
                              const next = new Set(c);
                              if (next.has(node.path)) next.delete(node.path);
                              else next.add(node.path);
                              return next;
                            })
                          }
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
                  {[
                    format === "mrpack" && preview.resolved_count > 0 ? t("modpacks.exportModal.linkedMods", { count: preview.resolved_count }) : null,
                    preview.override_count > 0 ? t("modpacks.exportModal.overrideFiles", { count: preview.override_count }) : null,
                    t("modpacks.exportModal.packSize", { size: size(preview.total_bytes) }),
                    format === "mrpack" && preview.download_bytes > 0 ? t("modpacks.exportModal.downloadSize", { size: size(preview.download_bytes) }) : null,
                  ]
                    .filter(Boolean)
                    .join(" · ")}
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
      </div>
    </div>
  );
}

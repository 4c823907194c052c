// The export dialog's state: the profile's file tree and the selection, the automatic preview, the
// chosen format and ignores, and the export's progress and result.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, listen, logFailure } from "../../bridge";
import type { BuildFileNode, ExportPreview, ExportProgress, ProfileSummary } from "../../bridge/generated";
import { useResizeMeasure } from "../../components";
import { formatByteSize } from "../../i18n";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind } from "../host";
import { chooseSaveFile } from "../settings/fileDialogs";
import { finishedFrom, type Finished } from "./exportDialogRules";
import {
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

export interface ExportDialogProps {
  open: boolean;
  profile: ProfileSummary;
  notify: (kind: NotificationKind, message: string) => void;
  onClose(): void;
}

export function useExportDialog({ open, profile, notify, onClose }: ExportDialogProps) {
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
        setFinished(finishedFrom(r));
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

  return {
    t, size, nodes, scanning, selection, setSelection, collapsed, setCollapsed, search, setSearch, format, setFormat, ignoreText, setIgnoreText,
    preview, previewing, exporting, progress, speed, finished, loadTree, runPreview, startExport, close, switchRef, indicator,
    shown, searching, summary, change, applyPreset, chips,
  };
}

export type ExportDialogState = ReturnType<typeof useExportDialog>;

// The export dialog's rules that need no screen: the rows the file tree shows, a folder's fold, the
// finished export's record and the lines that sum up a preview and a finished archive.
import type { BuildFileNode, ExportFinished, ExportPreview } from "../../bridge/generated";
import type { ExportFormat } from "./exportLogic";

export interface Finished {
  path: string;
  skipped: string[];
  resolved: number;
  overrides: number;
}

/** The rows of the tree in order, each with its depth; a search opens every folder. */
export function treeRows(shown: readonly BuildFileNode[], searching: boolean, collapsed: ReadonlySet<string>) {
  const rows: { node: BuildFileNode; depth: number }[] = [];
  const walk = (list: readonly BuildFileNode[], depth: number) => {
    for (const n of list) {
      rows.push({ node: n, depth });
      if (n.is_dir && (searching || !collapsed.has(n.path))) walk(n.children ?? [], depth + 1);
    }
  };
  walk(shown, 0);
  return rows;
}

/** The folds with `path` turned the other way. */
export function toggledFold(collapsed: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(collapsed);
  if (next.has(path)) next.delete(path);
  else next.add(path);
  return next;
}

/** The finished event as the dialog keeps it; missing lists and counts read as none. */
export function finishedFrom(r: ExportFinished): Finished {
  return {
    path: r.path,
    skipped: Array.isArray(r.skipped_files) ? r.skipped_files : [],
    resolved: typeof r.resolved_count === "number" ? r.resolved_count : 0,
    overrides: typeof r.override_count === "number" ? r.override_count : 0,
  };
}

type Translate = (key: string, vars?: Record<string, string | number>) => string;

/** The counts after "done": linked mods and override files, each only when there are some. */
export function finishedParts(finished: Finished | null, t: Translate) {
  return finished
    ? [finished.resolved > 0 ? t("modpacks.exportModal.linkedMods", { count: finished.resolved }) : null, finished.overrides > 0 ? t("modpacks.exportModal.overrideFiles", { count: finished.overrides }) : null].filter(Boolean)
    : [];
}

/** The preview's summary line; linked mods and the download size belong to the mrpack format only. */
export function previewFacts(preview: ExportPreview, format: ExportFormat, t: Translate, size: (n: number) => string): string {
  return [
    format === "mrpack" && preview.resolved_count > 0 ? t("modpacks.exportModal.linkedMods", { count: preview.resolved_count }) : null,
    preview.override_count > 0 ? t("modpacks.exportModal.overrideFiles", { count: preview.override_count }) : null,
    t("modpacks.exportModal.packSize", { size: size(preview.total_bytes) }),
    format === "mrpack" && preview.download_bytes > 0 ? t("modpacks.exportModal.downloadSize", { size: size(preview.download_bytes) }) : null,
  ]
    .filter(Boolean)
    .join(" · ");
}

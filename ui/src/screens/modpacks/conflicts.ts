// The local check of a profile's mod files: duplicates of one mod, and files built for another
// loader, read from the file names alone. Pure: the settings dialog shows what it returns.
import type { ProfileItem } from "../../bridge/generated";

export type ConflictActionKind = "disable_all_but" | "keep_latest";

export interface ConflictAction {
  id: string;
  label: string;
  kind: ConflictActionKind;
  keep?: string;
}

export interface ModConflict {
  id: string;
  severity: "error" | "warning";
  title: string;
  reason: string;
  affected: string[];
  solutions: string[];
  actions?: ConflictAction[];
}

type Translate = (key: string, params?: Record<string, string | number>) => string;

const MAX_AFFECTED = 8;
const LOADER_WORDS = ["neoforge", "forge", "fabric", "quilt"] as const;

export function baseName(name: string): string {
  return name.replace(/\.(jar|zip|disabled)$/i, "");
}

/** The first run of digits with up to four ".digits" groups after it, as integers. */
export function versionTuple(base: string): number[] | null {
  const m = /\d+(?:\.\d+){0,4}/.exec(base);
  return m ? m[0].split(".").map(Number) : null;
}

export function compareTuples(a: readonly number[], b: readonly number[]): number {
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const d = (a[i] ?? 0) - (b[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function modKey(base: string): string {
  const trimmed = base.trim();
  const digit = trimmed.search(/\d/);
  const head = digit > 1 ? trimmed.slice(0, digit) : trimmed;
  return head.replace(/[-_.]+$/, "").trim().toLowerCase();
}

export function loaderHint(base: string): string | null {
  const lower = base.toLowerCase();
  for (const word of LOADER_WORDS) {
    if (new RegExp(`(^|[-_.])${word}($|[-_.])`).test(lower)) return word;
  }
  return null;
}

/** The file a "keep latest" keeps: the greatest version tuple, earlier files winning ties. */
export function latestFile(files: readonly string[]): string | null {
  let best: string | null = null;
  let bestTuple: number[] | null = null;
  for (const f of files) {
    const tuple = versionTuple(baseName(f));
    if (best === null || (tuple && (!bestTuple || compareTuples(tuple, bestTuple) > 0))) {
      best = f;
      bestTuple = tuple;
    }
  }
  return best;
}

export function analyzeModConflicts(items: readonly ProfileItem[], profileLoader: string | null | undefined, t: Translate): ModConflict[] {
  const groups = new Map<string, { files: string[]; hints: string[] }>();
  for (const item of items) {
    if (!item.enabled || !item.name) continue;
    const base = baseName(item.name);
    const key = modKey(base);
    if (!key) continue;
    const group = groups.get(key) ?? { files: [], hints: [] };
    group.files.push(item.name);
    const hint = loaderHint(base);
    if (hint && !group.hints.includes(hint)) group.hints.push(hint);
    groups.set(key, group);
  }

  const conflicts: ModConflict[] = [];
  for (const [key, { files }] of groups) {
    if (files.length < 2) continue;
    const affected = files.slice(0, MAX_AFFECTED);
    const latest = latestFile(files);
    const actions: ConflictAction[] = [{ id: "disable_extra", label: t("modpacks.conflicts.actions.disableExtra"), kind: "disable_all_but" }];
    if (latest) actions.push({ id: "keep_latest", label: t("modpacks.conflicts.actions.keepLatest"), kind: "keep_latest", keep: latest });
    conflicts.push({
      id: `dup:${key}`,
      severity: "error",
      title: t("modpacks.conflicts.duplicate.title"),
      reason: t("modpacks.conflicts.duplicate.reason", { name: key }),
      affected,
      solutions: [t("modpacks.conflicts.duplicate.solutionDisableExtra"), t("modpacks.conflicts.duplicate.solutionKeepLatest")],
      actions,
    });
  }

  const loader = (profileLoader ?? "").toLowerCase();
  if (!loader || loader === "vanilla") return conflicts;
  for (const [key, { files, hints }] of groups) {
    if (hints.length === 0) continue;
    const affected = files.slice(0, MAX_AFFECTED);
    const variants = hints.join(", ");
    if (hints.length >= 2) {
      conflicts.push({
        id: `mixed:${key}`,
        severity: "error",
        title: t("modpacks.conflicts.mixedVariants.title"),
        reason: t("modpacks.conflicts.mixedVariants.reason", { variants }),
        affected,
        solutions: [t("modpacks.conflicts.mixedVariants.solutionKeepOne"), t("modpacks.conflicts.mixedVariants.solutionUseUniversal")],
      });
    } else if (hints[0] !== loader) {
      conflicts.push({
        id: `loader:${key}`,
        severity: "warning",
        title: t("modpacks.conflicts.loaderMismatch.title"),
        reason: t("modpacks.conflicts.loaderMismatch.reason", { loader, variants }),
        affected,
        solutions: [t("modpacks.conflicts.loaderMismatch.solutionPickCorrect", { loader }), t("modpacks.conflicts.loaderMismatch.solutionSwitchLoader")],
      });
    }
  }
  return conflicts;
}

/** The files an action disables: every affected file but the one it keeps. */
export function filesToDisable(conflict: ModConflict, action: ConflictAction): string[] {
  const keep = action.kind === "keep_latest" ? action.keep ?? conflict.affected[0] : conflict.affected[0];
  if (!keep) return [];
  return conflict.affected.filter((f) => f !== keep);
}

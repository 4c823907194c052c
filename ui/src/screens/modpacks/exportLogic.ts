// The export dialog's selection model over a profile's file tree: what counts as selected, the
// folder states, checking and unchecking with selected folders split into their files, presets,
// the tree search and the ignore text.
import type { BuildFileNode } from "../../bridge/generated";

export type ExportFormat = "mrpack" | "zip";
export type CheckState = "none" | "some" | "all";

// Besides the game's logs, reports and worlds and the profile's own records: what the launcher
// (".launcher/", its item-metadata cache) and the loader (".fabric/", its remapped jars) keep for
// themselves, which a pack's player makes anew.
export const DEFAULT_IGNORE_TEXT = ["logs/", "crash-reports/", "screenshots/", "saves/", ".cache/", "cache/", "*.log", "config.json", "settings.json", ".launcher/", ".fabric/"].join("\n");

export const PRESETS = {
  recommended: ["mods", "config", "resourcepacks", "shaderpacks", "datapacks", "options.txt", "optionsof.txt", "optionsshaders.txt", "servers.dat", "servers.dat_old"],
  minimal: ["mods", "config", "options.txt"],
} as const;
export type PresetName = keyof typeof PRESETS | "full";

export const QUICK_CHIPS = ["mods", "config", "resourcepacks", "shaderpacks", "datapacks", "options.txt", "servers.dat"] as const;

const NOT_BY_DEFAULT = new Set(["saves", "logs", "crash-reports", "screenshots"]);

/** The ignore text as the back end takes it: trimmed lines, no blanks, no "#" comments. */
export function ignoreLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== "" && !l.startsWith("#"));
}

/** A path and all its ancestor folders' paths, nearest first after the path itself. */
function withAncestors(path: string): string[] {
  const out = [path];
  for (let i = path.lastIndexOf("/"); i > 0; i = path.lastIndexOf("/", i - 1)) out.push(path.slice(0, i));
  return out;
}

export function countsAsSelected(path: string, selection: ReadonlySet<string>): boolean {
  return withAncestors(path).some((p) => selection.has(p));
}

export function filesBeneath(node: BuildFileNode): BuildFileNode[] {
  if (!node.is_dir) return [node];
  return (node.children ?? []).flatMap(filesBeneath);
}

/** A folder's state over the files beneath it (of the node given: a searched tree counts its shown rows only). */
export function checkState(node: BuildFileNode, selection: ReadonlySet<string>): CheckState {
  if (!node.is_dir) return countsAsSelected(node.path, selection) ? "all" : "none";
  const files = filesBeneath(node);
  if (files.length === 0) return countsAsSelected(node.path, selection) ? "all" : "none";
  const n = files.filter((f) => countsAsSelected(f.path, selection)).length;
  return n === 0 ? "none" : n === files.length ? "all" : "some";
}

export function indexTree(tree: readonly BuildFileNode[]): Map<string, BuildFileNode> {
  const index = new Map<string, BuildFileNode>();
  const walk = (n: BuildFileNode) => {
    index.set(n.path, n);
    n.children?.forEach(walk);
  };
  tree.forEach(walk);
  return index;
}

const isBeneath = (path: string, folder: string) => path.startsWith(folder + "/");

/** The selection after checking or unchecking one node of the full tree. */
export function toggleNode(selection: ReadonlySet<string>, node: BuildFileNode, checked: boolean, index: ReadonlyMap<string, BuildFileNode>): Set<string> {
  const next = new Set(selection);
  const inNode = (p: string) => p === node.path || isBeneath(p, node.path);
  // A selected ancestor gives way to its files, all but the node's own.
  for (const ancestor of withAncestors(node.path).slice(1)) {
    const folder = index.get(ancestor);
    if (!folder || !next.has(ancestor)) continue;
    next.delete(ancestor);
    for (const f of filesBeneath(folder)) if (!inNode(f.path)) next.add(f.path);
  }
  for (const p of [...next]) if (isBeneath(p, node.path)) next.delete(p);
  if (checked) next.add(node.path);
  else next.delete(node.path);
  return next;
}

export function presetSelection(tree: readonly BuildFileNode[], preset: PresetName): Set<string> {
  if (preset === "full") return new Set(tree.map((n) => n.path));
  const names = new Set<string>(PRESETS[preset]);
  return new Set(tree.filter((n) => names.has(n.name)).map((n) => n.path));
}

export function defaultSelection(tree: readonly BuildFileNode[]): Set<string> {
  const recommended = presetSelection(tree, "recommended");
  if (recommended.size > 0) return recommended;
  return new Set(tree.filter((n) => !NOT_BY_DEFAULT.has(n.name)).map((n) => n.path));
}

export function selectionSummary(tree: readonly BuildFileNode[], selection: ReadonlySet<string>): { count: number; size: number } {
  let count = 0;
  let size = 0;
  for (const f of tree.flatMap(filesBeneath)) {
    if (!countsAsSelected(f.path, selection)) continue;
    count++;
    size += f.size;
  }
  return { count, size };
}

/**
 * The tree as a search shows it: a matching folder with all its content, a folder that does not
 * match with its matching descendants only (gone when it has none), a matching file.
 */
export function searchTree(tree: readonly BuildFileNode[], query: string): BuildFileNode[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...tree];
  const matches = (n: BuildFileNode) => n.name.toLowerCase().includes(q) || n.path.toLowerCase().includes(q);
  const shown = (n: BuildFileNode): BuildFileNode | null => {
    if (matches(n)) return n;
    if (!n.is_dir) return null;
    const kids = (n.children ?? []).map(shown).filter((c): c is BuildFileNode => c !== null);
    return kids.length ? { ...n, children: kids } : null;
  };
  return tree.map(shown).filter((n): n is BuildFileNode => n !== null);
}

/** The key the automatic preview compares: the sorted paths, one a line. */
export const selectionKey = (selection: ReadonlySet<string>) => [...selection].sort().join("\n");

export function defaultArchiveName(profileName: string, profileId: string, format: ExportFormat): string {
  return `${profileName}-${profileId}.${format}`;
}

export function barPercent(written: number, total: number): number | null {
  return total > 0 ? Math.min(100, Math.round((written / total) * 100)) : null;
}

/** Bytes a second between two progress samples, or null when none can be told. */
export function sampleRate(prev: { at: number; bytes: number } | null, now: number, bytes: number): number | null {
  if (!prev || bytes < prev.bytes) return null;
  return ((bytes - prev.bytes) * 1000) / Math.max(1, now - prev.at);
}

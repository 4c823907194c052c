import { describe, expect, it } from "vitest";
import type { BuildFileNode } from "../../src/bridge/generated";
import {
  checkState,
  defaultSelection,
  ignoreLines,
  indexTree,
  searchTree,
  selectionSummary,
  toggleNode,
} from "../../src/screens/modpacks/exportLogic";

const file = (path: string, size = 1): BuildFileNode => ({ path, name: path.split("/").at(-1)!, is_dir: false, size, children: null });
const dir = (path: string, children: BuildFileNode[]): BuildFileNode => ({
  path,
  name: path.split("/").at(-1)!,
  is_dir: true,
  size: children.reduce((s, c) => s + c.size, 0),
  children,
});

const TREE = [
  dir("config", [file("config/a.toml", 10), file("config/b.toml", 20), dir("config/sub", [file("config/sub/c.json", 5)])]),
  dir("mods", [file("mods/x.jar", 100)]),
  dir("empty", []),
  file("options.txt", 3),
];
const index = indexTree(TREE);
const node = (p: string) => index.get(p)!;
const sorted = (s: Set<string>) => [...s].sort();

describe("export selection", () => {
  it("unchecking one file of a selected folder splits the folder into its other files", () => {
    const after = toggleNode(new Set(["config"]), node("config/b.toml"), false, index);
    expect(sorted(after)).toEqual(["config/a.toml", "config/sub/c.json"]);
    expect(checkState(node("config"), after)).toBe("some");
    expect(checkState(node("config/sub"), after)).toBe("all");
    expect(selectionSummary(TREE, after)).toEqual({ count: 2, size: 15 });
  });

  it("unchecking a subfolder of a selected folder, two levels up, keeps its siblings", () => {
    const after = toggleNode(new Set(["config"]), node("config/sub/c.json"), false, index);
    expect(sorted(after)).toEqual(["config/a.toml", "config/b.toml"]);
    expect(checkState(node("config/sub"), after)).toBe("none");
  });

  it("checking a folder after some of its files leaves only the folder's own path", () => {
    let s = toggleNode(new Set(), node("config/a.toml"), true, index);
    s = toggleNode(s, node("config/sub/c.json"), true, index);
    expect(checkState(node("config"), s)).toBe("some");
    s = toggleNode(s, node("config"), true, index);
    expect(sorted(s)).toEqual(["config"]);
    expect(sorted(toggleNode(s, node("config"), false, index))).toEqual([]);
  });

  it.each([
    ["empty folder, unselected", new Set<string>(), "none"],
    ["empty folder, selected", new Set(["empty"]), "all"],
  ])("%s", (_, sel, state) => expect(checkState(node("empty"), sel)).toBe(state));

  it("the default is the recommended entries, else every entry but saves, logs, crash-reports and screenshots", () => {
    expect(sorted(defaultSelection(TREE))).toEqual(["config", "mods", "options.txt"]);
    const bare = [dir("saves", []), dir("logs", []), dir("crash-reports", []), dir("screenshots", []), dir("journeymap", []), file("notes.md")];
    expect(sorted(defaultSelection(bare))).toEqual(["journeymap", "notes.md"]);
  });

  it("a search keeps matching folders whole and other folders with their matches only", () => {
    const shown = searchTree(TREE, "  TOML ");
    expect(shown.map((n) => n.path)).toEqual(["config"]);
    expect(shown[0].children!.map((n) => n.path)).toEqual(["config/a.toml", "config/b.toml"]);
    expect(searchTree(TREE, "sub")[0].children!.map((n) => n.path)).toEqual(["config/sub"]);
    expect(searchTree(TREE, "nothing")).toEqual([]);
    // The searched folder's state counts only its shown files.
    expect(checkState(shown[0], new Set(["config/a.toml", "config/b.toml"]))).toBe("all");
  });

  it("sends the ignore text without blanks and comments, lines trimmed", () => {
    expect(ignoreLines("  *.log  \r\n\n# comment\n   \nsaves/\r\n !keep.txt")).toEqual(["*.log", "saves/", "!keep.txt"]);
  });
});

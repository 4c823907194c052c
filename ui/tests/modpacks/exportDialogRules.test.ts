import { describe, expect, it } from "vitest";
import type { BuildFileNode, ExportFinished, ExportPreview } from "../../src/bridge/generated";
import { finishedFrom, finishedParts, previewFacts, toggledFold, treeRows } from "../../src/screens/modpacks/exportDialogRules";

const file = (path: string): BuildFileNode => ({ path, name: path.split("/").at(-1)!, is_dir: false, size: 1, children: null });
const dir = (path: string, children: BuildFileNode[]): BuildFileNode => ({ path, name: path.split("/").at(-1)!, is_dir: true, size: children.length, children });
const TREE = [dir("config", [file("config/a.toml"), dir("config/sub", [file("config/sub/c.json")])]), file("options.txt")];
const t = (key: string, vars?: Record<string, string | number>) => (vars ? `${key.split(".").at(-1)}(${Object.values(vars).join(",")})` : key.split(".").at(-1)!);
const size = (n: number) => `${n} B`;

describe("export dialog rules", () => {
  it.each([
    [false, [], ["config:0", "config/a.toml:1", "config/sub:1", "config/sub/c.json:2", "options.txt:0"]],
    [false, ["config/sub"], ["config:0", "config/a.toml:1", "config/sub:1", "options.txt:0"]],
    [false, ["config"], ["config:0", "options.txt:0"]],
    [true, ["config"], ["config:0", "config/a.toml:1", "config/sub:1", "config/sub/c.json:2", "options.txt:0"]],
  ] as const)("searching %s with folds %j shows rows %j", (searching, folds, rows) => {
    expect(treeRows(TREE, searching, new Set(folds)).map((r) => `${r.node.path}:${r.depth}`)).toEqual(rows);
  });

  it("a fold turns each way and leaves the old set alone", () => {
    const folds = new Set(["a"]);
    expect([...toggledFold(folds, "b")]).toEqual(["a", "b"]);
    expect([...toggledFold(folds, "a")]).toEqual([]);
    expect([...folds]).toEqual(["a"]);
  });

  it("a finished event with missing counts and list reads as none", () => {
    const partial = { path: "/out/pack.mrpack" } as unknown as ExportFinished;
    expect(finishedFrom(partial)).toEqual({ path: "/out/pack.mrpack", skipped: [], resolved: 0, overrides: 0 });
    expect(finishedFrom({ path: "/p", skipped_files: ["a"], resolved_count: 2, override_count: 3 })).toEqual({ path: "/p", skipped: ["a"], resolved: 2, overrides: 3 });
  });

  it.each([
    [null, []],
    [{ path: "/p", skipped: [], resolved: 0, overrides: 0 }, []],
    [{ path: "/p", skipped: [], resolved: 4, overrides: 0 }, ["linkedMods(4)"]],
    [{ path: "/p", skipped: [], resolved: 4, overrides: 2 }, ["linkedMods(4)", "overrideFiles(2)"]],
  ])("a finished export %j lists %j", (finished, parts) => {
    expect(finishedParts(finished, t)).toEqual(parts);
  });

  const preview = (resolved: number, overrides: number, download: number): ExportPreview => ({ files: [], total_bytes: 100, download_bytes: download, resolved_count: resolved, override_count: overrides });
  it.each([
    ["mrpack", preview(3, 2, 50), "linkedMods(3) · overrideFiles(2) · packSize(100 B) · downloadSize(50 B)"],
    ["zip", preview(3, 2, 50), "overrideFiles(2) · packSize(100 B)"],
    ["mrpack", preview(0, 0, 0), "packSize(100 B)"],
  ] as const)("a %s preview reads %j", (format, p, line) => {
    expect(previewFacts(p, format, t, size)).toBe(line);
  });
});

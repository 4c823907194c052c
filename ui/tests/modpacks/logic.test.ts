import { describe, expect, it } from "vitest";
import {
  addThumbnail,
  defaultProfileName,
  dropProfiles,
  errorMessage,
  filesForTab,
  keepOrDefaultLoaderVersion,
  matchesSearch,
  moveItem,
  newGroupId,
  pruneGroups,
  readFraction,
  readGroups,
  readLayout,
  saveGroup,
  systemMemoryFrom,
  versionChangeMessage,
  type ProfileGroup,
} from "../../src/screens/modpacks/logic";
import { mrpackLabel, sortInstances } from "../../src/screens/modpacks/ImportView";
import type { ExternalInstance } from "../../src/bridge/generated";

const group = (id: string, profileIds: string[], extra: Partial<ProfileGroup> = {}): ProfileGroup => ({
  id,
  name: id,
  color: "purple",
  profileIds,
  collapsed: false,
  ...extra,
});

describe("stored groups", () => {
  it("keep well-formed groups only, each id once and in the first group that lists it", () => {
    const raw = JSON.stringify([
      { id: "a", name: "A", color: "green", profileIds: ["p1", "p2", "p1", 7], collapsed: 1 },
      { id: "b", name: "B", color: "blue", profileIds: [] },
      { id: "c", name: "C", color: "red", profileIds: ["p2", "p3"] },
      { id: "d", name: 5, color: "red", profileIds: [] },
      "junk",
    ]);
    expect(readGroups(raw)).toEqual([
      { id: "a", name: "A", color: "green", profileIds: ["p1", "p2"], collapsed: true },
      { id: "c", name: "C", color: "red", profileIds: ["p3"], collapsed: false },
    ]);
    for (const bad of [null, "{", '{"id":"a"}', "null"]) expect(readGroups(bad)).toEqual([]);
  });

  it("are pruned of deleted profiles, keeping emptied groups and the same array when nothing changed", () => {
    const groups = [group("a", ["p1", "gone"]), group("b", ["gone2"])];
    expect(pruneGroups(groups, ["p1"])).toEqual([group("a", ["p1"]), group("b", [])]);
    const clean = [group("a", ["p1"])];
    expect(pruneGroups(clean, ["p1", "p2"])).toBe(clean);
  });
});

describe("drops", () => {
  const groups = [group("a", ["p1", "p2"]), group("b", ["p3"]), group("empty", [])];
  it.each([
    ["a group appends new ids after its own; groups left empty go", "b", ["p2", "p1"], [group("b", ["p3", "p2", "p1"])]],
    ["a group takes part of another", "b", ["p2"], [group("a", ["p1"]), group("b", ["p3", "p2"])]],
    ["the ungrouped zone removes ids everywhere", null, ["p3"], [group("a", ["p1", "p2"])]],
    ["a group already holding the ids keeps its order", "a", ["p2"], [group("a", ["p1", "p2"]), group("b", ["p3"])]],
  ] as const)("%s", (_name, target, ids, want) => {
    expect(dropProfiles(groups, target, [...ids])).toEqual(want);
  });
  it("without dragged ids change nothing", () => {
    expect(dropProfiles(groups, "a", [])).toBe(groups);
  });
});

describe("the group dialog", () => {
  const groups = [group("a", ["p1"]), group("b", ["p2"]), group("empty", [])];
  it("moves an edited group to the end with exactly the chosen ids", () => {
    expect(saveGroup(groups, "a", { name: " A2 ", color: "red", profileIds: ["p2"] })).toEqual([
      group("a", ["p2"], { name: "A2", color: "red" }),
    ]);
  });
  it("creates a group without ids leaving the others untouched, and with ids taking them over", () => {
    expect(saveGroup(groups, null, { name: "New", color: "green", profileIds: [] }, () => "n")).toEqual([
      ...groups,
      group("n", [], { name: "New", color: "green" }),
    ]);
    expect(saveGroup(groups, "missing", { name: "New", color: "green", profileIds: ["p1"] }, () => "n")).toEqual([
      group("b", ["p2"]),
      group("n", ["p1"], { name: "New", color: "green" }),
    ]);
  });
  it("makes ids from the time and a random fraction", () => {
    expect(newGroupId(1700000000000, 0.123456789)).toBe(`grp_1700000000000_${(0.123456789).toString(36).slice(2, 9)}`);
  });
});

describe("list helpers", () => {
  it("search names and game versions, trimmed and without case", () => {
    const p = { name: "Survival", game_version: "1.20.1" };
    expect([" 1.20 ", "SURV", "", "forge"].map((q) => matchesSearch(p, q))).toEqual([true, true, true, false]);
  });
  it("read any stored layout but grid as list", () => {
    expect(["grid", "GRID", "list", null, "tiles"].map(readLayout)).toEqual(["grid", "list", "list", "list", "list"]);
  });
});

describe("create view helpers", () => {
  it.each([
    ["fabric", "1.20.1", "Fabric 1.20"],
    ["quilt", "1.21.4", "Quilt 1.21"],
    ["vanilla", "24w14a", "Vanilla 24w14a"],
    ["forge", "1.8", "Forge 1.8"],
    ["neoforge", "b1.7.3", "NeoForge b1.7.3"],
  ])("names %s %s as %s", (loader, version, name) => {
    expect(defaultProfileName(loader, version)).toBe(name);
  });
  it("keeps a listed loader version, else takes the first stable one, else the first", () => {
    const list = [{ version: "0.2", channel: "beta" }, { version: "0.1", channel: "stable" }];
    expect(keepOrDefaultLoaderVersion(list, "0.2")).toBe("0.2");
    expect(keepOrDefaultLoaderVersion(list, "9")).toBe("0.1");
    expect(keepOrDefaultLoaderVersion([{ version: "x", channel: null }], "")).toBe("x");
    expect(keepOrDefaultLoaderVersion([], "0.2")).toBe("");
  });
  it("words failures of any shape", () => {
    expect([new Error("boom"), "text", { code: 3 }].map(errorMessage)).toEqual(["boom", "text", '{"code":3}']);
  });
});

describe("manage view helpers", () => {
  it("keep the files a content tab takes, by extension without case", () => {
    expect(filesForTab(["a.zip", "b.jar", "c.ZIP", "d.mcpack", "noext"], "resourcepacks")).toEqual(["a.zip", "c.ZIP", "d.mcpack"]);
    expect(filesForTab(["a.zip", "b.JAR"], "mods")).toEqual(["b.JAR"]);
  });
  it("read the stored pane share only inside its bounds", () => {
    expect(["0.5", "0.22", "0.9", "0.95", "abc", "", null, "0.1"].map(readFraction)).toEqual([0.5, 0.22, 0.9, 0.68, 0.68, 0.68, 0.68, 0.68]);
  });
  it("move a pack above the first", () => {
    expect(moveItem(["a", "b", "c"], 2, 0)).toEqual(["c", "a", "b"]);
    expect(moveItem(["a", "b", "c"], 0, 2)).toEqual(["b", "c", "a"]);
  });
});

describe("version change and settings helpers", () => {
  const more = (n: number) => ` +${n}`;
  const items = Array.from({ length: 10 }, (_, i) => ({ title: i % 2 ? `Mod ${i}` : "", filename: `m${i}.jar` }));
  it("word the result from updated files and incompatible items", () => {
    expect(versionChangeMessage(3, items, more)).toEqual({
      kind: "warning",
      key: "modpacks.changeVersion.successWithUpdatesAndIncompatible",
      params: { count: 3, mods: "m0.jar, Mod 1, m2.jar, Mod 3, m4.jar, Mod 5, m6.jar, Mod 7", more: " +2" },
    });
    expect(versionChangeMessage(2, [], more).key).toBe("modpacks.changeVersion.successWithContentUpdates");
    expect(versionChangeMessage(0, [{ title: " ", filename: "" }], more)).toEqual({ kind: "success", key: "modpacks.changeVersion.success" });
    // A check that could not read the mods is never "nothing incompatible".
    expect(versionChangeMessage(2, [], more, "Не удалось проверить совместимость: x")).toEqual({
      kind: "warning", key: "modpacks.changeVersion.incompatibleCheckFailed", params: { msg: "Не удалось проверить совместимость: x" },
    });
  });
  it("take a system memory answer into 1..64, else 16", () => {
    expect([128, 15.6, 0.5, Number.NaN, "8", null].map(systemMemoryFrom)).toEqual([64, 16, 16, 16, 16, 16]);
  });
});

describe("import helpers", () => {
  it("label pack files by name", () => {
    expect(["/a/b/Pack.MRPACK", "C:\\x\\y.mrpack", "", "/dir/"].map(mrpackLabel)).toEqual(["Pack", "y", "Modpack", "Modpack"]);
  });
  it("search and sort found instances", () => {
    const inst = (display_name: string, last_modified: number | null, approx_size_bytes: number | null) =>
      ({ id: display_name, launcher_type: "multi_m_c", path: `/i/${display_name}`, display_name, loader: "fabric", game_version: "1.20.1", icon_path: null, icon_data_uri: null, approx_size_bytes, mods_count: null, last_modified }) as ExternalInstance;
    const list = [inst("beta", 5, null), inst("Alpha", null, 10), inst("gamma", 9, 3)];
    expect(sortInstances(list, "", "name").map((i) => i.id)).toEqual(["Alpha", "beta", "gamma"]);
    expect(sortInstances(list, "", "date").map((i) => i.id)).toEqual(["gamma", "beta", "Alpha"]);
    expect(sortInstances(list, "", "size").map((i) => i.id)).toEqual(["Alpha", "gamma", "beta"]);
    expect(sortInstances(list, " /I/GA ", "name").map((i) => i.id)).toEqual(["gamma"]);
  });
});

describe("thumbnail cache", () => {
  it("keeps the most recently arrived entries", () => {
    let cache = new Map<string, string>();
    for (let i = 0; i < 60; i++) cache = addThumbnail(cache, `s${i}`, `u${i}`);
    expect(cache.size).toBe(48);
    expect([...cache.keys()][0]).toBe("s12");
    expect(cache.has("s59")).toBe(true);
  });
});

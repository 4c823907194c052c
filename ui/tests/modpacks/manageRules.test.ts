import { describe, expect, it } from "vitest";
import type { ProfileItem } from "../../src/bridge/generated";
import { enableTitleKey, itemClasses, itemLook, packDropIndex, visibleRows } from "../../src/screens/modpacks/manageRules";

const item = (name: string, enabled = true) => ({ name, enabled }) as ProfileItem;

describe("manage view rules", () => {
  it("the search keeps matching rows by folded name and splits them by state", () => {
    const rows = [item("Sodium.jar"), item("iris.jar", false), item("Lithium.jar")];
    const v = visibleRows(rows, "  SOD ");
    expect(v.q).toBe("sod");
    expect(v.shown.map((r) => r.name)).toEqual(["Sodium.jar"]);
    expect(v.enabledRows.map((r) => r.name)).toEqual(["Sodium.jar", "Lithium.jar"]);
    expect(visibleRows(rows, "").disabledShown.map((r) => r.name)).toEqual(["iris.jar"]);
  });

  it.each([
    [5, 0],
    [10, 0],
    [19, 0],
    [21, 1],
    [35, 1],
    [45, 2],
    [65, 2],
    [99, 2],
  ])("a pack let go at height %i lands at index %i", (y, index) => {
    const boxes = [0, 1, 2].map((i) => ({ top: 10 + i * 20, bottom: 30 + i * 20, height: 20 }));
    expect(packDropIndex(boxes, y)).toBe(index);
  });

  it("no rows and a height between boxes give no index", () => {
    expect(packDropIndex([], 10)).toBeNull();
    expect(packDropIndex([{ top: 0, bottom: 10, height: 10 }, { top: 20, bottom: 30, height: 10 }], 15)).toBeNull();
  });

  it.each([
    ["mods", { title: " Sodium ", source: "modrinth" }, { title: "Sodium", second: true, source: "modrinth" }],
    ["mods", { title: "  ", source: "local" }, { title: "a.jar", second: false, source: null }],
    ["resourcepacks", { title: "Faithful", source: "curseforge" }, { title: "Faithful", second: true, source: null }],
    ["shaderpacks", undefined, { title: "a.jar", second: false, source: null }],
  ] as const)("the %s row with %j shows %j", (tab, meta, look) => {
    expect(itemLook(item("a.jar"), meta as never, tab)).toEqual(look);
  });

  it("a row's classes mark the disabled state and the drag's origin and target", () => {
    expect(itemClasses(true, null, null)).toBe("mp-item glass-inset   ");
    expect(itemClasses(false, 1, { from: 1, to: 2, active: false })).toBe("mp-item glass-inset is-disabled  ");
    expect(itemClasses(true, 1, { from: 1, to: 2, active: true })).toContain("is-drag-origin");
    expect(itemClasses(true, 2, { from: 1, to: 2, active: true })).toContain("is-drag-target");
    expect(itemClasses(true, 1, { from: 1, to: 1, active: true })).not.toContain("is-drag-target");
  });

  it("shaders have their own switch titles", () => {
    expect([enableTitleKey("shaderpacks", true), enableTitleKey("mods", false)]).toEqual(["modpacks.manage.disableShader", "modpacks.manage.enableItem"]);
  });
});

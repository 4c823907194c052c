import { describe, expect, it } from "vitest";
import { analyzeModConflicts, filesToDisable, modKey, baseName } from "../../src/screens/modpacks/conflicts";

const t = (key: string, params?: Record<string, string | number>) => (params ? `${key} ${JSON.stringify(params)}` : key);
const on = (...names: string[]) => names.map((name) => ({ name, enabled: true }));
const summary = (items: { name: string; enabled: boolean }[], loader: string | null) =>
  analyzeModConflicts(items, loader, t).map((c) => [c.id, c.severity]);

describe("analyzeModConflicts", () => {
  it.each([
    ["two fabric-api files in Fabric", on("fabric-api-0.92.0+1.20.1.jar", "fabric-api-0.91.0+1.20.1.jar"), "fabric", [["dup:fabric-api", "error"]]],
    ["a disabled duplicate is not counted", [...on("sodium-0.5.3.jar"), { name: "sodium-0.5.2.jar.disabled", enabled: false }], "fabric", []],
    ["jei for Forge in Fabric", on("jei-1.20.1-forge-15.2.0.jar"), "Fabric", [["loader:jei", "warning"]]],
    ["jei in vanilla: no loader check", on("jei-1.20.1-forge-15.2.0.jar"), "vanilla", []],
    ["mixed variants in Fabric", on("mod-1.0-forge.jar", "mod-1.0-fabric.jar"), "fabric", [["dup:mod", "error"], ["mixed:mod", "error"]]],
    ["mixed variants in vanilla: the duplicate only", on("mod-1.0-forge.jar", "mod-1.0-fabric.jar"), "vanilla", [["dup:mod", "error"]]],
    ["no loader set: no loader check", on("jei-1.20.1-forge-15.2.0.jar"), null, []],
    ["neoforge is not read as forge", on("thing-neoforge-1.0.jar"), "neoforge", []],
  ])("%s", (_n, items, loader, expected) => {
    expect(summary(items, loader)).toEqual(expected);
  });

  it("keeps the latest fabric-api and disables the other", () => {
    const [dup] = analyzeModConflicts(on("fabric-api-0.91.0+1.20.1.jar", "fabric-api-0.92.0+1.20.1.jar", "fabric-api-0.92.0+1.20.2.jar"), "fabric", t);
    const keep = dup.actions!.find((a) => a.kind === "keep_latest")!;
    expect(keep.keep).toBe("fabric-api-0.92.0+1.20.1.jar");
    expect(filesToDisable(dup, keep)).toEqual(["fabric-api-0.91.0+1.20.1.jar", "fabric-api-0.92.0+1.20.2.jar"]);
    expect(filesToDisable(dup, dup.actions!.find((a) => a.kind === "disable_all_but")!)).toEqual(["fabric-api-0.92.0+1.20.1.jar", "fabric-api-0.92.0+1.20.2.jar"]);
  });

  it("a file without a version gives way to one with a version", () => {
    const [dup] = analyzeModConflicts(on("ab.jar", "ab2.jar"), null, t);
    expect(dup.actions!.find((a) => a.kind === "keep_latest")!.keep).toBe("ab2.jar");
  });

  it("lists and acts on the first eight of nine files", () => {
    const files = on(...Array.from({ length: 9 }, (_, i) => `dup-1.${i}.jar`));
    const [dup] = analyzeModConflicts(files, "fabric", t);
    expect(dup.affected).toHaveLength(8);
    expect(filesToDisable(dup, dup.actions![0])).toHaveLength(7);
  });

  it.each([
    ["sodium-fabric-0.5.3.jar", "sodium-fabric"],
    ["1.20-tweaks.jar", "1.20-tweaks"],
    ["a1-thing.jar", "a1-thing"],
    ["Mod_Name__2.0.ZIP", "mod_name"],
  ])("the key of %s is %s", (file, key) => {
    expect(modKey(baseName(file))).toBe(key);
  });
});

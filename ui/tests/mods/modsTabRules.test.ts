import { describe, expect, it } from "vitest";
import type { CatalogProject, RecentProject } from "../../src/screens/mods/catalogModel";
import {
  curseforgeCategory,
  filtersChanged,
  filtersLocked,
  installedKeysOf,
  installedShown,
  keptGameVersion,
  listedProjects,
  loadFailureText,
  missingFileShown,
  releaseVersions,
  shownProjects,
} from "../../src/screens/mods/modsTabRules";
import { ModrinthHttpError } from "../../src/screens/mods/modrinth";

const project = (key: string) => ({ key, title: key }) as CatalogProject;
const recent = (id: string, provider: RecentProject["provider"], contentType: RecentProject["contentType"]): RecentProject => ({
  provider,
  id,
  slug: id,
  title: id,
  iconUrl: null,
  contentType,
  savedAt: 0,
});
const t = (key: string) => `<${key}>`;

describe("mods tab rules", () => {
  it("the recent source keeps this provider's and type's entries; the catalog shows the provider's hits", () => {
    const list = [recent("a", "modrinth", "mod"), recent("b", "curseforge", "mod"), recent("c", "modrinth", "shader")];
    const mr = [project("m1")];
    const cf = [project("c1")];
    expect(listedProjects("recent", list, "modrinth", "mod", mr, cf).map((p) => p.key)).toEqual(["a"]);
    expect(listedProjects("recent", list, "curseforge", "shader", mr, cf)).toEqual([]);
    expect(listedProjects("catalog", list, "modrinth", "mod", mr, cf)).toBe(mr);
    expect(listedProjects("catalog", list, "curseforge", "mod", mr, cf)).toBe(cf);
  });

  it.each([
    ["catalog", false, ["a", "b", "c"], 120],
    ["catalog", true, ["b"], 1],
    ["recent", false, ["a", "b", "c"], 3],
    ["recent", true, ["b"], 3],
  ] as const)("source %s, installed only %s: cards %j over a total of %i", (source, installedOnly, keys, total) => {
    const { shown, shownTotal } = shownProjects(["a", "b", "c"].map(project), source, installedOnly, new Set(["b"]), 120);
    expect(shown.map((p) => p.key)).toEqual(keys);
    expect(shownTotal).toBe(total);
  });

  it("a project is marked installed when one of its known files is in the profile; a modpack never is", () => {
    const names = new Map([
      ["a", ["a-1.jar", "a-2.jar"]],
      ["b", ["b.jar"]],
    ]);
    expect(installedKeysOf(["a", "b", "unknown"], names, new Set(["a-2.jar"]))).toEqual(["a"]);
    expect(installedKeysOf(["a"], names, new Set())).toEqual([]);
    expect(installedShown("mod", new Set(["a"]), "a")).toBe(true);
    expect(installedShown("modpack", new Set(["a"]), "a")).toBe(false);
  });

  it.each([
    [null, "mod", false, false],
    ["p1", "mod", false, true],
    ["p1", "mod", true, false],
    ["p1", "modpack", false, false],
  ] as const)("profile %s, type %s, unlocked %s: pickers locked %s", (profileId, type, unlocked, locked) => {
    expect(filtersLocked(profileId, type, unlocked)).toBe(locked);
  });

  const defaults = { categories: [] as string[], client: "any", server: "any", installedOnly: false, sort: "downloads" } as const;
  it.each([
    [{}, false],
    [{ categories: ["x"] }, true],
    [{ client: "required" }, true],
    [{ server: "unsupported" }, true],
    [{ installedOnly: true }, true],
    [{ sort: "relevance" }, true],
  ] as const)("filters %j differ from the defaults: %s", (change, shown) => {
    expect(filtersChanged({ ...defaults, ...change })).toBe(shown);
  });

  it("the game version picker lists releases and drops a choice the new list lacks", () => {
    const tags = [
      { version: "1.21.1", version_type: "release" },
      { version: "24w14a", version_type: "snapshot" },
      { version: 7, version_type: "release" },
      { version_type: "release" },
      { version: "1.20.1", version_type: "release" },
    ];
    expect(releaseVersions(tags)).toEqual(["1.21.1", "1.20.1"]);
    expect(keptGameVersion("1.20.1", ["1.21.1", "1.20.1"])).toBe("1.20.1");
    expect(keptGameVersion("1.8.9", ["1.21.1"])).toBe("");
    expect(keptGameVersion("", ["1.21.1"])).toBe("");
  });

  it("a CurseForge category without a slug is named by its id", () => {
    expect(curseforgeCategory({ id: 6, name: "Mods", slug: "mc-mods" })).toEqual({ id: "6", name: "Mods", slug: "mc-mods" });
    expect(curseforgeCategory({ id: 412, name: "Technology", slug: "" })).toEqual({ id: "412", name: "Technology", slug: "412" });
  });

  it.each([
    ["curseforge", new Error("CurseForge key refused"), "CurseForge key refused"],
    ["curseforge", new Error("  "), "<mods.downloadFailedCurseforge>"],
    ["modrinth", new ModrinthHttpError(503), "<mods.catalogBusy>"],
    ["modrinth", new ModrinthHttpError(500), "<mods.catalogBusy>"],
    ["modrinth", new ModrinthHttpError(429), "<mods.catalogBusy>"],
    ["modrinth", new ModrinthHttpError(404), "<mods.catalogUnreachable>"],
    ["modrinth", new DOMException("No answer within 15000 ms", "TimeoutError"), "<mods.catalogUnreachable>"],
    ["modrinth", new TypeError("Failed to fetch"), "<mods.catalogUnreachable>"],
    ["modrinth", new SyntaxError("Unexpected token '<'"), "<mods.catalogUnreachable>"],
  ] as const)("a failed %s load with %s reads %j", (provider, e, text) => {
    expect(loadFailureText(provider, e, t)).toBe(text);
  });

  it("a file a pack lacks is named by its file and project, linked to the project's own http(s) page or the site's page for its id", () => {
    const file = { projectId: 60, fileId: 600, fileName: "locked.jar", projectName: "Locked", projectUrl: "https://www.curseforge.com/minecraft/mc-mods/locked", reason: "r" };
    expect(missingFileShown(file)).toEqual({ key: "60/600", file: "locked.jar", project: "Locked", link: "https://www.curseforge.com/minecraft/mc-mods/locked" });
    for (const projectUrl of [null, "", "javascript:alert(1)", "file:///etc/passwd"]) {
      expect(missingFileShown({ ...file, projectUrl }).link).toBe("https://www.curseforge.com/projects/60");
    }
    expect(missingFileShown({ ...file, fileName: null, projectName: null })).toMatchObject({ file: "60/600", project: "60" });
  });
});

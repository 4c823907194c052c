import { beforeEach, describe, expect, it } from "vitest";
import {
  curseforgeSearchArgs,
  curseforgeVersions,
  dependencyInstallToast,
  errorTextOr,
  formatCount,
  loaderFilterForProfile,
  modrinthCategories,
  modrinthDetail,
  modrinthSearchParams,
  modrinthVersionParams,
  modrinthVersions,
  pagerFor,
  readRecent,
  storedSort,
  toggleCategory,
  webPageUrl,
  withRecent,
  type CatalogQuery,
  type RecentProject,
} from "../../src/screens/mods/catalogModel";
import { translateKey } from "../../src/i18n";

const base: CatalogQuery = {
  provider: "modrinth", contentType: "mod", query: "", gameVersion: "", loader: "any", page: 0,
  sort: "downloads", categories: [], client: "any", server: "any",
};

describe("Modrinth search query", () => {
  it.each([
    ["loader facet for mods", { loader: "fabric" }, { index: "downloads", offset: "0", facets: [["project_type:mod"], ["categories:fabric"]] }],
    ["no loader facet for resource packs", { contentType: "resourcepack", loader: "fabric" }, { facets: [["project_type:resourcepack"]] }],
    ["every facet in order", { gameVersion: " 1.20.1 ", loader: "quilt", categories: ["", "magic"], client: "required", server: "unsupported" },
      { facets: [["project_type:mod"], ["versions:1.20.1"], ["categories:quilt", "categories:fabric"], ["categories:magic"], ["client_side:required"], ["server_side:unsupported"]] }],
    ["popularity sorts by downloads, page 2 is offset 60", { sort: "popularity", page: 2 }, { index: "downloads", offset: "60" }],
    ["relevance passes unchanged", { sort: "relevance" }, { index: "relevance" }],
  ] as const)("%s", (_n, patch, expected) => {
    const params = modrinthSearchParams({ ...base, ...patch } as CatalogQuery);
    expect(params.get("limit")).toBe("30");
    if ("index" in expected) expect(params.get("index")).toBe(expected.index);
    if ("offset" in expected) expect(params.get("offset")).toBe(expected.offset);
    if ("facets" in expected) expect(JSON.parse(params.get("facets")!)).toEqual(expected.facets);
  });

  it("sends trimmed text only when not blank, and keeps &, +, # and Cyrillic intact", () => {
    expect(modrinthSearchParams({ ...base, query: "   " }).has("query")).toBe(false);
    const text = "a&b+c#d Шейдеры";
    const url = new URL(`http://x/v2/search?${modrinthSearchParams({ ...base, query: ` ${text} ` })}`);
    expect(url.searchParams.get("query")).toBe(text);
    expect([...url.searchParams.keys()]).toEqual(["limit", "index", "offset", "query", "facets"]);
  });
});

describe("CurseForge search arguments", () => {
  it.each([
    ["relevance", 1], ["popularity", 2], ["updated", 3], ["newest", 11], ["downloads", 6],
  ] as const)("sort %s is field %d", (sort, field) => {
    expect(curseforgeSearchArgs({ ...base, provider: "curseforge", sort }).sortField).toBe(field);
  });

  it("passes text unchanged, the page as index and the first numeric category", () => {
    const args = curseforgeSearchArgs({ ...base, provider: "curseforge", query: "  ", page: 3, categories: ["412"] });
    expect(args).toEqual({ contentType: "mod", searchFilter: "  ", gameVersion: "", loader: "any", index: 90, pageSize: 30, sortField: 6, categoryId: 412 });
    expect(curseforgeSearchArgs({ ...base, categories: ["magic"] }).categoryId).toBeNull();
  });

  it("holds one category at most; Modrinth any number", () => {
    expect(toggleCategory("curseforge", ["1"], "2")).toEqual(["2"]);
    expect(toggleCategory("curseforge", ["1"], "1")).toEqual([]);
    expect(toggleCategory("modrinth", ["a"], "b")).toEqual(["a", "b"]);
    expect(toggleCategory("modrinth", ["a", "b"], "a")).toEqual(["b"]);
  });
});

describe("stored keys", () => {
  beforeEach(() => localStorage.clear());

  it.each([["popularity", "popularity"], ["downloads", "downloads"], ["hot", "downloads"]])("stored sort %s gives %s", (stored, sort) => {
    localStorage.setItem("mods_sort", stored);
    expect(storedSort()).toBe(sort);
  });

  it.each([["{bad", []], ['{"a":1}', []], ['[1,null,{"provider":"modrinth","id":"x"},{"provider":"modrinth","id":"y","title":"Y"}]', ["y"]]])(
    "mods_recent %s reads as %j",
    (stored, ids) => {
      localStorage.setItem("mods_recent", stored);
      expect(readRecent().map((r) => r.id)).toEqual(ids);
    },
  );

  it("keeps one entry per project, newest first, at most 20", () => {
    const entry = (id: string): RecentProject => ({ provider: "modrinth", id, slug: id, title: id, iconUrl: null, contentType: "mod", savedAt: 0 });
    let list: RecentProject[] = [];
    for (let i = 0; i < 21; i++) list = withRecent(list, entry(`p${i}`));
    expect(list).toHaveLength(20);
    expect(list[0].id).toBe("p20");
    expect(list.some((e) => e.id === "p0")).toBe(false);
    list = withRecent(list, entry("p5"));
    expect(list.filter((e) => e.id === "p5")).toHaveLength(1);
    expect(list[0].id).toBe("p5");
  });
});

describe("catalog rules", () => {
  it("shows the pager only above 30 hits", () => {
    expect(pagerFor(30, 0).shown).toBe(false);
    expect(pagerFor(31, 0)).toEqual({ shown: true, pages: 2, canPrev: false, canNext: true });
  });

  it.each([["vanilla", "any"], ["Fabric", "fabric"], ["NEOFORGE", "neoforge"], ["liteloader", null], [null, null]])("profile loader %s sets %s", (loader, filter) => {
    expect(loaderFilterForProfile(loader)).toBe(filter);
  });

  it("groups counts the Russian way in every language", () => {
    expect(formatCount(1234567)).toBe((1234567).toLocaleString("ru-RU"));
    expect(formatCount(1234567)).not.toContain(",");
  });

  it("keeps Modrinth categories of the type without loaders, blanks for dashes, by name", () => {
    const tags = [
      { name: "world-gen", project_type: "mod" }, { name: "fabric", project_type: "mod" }, { name: "adventure", project_type: "mod" },
      { name: "realistic", project_type: "resourcepack" },
    ];
    expect(modrinthCategories(tags, "mod")).toEqual([{ id: "adventure", name: "adventure", slug: "adventure" }, { id: "world-gen", name: "world gen", slug: "world-gen" }]);
  });

  it("text rule", () => {
    expect(errorTextOr("boom", "fb")).toBe("boom");
    expect(errorTextOr(new Error("bad"), "fb")).toBe("bad");
    expect(errorTextOr("  ", "fb")).toBe("fb");
    expect(errorTextOr({ code: 1 }, "fb")).toBe("fb");
  });
});

describe("project page mapping", () => {
  it("maps a Modrinth project with safe links and pictures only", () => {
    const d = modrinthDetail(
      {
        id: "AANobbMI", slug: "sodium", title: "Sodium", description: "fast", body: "", icon_url: "https://i/s.png", downloads: 5, followers: 2,
        categories: ["optimization", ""], gallery: [{ url: "https://i/1.png", title: "one" }, { url: "javascript:alert(1)", title: "bad" }],
        wiki_url: "https://wiki", issues_url: "JavaScript:alert(1)", source_url: "data:text/html,x", discord_url: " https://discord.gg/x ",
      },
      { key: "AANobbMI", slug: "sodium", title: "Sodium", description: "", icon_url: null, downloads: 0, follows: 0, author: "jelly", project_type: "mod" },
      "mod",
      "https://modrinth.example",
    );
    expect(d).toMatchObject({ body: "fast", summary: "fast", follows: 2, author: "jelly", categories: ["optimization"], bodyFormat: "markdown" });
    expect(d.gallery).toEqual([{ url: "https://i/1.png", title: "one" }]);
    expect(d.links).toEqual({ website: "https://modrinth.example/mod/sodium", wiki: "https://wiki", discord: "https://discord.gg/x" });
  });

  it("filters versions: Modrinth lists must match, CurseForge only when not empty", () => {
    const mr = [
      { id: "a", version_number: "1", game_versions: ["1.20.1"], loaders: ["fabric"], files: [{ url: "u1", filename: "f1" }, { url: "u2", filename: "f2", primary: true, hashes: { sha1: "s1", sha512: "s512" } }] },
      { id: "b", version_number: "2", game_versions: ["1.20.1"], loaders: ["forge"], files: [] },
      { id: "c", version_number: "3", game_versions: ["1.19"], loaders: ["fabric"], files: [{ url: "u3", filename: "f3" }] },
    ];
    expect(modrinthVersions(mr, "1.20.1", "fabric", "mod")).toEqual([{ id: "a", version_number: "1", game_versions: ["1.20.1"], loaders: ["fabric"], file_url: "u2", filename: "f2", sha1: "s1", sha512: "s512" }]);
    // A file without published hashes gives none to check.
    expect(modrinthVersions(mr, "1.19", "fabric", "mod").map((v) => [v.sha1, v.sha512])).toEqual([[null, null]]);
    expect(modrinthVersions(mr, "1.20.1", "fabric", "resourcepack").map((v) => v.id)).toEqual(["a", "b"]);
    const cf = [
      { id: 1, displayName: "d1", fileName: "x.jar", downloadUrl: null, gameVersions: [], loaders: [], fileDate: "" },
      { id: 2, displayName: "d2", fileName: "y.jar", downloadUrl: "u", gameVersions: ["1.19"], loaders: ["Fabric"], fileDate: "" },
    ];
    expect(curseforgeVersions(cf, "1.20.1", "fabric", "mod").map((v) => [v.id, v.file_url])).toEqual([["1", ""]]);
  });

  it("a Quilt build asks for the loaders the back end says it runs: Quilt and Fabric", () => {
    const params = modrinthVersionParams("1.20.1", "quilt", "mod");
    expect(JSON.parse(params.get("loaders")!)).toEqual(["quilt", "fabric"]);
    expect(JSON.parse(modrinthVersionParams("1.20.1", "fabric", "mod").get("loaders")!)).toEqual(["fabric"]);
    expect(modrinthVersionParams("1.20.1", "any", "mod").has("loaders")).toBe(false);
    const mr = [
      { id: "fabric-only", version_number: "1", game_versions: ["1.20.1"], loaders: ["fabric"], files: [{ url: "u", filename: "f.jar" }] },
      { id: "forge-only", version_number: "2", game_versions: ["1.20.1"], loaders: ["forge"], files: [{ url: "u", filename: "g.jar" }] },
    ];
    expect(modrinthVersions(mr, "1.20.1", "quilt", "mod").map((v) => v.id)).toEqual(["fabric-only"]);
    expect(modrinthVersions(mr, "1.20.1", "fabric", "mod").map((v) => v.id)).toEqual(["fabric-only"]);
    const cf = [
      { id: 1, displayName: "d1", fileName: "x.jar", downloadUrl: "u", gameVersions: ["1.20.1"], loaders: ["Fabric"], fileDate: "" },
      { id: 2, displayName: "d2", fileName: "y.jar", downloadUrl: "u", gameVersions: ["1.20.1"], loaders: ["Forge"], fileDate: "" },
    ];
    expect(curseforgeVersions(cf, "1.20.1", "quilt", "mod").map((v) => v.id)).toEqual(["1"]);
  });

  it("words the dependency install by what was skipped", () => {
    const f = (skipped: boolean) => ({ versionId: "v", projectId: "p", fileId: "f", url: "u", filename: "n", skipped });
    expect(dependencyInstallToast([f(true), f(true)], "a.jar", true).key).toBe("mods.alreadyInstalled");
    expect(dependencyInstallToast([f(false), f(false)], "a.jar", true)).toEqual({ key: "mods.saveSuccessWithDeps", vars: { filename: "a.jar", count: 1 } });
    expect(dependencyInstallToast([f(false), f(true)], "a.jar", true)).toEqual({ key: "mods.saveSuccessWithDepsSkipped", vars: { count: 1, skipped: 1 } });
    expect(dependencyInstallToast([f(false)], "a.jar", false)).toEqual({ key: "mods.saveSuccessFolder", vars: { filename: "a.jar", folder: "mods" } });
  });

  it("a single downloaded file beside skipped ones is said in the singular", () => {
    const f = (skipped: boolean) => ({ versionId: "v", projectId: "p", fileId: "f", url: "u", filename: "n", skipped });
    const told = (language: string, files: boolean[]) => {
      const toast = dependencyInstallToast(files.map(f), "a.jar", true);
      return translateKey(language, toast.key, toast.vars);
    };
    expect(told("en", [false, true, true])).toBe("Downloaded 1 file; already installed: 2.");
    expect(told("en", [false, false, true])).toBe("Downloaded 2 files; already installed: 1.");
    expect(told("de", [false, true])).toBe("1 Datei heruntergeladen; bereits installiert: 1.");
    expect(told("es", [false, true])).toBe("Se descargó 1 archivo; ya instalados: 1.");
  });

  it("builds the web pages of both sites", () => {
    expect(webPageUrl("modrinth", "shader", "complementary", "https://m/")).toBe("https://m/shader/complementary");
    expect(["resourcepack", "shader", "modpack", "mod"].map((t) => webPageUrl("curseforge", t, "s", "https://c"))).toEqual([
      "https://c/minecraft/texture-packs/s", "https://c/minecraft/customization/s", "https://c/minecraft/modpacks/s", "https://c/minecraft/mc-mods/s",
    ]);
  });
});

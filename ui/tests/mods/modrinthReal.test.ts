// The page's readers of Modrinth's answers against what Modrinth really sent or documents
// (shared/corpora/api-real/modrinth, sources in its SOURCES.md): the search hits, a project's page,
// the category tags and the version lists, files with and without `id`.
import { describe, expect, it } from "vitest";
import { modrinthCategories, modrinthDetail, modrinthHitToProject, modrinthVersions } from "../../src/screens/mods/catalogModel";
import { versionFileNames } from "../../src/screens/mods/modrinth";

// Node's file access, loaded by name: the page's own types know no Node modules.
type Fs = { existsSync(p: string): boolean; readFileSync(p: string, enc: "utf8"): string };
type Path = { dirname(p: string): string; join(...p: string[]): string };
const node = (name: string) => import(/* @vite-ignore */ `node:${name}`);
const fs = (await node("fs")) as Fs;
const path = (await node("path")) as Path;

function corpus(): string | null {
  for (let dir = path.dirname(path.dirname(path.dirname(new URL(import.meta.url).pathname))); ; dir = path.dirname(dir)) {
    const candidate = path.join(path.dirname(dir), "shared", "corpora", "api-real");
    if (fs.existsSync(candidate)) return candidate;
    if (path.dirname(dir) === dir) return null;
  }
}
const dir = corpus();
const real = (name: string) => JSON.parse(fs.readFileSync(path.join(dir as string, "modrinth", name), "utf8"));

describe.skipIf(!dir)("Modrinth's real answers", () => {
  it("search hits become catalog cards", () => {
    const [card] = real("search-emi-lava.json").hits.map(modrinthHitToProject);
    expect(card).toEqual({
      key: "9uOewQZ0", slug: "cobbleemistuff", title: "Cobble EMI Stuff", description: "EMI Addon for some Cobblemon features",
      icon_url: "https://cdn.modrinth.com/data/9uOewQZ0/cf477c036002611fef60bc9b25d37497829c4cf1.png",
      downloads: 5672, follows: 0, author: "LaMalditaG", project_type: "mod",
    });
    expect(real("doc-search.json").hits.map(modrinthHitToProject)[0]).toMatchObject({ key: "AABBCCDD", title: "My Project", author: "my_user" });
  });

  it("a project's answer becomes its page", () => {
    const d = modrinthDetail(real("project-fabric-api.json"), undefined, "mod", "https://modrinth.com");
    expect(d).toMatchObject({ key: "P7dR8mSH", slug: "fabric-api", title: "Fabric API", downloads: 68102105, follows: 21168, categories: ["library"] });
    expect(d.body.startsWith("# Fabric API")).toBe(true);
  });

  it("category tags fill the filter", () => {
    expect(modrinthCategories(real("doc-tag-category.json"), "mod")).toEqual([{ id: "adventure", name: "adventure", slug: "adventure" }]);
  });

  it("every version list gives its versions and file names, files with or without id", () => {
    const rows: [string, string, string][] = [
      ["project-versions-chunky-fabric-1.21.1.json", "1.21.1", "Chunky-1.4.16.jar"],
      ["recorded-2026-project-versions-chunky-fabric.json", "", "Chunky-Fabric-1.4.55.jar"],
      ["project-versions-cloth-config-fabric-1.19.2.json", "1.19.2", "cloth-config-8.3.103-fabric.jar"],
      ["project-versions-fabric-api.json", "1.21.1", "fabric-api-0.116.7+1.21.1.jar"],
    ];
    for (const [file, game, first] of rows) {
      const list = real(file);
      const versions = modrinthVersions(list, game, "fabric", "mod");
      expect(versions.length, file).toBeGreaterThan(0);
      expect(versions[0].filename, file).toBe(first);
      expect(versions[0].file_url, file).not.toBe("");
      expect(versionFileNames(list), file).toContain(first);
    }
    expect(modrinthVersions([real("doc-version.json")], "1.16.5", "fabric", "mod")[0]).toMatchObject({ id: "IIJJKKLL", filename: "my_file.jar" });
  });
});

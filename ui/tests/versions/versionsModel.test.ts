import { describe, expect, it } from "vitest";
import {
  appendLine,
  baseGameVersion,
  buildsUsing,
  deletePlan,
  entryForEnter,
  forgeTarget,
  installerLine,
  isInstalled,
  type ManagerEntry,
} from "../../src/screens/versions/versionsModel";

const entry = (id: string, loader = "vanilla", extra: Partial<ManagerEntry> = {}): ManagerEntry => ({ id, loader, version_type: "release", release_time: "", ...extra });

describe("versions manager rules", () => {
  it.each([
    ["1.20.1-forge-47.2.0", "forge", "1.20.1"],
    ["1.20.1-forge-x-forge-47", "forge", "1.20.1-forge-x"],
    ["1.21.1-neoforge-21.1.5", "neoforge", "1.21.1"],
    ["odd-build", "forge", "odd-build"],
    ["1.20.1-forge-47", "fabric", "1.20.1-forge-47"],
  ])("takes the game version of %s (%s) as %s", (id, loader, game) => {
    expect(baseGameVersion({ id, loader })).toBe(game);
  });

  it("marks Fabric and Quilt entries by their own sets and every other loader by the installed ids", () => {
    const sets = { versions: new Set(["1.20.1"]), fabric: new Set(["1.21"]), quilt: new Set<string>() };
    expect([entry("1.20.1"), entry("1.20.1", "fabric"), entry("1.21", "fabric"), entry("1.21", "quilt"), entry("1.20.1", "forge")].map((e) => isInstalled(e, sets))).toEqual([
      true,
      false,
      true,
      false,
      true,
    ]);
  });

  it("builds the Forge id and mirror address for a loader version the Forge list does not know", () => {
    const forge = entry("1.20.1-forge-47.2.0", "forge", { installer_url: "https://files/47.2.0.jar" });
    const builds = [{ id: "1.20.1-forge-47.1.0", mc_version: "1.20.1", forge_build: "47.1.0", installer_url: "https://files/47.1.0.jar" }];
    const mirror = "http://127.0.0.1:9/maven/";
    expect(forgeTarget(forge, null, builds, mirror)).toEqual({ versionId: "1.20.1-forge-47.2.0", installerUrl: "https://files/47.2.0.jar" });
    expect(forgeTarget(forge, "47.1.0", builds, mirror)).toEqual({ versionId: "1.20.1-forge-47.1.0", installerUrl: "https://files/47.1.0.jar" });
    expect(forgeTarget(forge, "47.9.9", builds, mirror)).toEqual({
      versionId: "1.20.1-forge-47.9.9",
      installerUrl: "http://127.0.0.1:9/maven/net/minecraftforge/forge/1.20.1-47.9.9/forge-1.20.1-47.9.9-installer.jar",
    });
  });

  it("keeps only the installers' tagged lines, newest 200", () => {
    expect(installerLine("[Fabric] Downloading loader")).toEqual({ line: "[Fabric] Downloading loader", source: "stdout" });
    expect(installerLine({ line: "[Forge] failed  ", source: "stderr" })).toEqual({ line: "[Forge] failed  ", source: "stderr" });
    expect(installerLine({ line: "[Vanilla] x", source: "weird" })?.source).toBe("stdout");
    for (const ignored of ["[Render thread/INFO] hello", "", "  [Vanilla] indented", { source: "stdout" }, 42, null]) expect(installerLine(ignored)).toBeNull();
    let log = [] as ReturnType<typeof appendLine>;
    for (let i = 0; i < 205; i++) log = appendLine(log, { line: `[Quilt] ${i}`, source: "stdout" });
    expect(log.length).toBe(200);
    expect(log[0].line).toBe("[Quilt] 5");
  });

  it("chooses on Enter the entry named exactly, in any case, else the first that contains the text", () => {
    const entries = [entry("1.20.1"), entry("1.20"), entry("1.20-pre1")];
    expect(entryForEnter(entries, " 1.20 ")?.id).toBe("1.20");
    expect(entryForEnter([entry("1.20-RC1"), entry("1.20-rc")], "1.20-RC")?.id).toBe("1.20-rc");
    expect(entryForEnter(entries, "1.2")?.id).toBe("1.20.1");
    expect(entryForEnter(entries, "nothing")).toBeNull();
  });

  it("asks which part to delete only for a loader entry with both game files and a loader", () => {
    const details = (hasGameFiles: boolean, hasLoader: boolean, loaderVersions: string[] = []) => ({
      gameVersion: "1.21",
      hasGameFiles,
      hasLoader,
      loaderVersions,
      profileIds: [],
      loaderVersionId: null,
    });
    expect(deletePlan(entry("1.21"), details(true, true))).toEqual({ kind: "simple", scope: "all" });
    expect(deletePlan(entry("1.21", "fabric"), details(true, true, ["0.16.5", "0.15.0"]))).toEqual({ kind: "choice", gameVersion: "1.21", loaderSuffix: " (0.16.5, 0.15.0)" });
    expect(deletePlan(entry("1.21", "fabric"), details(true, true))).toMatchObject({ loaderSuffix: "" });
    expect(deletePlan(entry("1.21", "fabric"), details(false, true))).toEqual({ kind: "simple", scope: "loader" });
    expect(deletePlan(entry("1.21", "fabric"), details(true, false))).toEqual({ kind: "simple", scope: "game" });
    expect(deletePlan(entry("1.21"), details(false, false))).toEqual({ kind: "nothing" });
  });

  it("names the builds a removal leaves without their game", () => {
    const builds = [
      { name: "Survival", game_version: "1.21", loader: "vanilla" },
      { name: "Modded", game_version: "1.21", loader: "Fabric" },
      { name: "Old", game_version: "1.20.1", loader: "fabric" },
    ];
    expect(buildsUsing(entry("1.21"), { gameVersion: "1.21" }, builds)).toEqual(["Survival", "Modded"]);
    expect(buildsUsing(entry("1.21", "fabric"), { gameVersion: "1.21" }, builds)).toEqual(["Modded"]);
    expect(buildsUsing(entry("1.19.4"), { gameVersion: "1.19.4" }, builds)).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import {
  chooseSelected,
  downloadLabel,
  installStep,
  isInstalled,
  launchVersionUrl,
  looksLikeSnapshot,
  mainButtonKey,
  neoForgeVersionId,
  pickForQuery,
  pinnedLoaderVersion,
  pickerLabel,
  progressView,
  recentProfiles,
  recordForProfile,
  type VersionRecord,
} from "../../src/screens/play/playRules";
import { applyPlaytime, exitNotice, statusAfterExit } from "../../src/shell/launchActions";

const vanilla = (id: string, extra: Partial<VersionRecord> = {}): VersionRecord => ({ id, version_type: "release", url: `https://meta/${id}.json`, ...extra });
const forge = (mc: string, build: string): VersionRecord => ({ id: `${mc}-forge-${build}`, mc_version: mc, forge_build: build, installer_url: `https://maven/${mc}-${build}.jar` });
const neo = (mc: string, build: string, id = ""): VersionRecord => ({ id, mc_version: mc, neoforge_build: build, installer_url: "https://maven/neo.jar" });
const none = new Set<string>();

describe("version records", () => {
  it("label Forge and NeoForge builds by their game version and build", () => {
    expect([pickerLabel(forge("1.20.1", "47.2.0")), downloadLabel(forge("1.20.1", "47.2.0"))]).toEqual(["1.20.1 (Forge 47.2.0)", "Forge 1.20.1-47.2.0"]);
    expect([pickerLabel(neo("1.21.1", "21.1.5")), downloadLabel(neo("1.21.1", "21.1.5"))]).toEqual(["1.21.1 (NeoForge 21.1.5)", "NeoForge 1.21.1-21.1.5"]);
    expect(pickerLabel(vanilla("1.21.4"))).toBe("1.21.4");
  });

  it("give a NeoForge build without an id the folder of its parts, and refuse one without them", () => {
    expect(neoForgeVersionId(neo(" 1.21.1 ", " 21.1.5 ", "  ") as never)).toBe("1.21.1-neoforge-21.1.5");
    expect(neoForgeVersionId(neo("1.21.1", "21.1.5", " neoforge-21.1.5 ") as never)).toBe("neoforge-21.1.5");
    expect(() => neoForgeVersionId(neo("1.21.1", " ", "") as never)).toThrow("invalid NeoForge version");
  });

  it("choose the install command by loader and record", () => {
    expect(installStep("vanilla", vanilla("1.21.4"))).toEqual({ kind: "vanilla", versionId: "1.21.4", versionUrl: "https://meta/1.21.4.json" });
    expect(installStep("vanilla", vanilla("mine", { version_type: "custom" })).kind).toBe("local");
    expect(installStep("vanilla", vanilla("nourl", { url: "" })).kind).toBe("local");
    expect(installStep("fabric", vanilla("1.21.4"))).toEqual({ kind: "fabric", gameVersion: "1.21.4", loaderVersion: null });
    expect(installStep("fabric", vanilla("1.20.1"), "0.14.10")).toEqual({ kind: "fabric", gameVersion: "1.20.1", loaderVersion: "0.14.10" });
    expect(installStep("quilt", vanilla("1.20.1"), "0.19.2")).toEqual({ kind: "quilt", gameVersion: "1.20.1", loaderVersion: "0.19.2" });
    expect(installStep("forge", forge("1.20.1", "47.2.0"))).toEqual({ kind: "forge", versionId: "1.20.1-forge-47.2.0", installerUrl: "https://maven/1.20.1-47.2.0.jar" });
    expect(installStep("neoforge", vanilla("1.21.1"))).toEqual({ kind: "neoforge-for-game", gameVersion: "1.21.1" });
    expect(installStep("forge", vanilla("1.21.4")).kind).toBe("unknown");
    expect(launchVersionUrl("vanilla", vanilla("mine", { version_type: "custom" }))).toBeNull();
    expect(launchVersionUrl("fabric", vanilla("1.21.4"))).toBeNull();
  });
});

describe("what counts as installed", () => {
  it.each([
    ["fabric loader present though the plain version is not", "fabric", vanilla("1.20.1"), { loaderGameVersions: new Set(["1.20.1"]) }, true],
    ["fabric: a known loader profile id", "fabric", vanilla("1.20.1"), { loaderProfileId: "fabric-loader-0.16-1.20.1" }, true],
    ["fabric: the plain version alone is not enough", "fabric", vanilla("1.20.1"), { installedIds: new Set(["1.20.1"]) }, false],
    ["vanilla by the installed ids", "vanilla", vanilla("1.20.1"), { installedIds: new Set(["1.20.1"]) }, true],
    ["forge by the build's folder", "forge", forge("1.20.1", "47.2.0"), { installedIds: new Set(["1.20.1"]) }, false],
    ["fabric pinned: another loader of the game version is not the build's", "fabric", vanilla("1.20.1"), { loaderGameVersions: new Set(["1.20.1"]), pinnedLoaderVersion: "0.14.10" }, false],
    ["fabric pinned: the pinned loader's profile id", "fabric", vanilla("1.20.1"), { loaderProfileId: "fabric-loader-0.14.10-1.20.1", pinnedLoaderVersion: "0.14.10" }, true],
  ] as const)("%s", (_name, loader, record, facts, expected) => {
    expect(isInstalled(record, { loader, installedIds: none, loaderGameVersions: none, loaderProfileId: null, ...facts })).toBe(expected);
  });

  it("a build pins its Fabric or Quilt loader only for its own loader and game version", () => {
    const build = (loader: string, loader_version: string | null, game_version = "1.20.1") => ({ game_version, loader, loader_version });
    expect(pinnedLoaderVersion("fabric", vanilla("1.20.1"), build("Fabric", " 0.14.10 "))).toBe("0.14.10");
    expect(pinnedLoaderVersion("quilt", vanilla("1.20.1"), build("quilt", "0.19.2"))).toBe("0.19.2");
    expect(pinnedLoaderVersion("fabric", vanilla("1.20.1"), build("fabric", "  "))).toBeNull();
    expect(pinnedLoaderVersion("fabric", vanilla("1.20.4"), build("fabric", "0.14.10"))).toBeNull();
    expect(pinnedLoaderVersion("fabric", vanilla("1.20.1"), build("quilt", "0.19.2"))).toBeNull();
    expect(pinnedLoaderVersion("forge", forge("1.20.1", "47.2.0"), build("forge", "47.2.0"))).toBeNull();
    expect(pinnedLoaderVersion("fabric", vanilla("1.20.1"), null)).toBeNull();
  });

  it("nothing selected is not installed", () => {
    expect(isInstalled(null, { loader: "vanilla", installedIds: new Set(["x"]), loaderGameVersions: none, loaderProfileId: "y" })).toBe(false);
  });
});

describe("selection", () => {
  const list = [forge("1.20.1", "47.3.0"), forge("1.20.1", "47.2.0"), forge("1.19.2", "43.3.0")];

  it("falls back to the first record when the stored id is gone, and prefers a pending request", () => {
    expect(chooseSelected(list, null, "1.18-forge-gone")?.id).toBe("1.20.1-forge-47.3.0");
    expect(chooseSelected(list, "1.19.2-forge-43.3.0", "1.20.1-forge-47.2.0")?.id).toBe("1.19.2-forge-43.3.0");
    expect(chooseSelected([], null, "x")).toBeNull();
  });

  it("follows a profile's game and loader version", () => {
    expect(recordForProfile(list, "1.20.1", " 47.2.0 ")?.id).toBe("1.20.1-forge-47.2.0");
    expect(recordForProfile([{ ...forge("1.20.1", "47.2.0"), id: "odd" }], "1.20.1", "47.2.0")?.id).toBe("odd");
    expect(recordForProfile(list, "1.20.1", null)?.id).toBe("1.20.1-forge-47.3.0");
    expect(recordForProfile([vanilla("1.20.1")], "1.20.1", "0.16.5")?.id).toBe("1.20.1");
    expect(recordForProfile(list, "1.16.5", "36.2.0")).toBeNull();
  });

  it("picks on Enter an exact id, then an exact label, then the first match", () => {
    const mixed = [vanilla("1.20.10"), vanilla("1.20.1"), forge("1.20.1", "47.2.0")];
    expect(pickForQuery(mixed, "1.20.1")?.id).toBe("1.20.1");
    expect(pickForQuery(mixed, "1.20.1 (FORGE 47.2.0)")?.id).toBe("1.20.1-forge-47.2.0");
    expect(pickForQuery(mixed, "20")?.id).toBe("1.20.10");
    expect(pickForQuery(mixed, "  ")).toBeNull();
  });

  it.each([
    ["24w14a", true],
    ["1.20.5-rc1", true],
    ["1.20.5-PRE2", true],
    [" 1.21-snapshot ", true],
    ["1.20.5", false],
    ["24w14", false],
  ])("takes %s for a snapshot: %s", (query, expected) => {
    expect(looksLikeSnapshot(query)).toBe(expected);
  });
});

describe("the main button and the progress", () => {
  it("reads launching, stop, play or install in that order", () => {
    expect(mainButtonKey({ launching: true, running: true, stopping: false, installed: true })).toBe("app.playAction.launching");
    expect(mainButtonKey({ launching: false, running: false, stopping: true, installed: false })).toBe("app.playAction.stop");
    expect(mainButtonKey({ launching: false, running: false, stopping: false, installed: true })).toBe("app.playAction.play");
    expect(mainButtonKey({ launching: false, running: false, stopping: false, installed: false })).toBe("app.playAction.install");
  });

  it("holds the bar between 0 and 100 and knows a count only with a total", () => {
    expect(progressView({ version_id: "v", downloaded: 0, total: 0, percent: 0 })).toEqual({ width: 0, known: false });
    expect(progressView({ version_id: "v", downloaded: 1, total: 2, percent: 140.2 })).toEqual({ width: 100, known: true });
    expect(progressView(null)).toEqual({ width: 0, known: false });
  });
});

describe("recent profiles", () => {
  it("sorts by last played, then play time, missing as 0, and keeps four", () => {
    const p = (id: string, last: number | null, time: number) => ({ id, last_played_at: last, play_time_seconds: time });
    const list = [p("a", null, 50), p("b", 10, 0), p("c", 10, 99), p("d", null, 0), p("e", 5, 0)];
    expect(recentProfiles(list).map((x) => x.id)).toEqual(["c", "b", "e", "a"]);
  });
});

describe("the game's end and its play time", () => {
  it.each([
    ["code 1 after two minutes", 1, 120_000, { kind: "error", code: 1 }],
    ["code 0 after two seconds", 0, 2_000, { kind: "warning", code: 0 }],
    ["an unreadable code at once counts as 0", null, 1_000, { kind: "warning", code: 0 }],
    ["code 0 after two minutes", 0, 120_000, null],
  ] as const)("%s", (_n, code, ms, expected) => {
    expect(exitNotice(code, ms)).toEqual(expected);
  });

  it("marks a running game crashed when its last line looks like one", () => {
    expect(statusAfterExit("running", "java.lang.RuntimeException: boom")).toBe("crashed");
    expect(statusAfterExit("running", "Ошибка рендеринга")).toBe("crashed");
    expect(statusAfterExit("running", "Stopping!")).toBe("stopped");
    expect(statusAfterExit("stopped", "fatal")).toBe("stopped");
  });

  it("adds the delta without a total, takes a total as it is, and ignores unknown profiles", () => {
    const list = [{ id: "a", play_time_seconds: 100 }, { id: "b", play_time_seconds: 5 }];
    expect(applyPlaytime(list, { profile_id: "a", delta_seconds: 30 }).profiles).toEqual([{ id: "a", play_time_seconds: 130 }, list[1]]);
    expect(applyPlaytime(list, { profile_id: "a", delta_seconds: 30, total_seconds: 61.9 }).profiles?.[0].play_time_seconds).toBe(61);
    expect(applyPlaytime(list, { profile_id: "a", delta_seconds: -4, total_seconds: -10 }).profiles?.[0].play_time_seconds).toBe(0);
    expect(applyPlaytime(list, { delta_seconds: 30 })).toEqual({ profiles: null, delta: 30 });
  });
});

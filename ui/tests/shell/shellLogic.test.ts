import { afterEach, describe, expect, it } from "vitest";
import { finishJob, jobBarPercent, makeDownloadJobId, registerJob, updateJob } from "../../src/state/downloadJobs";
import { isLanguageOnlyPatch, normaliseSystemMemoryGb, splitSettingsPatch, FALLBACK_SETTINGS } from "../../src/state/settings";
import { presenceCall } from "../../src/shell/presence";
import { formatElapsed, formatProfileDate, loaderDisplayName } from "../../src/shell/formatting";
import { placeMenu } from "../../src/components";
import { decideSocialPrompt } from "../../src/shell/socialPrompt";
import { versionIdForProfile } from "../../src/shell/launchActions";
import { sidebarOrderFrom } from "../../src/shell/Sidebar";

describe("download jobs", () => {
  it("re-registering replaces a job at the end, running again", () => {
    let jobs = registerJob([], { id: "a", label: "A", kind: "mod" });
    jobs = registerJob(jobs, { id: "b", label: "B", kind: "version", percent: 10 });
    jobs = updateJob(jobs, "a", 50);
    jobs = registerJob(jobs, { id: "a", label: "A2", kind: "mod" });
    expect(jobs.map((j) => [j.id, j.percent, j.status])).toEqual([
      ["b", 10, "running"],
      ["a", null, "running"],
    ]);
    expect(finishJob(finishJob(jobs, "a"), "b")).toEqual([]);
  });

  it("rounds and clamps the bar, and makes distinct ids", () => {
    expect([42.6, -3, 180, null, Number.NaN].map(jobBarPercent)).toEqual([43, 0, 100, 0, 0]);
    expect(makeDownloadJobId("modpack")).not.toBe(makeDownloadJobId("modpack"));
    expect(makeDownloadJobId("mod")).toMatch(/^mod-\d+-\d+$/);
  });
});

describe("settings", () => {
  it("splits profile-level keys from launcher keys", () => {
    expect(splitSettingsPatch({ ram_mb: 2048, ui_sounds_enabled: false })).toEqual({
      profile: { ram_mb: 2048 },
      launcher: { ui_sounds_enabled: false },
    });
    expect(isLanguageOnlyPatch({ interface_language: "de" })).toBe(true);
    expect(isLanguageOnlyPatch({ interface_language: "de", ram_mb: 1 })).toBe(false);
  });

  it("has all 32 keys in the fallback record", () => {
    expect(Object.keys(FALLBACK_SETTINGS)).toHaveLength(32);
  });

  it.each([
    [31.7, 32],
    [0.5, 16],
    [128, 64],
    ["8", 16],
    [Infinity, 16],
    [1, 1],
  ])("system memory %s gives %s", (answer, want) => {
    expect(normaliseSystemMemoryGb(answer)).toBe(want);
  });
});

describe("discord presence", () => {
  const t = (key: string) => key;
  it("describes a running game, falling back to Minecraft", () => {
    expect(presenceCall({ enabled: undefined, gameStatus: "running", activeTab: "mods", selectedProfile: null }, t)).toEqual({
      cmd: "discord_presence_update",
      args: { details: "app.discord.playing", state: "Minecraft", tab: "play" },
    });
    const running = presenceCall(
      { enabled: true, gameStatus: "running", activeTab: "play", selectedProfile: { name: " Pack ", loader: "NeoForge", game_version: "1.21.1" } },
      t,
    );
    expect(running).toMatchObject({ args: { state: "Pack · NeoForge · 1.21.1" } });
  });

  it("clears when switched off and names the tab otherwise", () => {
    expect(presenceCall({ enabled: false, gameStatus: "running", activeTab: "play", selectedProfile: null }, t)).toEqual({
      cmd: "discord_presence_clear",
    });
    expect(presenceCall({ enabled: true, gameStatus: "idle", activeTab: "modpacks", selectedProfile: { name: "X" } }, t)).toMatchObject({
      args: { details: "app.discord.modpacks", state: "X", tab: "modpacks" },
    });
  });
});

describe("small helpers", () => {
  it("writes the elapsed play time", () => {
    expect(formatElapsed(3725)).toBe("1:02:05");
    expect(formatElapsed(65)).toBe("01:05");
  });

  it("keeps a menu 8 px inside the window", () => {
    expect(placeMenu(1270, 100, 224, 100, 1280, 720)).toEqual({ x: 1048, y: 100 });
    expect(placeMenu(2, 700, 224, 100, 1280, 720)).toEqual({ x: 8, y: 612 });
    expect(placeMenu(10, 10, 2000, 100, 1280, 720).x).toBe(8);
  });

  it("finds a profile's version id", async () => {
    const texts = { fabricNotInstalled: "no fabric", quiltNotInstalled: "no quilt" };
    const lookup = async () => null;
    await expect(versionIdForProfile({ game_version: "1.20.1", loader: "forge", loader_version: " 47.2.0 " }, lookup, texts)).resolves.toBe(
      "1.20.1-forge-47.2.0",
    );
    await expect(versionIdForProfile({ game_version: "1.20.1", loader: "forge", loader_version: "" }, lookup, texts)).resolves.toBe("1.20.1");
    await expect(versionIdForProfile({ game_version: "1.21", loader: "quilt", loader_version: null }, lookup, texts)).rejects.toThrow("no quilt");
  });

  it("repairs a stored sidebar order", () => {
    expect(sidebarOrderFrom(["mods", "play"])).toEqual(["mods", "play", "settings", "modpacks"]);
    // An order with anything but the movable tabs in it is ignored whole.
    expect(sidebarOrderFrom(["mods", "mods", "friends", "play"])).toEqual(["play", "settings", "mods", "modpacks"]);
    expect(sidebarOrderFrom(["rooms", "mods"])).toEqual(["play", "settings", "mods", "modpacks"]);
    expect(sidebarOrderFrom("bad")).toEqual(["play", "settings", "mods", "modpacks"]);
  });
});

describe("social prompt", () => {
  const DAY = 86_400_000;
  const now = Date.UTC(2026, 5, 1);
  const starts = () => localStorage.getItem("mctarnwick:socialPromptLaunches");
  afterEach(() => localStorage.clear());

  it("waits for the sixth start, then restarts the count and remembers the showing", () => {
    const lucky = () => 0.1;
    for (let i = 1; i <= 5; i++) expect(decideSocialPrompt(now, lucky)).toBeNull();
    expect(starts()).toBe("5");
    const card = decideSocialPrompt(now, lucky);
    expect(card).toMatchObject({ kind: "discord", colorMsg: "#5865F2", messageKey: "app.social.discord", leaving: false });
    expect(starts()).toBe("0");
    expect(localStorage.getItem("mctarnwick:socialPromptLastShownAt")).toBe(String(now));
  });

  it.each([
    ["a showing less than five days ago", String(now - 4 * DAY), 0.1, false],
    ["a showing five days ago", String(now - 5 * DAY), 0.1, true],
    ["an unreadable last showing", "soon", 0.1, true],
    ["an unlucky draw", "0", 0.22, false],
  ])("with %s it shows: %s", (_what, last, draw, shows) => {
    localStorage.setItem("mctarnwick:socialPromptLaunches", "garbage");
    for (let i = 0; i < 5; i++) decideSocialPrompt(now, () => 0.9);
    localStorage.setItem("mctarnwick:socialPromptLastShownAt", last);
    expect(decideSocialPrompt(now, () => draw) !== null).toBe(shows);
  });
});

describe("profile information values", () => {
  it.each([
    [0, "—"],
    [-5, "—"],
    [Number.NaN, "—"],
    [null, "—"],
  ])("a time of %s shows %s", (seconds, want) => {
    expect(formatProfileDate(seconds, "en-US")).toBe(want);
  });

  it("writes a real time in the locale and names loaders without regard to case", () => {
    expect(formatProfileDate(1_767_268_800, "en-US")).toMatch(/2026/);
    expect(["NEOFORGE", "fabric", "Vanilla", "liteloader"].map(loaderDisplayName)).toEqual(["NeoForge", "Fabric", "Vanilla", "liteloader"]);
  });
});

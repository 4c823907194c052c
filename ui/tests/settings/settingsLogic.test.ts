import { describe, expect, it } from "vitest";
import { translatorFor } from "../../src/i18n";
import { matchingEntries, normaliseQuery } from "../../src/screens/settings/searchIndex";
import {
  cacheSizeText,
  commitHexField,
  commitRamMb,
  commitWindowSize,
  hsvToRgb,
  hueAt,
  importedSidebarOrder,
  isSeasonalPeriod,
  moveInOrder,
  parseHex,
  ramGb,
  rgbToHex,
  rgbToHsv,
  sidebarPositionOf,
} from "../../src/screens/settings/settingsLogic";

describe("settings tab rules", () => {
  it("words cache sizes in the unit the size falls in", () => {
    expect(cacheSizeText(null)).toEqual({ key: "settings.launcher.cache.sizeUnknown" });
    expect(cacheSizeText(0)).toEqual({ key: "settings.launcher.cache.bytes", params: { value: 0 } });
    expect(cacheSizeText(1536)).toEqual({ key: "settings.launcher.cache.kb", params: { value: 2 } });
    expect(cacheSizeText(2 * 1024 ** 2)).toEqual({ key: "settings.launcher.cache.mb", params: { value: "2" } });
    expect(cacheSizeText(1.5 * 1024 ** 2)).toEqual({ key: "settings.launcher.cache.mb", params: { value: "1.5" } });
    expect(cacheSizeText(3 * 1024 ** 3)).toEqual({ key: "settings.launcher.cache.gb", params: { value: "3" } });
  });

  it("commits the window size only as a pair, clamped", () => {
    expect(commitWindowSize(" ", "")).toEqual({ kind: "clear" });
    expect(commitWindowSize("1920", "")).toEqual({ kind: "none" });
    expect(commitWindowSize("100", "100")).toEqual({ kind: "set", width: 320, height: 320 });
    expect(commitWindowSize("9000", "1080")).toEqual({ kind: "set", width: 7680, height: 1080 });
    expect(commitWindowSize("0", "720")).toEqual({ kind: "none" });
    expect(commitWindowSize("abc", "720")).toEqual({ kind: "none" });
  });

  it("commits memory in MB within 1024 and the machine's memory", () => {
    expect(commitRamMb("512", 16)).toBe(1024);
    expect(commitRamMb("99999", 8)).toBe(8192);
    expect(commitRamMb("3000.6", 16)).toBe(3001);
    expect(commitRamMb("x", 16)).toBeNull();
    expect(commitRamMb("", 16)).toBeNull();
    expect(ramGb(3000)).toBe(3);
    expect(ramGb(100)).toBe(1);
  });

  it("reads and writes colours, red winning among equal largest channels", () => {
    expect(parseHex(" 0B1530 ")).toEqual({ r: 11, g: 21, b: 48 });
    expect(parseHex("#0b153")).toBeNull();
    expect(rgbToHex(hsvToRgb(rgbToHsv({ r: 11, g: 21, b: 48 })))).toBe("#0b1530");
    expect(rgbToHsv({ r: 255, g: 255, b: 0 }).h).toBe(60);
    expect(rgbToHsv({ r: 255, g: 0, b: 255 }).h).toBe(300);
    expect(hsvToRgb({ h: 360 + 120, s: 150, v: 100 })).toEqual({ r: 0, g: 255, b: 0 });
    expect(commitHexField("ABC123")).toBe("#abc123");
    expect(commitHexField("abc12")).toBeNull();
    expect(commitHexField("#abcdeg")).toBeNull();
    expect(commitHexField("  ")).toBeNull();
  });

  it("takes the hue clockwise from the top and ignores the ring's centre", () => {
    expect(hueAt(0, -50)).toBeCloseTo(0);
    expect(hueAt(50, 0)).toBeCloseTo(90);
    expect(hueAt(-50, 0)).toBeCloseTo(270);
    expect(hueAt(2, 2)).toBeNull();
  });

  it("moves sidebar entries and keeps only known ids from a backup", () => {
    expect(moveInOrder(["play", "settings"], 0, -1)).toBeNull();
    expect(moveInOrder(["play", "settings"], 1, 1)).toBeNull();
    expect(moveInOrder(["play", "settings", "mods"], 1, 1)).toEqual(["play", "mods", "settings"]);
    expect(importedSidebarOrder(undefined)).toBeNull();
    expect(importedSidebarOrder([])).toBeNull();
    expect(importedSidebarOrder(["rooms", 3])).toBeNull();
    expect(importedSidebarOrder(["mods", "rooms", "play"])).toEqual(["mods", "play"]);
    expect(sidebarPositionOf("middle")).toBe("left");
    expect(sidebarPositionOf("top")).toBe("top");
  });

  it("knows the seasonal period by the local calendar", () => {
    expect(isSeasonalPeriod(new Date(2026, 9, 31))).toBe(true);
    expect(isSeasonalPeriod(new Date(2026, 10, 1))).toBe(true);
    expect(isSeasonalPeriod(new Date(2026, 10, 2))).toBe(false);
    expect(isSeasonalPeriod(new Date(2026, 8, 30))).toBe(false);
  });

  it("searches the texts of the current language only", () => {
    const en = translatorFor("en");
    const ids = (q: string, skip?: (id: string) => boolean) => matchingEntries(normaliseQuery(q), en, skip).map((e) => e.id);
    expect(ids("  CACHE ")).toContain("launcher.cache");
    expect(ids("кэш")).toEqual([]);
    expect(ids("")).toEqual([]);
    const decorations = ids("decorations");
    expect(decorations).toContain("launcher.disableThematicDecorations");
    expect(ids("decorations", (id) => id === "launcher.disableThematicDecorations")).not.toContain("launcher.disableThematicDecorations");
  });
});

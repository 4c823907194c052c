import { describe, expect, it } from "vitest";
import { newThemeName, progressWidth, showsCheckNow, updateStatusText } from "../../src/screens/settings/launcherCardRules";
import type { UpdateStatus } from "../../src/screens/host";

describe("updateStatusText", () => {
  it.each([
    [{ status: "idle", version: null, downloadPercent: null }, null],
    [{ status: "checking", version: null, downloadPercent: null }, { key: "settings.updates.checking" }],
    [{ status: "downloading", version: "2.0.0", downloadPercent: null }, { key: "settings.updates.downloading", params: { percent: 0 } }],
    [{ status: "downloading", version: "2.0.0", downloadPercent: 42 }, { key: "settings.updates.downloading", params: { percent: 42 } }],
    [{ status: "installing", version: "2.0.0", downloadPercent: 100 }, { key: "settings.updates.installing" }],
    [{ status: "available", version: "2.0.0", downloadPercent: null }, { key: "settings.updates.available", params: { version: "2.0.0" } }],
    [{ status: "available", version: null, downloadPercent: null }, null],
    [{ status: "up-to-date", version: null, downloadPercent: null }, { key: "settings.updates.upToDate" }],
    [{ status: "error", version: null, downloadPercent: null }, { key: "settings.updates.checkFailed" }],
  ] as const)("%j -> %j", (update, expected) => {
    expect(updateStatusText({ ...update, status: update.status as UpdateStatus })).toEqual(expected);
  });

  it("is empty without an update flow", () => {
    expect(updateStatusText(undefined)).toBeNull();
  });
});

describe("the update buttons and bar", () => {
  it.each([
    ["idle", true], ["checking", true], ["available", true], ["up-to-date", true], ["error", true],
    ["downloading", false], ["installing", false],
  ] as const)("check now shows for %s: %s", (status, shown) => {
    expect(showsCheckNow(status)).toBe(shown);
  });

  it.each([[-5, 0], [0, 0], [37.5, 37.5], [100, 100], [140, 100]])("progress %d -> %d%%", (percent, width) => {
    expect(progressWidth(percent)).toBe(width);
  });
});

describe("newThemeName", () => {
  it.each([
    [null, null],
    ["", null],
    ["   ", null],
    ["  Dusk ", "Dusk"],
  ])("%j -> %j", (prompt, name) => {
    expect(newThemeName(prompt)).toBe(name);
  });
});

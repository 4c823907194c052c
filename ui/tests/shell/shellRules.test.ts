// The shell's rules: stored values read back, the screen a settings record opens on, which
// messages are shown and sound, when the Settings tab reloads, and where a tab shows.
import { describe, expect, it } from "vitest";
import { FALLBACK_SETTINGS } from "../../src/state/settings";
import { isStringArray, messageMuted, messageSounds, onboardingScreen, settingsTabReloads, showsSplitPanes, tabShown, trimmedText } from "../../src/shell/shellRules";

const withSettings = (patch: Partial<typeof FALLBACK_SETTINGS>) => ({ ...FALLBACK_SETTINGS, ...patch });

describe("shell rules", () => {
  it.each([
    [["play", "mods"], true],
    [[], true],
    [["play", 3], false],
    ["play", false],
    [null, false],
  ])("%j is a stored list of names: %s", (value, ok) => {
    expect(isStringArray(value)).toBe(ok);
  });

  it.each([
    ["  /tmp/pack.mrpack \n", "/tmp/pack.mrpack"],
    ["   ", ""],
    [42, ""],
    [null, ""],
  ])("the request text %j reads as %j", (value, text) => {
    expect(trimmedText(value)).toBe(text);
  });

  it.each([
    // record completed, forced, completed on this machine -> screen, mark the record
    [false, false, false, "onboarding", false],
    [true, false, false, "main", false],
    [false, false, true, "main", true],
    [true, false, true, "main", false],
    [true, true, true, "onboarding", false],
    [false, true, false, "onboarding", false],
  ] as const)("completed %s, forced %s, done here %s: %s (mark %s)", (recorded, forced, here, screen, mark) => {
    expect(onboardingScreen(recorded, forced, here)).toEqual({ screen, markCompleted: mark });
  });

  it.each([
    ["info", null, false],
    ["info", withSettings({ notify_new_message: false }), true],
    ["error", withSettings({ notify_new_message: false }), false],
    ["info", withSettings({ notify_new_message: true }), false],
  ] as const)("a %s message with %o muted: %s", (kind, settings, muted) => {
    expect(messageMuted(kind, settings)).toBe(muted);
  });

  it.each([
    ["info", false, null, undefined, true],
    ["error", false, withSettings({ ui_sounds_enabled: true }), undefined, true],
    ["info", true, null, undefined, false],
    ["error", false, withSettings({ ui_sounds_enabled: false }), undefined, false],
    ["warning", false, null, undefined, false],
    ["success", false, null, { sound: true }, true],
    ["success", false, withSettings({ ui_sounds_enabled: false }), { sound: true }, false],
  ] as const)("a %s message (merged %s) with %o and %o sounds: %s", (kind, merged, settings, options, sounds) => {
    expect(messageSounds(kind, merged, settings, options)).toBe(sounds);
  });

  it.each([
    [{ active: false, profileId: null }, true, null, true],
    [{ active: true, profileId: null }, true, null, false],
    [{ active: true, profileId: "a" }, true, "b", true],
    [{ active: true, profileId: "a" }, false, "b", false],
    [{ active: false, profileId: "a" }, false, "a", false],
  ])("the Settings tab seen as %j, now shown %s for %j, reloads: %s", (before, active, profileId, reloads) => {
    expect(settingsTabReloads(before, active, profileId)).toBe(reloads);
  });

  it.each([
    [null, "modpacks", "modpacks", true],
    [null, "play", "modpacks", false],
    [{ primary: "play", secondary: "modpacks" }, "play", "modpacks", true],
    [{ primary: "play", secondary: "mods" }, "modpacks", "modpacks", false],
  ] as const)("with the split %j and %s active, %s is shown: %s", (layout, active, tab, shown) => {
    expect(tabShown(layout, active, tab)).toBe(shown);
  });

  it.each([
    ["play", true],
    ["modpacks", true],
    ["rooms", false],
    ["friends", false],
    ["accounts", false],
  ])("the %s tab shows in split panes: %s", (tab, panes) => {
    expect(showsSplitPanes(tab)).toBe(panes);
  });
});

import { describe, expect, it } from "vitest";
import { firstLoaderVersion, installedLoaderGamesCommand, versionsLoadErrorKey } from "../../src/shell/gameSessionRules";

describe("game session rules", () => {
  it.each([
    [[{ version: "0.16.9", stable: true }, { version: "0.16.8" }], "0.16.9"],
    [[{ version: "" }], null],
    [[{ version: 16 }], null],
    [[null], null],
    [[], null],
    [{ version: "0.16.9" }, null],
    ["0.16.9", null],
  ])("the first loader version of %j is %j", (list, version) => {
    expect(firstLoaderVersion(list)).toBe(version);
  });

  it.each([
    ["fabric", "list_installed_fabric_game_versions", "app.errors.versionsLoadFailed"],
    ["quilt", "list_installed_quilt_game_versions", "app.errors.versionsLoadFailed"],
    ["vanilla", null, "app.errors.versionsLoadFailed"],
    ["forge", null, "app.errors.forgeVersionsLoadFailed"],
    ["neoforge", null, "app.errors.neoforgeVersionsLoadFailed"],
  ] as const)("%s lists its installed games with %s and reports a failed list as %s", (loader, command, key) => {
    expect([installedLoaderGamesCommand(loader), versionsLoadErrorKey(loader)]).toEqual([command, key]);
  });
});

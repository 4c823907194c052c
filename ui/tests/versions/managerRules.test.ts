import { describe, expect, it } from "vitest";
import { loaderSuffix, progressWidth } from "../../src/screens/versions/versionsManagerRules";

describe("versions manager rules", () => {
  it.each([
    [-5, 0],
    [42.5, 42.5],
    [130, 100],
  ])("a progress of %s%% fills %s%% of the bar", (percent, width) => {
    expect(progressWidth({ percent })).toBe(width);
  });

  it("a partial deletion names the installed loader versions, or nothing", () => {
    expect([loaderSuffix({ loaderVersions: ["0.16.9", "0.16.5"] }), loaderSuffix({ loaderVersions: [] })]).toEqual([" (0.16.9, 0.16.5)", ""]);
  });
});

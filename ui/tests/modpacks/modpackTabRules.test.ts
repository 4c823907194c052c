import { describe, expect, it } from "vitest";
import type { ProfileSummary } from "../../src/bridge/generated";
import { shownViewFor, viewTitle, withLiveChanges } from "../../src/screens/modpacks/modpackTabRules";

const profile = (id: string, extra: Partial<ProfileSummary> = {}) => ({ id, name: `Pack ${id}`, play_time_seconds: 0, ...extra }) as ProfileSummary;
const t = (key: string) => `<${key}>`;

describe("Modpacks tab rules", () => {
  it.each([
    ["list", null, "list", "<modpacks.header.profiles>"],
    ["create", null, "create", "<modpacks.create.title>"],
    ["import", profile("a"), "import", "<modpacks.header.importMrpack>"],
    ["manage", profile("a"), "manage", "Pack a"],
    ["manage", null, "list", "<modpacks.header.profiles>"],
  ] as const)("the %s view with %j shows %s titled %s", (view, selected, shown, title) => {
    const v = shownViewFor(view, selected);
    expect([v, viewTitle(v, t, selected)]).toEqual([shown, title]);
  });

  it("a list load keeps the live changes that came while it ran, for the profiles it holds", () => {
    const answer = [profile("a", { play_time_seconds: 10 }), profile("b")];
    const live = new Map([["a", { play_time_seconds: 70 }], ["gone", { play_time_seconds: 5 }]]);
    expect(withLiveChanges(answer, live).map((p) => [p.id, p.play_time_seconds, p.name])).toEqual([["a", 70, "Pack a"], ["b", 0, "Pack b"]]);
    expect(withLiveChanges(answer, new Map())).toBe(answer);
  });
});

import { describe, expect, it } from "vitest";
import type { ExternalInstance } from "../../src/bridge/generated";
import { importBar, importProgressText, instanceFacts, instanceLauncher, launcherLabelOf, mrpackJobPercent } from "../../src/screens/modpacks/importRules";

const progress = (phase: string, current: number | null, total: number | null, message: string | null = null) => ({ phase, current, total, message });
const t = (key: string, vars?: Record<string, string | number>) => (vars ? `${key.split(".").at(-1)}(${Object.values(vars).join("|")})` : key.split(".").at(-1)!);
const instance = (over: Partial<ExternalInstance>): ExternalInstance => ({
  id: "1",
  launcher_type: "prism_launcher",
  path: "/i/one",
  display_name: "One",
  loader: null,
  game_version: null,
  icon_path: null,
  icon_data_uri: null,
  approx_size_bytes: null,
  mods_count: null,
  last_modified: null,
  ...over,
});

describe("import view rules", () => {
  it.each([
    [null, "importing", null, null],
    [progress("start", null, null), "preparing", null, null],
    [progress("overrides", 3, 10), "extractingOverrides", 30, null],
    [progress("files", 5, 20, "sodium.jar"), "downloading(5|20| — sodium.jar)", 25, 25],
    [progress("files", null, 20), "downloading(0|20|)", null, null],
    [progress("files", 4, 0), "importing", null, null],
    [progress("done", 1, 1), "importing", 100, null],
  ])("progress %j reads %j, bar %j, job card %j", (p, text, bar, job) => {
    expect(importProgressText(p, t)).toBe(text);
    expect(importBar(p)).toBe(bar);
    if (p) expect(mrpackJobPercent(p)).toBe(job);
  });

  it.each([
    ["unknown", "multi_m_c", "multi_m_c"],
    ["auto", "curse_forge", "curse_forge"],
    ["prism_launcher", "auto", "prism_launcher"],
  ] as const)("an instance of %s found under %s imports as %s", (own, chosen, used) => {
    expect(instanceLauncher(instance({ launcher_type: own }), chosen)).toBe(used);
  });

  it("a launcher shows its name; the automatic choice and an unknown value read as automatic", () => {
    expect(launcherLabelOf("g_d_launcher", t)).toBe("GDLauncher");
    expect(launcherLabelOf("auto", t)).toBe("auto");
    expect(launcherLabelOf("unknown", t)).toBe("auto");
  });

  it("an instance's facts keep the known ones, a zero mod count included", () => {
    const size = (n: number) => `${n} B`;
    expect(instanceFacts(instance({ loader: "fabric", game_version: "1.21.1", mods_count: 0, approx_size_bytes: 2048 }), t, size)).toBe("fabric • 1.21.1 • modsMeta(0) • 2048 B");
    expect(instanceFacts(instance({}), t, size)).toBe("");
  });
});

import { describe, expect, it } from "vitest";
import { translatorFor } from "../../src/i18n";
import {
  initialSelection,
  installedMajors,
  mergeRuntimeLists,
  readMemorySize,
  recommendedCeilingMb,
  toggleMajor,
  validateJavaSettings,
  writeMemorySize,
  DEFAULT_JAVA_SETTINGS,
} from "../../src/screens/java/javaLogic";

const t = translatorFor("en");
const rec = (xms: string | null, xmx: string | null) => ({ ...DEFAULT_JAVA_SETTINGS, xms, xmx });

describe("Java settings rules", () => {
  it("reads memory size texts", () => {
    for (const text of ["2g", "2 GB", "2048", "2048m", "2048MB"]) expect(readMemorySize(text), text).toEqual({ kind: "mb", mb: 2048 });
    for (const text of ["1.5G", "0G", "G", "2K", "-1G", "2 G B x"]) expect(readMemorySize(text).kind, text).toBe("invalid");
    expect(readMemorySize("512B")).toEqual({ kind: "mb", mb: 512 });
    expect(readMemorySize("  ")).toEqual({ kind: "none" });
    expect([writeMemorySize(2048), writeMemorySize(1500)]).toEqual(["2G", "1500M"]);
  });

  it("checks the pair and the ceiling only when both sizes read", () => {
    const messages = (xms: string | null, xmx: string | null, gb: number) => validateJavaSettings(rec(xms, xmx), gb, t);
    expect(messages("4G", "2G", 16).generalError).toBe(t("javaSettings.validation.minGreaterThanMax"));
    expect(messages("2G", "8G", 8).generalError).toBe(t("javaSettings.validation.maxAboveRecommended", { gb: 6 }));
    expect(recommendedCeilingMb(2)).toBe(1024);
    expect(messages("512M", "2G", 2).generalError).toBe(t("javaSettings.validation.maxAboveRecommended", { gb: 1 }));
    // The ceiling message replaces the order message when both hold.
    expect(messages("9G", "8G", 8).generalError).toBe(t("javaSettings.validation.maxAboveRecommended", { gb: 6 }));
    expect(messages(null, "64G", 8)).toEqual({ xmsError: null, xmxError: null, generalError: null });
    expect(messages("lots", "2x", 8)).toEqual({
      xmsError: t("javaSettings.validation.invalidFormatXms"),
      xmxError: t("javaSettings.validation.invalidFormatXmx"),
      generalError: null,
    });
    // The launcher-wide page offers no memory fields: a stored pair it cannot show never blocks a save.
    expect(validateJavaSettings(rec("lots", "2x"), 8, t, false)).toEqual({ xmsError: null, xmxError: null, generalError: null });
  });

  it("derives installed majors, the preselection and the merged list", () => {
    const managed = (major: number) => ({ path: `/rt/${major}/bin/java`, version: `Java ${major}`, source: "Mojang runtime" });
    const system = { path: "java", version: 'openjdk version "17.0.9"', source: "PATH" };
    expect(installedMajors([managed(17), system, managed(21)])).toEqual([17, 21]);
    expect(initialSelection([21, 17])).toEqual([17, 21]);
    expect(initialSelection([])).toEqual([8, 17, 21, 25]);
    expect(mergeRuntimeLists([managed(8)], [managed(17), system, { ...system, path: "/rt/8/bin/java" }])).toEqual([managed(8), system]);
    expect(toggleMajor([21, 8], 17, true)).toEqual([8, 17, 21]);
    expect(toggleMajor([8, 17], 8, false)).toEqual([17]);
  });
});

import { describe, expect, it } from "vitest";
import { translateKey } from "../../src/i18n";
import { actionsOffFor, fieldValue, isCustomPath, pathValue, validationToast, verifyToast } from "../../src/screens/java/javaPageRules";

describe("Java page fields", () => {
  it.each([
    ["", null],
    ["   ", null],
    [" /opt/java/bin/java ", " /opt/java/bin/java "],
  ])("the path field %j stores %j", (text, stored) => {
    expect(pathValue(text)).toBe(stored);
  });

  it.each([
    ["", null],
    [" ", " "],
    ["2G", "2G"],
  ])("a memory or arguments field %j stores %j", (text, stored) => {
    expect(fieldValue(text)).toBe(stored);
  });

  it.each([
    ["", [], false],
    ["/jdk/bin/java", [{ path: "/jdk/bin/java" }], false],
    ["/jdk/bin/java", [{ path: "/other/bin/java" }], true],
    ["/jdk/bin/java", [], true],
  ])("the path %j with runtimes %j is custom: %s", (path, runtimes, custom) => {
    expect(isCustomPath(path, runtimes)).toBe(custom);
  });

  const idle = { detecting: false, verifying: false, reinstalling: false, saving: false, listLoading: false };
  it.each([
    [idle, false],
    [{ ...idle, saving: true }, false],
    [{ ...idle, detecting: true }, true],
    [{ ...idle, verifying: true }, true],
    [{ ...idle, reinstalling: true }, true],
    [{ ...idle, listLoading: true }, true],
  ])("the runtime actions wait for %j: %s", (busy, off) => {
    expect(actionsOffFor(busy)).toBe(off);
  });
});

describe("Java page toasts", () => {
  const report = { runtimes_checked: 2, is_ok: true, checked_files: 40, missing_files: 0, corrupted_files: 0 };
  it.each([
    [{ ...report, runtimes_checked: 0 }, { kind: "warning", key: "javaSettings.toast.verifyEmpty" }],
    [report, { kind: "success", key: "javaSettings.toast.verifyOk", params: { checked: 40, count: 2 } }],
    [
      { ...report, is_ok: false, missing_files: 3, corrupted_files: 1 },
      { kind: "warning", key: "javaSettings.toast.verifyProblems", params: { missing: 3, corrupted: 1, checked: 40 } },
    ],
  ])("verifying %j tells %j", (r, toast) => {
    expect(verifyToast(r)).toEqual(toast);
  });

  it("a check of one runtime says so in the singular", () => {
    const told = (language: string, runtimes: number) => {
      const toast = verifyToast({ ...report, runtimes_checked: runtimes });
      return translateKey(language, toast.key, toast.params);
    };
    expect(told("en", 1)).toBe("Java is fine: 1 runtime checked (files: 40).");
    expect(told("en", 2)).toBe("Java is fine: 2 runtimes checked (files: 40).");
    expect(told("de", 1)).toBe("Java ist in Ordnung: 1 Laufzeit geprüft (Dateien: 40).");
    expect(told("es", 1)).toBe("Java está bien: se verificó 1 entorno (archivos: 40).");
  });

  it.each([
    [{ ok: true, errors: [], warnings: [] }, { kind: "success", key: "javaSettings.toast.validateOk" }],
    [{ ok: true, errors: [], warnings: ["memory flag"] }, { kind: "warning", key: "javaSettings.toast.validateWarnings" }],
    [{ ok: true, errors: ["bad flag"], warnings: [] }, { kind: "error", key: "javaSettings.toast.validateErrors" }],
    [{ ok: false, errors: ["bad flag"], warnings: ["w"] }, { kind: "error", key: "javaSettings.toast.validateErrors" }],
    [{ ok: false, errors: [], warnings: ["w"] }, { kind: "warning", key: "javaSettings.toast.validateWarnings" }],
    [{ ok: false, errors: [], warnings: [] }, null],
  ])("checking the arguments %j tells %j", (result, toast) => {
    expect(validationToast(result)).toEqual(toast);
  });
});

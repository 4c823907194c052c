// The Java settings page's rules that need no screen: the busy flags, the text fields' stored
// values, the custom path, and the toasts of a check of the runtimes and of the JVM arguments.
import type { JavaArgsValidation, JavaRuntimeInfo } from "../../bridge/generated";
import type { ValidationMessages } from "./javaLogic";

export const NO_MESSAGES: ValidationMessages = { xmsError: null, xmxError: null, generalError: null };
export type Busy = { detecting: boolean; verifying: boolean; reinstalling: boolean; saving: boolean; listLoading: boolean };
export type ManageDialogState = { mode: "verify" | "reinstall"; selection: number[]; installed: number[] };

/** The runtime actions wait while another runs or the list loads; saving does not hold them. */
export const actionsOffFor = (busy: Busy) => busy.detecting || busy.verifying || busy.reinstalling || busy.listLoading;

/** A Java path field's stored value: a blank path means the launcher chooses. */
export const pathValue = (text: string) => (text.trim() === "" ? null : text);

/** A memory or arguments field's stored value: only an empty field is unset. */
export const fieldValue = (text: string) => (text === "" ? null : text);

/** Whether the chosen path is none of the listed runtimes (it gets its own "custom" entry). */
export function isCustomPath(path: string, runtimes: readonly Pick<JavaRuntimeInfo, "path">[]): boolean {
  return path !== "" && !runtimes.some((r) => r.path === path);
}

export type PageToast = { kind: "success" | "warning" | "error"; key: string; params?: Record<string, number> };

/** The toast after the runtimes' files were checked. */
export function verifyToast(report: { runtimes_checked: number; is_ok: boolean; checked_files: number; missing_files: number; corrupted_files: number }): PageToast {
  if (report.runtimes_checked === 0) return { kind: "warning", key: "javaSettings.toast.verifyEmpty" };
  if (report.is_ok) return { kind: "success", key: "javaSettings.toast.verifyOk", params: { checked: report.checked_files, count: report.runtimes_checked } };
  return {
    kind: "warning",
    key: "javaSettings.toast.verifyProblems",
    params: { missing: report.missing_files, corrupted: report.corrupted_files, checked: report.checked_files },
  };
}

/** The toast after the JVM arguments were checked; none when the check neither passed nor found anything. */
export function validationToast(result: Pick<JavaArgsValidation, "ok" | "errors" | "warnings">): PageToast | null {
  if (result.errors.length > 0) return { kind: "error", key: "javaSettings.toast.validateErrors" };
  // Arguments the check warns of (a memory flag, a quote left open) do not "look good".
  if (result.warnings.length > 0) return { kind: "warning", key: "javaSettings.toast.validateWarnings" };
  if (result.ok) return { kind: "success", key: "javaSettings.toast.validateOk" };
  return null;
}

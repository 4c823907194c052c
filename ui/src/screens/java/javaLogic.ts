// The Java settings page's rules without a screen: memory size texts, presets, majors and the checks
// made before a save.
import type { JavaRuntimeInfo, JavaSettings } from "../../bridge/generated";

export const MANAGED_MAJORS = [8, 17, 21, 25] as const;
export const MANAGED_SOURCE = "Mojang runtime";
export const QUICK_SIZES = ["1G", "2G", "4G", "8G"] as const;
export const JVM_PLACEHOLDERS = ["${classpath}", "${natives}", "${gameDir}", "${assetsDir}", "${version}"] as const;

export const DEFAULT_JAVA_SETTINGS: Readonly<JavaSettings> = Object.freeze({
  use_custom_jvm_args: false,
  java_path: null,
  xms: null,
  xmx: null,
  jvm_args: null,
  preset: "balanced",
  prefer_ipv6_network: false,
});

export const PRESETS = [
  { id: "balanced", key: "javaSettings.presets.balanced", xms: "2G", xmx: "4G", jvm_args: "-XX:+UseG1GC -XX:MaxGCPauseMillis=50" },
  { id: "performance", key: "javaSettings.presets.performance", xms: "4G", xmx: "8G", jvm_args: "-XX:+UseG1GC -XX:MaxGCPauseMillis=40 -XX:+UnlockExperimentalVMOptions" },
  { id: "low_memory", key: "javaSettings.presets.lowMemory", xms: "1G", xmx: "2G", jvm_args: "-XX:+UseG1GC" },
] as const;

/** A memory size text in MB: digits, optional space, optional G or M, optional B. Null for none or invalid. */
export function readMemorySize(text: string | null | undefined): { kind: "none" } | { kind: "mb"; mb: number } | { kind: "invalid" } {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return { kind: "none" };
  const m = /^(\d+)\s*([gGmM])?[bB]?$/.exec(trimmed);
  if (!m) return { kind: "invalid" };
  const n = Number(m[1]);
  if (!(n > 0)) return { kind: "invalid" };
  return { kind: "mb", mb: m[2] && m[2].toLowerCase() === "g" ? n * 1024 : n };
}

export const writeMemorySize = (mb: number) => (mb % 1024 === 0 ? `${mb / 1024}G` : `${mb}M`);

/** The recommended ceiling in MB for the machine's memory. */
export const recommendedCeilingMb = (systemMemoryGb: number) => Math.max(1024, (systemMemoryGb - 2) * 1024);

export interface ValidationMessages {
  xmsError: string | null;
  xmxError: string | null;
  generalError: string | null;
}

type Translate = (key: string, params?: Record<string, unknown>) => string;

/** Whether the page offers Xms and Xmx: a launch takes them only from a profile's own Java
 * settings (and only while that profile has no RAM of its own); the launcher-wide pair never
 * reaches a launch, the RAM slider decides. */
export const offersMemoryFields = (profileId: string | null | undefined) => !!profileId;

/** The messages shown before a save; all null means the record may be saved. Without the memory
 * fields (`memoryFields` false) the stored Xms and Xmx are not the player's to fix here. */
export function validateJavaSettings(record: JavaSettings, systemMemoryGb: number, t: Translate, memoryFields = true): ValidationMessages {
  const out: ValidationMessages = { xmsError: null, xmxError: null, generalError: null };
  if (!memoryFields) return out;
  const xms = readMemorySize(record.xms);
  const xmx = readMemorySize(record.xmx);
  if (xms.kind === "invalid") out.xmsError = t("javaSettings.validation.invalidFormatXms");
  if (xmx.kind === "invalid") out.xmxError = t("javaSettings.validation.invalidFormatXmx");
  if (xms.kind === "mb" && xmx.kind === "mb") {
    const ceiling = recommendedCeilingMb(systemMemoryGb);
    if (xms.mb > xmx.mb) out.generalError = t("javaSettings.validation.minGreaterThanMax");
    if (xmx.mb > ceiling) out.generalError = t("javaSettings.validation.maxAboveRecommended", { gb: Math.floor(ceiling / 1024) });
  }
  return out;
}

export const hasMessages = (m: ValidationMessages) => Boolean(m.xmsError || m.xmxError || m.generalError);

/** The major of a runtime's version text: the first "Java", white space and a number. */
export function majorOf(version: string): number | null {
  const m = /java\s+(\d+)/i.exec(version);
  return m ? Number(m[1]) : null;
}

export function installedMajors(list: readonly JavaRuntimeInfo[], onlyManaged = true): number[] {
  const majors = new Set<number>();
  for (const r of list) {
    if (onlyManaged && r.source !== MANAGED_SOURCE) continue;
    const major = majorOf(r.version);
    if (major !== null) majors.add(major);
  }
  return [...majors];
}

/** The managed majors preselected in the dialog: the installed ones, or all four when none is. */
export function initialSelection(installed: readonly number[]): number[] {
  const chosen = MANAGED_MAJORS.filter((m) => installed.includes(m));
  return chosen.length > 0 ? [...chosen] : [...MANAGED_MAJORS];
}

/** The list after a fresh fetch: the fetched entries, then the earlier non-managed ones not fetched again. */
export function mergeRuntimeLists(fetched: readonly JavaRuntimeInfo[], earlier: readonly JavaRuntimeInfo[]): JavaRuntimeInfo[] {
  const paths = new Set(fetched.map((r) => r.path));
  return [...fetched, ...earlier.filter((r) => r.source !== MANAGED_SOURCE && !paths.has(r.path))];
}

export function toggleMajor(selection: readonly number[], major: number, on: boolean): number[] {
  const set = new Set(selection);
  if (on) set.add(major);
  else set.delete(major);
  return [...set].sort((a, b) => a - b);
}

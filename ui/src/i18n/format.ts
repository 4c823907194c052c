// Shared formatters for sizes and play time, worded through the dictionary.
import { translateKey } from "./translate";

export type ZeroSizeStyle = "bytes" | "megabytes";

const SIZE_UNIT_KEYS = [
  "settings.launcher.cache.bytes",
  "settings.launcher.cache.kb",
  "settings.launcher.cache.mb",
  "settings.launcher.cache.gb",
] as const;

/**
 * A byte count in B, KB, MB or GB (binary steps). Bytes print without
 * decimals, the other units with exactly one. A value that would round up to
 * 1024 of a unit is shown in the next unit instead ("1.0 MB", not "1024.0 KB").
 */
export function formatByteSize(
  language: string,
  bytes: number,
  options?: { zeroAt?: ZeroSizeStyle },
): string {
  const zeroAt = options?.zeroAt ?? "megabytes";
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) {
    const key = zeroAt === "bytes" ? SIZE_UNIT_KEYS[0] : SIZE_UNIT_KEYS[2];
    return translateKey(language, key, { value: "0" });
  }
  let value = bytes;
  let unit = 0;
  const last = SIZE_UNIT_KEYS.length - 1;
  const shown = () => (unit === 0 ? value.toFixed(0) : value.toFixed(1));
  while (unit < last && (value >= 1024 || Number(shown()) >= 1024)) {
    value /= 1024;
    unit += 1;
  }
  return translateKey(language, SIZE_UNIT_KEYS[unit], { value: shown() });
}

function wholeSeconds(seconds: number): number {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return 0;
  return Math.max(0, Math.floor(seconds));
}

/** Hours and minutes, or minutes alone under an hour; seconds are never shown. */
export function formatPlaytimeShort(language: string, seconds: number): string {
  const total = wholeSeconds(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  return h > 0
    ? translateKey(language, "common.format.playtimeHoursMinutes", { h, m })
    : translateKey(language, "common.format.playtimeMinutes", { m });
}

/** Days, hours, minutes and, under an hour, seconds, joined by spaces. */
export function formatPlaytimeLong(language: string, seconds: number): string {
  const total = wholeSeconds(seconds);
  const d = Math.floor(total / 86400);
  const h = Math.floor((total % 86400) / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const parts: string[] = [];
  if (d > 0) parts.push(translateKey(language, "common.format.playtimeDays", { d }));
  if (h > 0) parts.push(translateKey(language, "common.format.playtimeHours", { h }));
  if (m > 0 || (d === 0 && h === 0)) {
    parts.push(translateKey(language, "common.format.playtimeMinutesLong", { m }));
  }
  if (total < 3600) parts.push(translateKey(language, "common.format.playtimeSeconds", { s }));
  return parts.length > 0 ? parts.join(" ") : translateKey(language, "common.format.playtimeZero");
}

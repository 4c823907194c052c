// The Settings tab's rules that need no screen: sizes, field commits, colours, the sidebar order and
// the seasonal period.

export type SettingsSubTab = "game" | "versions" | "launcher";
export const SETTINGS_SUB_TABS: readonly SettingsSubTab[] = ["game", "versions", "launcher"];

export const MOVABLE_TAB_IDS = ["play", "settings", "mods", "modpacks"] as const;
export type MovableTabId = (typeof MOVABLE_TAB_IDS)[number];

export const SIDEBAR_POSITIONS = ["left", "right", "top", "bottom"] as const;
export type SidebarPosition = (typeof SIDEBAR_POSITIONS)[number];

export function sidebarPositionOf(value: unknown): SidebarPosition {
  return (SIDEBAR_POSITIONS as readonly unknown[]).includes(value) ? (value as SidebarPosition) : "left";
}

/** The seasonal period: every day of October and the first of November, by the local calendar. */
export function isSeasonalPeriod(now: Date): boolean {
  const month = now.getMonth();
  return month === 9 || (month === 10 && now.getDate() === 1);
}

export type CacheSizeText = { key: string; params?: Record<string, string | number> };

const oneDecimal = (v: number) => {
  const rounded = Math.round(v * 10) / 10;
  return Number.isInteger(rounded) ? String(rounded) : rounded.toFixed(1);
};

/** The cache size line's text key and value; null means the size is unknown. */
export function cacheSizeText(bytes: number | null): CacheSizeText {
  if (bytes === null || !Number.isFinite(bytes) || bytes < 0) return { key: "settings.launcher.cache.sizeUnknown" };
  if (bytes < 1024) return { key: "settings.launcher.cache.bytes", params: { value: Math.round(bytes) } };
  if (bytes < 1024 * 1024) return { key: "settings.launcher.cache.kb", params: { value: Math.round(bytes / 1024) } };
  if (bytes < 1024 ** 3) return { key: "settings.launcher.cache.mb", params: { value: oneDecimal(bytes / 1024 ** 2) } };
  return { key: "settings.launcher.cache.gb", params: { value: oneDecimal(bytes / 1024 ** 3) } };
}

/**
 * The window-size fields on commit: both blank clears the size, two usable numbers are clamped to
 * 320..7680, anything else changes nothing ("none").
 */
export function commitWindowSize(
  widthText: string,
  heightText: string,
): { kind: "clear" } | { kind: "set"; width: number; height: number } | { kind: "none" } {
  const w = widthText.trim();
  const h = heightText.trim();
  if (w === "" && h === "") return { kind: "clear" };
  if (w === "" || h === "") return { kind: "none" };
  const width = Math.round(Number(w));
  const height = Math.round(Number(h));
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return { kind: "none" };
  const clamp = (v: number) => Math.min(7680, Math.max(320, v));
  return { kind: "set", width: clamp(width), height: clamp(height) };
}

/** The memory field in MB on commit: null restores the current value. */
export function commitRamMb(text: string, systemMemoryGb: number): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(systemMemoryGb * 1024, Math.max(1024, Math.round(value)));
}

/** `ram_mb` in whole GB for the slider, at least 1. */
export const ramGb = (ramMb: number | null | undefined) => Math.max(1, Math.round((ramMb ?? 4096) / 1024));

/** Swaps an id with its neighbour; null when the move changes nothing. */
export function moveInOrder<T>(order: readonly T[], index: number, direction: -1 | 1): T[] | null {
  const other = index + direction;
  if (index < 0 || index >= order.length || other < 0 || other >= order.length) return null;
  const next = order.slice();
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** The movable ids of an imported order, or null when none remain (the current order stays). */
export function importedSidebarOrder(value: unknown): MovableTabId[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  const kept = value.filter((v): v is MovableTabId => (MOVABLE_TAB_IDS as readonly unknown[]).includes(v));
  return kept.length > 0 ? kept : null;
}

// ---- colours ----

export interface Rgb {
  r: number;
  g: number;
  b: number;
}
export interface Hsv {
  h: number;
  s: number;
  v: number;
}

/** "#" and six hexadecimal digits (the "#" optional), or null. */
export function parseHex(text: string): Rgb | null {
  const m = /^#?([0-9a-fA-F]{6})$/.exec(text.trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255 };
}

export function rgbToHex({ r, g, b }: Rgb): string {
  const part = (v: number) => Math.min(255, Math.max(0, Math.round(v))).toString(16).padStart(2, "0");
  return `#${part(r)}${part(g)}${part(b)}`;
}

export function rgbToHsv({ r, g, b }: Rgb): Hsv {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  let h = 0;
  if (d !== 0) {
    // Among equal largest channels red wins over green, green over blue.
    if (max === r) h = ((g - b) / d) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : (d / max) * 100, v: (max / 255) * 100 };
}

export function hsvToRgb({ h, s, v }: Hsv): Rgb {
  const hue = ((h % 360) + 360) % 360;
  const sat = Math.min(100, Math.max(0, s)) / 100;
  const val = Math.min(100, Math.max(0, v)) / 100;
  const c = val * sat;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = val - c;
  const [r, g, b] =
    hue < 60 ? [c, x, 0] : hue < 120 ? [x, c, 0] : hue < 180 ? [0, c, x] : hue < 240 ? [0, x, c] : hue < 300 ? [x, 0, c] : [c, 0, x];
  return { r: Math.round((r + m) * 255), g: Math.round((g + m) * 255), b: Math.round((b + m) * 255) };
}

/** The hex field on leaving it: the colour to save, or null to restore the stored one. */
export function commitHexField(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const withHash = trimmed.startsWith("#") ? trimmed : `#${trimmed}`;
  return /^#[0-9a-fA-F]{6}$/.test(withHash) ? withHash.toLowerCase() : null;
}

/** The hue of a point around the ring's centre: 0 at the top, clockwise; null within 4 px of it. */
export function hueAt(dx: number, dy: number): number | null {
  if (Math.hypot(dx, dy) < 4) return null;
  const deg = (Math.atan2(dy, dx) * 180) / Math.PI + 90;
  return ((deg % 360) + 360) % 360;
}

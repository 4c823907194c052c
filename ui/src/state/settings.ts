// The launcher settings record's fallback, and how a change is split between the selected profile
// and the launcher. The record's type is the back end's own.
import type { Settings } from "../bridge/generated";

export type { Settings };

export type SettingsPatch = Partial<Settings>;

/** Stands in for the settings when they cannot be read. */
export const FALLBACK_SETTINGS: Readonly<Settings> = Object.freeze({
  game_directory: null,
  ram_mb: 4096,
  show_console_on_launch: false,
  close_launcher_on_game_start: false,
  check_game_processes: true,
  resolution_width: null,
  resolution_height: null,
  show_snapshots: false,
  show_alpha_versions: false,
  forge_ipv6_download: false,
  forge_proxy_fallback: true,
  notify_new_update: true,
  notify_new_message: true,
  notify_system_message: true,
  check_updates_on_start: true,
  interface_language: "ru",
  auto_install_updates: false,
  open_launcher_on_profiles_tab: false,
  ui_sounds_enabled: true,
  discord_rpc_enabled: true,
  minimize_to_tray_on_close: false,
  autostart_enabled: false,
  animations_disabled: false,
  thematic_decorations_disabled: false,
  show_launcher_banners: true,
  background_accent_color: "#0b1530",
  background_image_url: null,
  background_blur_enabled: true,
  split_view_enabled: false,
  sidebar_position: "left",
  onboarding_completed: false,
  custom_theme_id: null,
} satisfies Settings);

/** Keys that belong to the selected profile's own settings when a profile is selected. */
export const PROFILE_LEVEL_KEYS = [
  "ram_mb",
  "show_console_on_launch",
  "close_launcher_on_game_start",
  "check_game_processes",
] as const satisfies readonly (keyof Settings)[];

const isProfileLevel = (key: string) => (PROFILE_LEVEL_KEYS as readonly string[]).includes(key);

/** Splits a patch into the keys it defines for the profile and all the others. */
export function splitSettingsPatch(patch: SettingsPatch): { profile: SettingsPatch; launcher: SettingsPatch } {
  const profile: Record<string, unknown> = {};
  const launcher: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) continue;
    (isProfileLevel(key) ? profile : launcher)[key] = value;
  }
  return { profile: profile as SettingsPatch, launcher: launcher as SettingsPatch };
}

/** True when the patch changes the interface language and nothing else. */
export function isLanguageOnlyPatch(patch: SettingsPatch): boolean {
  const keys = Object.keys(patch).filter((k) => (patch as Record<string, unknown>)[k] !== undefined);
  return keys.length === 1 && keys[0] === "interface_language";
}

/** The memory-slider bound from the back end's answer: 1..64 GB, 16 for anything unusable. */
export function normaliseSystemMemoryGb(answer: unknown): number {
  if (typeof answer !== "number" || !Number.isFinite(answer) || answer < 1) return 16;
  return Math.min(64, Math.max(1, Math.round(answer)));
}

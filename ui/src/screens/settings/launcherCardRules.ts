// The launcher card's rules that need no screen: the stored keys a reset removes, the customization
// rows, and the update line's text, progress width and buttons.
import type { UpdateOffer, UpdateStatus } from "../host";

export const SIDEBAR_ORDER_KEY = "sidebar_order";
export const RESET_REMOVED_KEYS = [
  SIDEBAR_ORDER_KEY,
  "mctarnwick:onboarding_completed",
  "mctarnwick:onboarding_legacy_migrated",
  "mctarnwick:product_tour_completed",
];
export const BACKUP_FILE_NAME = "tarnwick-settings.json";

/** The rows of the customization block; the block shows while any of them does. */
export const CUSTOMIZATION_IDS = [
  "launcher.openOnProfiles",
  "launcher.uiSounds",
  "launcher.discordRpc",
  "launcher.minimizeToTray",
  "launcher.autostart",
  "launcher.splitView",
  "launcher.disableAnimations",
  "launcher.hideBanners",
  "launcher.disableThematicDecorations",
  "launcher.language",
  "launcher.accentColor",
  "launcher.backgroundImage",
  "launcher.backgroundBlur",
  "launcher.customThemes",
  "launcher.sidebarPosition",
  "launcher.sidebarOrder",
  "launcher.resetSettings",
];

export type UpdateStatusText = { key: string; params?: Record<string, string | number> } | null;

/** The update line's text key; null leaves the line empty. */
export function updateStatusText(update: Pick<UpdateOffer, "status" | "version" | "downloadPercent"> | undefined): UpdateStatusText {
  if (!update) return null;
  switch (update.status) {
    case "checking":
      return { key: "settings.updates.checking" };
    case "downloading":
      return { key: "settings.updates.downloading", params: { percent: update.downloadPercent ?? 0 } };
    case "installing":
      return { key: "settings.updates.installing" };
    case "available":
      return update.version ? { key: "settings.updates.available", params: { version: update.version } } : null;
    case "up-to-date":
      return { key: "settings.updates.upToDate" };
    case "error":
      return { key: "settings.updates.checkFailed" };
    default:
      return null;
  }
}

/** Whether the "check now" button shows: not while a download or install runs. */
export function showsCheckNow(status: UpdateStatus): boolean {
  return ["idle", "up-to-date", "error", "available", "checking"].includes(status);
}

/** The download bar's width in percent, held within 0..100. */
export function progressWidth(percent: number): number {
  return Math.min(100, Math.max(0, percent));
}

/** The name a new theme gets from the prompt; null while the prompt is blank. */
export function newThemeName(prompt: string | null): string | null {
  const name = (prompt ?? "").trim();
  return name ? name : null;
}

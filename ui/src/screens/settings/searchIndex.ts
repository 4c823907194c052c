// The Settings tab's search: one entry per block of controls, found by the texts of its keys in the
// current language.
import type { Translator } from "../../i18n";
import type { SettingsSubTab } from "./settingsLogic";

export interface SearchEntry {
  id: string;
  tab: SettingsSubTab;
  view?: "general" | "java";
  keys: readonly string[];
}

const e = (id: string, tab: SettingsSubTab, keys: string[], view?: "general" | "java"): SearchEntry => ({ id, tab, keys, view });

export const SEARCH_INDEX: readonly SearchEntry[] = [
  e("game.showConsole", "game", ["settings.game.showConsoleOnLaunch.label"], "general"),
  e("game.closeLauncher", "game", ["settings.game.closeLauncherOnStart.label"], "general"),
  e("game.checkProcesses", "game", ["settings.game.checkGameProcesses.label"], "general"),
  e("game.gameDirectory", "game", ["settings.game.gameDirectory.label", "settings.game.gameDirectory.hint", "settings.game.gameDirectory.defaultPathHint"], "general"),
  e("game.windowSize", "game", ["settings.game.windowSize.label"], "general"),
  e("game.ram", "game", ["settings.game.ram.label", "settings.game.subtab.java"], "java"),
  e(
    "game.java",
    "game",
    [
      "settings.game.subtab.java",
      "javaSettings.description",
      "javaSettings.useCustomArgs.label",
      "javaSettings.preferIpv6.label",
      "javaSettings.javaPath.label",
      "javaSettings.memory.title",
      "javaSettings.jvmArgs.title",
      "javaSettings.actions.verify",
      "javaSettings.actions.reinstall",
    ],
    "java",
  ),
  e("versions.showSnapshots", "versions", ["settings.versions.showSnapshots.label", "settings.tab.versions"]),
  e("versions.showAlpha", "versions", ["settings.versions.showAlpha.label"]),
  e("versions.forgeProxy", "versions", ["settings.versions.forgeProxyFallback.label"]),
  e("versions.loaderFilter", "versions", ["settings.versions.loaderFilter.label"]),
  e("versions.versionFilter", "versions", ["settings.versions.versionFilter.label"]),
  e("versions.available", "versions", ["settings.versions.available.label", "settings.card.versions"]),
  e("launcher.updates", "launcher", ["settings.card.updates", "settings.updates.checkOnStart.label", "settings.updates.autoInstall.label", "settings.updates.checkNow"]),
  e("launcher.openOnProfiles", "launcher", ["settings.launcher.openOnProfilesTab.label", "settings.card.customization"]),
  e("launcher.uiSounds", "launcher", ["settings.launcher.uiSounds.label"]),
  e("launcher.discordRpc", "launcher", ["settings.launcher.discordRpc.label", "settings.launcher.discordRpc.hint"]),
  e("launcher.minimizeToTray", "launcher", ["settings.launcher.minimizeToTray.label"]),
  e("launcher.autostart", "launcher", ["settings.launcher.autostart.label"]),
  e("launcher.splitView", "launcher", ["settings.launcher.splitView.label", "settings.launcher.splitView.hint"]),
  e("launcher.disableAnimations", "launcher", ["settings.launcher.disableAnimations.label"]),
  e("launcher.hideBanners", "launcher", ["settings.launcher.hideBanners.label", "settings.launcher.hideBanners.hint"]),
  e("launcher.disableThematicDecorations", "launcher", ["settings.launcher.disableThematicDecorations.label", "settings.launcher.disableThematicDecorations.hint"]),
  e("launcher.language", "launcher", ["settings.launcher.interfaceLanguage.label", "settings.card.interfaceLanguage"]),
  e("launcher.accentColor", "launcher", ["settings.launcher.accentColor.label"]),
  e("launcher.backgroundImage", "launcher", ["settings.launcher.backgroundImage.label", "settings.launcher.backgroundImage.hint"]),
  e("launcher.backgroundBlur", "launcher", ["settings.launcher.backgroundBlur.label"]),
  e("launcher.customThemes", "launcher", [
    "settings.launcher.customThemes.label",
    "settings.launcher.customThemes.hint",
    "settings.launcher.customThemes.default",
    "settings.launcher.customThemes.importZip",
    "settings.launcher.customThemes.create",
    "settings.launcher.customThemes.openFolder",
    "settings.launcher.customThemes.editCss",
    "settings.launcher.customThemes.delete",
  ]),
  e("launcher.sidebarPosition", "launcher", ["settings.launcher.sidebarPosition.label"]),
  e("launcher.sidebarOrder", "launcher", ["settings.launcher.sidebarOrder.label"]),
  e("launcher.resetSettings", "launcher", ["settings.launcher.resetSettings.button"]),
  e("launcher.cache", "launcher", ["settings.launcher.cache.label", "settings.launcher.cache.description"]),
  e("launcher.backup", "launcher", ["settings.launcher.backup.title", "settings.launcher.backup.exportButton", "settings.launcher.backup.importButton", "settings.launcher.backup.hint"]),
];

/** The query as searched: trimmed and lower-cased; empty means not searching. */
export const normaliseQuery = (text: string) => text.trim().toLowerCase();

/**
 * The ids of the entries whose texts contain the query, in index order. Entries the screen does not
 * offer (the seasonal switch outside its period, the updates block without an update check) are
 * left out by `skip`.
 */
export function matchingEntries(query: string, t: Translator, skip: (id: string) => boolean = () => false): SearchEntry[] {
  if (!query) return [];
  return SEARCH_INDEX.filter(
    (entry) => !skip(entry.id) && entry.keys.map((k) => t(k)).join(" ").toLowerCase().includes(query),
  );
}

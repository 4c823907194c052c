// The launcher card's state and actions: the themes list, the cache size, the reset, the settings
// backup, the theme actions and the sidebar position popover.
import { useCallback, useEffect, useRef, useState } from "react";
import { clearAvatarCache } from "../../components/avatars";
import { errorText, invoke, logFailure } from "../../bridge";
import type { ThemeInfo } from "../../bridge/generated";
import { usePopoverDismiss } from "../../components";
import { useLanguage, useSettings, type Settings } from "../../state/contexts";
import { removeStored, writeStored } from "../../state/storage";
import { chooseFile, chooseSaveFile } from "./fileDialogs";
import type { LauncherCardProps } from "./launcherCardProps";
import { BACKUP_FILE_NAME, newThemeName, RESET_REMOVED_KEYS, SIDEBAR_ORDER_KEY } from "./launcherCardRules";
import { importedSidebarOrder, MOVABLE_TAB_IDS } from "./settingsLogic";

export type ThemeToDelete = ThemeInfo | { id: string; name: string };

export function useLauncherCard({ profileId, sidebarOrder, setSidebarOrder, showNotification }: LauncherCardProps) {
  const { settings, updateSettings } = useSettings();
  const { t, language, setLanguage } = useLanguage();
  const change = useCallback((patch: Partial<Settings>) => void updateSettings(patch, profileId), [updateSettings, profileId]);
  const fail = (kind: "error" | "warning", key: string, e: unknown) => {
    logFailure(key, e);
    showNotification(kind, t(key, { msg: errorText(e) }));
  };

  // ---- themes: loaded each time this sub-tab shows ----
  const [themes, setThemes] = useState<ThemeInfo[]>([]);
  const [themesLoading, setThemesLoading] = useState(false);
  const loadThemes = useCallback(() => {
    setThemesLoading(true);
    return invoke("list_themes").then(
      (list) => setThemes(list),
      (e) => logFailure("list_themes", e),
    ).finally(() => setThemesLoading(false));
  }, []);
  useEffect(() => {
    void loadThemes();
  }, [loadThemes]);

  // ---- cache size: asked on showing and on a language change; late answers are dropped ----
  const [cacheBytes, setCacheBytes] = useState<number | null>(null);
  const [cacheLoading, setCacheLoading] = useState(true);
  const [cacheBusy, setCacheBusy] = useState(false);
  const cacheRequest = useRef(0);
  const askCacheSize = useCallback((onFailure: number | null) => {
    const mine = ++cacheRequest.current;
    setCacheLoading(true);
    return invoke("get_launcher_cache_size").then(
      (bytes) => {
        if (mine !== cacheRequest.current) return;
        setCacheBytes(typeof bytes === "number" ? bytes : null);
        setCacheLoading(false);
      },
      (e) => {
        if (mine !== cacheRequest.current) return;
        logFailure("get_launcher_cache_size", e);
        setCacheBytes(onFailure);
        setCacheLoading(false);
      },
    );
  }, []);
  useEffect(() => {
    void askCacheSize(null);
    return () => {
      cacheRequest.current++;
    };
  }, [askCacheSize, language]);

  const [themePrompt, setThemePrompt] = useState<string | null>(null);
  const [themeToDelete, setThemeToDelete] = useState<ThemeToDelete | null>(null);
  const [confirmReset, setConfirmReset] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [positionOpen, setPositionOpen] = useState(false);
  const positionRef = useRef<HTMLDivElement>(null);
  const positionButton = useRef<HTMLButtonElement>(null);
  usePopoverDismiss(positionRef, positionOpen, () => setPositionOpen(false), positionButton);

  const saveOrder = (order: string[]) => {
    setSidebarOrder(order);
    writeStored(SIDEBAR_ORDER_KEY, JSON.stringify(order));
  };

  const runReset = async () => {
    setConfirmReset(false);
    setResetting(true);
    try {
      await invoke("set_background_image", { sourcePath: null }).catch((e) => logFailure("set_background_image", e));
      const defaults = await invoke("reset_settings_to_default");
      void updateSettings(defaults, profileId);
      saveOrder([...MOVABLE_TAB_IDS]);
      RESET_REMOVED_KEYS.forEach((key) => removeStored(key));
      showNotification("success", t("settings.launcher.resetSettings.success"));
    } catch (e) {
      fail("error", "settings.launcher.resetSettings.failed", e);
    } finally {
      setResetting(false);
    }
  };

  const exportBackup = async () => {
    setExporting(true);
    try {
      const path = await chooseSaveFile({
        title: t("settings.launcher.backup.exportDialogTitle"),
        defaultPath: BACKUP_FILE_NAME,
        filters: [{ name: "JSON", extensions: ["json"] }],
      });
      if (!path) return;
      await invoke("export_launcher_settings_backup", { path, sidebarOrder: [...sidebarOrder] });
      showNotification("success", t("settings.launcher.backup.exportSuccess"), { sound: true });
    } catch (e) {
      fail("error", "settings.launcher.backup.exportFailed", e);
    } finally {
      setExporting(false);
    }
  };

  const importBackup = async () => {
    setImporting(true);
    try {
      const path = await chooseFile({
        title: t("settings.launcher.backup.importDialogTitle"),
        filters: [{ name: "JSON", extensions: ["json"] }],
      });
      if (!path) return;
      const backup = await invoke("import_launcher_settings_backup", { path });
      // A backup holds launcher settings only: with a profile selected its memory and launch keys
      // must not land in that profile.
      if (backup.settings) void updateSettings(backup.settings);
      const order = importedSidebarOrder(backup.sidebar_order);
      if (order) saveOrder(order);
      showNotification("success", t("settings.launcher.backup.importSuccess"), { sound: true });
    } catch (e) {
      fail("error", "settings.launcher.backup.importFailed", e);
    } finally {
      setImporting(false);
    }
  };

  const chooseBackground = async () => {
    try {
      const sourcePath = await chooseFile({
        filters: [{ name: t("settings.common.imagesFilterName"), extensions: ["png", "jpg", "jpeg", "webp", "gif"] }],
      });
      if (!sourcePath) return;
      const stored = await invoke("set_background_image", { sourcePath });
      change({ background_image_url: stored });
    } catch (e) {
      logFailure("Choosing the background image failed", e);
    }
  };

  const resetBackground = () =>
    invoke("set_background_image", { sourcePath: null }).then(
      () => change({ background_image_url: null }),
      (e) => logFailure("set_background_image", e),
    );

  const importThemeZip = async () => {
    try {
      const sourcePath = await chooseFile({ filters: [{ name: t("settings.launcher.customThemes.zipFilterName"), extensions: ["zip"] }] });
      if (!sourcePath) return;
      const theme = await invoke("import_theme_zip", { sourcePath });
      await loadThemes();
      change({ custom_theme_id: theme.id });
      showNotification("success", t("settings.launcher.customThemes.imported", { name: theme.name }));
    } catch (e) {
      fail("error", "settings.launcher.customThemes.importFailed", e);
    }
  };

  const openThemesFolder = () => invoke("open_themes_folder").catch((e) => fail("error", "settings.launcher.customThemes.openFolderFailed", e));

  const editThemeCss = (themeId: string) =>
    invoke("open_theme_css_file", { themeId }).catch((e) => fail("error", "settings.launcher.customThemes.editCssFailed", e));

  const createTheme = async () => {
    const name = newThemeName(themePrompt);
    setThemePrompt(null);
    if (!name) return;
    try {
      const theme = await invoke("create_empty_theme", { name });
      await loadThemes();
      change({ custom_theme_id: theme.id });
      showNotification("success", t("settings.launcher.customThemes.created", { name: theme.name }));
    } catch (e) {
      fail("error", "settings.launcher.customThemes.createFailed", e);
    }
  };

  const deleteTheme = async () => {
    const theme = themeToDelete;
    setThemeToDelete(null);
    if (!theme) return;
    try {
      await invoke("delete_theme", { themeId: theme.id });
      await loadThemes();
      change({ custom_theme_id: null });
      showNotification("success", t("settings.launcher.customThemes.deleted", { name: theme.name || theme.id }));
    } catch (e) {
      fail("error", "settings.launcher.customThemes.deleteFailed", e);
    }
  };

  const clearCache = async () => {
    setCacheBusy(true);
    try {
      await invoke("clear_launcher_cache");
      clearAvatarCache();
      await askCacheSize(0);
      showNotification("success", t("settings.launcher.cache.cleared"));
    } catch (e) {
      fail("error", "settings.launcher.cache.clearFailed", e);
    } finally {
      setCacheBusy(false);
    }
  };

  return {
    settings, t, language, setLanguage, change,
    themes, themesLoading, cacheBytes, cacheLoading, cacheBusy,
    themePrompt, setThemePrompt, themeToDelete, setThemeToDelete,
    confirmReset, setConfirmReset, resetting, exporting, importing,
    positionOpen, setPositionOpen, positionRef, positionButton,
    saveOrder, runReset, exportBackup, importBackup,
    chooseBackground, resetBackground, importThemeZip, openThemesFolder, editThemeCss, createTheme, deleteTheme, clearCache,
  };
}

export type LauncherCardState = ReturnType<typeof useLauncherCard>;

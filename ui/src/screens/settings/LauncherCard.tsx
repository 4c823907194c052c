// The Settings tab's launcher card: updates, customization, the cache and the settings backup.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { clearAvatarCache } from "../../components/avatars";
import { errorText, invoke, logFailure } from "../../bridge";
import type { ThemeInfo } from "../../bridge/generated";
import { Button, Modal, SettingsToggle, TextInput, usePopoverDismiss } from "../../components";
import { SUPPORTED_LANGUAGES } from "../../i18n";
import { useLanguage, useSettings, type Settings } from "../../state/contexts";
import { removeStored, writeStored } from "../../state/storage";
import type { ShowNotification, UpdateOffer } from "../host";
import { AccentColorPicker } from "./AccentColorPicker";
import { chooseFile, chooseSaveFile } from "./fileDialogs";
import { cacheSizeText, importedSidebarOrder, MOVABLE_TAB_IDS, moveInOrder, SIDEBAR_POSITIONS, sidebarPositionOf } from "./settingsLogic";

const SIDEBAR_ORDER_KEY = "sidebar_order";
const RESET_REMOVED_KEYS = [
  SIDEBAR_ORDER_KEY,
  "mctarnwick:onboarding_completed",
  "mctarnwick:onboarding_legacy_migrated",
  "mctarnwick:product_tour_completed",
];
export const BACKUP_FILE_NAME = "tarnwick-settings.json";

function Block({ id, title, children }: { id: string; title?: ReactNode; children: ReactNode }) {
  return (
    <div className="settings-block" data-block={id}>
      {title ? <h3 className="ui-title settings-block-title">{title}</h3> : null}
      {children}
    </div>
  );
}

export function LauncherCard({
  profileId,
  shows,
  seasonal,
  sidebarOrder,
  setSidebarOrder,
  showNotification,
  update,
}: {
  profileId: string | null;
  shows: (id: string) => boolean;
  seasonal: boolean;
  sidebarOrder: readonly string[];
  setSidebarOrder: (order: string[]) => void;
  showNotification: ShowNotification;
  update?: UpdateOffer;
}) {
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
  const [themeToDelete, setThemeToDelete] = useState<ThemeInfo | { id: string; name: string } | null>(null);
  const [confirmReset, setConfirmReset] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [positionOpen, setPositionOpen] = useState(false);
  const positionRef = useRef<HTMLDivElement>(null);
  const positionButton = useRef<HTMLButtonElement>(null);
  usePopoverDismiss(positionRef, positionOpen, () => setPositionOpen(false), positionButton);

  if (!settings) return null;

  const toggle = (id: string, key: keyof Settings, labelKey: string, opts: { onOff?: boolean; hint?: string; invert?: boolean; yes?: string; no?: string } = {}) => {
    if (!shows(id)) return null;
    const stored = settings[key] === true;
    const value = opts.invert ? !stored : stored;
    return (
      <div data-setting={key} key={key}>
        <SettingsToggle
          label={t(labelKey)}
          value={value}
          onChange={(v) => change({ [key]: opts.invert ? !v : v })}
          yesLabel={opts.yes ?? t(opts.onOff ? "settings.common.toggle.on" : "settings.common.yes")}
          noLabel={opts.no ?? t(opts.onOff ? "settings.common.toggle.off" : "settings.common.no")}
        />
        {opts.hint ? <p className="ui-caption settings-hint">{t(opts.hint)}</p> : null}
      </div>
    );
  };

  const saveOrder = (order: string[]) => {
    setSidebarOrder(order);
    writeStored(SIDEBAR_ORDER_KEY, JSON.stringify(order));
  };

  const selectedTheme = themes.find((th) => th.id === settings.custom_theme_id);
  const themeLine = (th: ThemeInfo) => th.description || (th.author ? t("settings.launcher.customThemes.byAuthor", { author: th.author }) : "");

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
      if (backup.settings) void updateSettings(backup.settings, profileId);
      const order = importedSidebarOrder(backup.sidebar_order);
      if (order) saveOrder(order);
      showNotification("success", t("settings.launcher.backup.importSuccess"), { sound: true });
    } catch (e) {
      fail("error", "settings.launcher.backup.importFailed", e);
    } finally {
      setImporting(false);
    }
  };

  const customization = [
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
  const position = sidebarPositionOf(settings.sidebar_position);
  const statusText = (() => {
    if (!update) return "";
    switch (update.status) {
      case "checking":
        return t("settings.updates.checking");
      case "downloading":
        return t("settings.updates.downloading", { percent: update.downloadPercent ?? 0 });
      case "installing":
        return t("settings.updates.installing");
      case "available":
        return update.version ? t("settings.updates.available", { version: update.version }) : "";
      case "up-to-date":
        return t("settings.updates.upToDate");
      case "error":
        return t("settings.updates.checkFailed");
      default:
        return "";
    }
  })();

  return (
    <section className="glass-panel settings-card" data-settings-card="launcher">
      <h2 className="ui-section">{t("settings.card.launcher")}</h2>

      {update && shows("launcher.updates") ? (
        <Block id="updates" title={t("settings.card.updates")}>
          {toggle("launcher.updates", "check_updates_on_start", "settings.updates.checkOnStart.label", { onOff: true })}
          {toggle("launcher.updates", "auto_install_updates", "settings.updates.autoInstall.label", { onOff: true })}
          <div className="settings-field-row">
            <span className="ui-meta" data-testid="update-status">{statusText}</span>
            {update.status === "available" && update.onInstallUpdate ? (
              <Button size="sm" onClick={update.onInstallUpdate}>{t("settings.updates.installNow")}</Button>
            ) : null}
            {["idle", "up-to-date", "error", "available", "checking"].includes(update.status) ? (
              <Button
                size="sm"
                variant="secondary"
                disabled={update.status === "checking"}
                title={update.onPreviewUpdatePopup ? t("settings.updates.checkNowHint") : undefined}
                onClick={(e) => (e.shiftKey && update.onPreviewUpdatePopup ? update.onPreviewUpdatePopup() : update.onCheckUpdate())}
              >
                {t("settings.updates.checkNow")}
              </Button>
            ) : null}
          </div>
          {update.status === "downloading" && update.downloadPercent !== null ? (
            <div className="settings-progress">
              <div style={{ width: `${Math.min(100, Math.max(0, update.downloadPercent))}%` }} />
            </div>
          ) : null}
        </Block>
      ) : null}

      {customization.some(shows) ? (
        <Block id="customization" title={t("settings.card.customization")}>
          {toggle("launcher.openOnProfiles", "open_launcher_on_profiles_tab", "settings.launcher.openOnProfilesTab.label", {
            yes: t("settings.launcher.openOnProfilesTab.yes"),
            no: t("settings.launcher.openOnProfilesTab.no"),
          })}
          {toggle("launcher.uiSounds", "ui_sounds_enabled", "settings.launcher.uiSounds.label", { onOff: true })}
          {toggle("launcher.discordRpc", "discord_rpc_enabled", "settings.launcher.discordRpc.label", { onOff: true, hint: "settings.launcher.discordRpc.hint" })}
          {toggle("launcher.minimizeToTray", "minimize_to_tray_on_close", "settings.launcher.minimizeToTray.label", { onOff: true })}
          {toggle("launcher.autostart", "autostart_enabled", "settings.launcher.autostart.label", { onOff: true })}
          {toggle("launcher.splitView", "split_view_enabled", "settings.launcher.splitView.label", { onOff: true, hint: "settings.launcher.splitView.hint" })}
          {toggle("launcher.disableAnimations", "animations_disabled", "settings.launcher.disableAnimations.label")}
          {toggle("launcher.hideBanners", "show_launcher_banners", "settings.launcher.hideBanners.label", { onOff: true, invert: true, hint: "settings.launcher.hideBanners.hint" })}
          {seasonal
            ? toggle("launcher.disableThematicDecorations", "thematic_decorations_disabled", "settings.launcher.disableThematicDecorations.label", {
                onOff: true,
                hint: "settings.launcher.disableThematicDecorations.hint",
              })
            : null}

          {shows("launcher.language") ? (
            <div className="settings-field" data-setting="language">
              <span className="ui-body">{t("settings.launcher.interfaceLanguage.label")}</span>
              <div className="settings-field-row" role="group" aria-label={t("settings.launcher.interfaceLanguage.label")}>
                {SUPPORTED_LANGUAGES.map((code) => (
                  <button
                    key={code}
                    type="button"
                    data-language={code}
                    aria-pressed={code === language}
                    className={`glass-control settings-chip ${code === language ? "settings-chip-on" : ""}`}
                    onClick={() => setLanguage(code)}
                  >
                    {t(`settings.launcher.interfaceLanguage.${code}`)}
                  </button>
                ))}
              </div>
            </div>
          ) : null}

          {shows("launcher.accentColor") ? (
            <AccentColorPicker value={settings.background_accent_color || "#0b1530"} onChange={(hex) => change({ background_accent_color: hex })} />
          ) : null}

          {shows("launcher.backgroundImage") ? (
            <div className="settings-field" data-setting="background_image_url">
              <span className="ui-body">{t("settings.launcher.backgroundImage.label")}</span>
              <div className="settings-field-row">
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={async () => {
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
                  }}
                >
                  {t("settings.launcher.backgroundImage.choose")}
                </Button>
                {settings.background_image_url ? (
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() =>
                      invoke("set_background_image", { sourcePath: null }).then(
                        () => change({ background_image_url: null }),
                        (e) => logFailure("set_background_image", e),
                      )
                    }
                  >
                    {t("settings.common.reset")}
                  </Button>
                ) : null}
              </div>
              <p className="ui-caption settings-hint">{t("settings.launcher.backgroundImage.hint")}</p>
            </div>
          ) : null}
          {toggle("launcher.backgroundBlur", "background_blur_enabled", "settings.launcher.backgroundBlur.label", { onOff: true })}

          {shows("launcher.customThemes") ? (
            <div className="settings-field" data-setting="custom_theme_id">
              <span className="ui-body">{t("settings.launcher.customThemes.label")}</span>
              <div className="settings-field-row settings-wrap">
                <button
                  type="button"
                  aria-pressed={settings.custom_theme_id === null}
                  className={`glass-control settings-chip ${settings.custom_theme_id === null ? "settings-chip-on" : ""}`}
                  onClick={() => change({ custom_theme_id: null })}
                >
                  {t("settings.launcher.customThemes.default")}
                </button>
                {themes.map((th) => (
                  <button
                    key={th.id}
                    type="button"
                    data-theme-id={th.id}
                    aria-pressed={settings.custom_theme_id === th.id}
                    title={themeLine(th) || undefined}
                    className={`glass-control settings-chip ${settings.custom_theme_id === th.id ? "settings-chip-on" : ""}`}
                    onClick={() => change({ custom_theme_id: th.id })}
                  >
                    {th.name}
                  </button>
                ))}
                {themesLoading && themes.length === 0 ? <span className="ui-meta">{t("settings.launcher.customThemes.loading")}</span> : null}
              </div>
              {selectedTheme && (themeLine(selectedTheme) || selectedTheme.version) ? (
                <p className="ui-caption">
                  {themeLine(selectedTheme)}
                  {selectedTheme.version ? ` · v${selectedTheme.version}` : ""}
                </p>
              ) : null}
              <div className="settings-field-row settings-wrap">
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={async () => {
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
                  }}
                >
                  {t("settings.launcher.customThemes.importZip")}
                </Button>
                <Button size="sm" variant="secondary" onClick={() => setThemePrompt("")}>
                  {t("settings.launcher.customThemes.create")}
                </Button>
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() => invoke("open_themes_folder").catch((e) => fail("error", "settings.launcher.customThemes.openFolderFailed", e))}
                >
                  {t("settings.launcher.customThemes.openFolder")}
                </Button>
                {settings.custom_theme_id ? (
                  <>
                    <Button
                      size="sm"
                      variant="ghost"
                      onClick={() =>
                        invoke("open_theme_css_file", { themeId: settings.custom_theme_id! }).catch((e) =>
                          fail("error", "settings.launcher.customThemes.editCssFailed", e),
                        )
                      }
                    >
                      {t("settings.launcher.customThemes.editCss")}
                    </Button>
                    <Button
                      size="sm"
                      variant="danger"
                      onClick={() => setThemeToDelete(selectedTheme ?? { id: settings.custom_theme_id!, name: settings.custom_theme_id! })}
                    >
                      {t("settings.launcher.customThemes.delete")}
                    </Button>
                  </>
                ) : null}
              </div>
              <p className="ui-caption settings-hint">{t("settings.launcher.customThemes.hint")}</p>
            </div>
          ) : null}

          {shows("launcher.sidebarPosition") ? (
            <div className="settings-row" data-setting="sidebar_position">
              <span className="ui-body">{t("settings.launcher.sidebarPosition.label")}</span>
              <div className="settings-dropdown" ref={positionRef}>
                <button
                  ref={positionButton}
                  type="button"
                  className="glass-control settings-chip"
                  aria-haspopup="listbox"
                  aria-expanded={positionOpen}
                  onClick={() => setPositionOpen(!positionOpen)}
                >
                  {t(`settings.launcher.sidebarPosition.${position}`)} ▾
                </button>
                {positionOpen ? (
                  <ul
                    className="glass-popover settings-dropdown-list"
                    role="listbox"
                  >
                    {SIDEBAR_POSITIONS.map((p) => (
                      <li key={p}>
                        <button
                          type="button"
                          role="option"
                          aria-selected={p === position}
                          data-position={p}
                          onClick={() => {
                            change({ sidebar_position: p });
                            setPositionOpen(false);
                          }}
                        >
                          {t(`settings.launcher.sidebarPosition.${p}`)}
                        </button>
                      </li>
                    ))}
                  </ul>
                ) : null}
              </div>
            </div>
          ) : null}

          {shows("launcher.sidebarOrder") ? (
            <div className="settings-field" data-setting="sidebar_order">
              <span className="ui-body">{t("settings.launcher.sidebarOrder.label")}</span>
              <ol className="settings-order">
                {sidebarOrder.map((id, i) => (
                  <li key={id} data-order-id={id} className="glass-inset settings-order-row">
                    <span className="ui-body">{t(`app.sidebar.${id}`)}</span>
                    <span className="settings-field-row">
                      <button
                        type="button"
                        className="glass-control settings-icon-button"
                        aria-label={t("settings.launcher.sidebarOrder.moveUp")}
                        title={t("settings.launcher.sidebarOrder.moveUp")}
                        onClick={() => {
                          const next = moveInOrder(sidebarOrder, i, -1);
                          if (next) saveOrder(next);
                        }}
                      >
                        ↑
                      </button>
                      <button
                        type="button"
                        className="glass-control settings-icon-button"
                        aria-label={t("settings.launcher.sidebarOrder.moveDown")}
                        title={t("settings.launcher.sidebarOrder.moveDown")}
                        onClick={() => {
                          const next = moveInOrder(sidebarOrder, i, 1);
                          if (next) saveOrder(next);
                        }}
                      >
                        ↓
                      </button>
                    </span>
                  </li>
                ))}
              </ol>
            </div>
          ) : null}

          {shows("launcher.resetSettings") ? (
            <div className="settings-field-row" data-setting="reset">
              <Button variant="danger" size="sm" disabled={resetting} loading={resetting} onClick={() => setConfirmReset(true)}>
                {t("settings.launcher.resetSettings.button")}
              </Button>
            </div>
          ) : null}
        </Block>
      ) : null}

      {shows("launcher.cache") ? (
        <Block id="cache" title={t("settings.launcher.cache.label")}>
          <p className="ui-caption">{t("settings.launcher.cache.description")}</p>
          <div className="settings-field-row">
            <span className="ui-meta" data-testid="cache-size">
              {cacheLoading
                ? t("settings.launcher.cache.loading")
                : t("settings.launcher.cache.sizeLabel", { size: (() => {
                    const s = cacheSizeText(cacheBytes);
                    return t(s.key, s.params);
                  })() })}
            </span>
            <Button
              size="sm"
              variant="secondary"
              disabled={cacheBusy}
              loading={cacheBusy}
              onClick={async () => {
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
              }}
            >
              {t("settings.launcher.cache.clearButton")}
            </Button>
          </div>
        </Block>
      ) : null}

      {shows("launcher.backup") ? (
        <Block id="backup" title={t("settings.launcher.backup.title")}>
          <div className="settings-field-row">
            <Button size="sm" variant="secondary" disabled={exporting} loading={exporting} loadingLabel={t("settings.launcher.backup.exporting")} onClick={() => void exportBackup()}>
              {t("settings.launcher.backup.exportButton")}
            </Button>
            <Button size="sm" variant="secondary" disabled={importing} loading={importing} loadingLabel={t("settings.launcher.backup.importing")} onClick={() => void importBackup()}>
              {t("settings.launcher.backup.importButton")}
            </Button>
          </div>
          <p className="ui-caption settings-hint">{t("settings.launcher.backup.hint")}</p>
        </Block>
      ) : null}

      <Modal
        open={confirmReset}
        title={t("settings.launcher.resetSettings.button")}
        onClose={() => setConfirmReset(false)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button variant="secondary" size="sm" onClick={() => setConfirmReset(false)}>
              {t("common.cancel")}
            </Button>
            <Button variant="danger" size="sm" data-testid="confirm-reset" onClick={() => void runReset()}>
              {t("settings.launcher.resetSettings.button")}
            </Button>
          </>
        }
      >
        <p className="ui-body">{t("settings.launcher.resetSettings.confirm")}</p>
      </Modal>

      <Modal
        open={themePrompt !== null}
        title={t("settings.launcher.customThemes.create")}
        onClose={() => setThemePrompt(null)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button variant="secondary" size="sm" onClick={() => setThemePrompt(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              size="sm"
              disabled={!themePrompt?.trim()}
              data-testid="confirm-create-theme"
              onClick={async () => {
                const name = (themePrompt ?? "").trim();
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
              }}
            >
              {t("settings.launcher.customThemes.create")}
            </Button>
          </>
        }
      >
        <label className="settings-field">
          <span className="ui-body">{t("settings.launcher.customThemes.createPrompt")}</span>
          <TextInput value={themePrompt ?? ""} onChange={(e) => setThemePrompt(e.target.value)} />
        </label>
      </Modal>

      <Modal
        open={themeToDelete !== null}
        title={t("settings.launcher.customThemes.delete")}
        onClose={() => setThemeToDelete(null)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button variant="secondary" size="sm" onClick={() => setThemeToDelete(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              variant="danger"
              size="sm"
              data-testid="confirm-delete-theme"
              onClick={async () => {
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
              }}
            >
              {t("common.delete")}
            </Button>
          </>
        }
      >
        <p className="ui-body">{t("settings.launcher.customThemes.deleteConfirm", { name: themeToDelete?.name || themeToDelete?.id })}</p>
      </Modal>
    </section>
  );
}

// The Settings tab's launcher card: updates, customization, the cache and the settings backup.
import { Button, SettingsToggle } from "../../components";
import { SUPPORTED_LANGUAGES } from "../../i18n";
import type { Settings } from "../../state/contexts";
import { AccentColorPicker } from "./AccentColorPicker";
import type { LauncherCardProps } from "./launcherCardProps";
import { CUSTOMIZATION_IDS } from "./launcherCardRules";
import { Block, CacheBlock, CustomThemesField, SidebarOrderField, SidebarPositionField, UpdatesBlock } from "./LauncherCardParts";
import { LauncherCardDialogs } from "./LauncherCardDialogs";
import { useLauncherCard } from "./useLauncherCard";

export { BACKUP_FILE_NAME } from "./launcherCardRules";

export function LauncherCard(props: LauncherCardProps) {
  const { shows, seasonal, sidebarOrder, update } = props;
  const s = useLauncherCard(props);
  const { settings, t, language, setLanguage, change } = s;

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

  return (
    <section className="glass-panel settings-card" data-settings-card="launcher">
      <h2 className="ui-section">{t("settings.card.launcher")}</h2>

      {update && shows("launcher.updates") ? (
        <UpdatesBlock update={update} t={t}>
          {toggle("launcher.updates", "check_updates_on_start", "settings.updates.checkOnStart.label", { onOff: true })}
          {toggle("launcher.updates", "auto_install_updates", "settings.updates.autoInstall.label", { onOff: true })}
        </UpdatesBlock>
      ) : null}

      {CUSTOMIZATION_IDS.some(shows) ? (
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
                <Button size="sm" variant="secondary" onClick={() => void s.chooseBackground()}>
                  {t("settings.launcher.backgroundImage.choose")}
                </Button>
                {settings.background_image_url ? (
                  <Button size="sm" variant="ghost" onClick={() => s.resetBackground()}>
                    {t("settings.common.reset")}
                  </Button>
                ) : null}
              </div>
              <p className="ui-caption settings-hint">{t("settings.launcher.backgroundImage.hint")}</p>
            </div>
          ) : null}
          {toggle("launcher.backgroundBlur", "background_blur_enabled", "settings.launcher.backgroundBlur.label", { onOff: true })}

          {shows("launcher.customThemes") ? <CustomThemesField s={s} /> : null}

          {shows("launcher.sidebarPosition") ? <SidebarPositionField s={s} /> : null}

          {shows("launcher.sidebarOrder") ? <SidebarOrderField s={s} sidebarOrder={sidebarOrder} /> : null}

          {shows("launcher.resetSettings") ? (
            <div className="settings-field-row" data-setting="reset">
              <Button variant="danger" size="sm" disabled={s.resetting} loading={s.resetting} onClick={() => s.setConfirmReset(true)}>
                {t("settings.launcher.resetSettings.button")}
              </Button>
            </div>
          ) : null}
        </Block>
      ) : null}

      {shows("launcher.cache") ? <CacheBlock s={s} /> : null}

      {shows("launcher.backup") ? (
        <Block id="backup" title={t("settings.launcher.backup.title")}>
          <div className="settings-field-row">
            <Button size="sm" variant="secondary" disabled={s.exporting} loading={s.exporting} loadingLabel={t("settings.launcher.backup.exporting")} onClick={() => void s.exportBackup()}>
              {t("settings.launcher.backup.exportButton")}
            </Button>
            <Button size="sm" variant="secondary" disabled={s.importing} loading={s.importing} loadingLabel={t("settings.launcher.backup.importing")} onClick={() => void s.importBackup()}>
              {t("settings.launcher.backup.importButton")}
            </Button>
          </div>
          <p className="ui-caption settings-hint">{t("settings.launcher.backup.hint")}</p>
        </Block>
      ) : null}

      <LauncherCardDialogs s={s} />
    </section>
  );
}

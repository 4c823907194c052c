import { SUPPORTED_LANGUAGES, type Language } from "../i18n";
import type { Settings } from "../bridge/generated";
import { useLanguage, useSettings } from "../state/contexts";
import { SettingsCard, SettingsSlider, SettingsToggle } from "../components";
import { TabPlaceholder } from "./Placeholder";

export interface SettingsTabProps {
  /** The selected profile, whose own keys a change is saved into. */
  profileId: string | null;
}

const TOGGLES: (keyof Settings)[] = [
  "ui_sounds_enabled",
  "animations_disabled",
  "notify_new_message",
  "discord_rpc_enabled",
  "open_launcher_on_profiles_tab",
  "show_console_on_launch",
];

export function SettingsTab({ profileId }: SettingsTabProps) {
  const { settings, updateSettings, systemMemoryGb } = useSettings();
  const { t, language, setLanguage } = useLanguage();
  if (!settings) return null;
  const change = (patch: Partial<Settings>) => void updateSettings(patch, profileId);
  return (
    <TabPlaceholder title={t("app.sidebar.settings")}>
      <SettingsCard title="Launcher">
        {TOGGLES.map((key) => (
          <div key={key} data-setting={key}>
            <SettingsToggle
              label={key}
              value={Boolean(settings[key])}
              onChange={(value) => change({ [key]: value })}
              yesLabel={t("common.yes")}
              noLabel={t("common.no")}
            />
          </div>
        ))}
        <div data-setting="ram_mb">
          <SettingsSlider
            label="ram_mb"
            min={1}
            max={systemMemoryGb}
            value={Math.round(settings.ram_mb / 1024)}
            suffix=" GB"
            onChange={(gb) => change({ ram_mb: gb * 1024 })}
          />
        </div>
        <label className="settings-row" data-setting="language">
          <span className="ui-body">interface_language</span>
          <select className="glass-control" value={language} onChange={(e) => setLanguage(e.target.value as Language)}>
            {SUPPORTED_LANGUAGES.map((l) => (
              <option key={l} value={l}>{l}</option>
            ))}
          </select>
        </label>
      </SettingsCard>
    </TabPlaceholder>
  );
}

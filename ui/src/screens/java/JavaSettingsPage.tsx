// The Java settings page: which Java starts the game, the player's own JVM arguments and memory, and
// the managed runtimes. Edits stay on the page until Save; the launcher-wide record or one profile's.
import { Button, SettingsToggle } from "../../components";
import { hasMessages, DEFAULT_JAVA_SETTINGS } from "./javaLogic";
import type { JavaSettingsPageProps } from "./javaSettingsProps";
import { CheckBlock, JvmArgsBlock, ManageDialog, MemoryBlock, RuntimeBlock } from "./JavaSettingsParts";
import { useJavaSettingsPage } from "./useJavaSettingsPage";
import "../../styles/settings.css";

export type { JavaSettingsPageProps } from "./javaSettingsProps";

export function JavaSettingsPage(props: JavaSettingsPageProps) {
  const { profileId } = props;
  const s = useJavaSettingsPage(props);
  const { t, loading, current, edit, messages, busy, baseline } = s;

  if (loading) return <p className="ui-meta java-page" data-testid="java-loading">{t("javaSettings.loading")}</p>;

  return (
    <div className="java-page" data-testid="java-page" data-profile={profileId ?? undefined}>
      <p className="ui-meta">{t("javaSettings.description")}</p>
      {profileId ? <p className="ui-caption" data-testid="java-profile-hint">{t("javaSettings.runtime.profileHint")}</p> : null}

      <RuntimeBlock s={s} />

      <div title={t("javaSettings.useCustomArgs.hint")} data-setting="use_custom_jvm_args">
        <SettingsToggle
          label={t("javaSettings.useCustomArgs.label")}
          value={current.use_custom_jvm_args}
          onChange={(v) => edit({ use_custom_jvm_args: v })}
          yesLabel={t("settings.common.toggle.on")}
          noLabel={t("settings.common.toggle.off")}
        />
      </div>
      <div title={t("javaSettings.preferIpv6.hint")} data-setting="prefer_ipv6_network">
        <SettingsToggle
          label={t("javaSettings.preferIpv6.label")}
          value={current.prefer_ipv6_network}
          onChange={(v) => edit({ prefer_ipv6_network: v })}
          yesLabel={t("settings.common.toggle.on")}
          noLabel={t("settings.common.toggle.off")}
        />
        <p className="ui-caption settings-hint">{t("javaSettings.preferIpv6.hint")}</p>
      </div>

      {current.use_custom_jvm_args ? (
        <>
          <MemoryBlock s={s} />

          <JvmArgsBlock s={s} />

          <CheckBlock s={s} />
        </>
      ) : null}

      {!current.use_custom_jvm_args && hasMessages(messages) ? (
        // The memory block is hidden; its messages still explain why nothing was saved.
        <p className="java-error" role="alert" data-testid="java-hidden-error">
          {messages.xmsError ?? messages.xmxError ?? messages.generalError}
        </p>
      ) : null}

      <div className="settings-field-row java-footer">
        <Button size="sm" disabled={busy.saving} loading={busy.saving} data-testid="java-save" onClick={() => void s.save()}>
          {t("javaSettings.actions.save")}
        </Button>
        <Button
          size="sm"
          variant="secondary"
          data-testid="java-cancel"
          onClick={() => s.resetTo(baseline)}
        >
          {t("javaSettings.actions.cancel")}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          data-testid="java-reset"
          onClick={() => s.resetTo({ ...DEFAULT_JAVA_SETTINGS })}
        >
          {t("javaSettings.actions.resetRecommended")}
        </Button>
      </div>
      <ManageDialog s={s} />
    </div>
  );
}

// The accounts tab's dialogs: the account settings, the Ely.by password sign-in and the removal's
// confirmation.
import { useState } from "react";
import { Button, Dialog } from "../../components";
import { useLanguage, useTranslator } from "../../state/contexts";
import type { AccountsManagerProps } from "../host";
import type { AccountsSection } from "./accountModel";
import { elyPasswordError, panelLauncherProfile } from "./accountsManagerRules";
import { useElyPasswordSignIn } from "./useElyPasswordSignIn";
import { NotificationsPanel } from "../platform/NotificationsPanel";
import { PlatformAccountPanel } from "../platform/PlatformAccountPanel";

export function SettingsDialog({
  p,
  section,
  setSection,
  onClose,
}: {
  p: AccountsManagerProps;
  section: AccountsSection;
  setSection: (s: AccountsSection) => void;
  onClose: () => void;
}) {
  const { t, language } = useLanguage();
  // A dialog the product tour opened leaves the keyboard with the tour's card, even after the tour.
  const [trapped] = useState(!p.tourForceSettingsOpen);
  const busy = p.elyLoading || p.msLoading;
  const shown = section === "accounts" ? "platform" : section;
  return (
    <Dialog backdropClassName="ui-modal-backdrop accounts-dialog-backdrop" className="glass-modal ui-modal accounts-settings-dialog" labelledBy="account-settings-title" open onClose={onClose} trapFocus={trapped}>
      <div className="ui-modal-header">
        <div className="ui-modal-heading">
          <h2 id="account-settings-title" className="ui-title">{t("app.accounts.accountSettingsTitle")}</h2>
          <div className="ui-meta">{t("app.accounts.settingsSubtitleShort")}</div>
        </div>
        <button type="button" className="ui-modal-close interactive-press" aria-label={t("common.close")} title={t("common.close")} onClick={onClose}>
          ×
        </button>
      </div>
      <div className="accounts-settings-tabs" role="tablist">
        {(["platform", "notifications"] as const).map((s) => (
          <button key={s} type="button" role="tab" aria-selected={shown === s} className={`accounts-settings-tab ${shown === s ? "is-on" : ""}`} onClick={() => setSection(s)} data-testid={`accounts-section-${s}`}>
            {t(s === "platform" ? "app.accounts.settingsTabPlatform" : "app.accounts.settingsTabNotifications")}
          </button>
        ))}
      </div>
      <div className="ui-modal-body custom-scrollbar">
        {shown === "platform" ? (
          <div className="accounts-platform" data-section="platform">
            <PlatformAccountPanel
              showNotification={p.showNotification}
              language={language}
              launcherProfile={panelLauncherProfile(p.profile)}
              onMicrosoftLogin={p.onMicrosoftLogin}
              onElyLogin={p.onElyLogin}
              providerSignInBusy={busy}
            />
          </div>
        ) : (
          <div className="accounts-platform" data-section="notifications">
            <NotificationsPanel showNotification={p.showNotification} language={language} />
          </div>
        )}
      </div>
    </Dialog>
  );
}

/**
 * The Ely.by sign-in with a login and a password; an account with a second factor is asked for its
 * code in the same box.
 */
export function ElyPasswordBox({ disabled, onSignedIn, onClose }: { disabled: boolean; onSignedIn: () => void; onClose: () => void }) {
  const t = useTranslator();
  const form = useElyPasswordSignIn();
  const [error, setError] = useState("");
  const locked = disabled || form.loading;
  const submit = async () => {
    setError("");
    const outcome = await form.submit();
    if (!outcome) return;
    if (outcome.kind === "signed-in") {
      onSignedIn();
      onClose();
      return;
    }
    const problem = elyPasswordError(outcome);
    if (problem) setError("key" in problem ? t(problem.key) : problem.text);
  };
  return (
    <form
      className="glass-inset accounts-waiting accounts-ely-password"
      onSubmit={(e) => {
        e.preventDefault();
        if (form.canSubmit && !locked) void submit();
      }}
      data-testid="ely-password-form"
    >
      <div className="accounts-waiting-head">
        <span className="ui-body">{t("app.accounts.elyPasswordTitle")}</span>
        <Button size="sm" variant="ghost" onClick={onClose} disabled={form.loading}>{t("common.cancel")}</Button>
      </div>
      <div className="accounts-ely-password-fields">
      <input className="glass-control ui-input" autoComplete="username" aria-label={t("onboarding.ely.loginLabel")} placeholder={t("onboarding.ely.loginPlaceholder")} value={form.login} disabled={locked} onChange={(e) => form.setLogin(e.target.value)} data-testid="ely-password-login" />
      <input className="glass-control ui-input" type="password" autoComplete="current-password" aria-label={t("onboarding.ely.passwordLabel")} placeholder={t("onboarding.ely.passwordPlaceholder")} value={form.password} disabled={locked} onChange={(e) => form.setPassword(e.target.value)} data-testid="ely-password-password" />
      {form.needsCode ? (
        <input className="glass-control ui-input" inputMode="numeric" autoComplete="one-time-code" autoFocus aria-label={t("onboarding.ely.codeLabel")} placeholder={t("onboarding.ely.codePlaceholder")} value={form.code} disabled={locked} onChange={(e) => form.setCode(e.target.value)} data-testid="ely-password-code" />
      ) : null}
      <Button type="submit" size="sm" disabled={!form.canSubmit || locked} loading={form.loading} loadingLabel={t("common.loading")} data-testid="ely-password-submit">
        {t("onboarding.ely.submit")}
      </Button>
      </div>
      {form.needsCode ? <div className="ui-caption" data-testid="ely-password-code-hint">{t("onboarding.ely.codeHint")}</div> : null}
      {error ? <div className="ui-caption accounts-error" role="alert" data-testid="ely-password-error">{error}</div> : null}
    </form>
  );
}

export function RemoveAccountConfirm({
  open,
  onCancel,
  onConfirm,
  returnFocusTo,
}: {
  open: boolean;
  onCancel: () => void;
  onConfirm: () => void;
  returnFocusTo?: () => HTMLElement | null;
}) {
  const t = useTranslator();
  if (!open) return null;
  return (
    <Dialog backdropClassName="ui-modal-backdrop accounts-confirm-backdrop" className="glass-modal ui-modal accounts-confirm" labelledBy="account-remove-confirm-title" open onClose={onCancel} returnFocusTo={returnFocusTo}>
      <p id="account-remove-confirm-title" className="ui-body">{t("app.accounts.removeConfirm")}</p>
      <div className="accounts-confirm-buttons">
        <Button variant="ghost" size="sm" onClick={onCancel}>{t("common.cancel")}</Button>
        <Button variant="danger" size="sm" onClick={onConfirm} data-testid="account-remove-confirm">{t("common.delete")}</Button>
      </div>
    </Dialog>
  );
}

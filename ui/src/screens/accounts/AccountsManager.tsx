// The accounts tab: the saved accounts, the in-game nickname of an offline account, the two
// sign-ins and the account settings dialog. The shell owns the account data and performs every
// action; this screen shows that state and calls the actions.
import { Button, NicknameWithBadge } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { AccountsManagerProps } from "../host";
import { PlayerAvatar } from "../../components/avatars";
import { ElyMark, MicrosoftMark } from "./AccountAvatar";
import { AccountSkinPanel, KindChip, NicknameEditor, SavedAccounts } from "./AccountsParts";
import { ElyPasswordBox, RemoveAccountConfirm, SettingsDialog } from "./AccountsDialogs";
import { useAccountsManager } from "./useAccountsManager";
import { AchievementsPanel } from "../platform/AchievementsPanel";
import { usePlatformNickname } from "../platform/usePlatformSession";
import "../../styles/accounts.css";

export { RemoveAccountConfirm } from "./AccountsDialogs";
export { panelLauncherProfile } from "./accountsManagerRules";

export function AccountsManager(p: AccountsManagerProps) {
  const { t, language } = useLanguage();
  const platformUser = usePlatformNickname();
  const {
    settingsOpen, setSettingsOpen, section, setSection, removalId, setRemovalId,
    editing, setEditing, elyPasswordOpen, setElyPasswordOpen,
    openSettings, busy, hasMs, hasEly, skinIdentity,
  } = useAccountsManager(p);

  return (
    <div className="accounts-screen custom-scrollbar" data-testid="accounts-manager">
      <header className="glass-panel accounts-header">
        <button type="button" className="accounts-avatar-button" title={t("app.accounts.accountSettingsTitle")} onClick={openSettings}>
          <PlayerAvatar username={p.displayedNickname} identity={p.profileAvatarInput} kind={p.activeAccountKind} size={56} />
        </button>
        <div className="accounts-identity">
          <div className="accounts-identity-line">
            <span className="ui-title accounts-platform-name" data-testid="platform-name">
              {platformUser ? <NicknameWithBadge nickname={platformUser.nickname} isSponsor={platformUser.is_sponsor} /> : t("app.accounts.systemNicknameSignedOut")}
            </span>
            <KindChip kind={p.activeAccountKind} label={p.accountKindShortLabel(p.activeAccountKind)} />
          </div>
          <div className="accounts-identity-line">
            <span className="ui-caption">{t("platform.inGameNickname")}</span>
            {editing && !p.isAuthorized ? (
              <NicknameEditor
                draft={p.nicknameDraft}
                profile={p.profile}
                setDraft={p.setNicknameDraft}
                setProfile={p.setProfile}
                onSave={p.onSaveNickname}
                onDone={() => setEditing(false)}
              />
            ) : (
              <span className="ui-body accounts-nickname" data-testid="nickname">
                {p.displayedNickname || t("app.accounts.nicknamePlaceholder")}
              </span>
            )}
            {!p.isAuthorized && !editing ? (
              <button type="button" className="accounts-icon-button" title={t("app.accounts.editNickname")} aria-label={t("app.accounts.editNickname")} onClick={() => setEditing(true)} data-testid="nickname-edit">
                ✎
              </button>
            ) : null}
          </div>
        </div>
        <div className="accounts-providers">
          <Button
            size="sm"
            variant="secondary"
            className="accounts-provider accounts-provider-ms"
            disabled={busy}
            title={t(hasMs ? "app.accounts.microsoftLogout" : "app.accounts.microsoftSignIn")}
            onClick={hasMs ? p.onMicrosoftLogout : p.onMicrosoftLogin}
            data-testid="ms-button"
          >
            <MicrosoftMark />
            {hasMs ? t("app.accounts.linkedShort") : "Microsoft"}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            className="accounts-provider accounts-provider-ely"
            disabled={busy}
            title={t(hasEly ? "app.accounts.elyLogout" : "app.accounts.elyWaiting")}
            onClick={hasEly ? p.onElyLogout : p.onElyLogin}
            data-testid="ely-button"
          >
            <ElyMark />
            {hasEly ? t("app.accounts.linkedShort") : "Ely.by"}
          </Button>
          {!hasEly ? (
            <Button size="sm" variant="ghost" disabled={busy || elyPasswordOpen} title={t("app.accounts.elyPasswordTitle")} onClick={() => setElyPasswordOpen(true)} data-testid="ely-password-open">
              {t("app.accounts.elyPasswordShort")}
            </Button>
          ) : null}
          <button type="button" className="accounts-icon-button" title={t("app.accounts.accountSettingsTitle")} onClick={openSettings} data-testid="account-settings">
            <img src="/launcher-assets/settings.png" alt="" width={14} height={14} draggable={false} />
          </button>
        </div>
      </header>

      {p.elyAuthUrl ? (
        <div className="glass-inset accounts-waiting" data-testid="ely-waiting">
          <div className="ui-body">{t("app.accounts.elyDialogTitle")}</div>
          <div className="accounts-waiting-url">{p.elyAuthUrl}</div>
          <div className="ui-caption">{t("app.accounts.elyDialogTip")}</div>
        </div>
      ) : null}
      {elyPasswordOpen && !hasEly ? <ElyPasswordBox disabled={busy} onSignedIn={p.onElyPasswordSignedIn} onClose={() => setElyPasswordOpen(false)} /> : null}
      {p.msAuthUrl ? (
        <div className="glass-inset accounts-waiting" data-testid="ms-waiting">
          <div className="accounts-waiting-head">
            <span className="ui-body">{t("app.accounts.microsoftSignIn")}</span>
            <Button size="sm" variant="ghost" onClick={p.onMicrosoftCancel} data-testid="ms-cancel">{t("common.cancel")}</Button>
          </div>
          <div className="accounts-waiting-url">{p.msAuthUrl}</div>
        </div>
      ) : null}

      <div className="accounts-columns">
        <SavedAccounts p={p} onAskRemove={setRemovalId} />
        <AccountSkinPanel key={skinIdentity} p={p} onOpenSettings={openSettings} />
        <section className="glass-panel accounts-column accounts-achievements" data-testid="achievements">
          <AchievementsPanel language={language} compact />
        </section>
      </div>

      {settingsOpen ? <SettingsDialog p={p} section={section} setSection={setSection} onClose={() => setSettingsOpen(false)} /> : null}
      <RemoveAccountConfirm
        open={removalId !== null}
        onCancel={() => setRemovalId(null)}
        onConfirm={() => {
          const id = removalId;
          setRemovalId(null);
          if (id) p.onRemoveAccount(id);
        }}
      />
    </div>
  );
}

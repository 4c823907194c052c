// The accounts tab: the saved accounts, the in-game nickname of an offline account, the two
// sign-ins and the account settings dialog. The shell owns the account data and performs every
// action; this screen shows that state and calls the actions.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { LauncherAccountListItem, Profile } from "../../bridge/generated";
import { Button, ClearButton, NicknameWithBadge, useEscapeKey, useFocusTrap } from "../../components";
import { useLanguage, useTranslator } from "../../state/contexts";
import type { AccountsManagerProps } from "../host";
import type { AccountsSection } from "./accountModel";
import { PlayerAvatar } from "../../components/avatars";
import { SkinPanel } from "../../components/skins/SkinPanel";
import { ElyMark, MicrosoftMark } from "./AccountAvatar";
import { useElyPasswordSignIn } from "./useElyPasswordSignIn";
import { AchievementsPanel } from "../platform/AchievementsPanel";
import { NotificationsPanel } from "../platform/NotificationsPanel";
import { PlatformAccountPanel, type PanelLauncherProfile } from "../platform/PlatformAccountPanel";
import { usePlatformNickname } from "../platform/usePlatformSession";
import "../../styles/accounts.css";

const trim = (v: string | null | undefined) => (v ?? "").trim();
const orNull = (v: string | null | undefined) => trim(v) || null;

/** The active game account as the platform account panel reads it. */
export function panelLauncherProfile(profile: Profile): PanelLauncherProfile {
  return {
    launcher_nickname: null,
    offline_nickname: orNull(profile.nickname),
    ely_username: profile.ely_username,
    microsoft_username: profile.mc_username,
    ely_uuid: profile.ely_uuid,
    mc_uuid: profile.mc_uuid,
  };
}

function KindChip({ kind, label }: { kind: string; label: string }) {
  const k = kind === "microsoft" || kind === "ely" ? kind : "offline";
  return <span className={`account-kind-chip account-kind-${k}`}>{label}</span>;
}

function NicknameEditor({
  draft,
  profile,
  setDraft,
  setProfile,
  onSave,
  onDone,
}: {
  draft: string;
  profile: Profile;
  setDraft: (v: string) => void;
  setProfile: (p: Profile) => void;
  onSave: (nickname: string) => void;
  onDone: () => void;
}) {
  const t = useTranslator();
  const input = useRef<HTMLInputElement>(null);
  const escaped = useRef(false);
  // The profile as this render sees it, for the commit that runs when the field loses focus.
  const profileNow = useRef(profile);
  profileNow.current = profile;
  useEffect(() => input.current?.focus(), []);
  const set = (value: string) => {
    setDraft(value);
    setProfile({ ...profileNow.current, nickname: value });
  };
  const commit = () => {
    onDone();
    if (escaped.current) return;
    const value = trim(input.current?.value);
    const before = trim(profileNow.current.nickname);
    set(value);
    if (value !== before) onSave(value);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") input.current?.blur();
    else if (e.key === "Escape") {
      escaped.current = true;
      set(trim(input.current?.value));
      onDone();
    }
  };
  return (
    <span className="ui-input-wrap accounts-nickname-input">
      <input
        ref={input}
        className="glass-control ui-input ui-input-with-clear"
        value={draft}
        placeholder={t("app.accounts.nicknamePlaceholder")}
        onChange={(e) => set(e.target.value)}
        onBlur={commit}
        onKeyDown={onKey}
        data-testid="nickname-input"
      />
      <ClearButton value={draft} onClear={() => set("")} className="ui-input-clear" aria-label={t("common.clear")} />
    </span>
  );
}

function SavedAccounts({
  p,
  onAskRemove,
}: {
  p: AccountsManagerProps;
  onAskRemove: (id: string) => void;
}) {
  const t = useTranslator();
  const row = (a: LauncherAccountListItem) => (
    <li key={a.id} className={`accounts-row ${a.is_active ? "accounts-row-active" : ""}`} data-account-id={a.id}>
      <span className="accounts-row-avatar">
        <PlayerAvatar username={a.label} identity={a.is_active ? p.profileAvatarInput : null} kind={a.kind} size={72} displaySize={40} />
      </span>
      <button
        type="button"
        className="accounts-row-main"
        disabled={a.is_active}
        onClick={() => p.onSwitchAccount(a.id)}
        data-testid="account-switch"
      >
        <span className="accounts-row-label">{a.label}</span>
        <span className="accounts-row-meta">
          <KindChip kind={a.kind} label={p.accountKindShortLabel(a.kind)} />
          {a.is_active ? <span className="accounts-active-badge">{t("app.accounts.activeBadge")}</span> : null}
        </span>
      </button>
      <button
        type="button"
        className="accounts-row-remove interactive-press"
        title={t("app.accounts.removeTitle")}
        aria-label={t("app.accounts.removeTitle")}
        onClick={() => onAskRemove(a.id)}
        data-testid="account-remove"
      >
        ×
      </button>
    </li>
  );
  return (
    <section className="glass-panel accounts-column accounts-saved" data-testid="saved-accounts">
      <div className="accounts-column-head">
        <div>
          <h3 className="ui-section">{t("app.accounts.savedListTitle")}</h3>
          <div className="ui-caption">{t("app.accounts.savedListHintShort")}</div>
        </div>
        <Button size="sm" variant="secondary" title={t("app.accounts.addAccount")} disabled={p.addingAccount} onClick={p.onAddAccount} data-testid="account-add">
          {t("app.accounts.addShort")}
        </Button>
      </div>
      {p.launcherAccounts.length === 0 ? (
        <div className="accounts-empty glass-inset">
          <span className="ui-meta">{t("app.accounts.emptyList")}</span>
          <Button size="sm" disabled={p.addingAccount} onClick={p.onAddAccount} data-testid="account-add-empty">
            {t("app.accounts.addAccount")}
          </Button>
        </div>
      ) : (
        <ul className="accounts-list custom-scrollbar">{p.launcherAccounts.map(row)}</ul>
      )}
      {!p.isAuthorized ? <p className="ui-caption accounts-hint" data-testid="accounts-hint">{t("app.accounts.hint")}</p> : null}
    </section>
  );
}

/** The skins and capes panel with the accounts tab's texts; rebuilt from scratch for every identity. */
function AccountSkinPanel({ p, onOpenSettings }: { p: AccountsManagerProps; onOpenSettings: () => void }) {
  const t = useTranslator();
  const enabled = p.activeAccountKind === "microsoft" && trim(p.profile.mc_uuid) !== "";
  return (
    <SkinPanel
      className="glass-panel skin-panel accounts-column accounts-skins"
      profile={p.profileAvatarInput}
      username={p.displayedNickname}
      showCapePicker={enabled}
      onSettingsClick={onOpenSettings}
      settingsTitle={t("app.accounts.accountSettingsTitle")}
      capePickerTitle={t("app.accounts.cape.title")}
      capeNoneLabel={t("app.accounts.cape.none")}
      capeEmptyHint={t("app.accounts.cape.empty")}
      capeLoadingLabel={t("app.accounts.cape.loading")}
      capeErrorHint={t("app.accounts.cape.error")}
      skinByUsernameTitle={t("app.accounts.skinByUsername.title")}
      skinByUsernamePlaceholder={t("app.accounts.skinByUsername.placeholder")}
      skinByUsernameApply={t("app.accounts.skinByUsername.apply")}
      skinByUsernameReset={t("app.accounts.skinByUsername.reset")}
      skinByUsernameLoading={t("app.accounts.skinByUsername.loading")}
      skinByUsernameError={t("app.accounts.skinByUsername.error")}
      skinByUsernameNotFound={t("app.accounts.skinByUsername.notFound")}
      skinUploadTitle={t("app.accounts.skinUpload.title")}
      skinUploadPick={t("app.accounts.skinUpload.pick")}
      skinUploadApply={t("app.accounts.skinUpload.apply")}
      skinUploadLoading={t("app.accounts.skinUpload.loading")}
      skinUploadError={t("app.accounts.skinUpload.error")}
      skinModelStandard={t("app.accounts.skinUpload.standard")}
      skinModelSlim={t("app.accounts.skinUpload.slim")}
      skinLibraryTitle={t("app.accounts.skinLibrary.title")}
      skinLibraryEmpty={t("app.accounts.skinLibrary.empty")}
      skinLibraryLoading={t("app.accounts.skinLibrary.loading")}
      skinLibraryError={t("app.accounts.skinLibrary.error")}
    />
  );
}

function SettingsDialog({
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
  const box = useRef<HTMLDivElement>(null);
  // A dialog the product tour opened leaves the keyboard with the tour's card, even after the tour.
  const [trapped] = useState(!p.tourForceSettingsOpen);
  useFocusTrap(box, trapped);
  useEscapeKey(true, onClose);
  const busy = p.elyLoading || p.msLoading;
  const shown = section === "accounts" ? "platform" : section;
  return createPortal(
    <div className="glass-overlay ui-modal-backdrop accounts-dialog-backdrop" onClick={onClose}>
      <div ref={box} tabIndex={-1} className="glass-modal ui-modal accounts-settings-dialog" role="dialog" aria-modal="true" aria-labelledby="account-settings-title" onClick={(e) => e.stopPropagation()}>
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
      </div>
    </div>,
    document.body,
  );
}

/**
 * The Ely.by sign-in with a login and a password; an account with a second factor is asked for its
 * code in the same box.
 */
function ElyPasswordBox({ disabled, onSignedIn, onClose }: { disabled: boolean; onSignedIn: () => void; onClose: () => void }) {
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
    } else if (outcome.kind === "code-rejected") {
      setError(t("onboarding.ely.codeRejected"));
    } else if (outcome.kind === "refused") {
      setError(outcome.text || t("onboarding.ely.errorGeneric"));
    }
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
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open, returnFocusTo);
  useEscapeKey(open, onCancel);
  if (!open) return null;
  return createPortal(
    <div className="glass-overlay ui-modal-backdrop accounts-confirm-backdrop" onClick={onCancel}>
      <div ref={box} tabIndex={-1} className="glass-modal ui-modal accounts-confirm" role="dialog" aria-modal="true" aria-labelledby="account-remove-confirm-title" onClick={(e) => e.stopPropagation()}>
        <p id="account-remove-confirm-title" className="ui-body">{t("app.accounts.removeConfirm")}</p>
        <div className="accounts-confirm-buttons">
          <Button variant="ghost" size="sm" onClick={onCancel}>{t("common.cancel")}</Button>
          <Button variant="danger" size="sm" onClick={onConfirm} data-testid="account-remove-confirm">{t("common.delete")}</Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

export function AccountsManager(p: AccountsManagerProps) {
  const { t, language } = useLanguage();
  const platformUser = usePlatformNickname();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [section, setSection] = useState<AccountsSection>("platform");
  const [removalId, setRemovalId] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [elyPasswordOpen, setElyPasswordOpen] = useState(false);

  useEffect(() => {
    if (p.tourAccountsSection) setSection(p.tourAccountsSection);
  }, [p.tourAccountsSection]);
  // The tour opens the dialog for its step; the dialog it opened closes when the tour ends.
  const openedByTour = useRef(false);
  useEffect(() => {
    if (!p.tourForceSettingsOpen) return;
    openedByTour.current = true;
    setSettingsOpen(true);
  }, [p.tourForceSettingsOpen]);
  const tourWasActive = useRef(p.tourActive === true);
  useEffect(() => {
    const ended = tourWasActive.current && p.tourActive !== true;
    tourWasActive.current = p.tourActive === true;
    if (!ended || !openedByTour.current) return;
    openedByTour.current = false;
    setSettingsOpen(false);
  }, [p.tourActive]);

  const openSettings = () => {
    setSection("platform");
    setSettingsOpen(true);
  };
  const busy = p.elyLoading || p.msLoading;
  const hasMs = trim(p.profile.ms_id_token) !== "";
  const hasEly = trim(p.profile.ely_username) !== "";
  const skinIdentity = [p.activeAccountId ?? "", p.profile.ely_username ?? "", p.profile.mc_uuid ?? "", p.profile.nickname].join(":");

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

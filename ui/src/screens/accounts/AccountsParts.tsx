// The accounts tab's parts: the kind chip, the nickname editor, the saved accounts and the skins panel.
import { useEffect, useRef, type KeyboardEvent } from "react";
import type { LauncherAccountListItem, Profile } from "../../bridge/generated";
import { Button, ClearButton } from "../../components";
import { useTranslator } from "../../state/contexts";
import type { AccountsManagerProps } from "../host";
import { PlayerAvatar } from "../../components/avatars";
import { SkinPanel } from "../../components/skins/SkinPanel";
import { capePickerEnabled, kindChipKind, trim } from "./accountsManagerRules";

export function KindChip({ kind, label }: { kind: string; label: string }) {
  const k = kindChipKind(kind);
  return <span className={`account-kind-chip account-kind-${k}`}>{label}</span>;
}

export function NicknameEditor({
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

export function SavedAccounts({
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
export function AccountSkinPanel({ p, onOpenSettings }: { p: AccountsManagerProps; onOpenSettings: () => void }) {
  const t = useTranslator();
  const enabled = capePickerEnabled(p.activeAccountKind, p.profile.mc_uuid);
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
      retryLabel={t("common.retry")}
    />
  );
}

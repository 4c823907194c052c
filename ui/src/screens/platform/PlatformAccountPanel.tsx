// The platform account panel: sign-in, sign-up (with an e-mail code when the service asks for one),
// Discord, and once signed in the nickname, the links of the game identities, sign-out and
// deletion. The session module does the calls; this panel holds the checks, the steps and the texts.
import type { KeyboardEvent } from "react";
import { openUrl } from "../../bridge";
import { Button, NicknameWithBadge, TextInput } from "../../components";
import { PLATFORM_REGISTER_TOUR_ID } from "../accounts/tourTargets";
import { PRIVACY_POLICY_URL } from "./links";
import { PasswordField, withLink } from "./PanelParts";
import { CODE_LENGTH, firstFilled, linkStateKey, trim, type Provider } from "./platformAccountRules";
import type { PlatformAccountPanelProps } from "./platformAccountProps";
import { usePlatformAccount } from "./usePlatformAccount";
import "../../styles/platform.css";

export { CODE_LENGTH, isExpiring, NICKNAME_MIN_LENGTH, PASSWORD_MIN_LENGTH, providerUuid } from "./platformAccountRules";
export type { PanelLauncherProfile, PlatformAccountPanelProps } from "./platformAccountProps";

export function PlatformAccountPanel(props: PlatformAccountPanelProps) {
  const { launcherProfile, providerSignInBusy } = props;
  const {
    t, token, profile, email, nicknameEntry, setNicknameEntry, nicknameFocused, loginField, setLoginField, signupNickname, setSignupNickname,
    password, setPassword, mode, setMode, consent, setConsent, consentHighlight, setConsentHighlight, consentBox, step, setStep, code, setCode,
    codeField, codeRequired, sendingCode, codeSent, discordEnabled, discordBusy, linking, linked, deleteOpen, setDeleteOpen, deletePassword,
    setDeletePassword, busy, deleting, sendCode, submitSignup, submitLogin, mainAction, discord, signOut, changeNickname, removeAccount, link,
  } = usePlatformAccount(props);

  const privacyLink = (
    <a
      href={PRIVACY_POLICY_URL}
      className="platform-link"
      onClick={(e) => {
        e.preventDefault();
        openUrl(PRIVACY_POLICY_URL).catch(() => window.open(PRIVACY_POLICY_URL, "_blank", "noopener,noreferrer"));
      }}
      data-testid="privacy-link"
    >
      {t("platform.privacyPolicyLink")}
    </a>
  );

  if (token) {
    const held = busy || linking !== null || providerSignInBusy;
    const linkButton = (provider: Provider, label: string) => {
      const uuid = trim(provider === "ely" ? launcherProfile.ely_uuid : launcherProfile.mc_uuid);
      const state = linkStateKey(provider, linked, linking);
      return (
        <Button
          size="sm"
          variant={provider === "ely" ? "emerald" : "sky"}
          disabled={busy || linking !== null || providerSignInBusy || linked.has(provider)}
          title={uuid ? undefined : t(provider === "ely" ? "platform.linkElyTitle" : "platform.linkMicrosoftTitle")}
          onClick={() => void link(provider)}
          data-testid={`link-${provider}`}
        >
          {label} · {t(state)}
        </Button>
      );
    };
    const launcherNickname = firstFilled(profile?.nickname, launcherProfile.launcher_nickname) || "—";
    const inGame = firstFilled(launcherProfile.ely_username, launcherProfile.microsoft_username, launcherProfile.offline_nickname) || "—";
    return (
      <div className="platform-account is-signed-in" data-tour-id={PLATFORM_REGISTER_TOUR_ID} data-testid="platform-account">
        <h3 className="ui-section">{t("platform.accountTitle")}</h3>
        <div className="platform-card glass-inset">
          <div className="platform-card-row">
            <span className="ui-caption">{t("platform.launcherNickname")}</span>
            <span className="ui-body platform-nickname" data-testid="platform-nickname">
              <NicknameWithBadge nickname={launcherNickname} isSponsor={profile?.is_sponsor === true} />
            </span>
          </div>
          <div className="platform-card-row">
            <span className="ui-caption">{t("platform.inGameNickname")}</span>
            <span className="ui-body platform-nickname" data-testid="platform-ingame">{inGame}</span>
          </div>
          <span className="platform-online-badge">Online</span>
        </div>
        <div className="platform-links">
          {linkButton("minecraft", "Microsoft")}
          {linkButton("ely", "Ely.by")}
        </div>
        <div className="platform-block">
          <div className="ui-caption">{t("platform.accountManagement")}</div>
          <TextInput
            value={nicknameEntry}
            placeholder={t("platform.newNicknamePlaceholder")}
            onChange={(e) => setNicknameEntry(e.target.value)}
            onFocus={() => (nicknameFocused.current = true)}
            onBlur={() => (nicknameFocused.current = false)}
            data-testid="platform-nickname-input"
          />
          <div className="platform-row">
            <Button size="sm" disabled={held} onClick={() => void changeNickname()} data-testid="platform-change-nickname">
              {t("platform.changeNickname")}
            </Button>
            <Button size="sm" variant="secondary" disabled={held} onClick={() => void signOut()} data-testid="platform-logout">
              {t("platform.logout")}
            </Button>
          </div>
        </div>
        <div className="platform-block platform-danger">
          <div className="ui-caption platform-danger-title">{t("platform.dangerZone")}</div>
          <p className="ui-caption">{t("platform.deleteAccountHint")}</p>
          {deleteOpen ? (
            <div className="platform-delete-box" data-testid="platform-delete-box">
              <PasswordField
                value={deletePassword}
                onChange={setDeletePassword}
                placeholder={t("platform.passwordPlaceholder")}
                autoComplete="current-password"
                testId="platform-delete-password"
              />
              <div className="platform-row">
                <Button size="sm" variant="danger" loading={deleting} loadingLabel={t("common.loading")} onClick={() => void removeAccount()} data-testid="platform-delete-confirm">
                  {t("platform.deleteAccountConfirm")}
                </Button>
                <Button size="sm" variant="ghost" disabled={deleting} onClick={() => (setDeleteOpen(false), setDeletePassword(""))}>
                  {t("platform.back")}
                </Button>
              </div>
            </div>
          ) : (
            <Button size="sm" variant="danger" disabled={held} onClick={() => setDeleteOpen(true)} data-testid="platform-delete">
              {t("platform.deleteAccount")}
            </Button>
          )}
        </div>
      </div>
    );
  }

  const signup = mode === "signup";
  const working = busy || sendingCode;
  const spamHint = <p className="ui-caption platform-hint">{t("platform.emailSpamHint")}</p>;
  const onCodeKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && code.length === CODE_LENGTH) void submitSignup();
  };

  const body =
    signup && codeRequired && step === "verify" ? (
      <div className="platform-verify" data-testid="platform-verify">
        <div className="ui-caption">{t("platform.verificationStepLabel")}</div>
        <div className="ui-body platform-verify-title">{t("platform.verificationTitle")}</div>
        <p className="ui-caption">{t("platform.verificationHint", { email })}</p>
        <p className="ui-caption">{t("platform.emailSpamHint")}</p>
        <div className="platform-code">
          <input
            ref={codeField}
            className="platform-code-input"
            inputMode="numeric"
            autoComplete="one-time-code"
            aria-label={t("platform.verificationCodeLabel")}
            value={code}
            onChange={(e) => setCode(e.target.value.replace(/\D/g, "").slice(0, CODE_LENGTH))}
            onKeyDown={onCodeKey}
            data-testid="platform-code"
          />
          <div className="platform-code-marks" aria-hidden="true">
            {Array.from({ length: CODE_LENGTH }, (_, i) => (
              <span key={i} className={`platform-code-mark ${i < code.length ? "is-filled" : ""}`}>
                {code[i] ?? ""}
              </span>
            ))}
          </div>
        </div>
        <button type="button" className="platform-link platform-send-code" disabled={sendingCode} onClick={() => void sendCode(false)} data-testid="platform-send-code">
          {sendingCode ? t("common.loading") : codeSent ? t("platform.resendVerificationCode") : t("platform.sendVerificationCode")}
        </button>
        <div className="platform-row">
          <Button size="sm" variant="ghost" disabled={busy} onClick={() => (setStep("form"), setCode(""))} data-testid="platform-back">
            {t("platform.back")}
          </Button>
          <Button size="sm" disabled={code.length !== CODE_LENGTH} loading={busy} loadingLabel={t("common.loading")} onClick={() => void submitSignup()} data-testid="platform-create">
            {t("platform.createAccount")}
          </Button>
        </div>
      </div>
    ) : (
      <div className="platform-form">
        <label className="platform-field">
          <span className="ui-caption">{t(signup ? "platform.emailLabel" : "platform.emailOrNicknameLabel")}</span>
          <TextInput
            value={loginField}
            placeholder={t(signup ? "platform.enterEmail" : "platform.enterNicknameOrEmail")}
            autoComplete={signup ? "email" : "username"}
            onChange={(e) => setLoginField(e.target.value)}
            data-testid="platform-login"
          />
        </label>
        {signup && codeRequired ? spamHint : null}
        {signup ? (
          <label className="platform-field">
            <span className="ui-caption">{t("platform.nicknameLabel")}</span>
            <TextInput value={signupNickname} placeholder={t("platform.enterNickname")} onChange={(e) => setSignupNickname(e.target.value)} data-testid="platform-signup-nickname" />
          </label>
        ) : null}
        <label className="platform-field">
          <span className="ui-caption">{t("platform.passwordLabel")}</span>
          <PasswordField
            value={password}
            onChange={setPassword}
            placeholder={t("platform.passwordPlaceholder")}
            autoComplete={signup ? "new-password" : "current-password"}
            onEnter={signup ? undefined : () => void submitLogin()}
            testId="platform-password"
          />
        </label>
        {signup ? (
          <label className={`platform-consent ${consentHighlight ? "is-highlighted" : ""}`} data-testid="platform-consent">
            <input
              ref={consentBox}
              type="checkbox"
              checked={consent}
              onChange={(e) => {
                setConsent(e.target.checked);
                if (e.target.checked) setConsentHighlight(false);
              }}
              data-testid="platform-consent-box"
            />
            <span className="ui-caption">{withLink(t("platform.privacyConsent"), privacyLink)}</span>
          </label>
        ) : (
          <>
            <p className="ui-caption platform-hint">{withLink(t("platform.privacyLoginNotice"), privacyLink)}</p>
            {codeRequired ? spamHint : null}
          </>
        )}
        <Button fullWidth disabled={working || discordBusy} loading={working} loadingLabel={t("common.loading")} onClick={() => void mainAction()} data-testid="platform-submit">
          {t(!signup ? "platform.signIn" : codeRequired ? "platform.next" : "platform.createAccount")}
        </Button>
        {discordEnabled ? (
          <>
            <div className="platform-divider" aria-hidden="true">
              <span>{t("platform.orDivider")}</span>
            </div>
            <Button fullWidth variant="secondary" disabled={working || discordBusy} onClick={() => void discord()} data-testid="platform-discord">
              <img src="/launcher-assets/ds.png" alt="" width={16} height={16} draggable={false} />
              {discordBusy ? t("common.loading") : t("platform.continueWithDiscord")}
            </Button>
          </>
        ) : null}
      </div>
    );

  return (
    <div className="platform-account is-signed-out" data-testid="platform-account">
      <h3 className="ui-section">{t("platform.accountTitle")}</h3>
      <p className="ui-caption">{t(signup ? "platform.authHintSignup" : "platform.authHintLogin")}</p>
      {/* The tour points at the sign-in and sign-up switch, not the whole form: beside the form the
          settings dialog leaves no room for its card in a small window. */}
      <div className="platform-tabs" role="tablist" data-tour-id={PLATFORM_REGISTER_TOUR_ID}>
        {(["login", "signup"] as const).map((m) => (
          <button
            key={m}
            type="button"
            role="tab"
            aria-selected={mode === m}
            className={`platform-tab ${mode === m ? "is-on" : ""}`}
            disabled={working}
            onClick={() => mode !== m && setMode(m)}
            data-testid={`platform-tab-${m}`}
          >
            {t(m === "login" ? "platform.signIn" : "platform.signUp")}
          </button>
        ))}
      </div>
      {body}
    </div>
  );
}

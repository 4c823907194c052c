// The platform account panel: sign-in, sign-up (with an e-mail code when the service asks for one),
// Discord, and once signed in the nickname, the links of the game identities, sign-out and
// deletion. The session module does the calls; this panel holds the checks, the steps and the texts.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { invoke, openUrl } from "../../bridge";
import { Button, NicknameWithBadge, TextInput } from "../../components";
import { useTranslator } from "../../state/contexts";
import type { ShowNotification } from "../host";
import { ApiError } from "../../platform/apiClient";
import {
  deleteAccount,
  ensureValidAccessToken,
  fetchDiscordAuthStatus,
  fetchEmailVerificationStatus,
  fetchMe,
  getStoredAccessToken,
  linkIdentity,
  loginAndPersist,
  loginWithDiscordAndPersist,
  logoutAccount,
  mapAuthErrorMessage,
  onSessionChanged,
  registerAndPersist,
  sendEmailVerificationCode,
  storeNickname,
  TOKEN_FRESH_MARGIN_MS,
  tokenExpiryMillis,
  updateNickname,
  type PlatformUserProfile,
} from "../../platform/auth";
import { PLATFORM_REGISTER_TOUR_ID } from "../accounts/tourTargets";
import { PRIVACY_POLICY_URL } from "./links";
import { failureText } from "./usePlatformSession";
import "../../styles/platform.css";

export const PASSWORD_MIN_LENGTH = 8;
export const NICKNAME_MIN_LENGTH = 3;
export const CODE_LENGTH = 6;

/** The active game account as the panel needs it. */
export interface PanelLauncherProfile {
  launcher_nickname: string | null;
  offline_nickname: string | null;
  ely_username: string | null;
  microsoft_username: string | null;
  ely_uuid: string | null;
  mc_uuid: string | null;
}

export interface PlatformAccountPanelProps {
  showNotification: ShowNotification;
  /** The interface language (the texts come from the language context). */
  language: string;
  launcherProfile: PanelLauncherProfile;
  onMicrosoftLogin: () => void | Promise<void>;
  onElyLogin: () => void | Promise<void>;
  /** A Microsoft or Ely.by sign-in of the accounts manager is running. */
  providerSignInBusy: boolean;
}

type Mode = "login" | "signup";
type Provider = "minecraft" | "ely";

const trim = (v: string | null | undefined) => (v ?? "").trim();
const firstFilled = (...values: Array<string | null | undefined>) => values.map(trim).find((v) => v !== "") ?? "";
const messageOf = (e: unknown) => (e instanceof ApiError ? e.message : failureText(e));

/** True when 60 s or less remain before the token's expiry, or when its expiry cannot be read. */
export function isExpiring(token: string, now = Date.now()): boolean {
  const exp = tokenExpiryMillis(token);
  return exp === null || exp - now <= TOKEN_FRESH_MARGIN_MS;
}

/** The provider's id as the service keeps it: 32 lower-case hexadecimal digits, no dashes. */
export const providerUuid = (uuid: string) => uuid.trim().toLowerCase().replace(/-/g, "");

/** A text with its "{{link}}" part as the given element (after the text when it has no such part). */
function withLink(text: string, link: ReactNode): ReactNode {
  const at = text.indexOf("{{link}}");
  if (at < 0) return (
    <>
      {text} {link}
    </>
  );
  return (
    <>
      {text.slice(0, at)}
      {link}
      {text.slice(at + "{{link}}".length)}
    </>
  );
}

function PasswordField({
  value,
  onChange,
  placeholder,
  autoComplete,
  onEnter,
  testId,
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  autoComplete: string;
  onEnter?: () => void;
  testId: string;
}) {
  const t = useTranslator();
  const [shown, setShown] = useState(false);
  const label = t(shown ? "platform.hidePassword" : "platform.showPassword");
  return (
    <div className="platform-password">
      <TextInput
        type={shown ? "text" : "password"}
        clearable
        value={value}
        placeholder={placeholder}
        autoComplete={autoComplete}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && onEnter) onEnter();
        }}
        data-testid={testId}
      />
      <button type="button" className="platform-password-toggle interactive-press" title={label} aria-label={label} onClick={() => setShown((s) => !s)}>
        <img src={shown ? "/launcher-assets/hide.png" : "/launcher-assets/show.png"} alt="" width={16} height={16} draggable={false} />
      </button>
    </div>
  );
}

export function PlatformAccountPanel({
  showNotification,
  launcherProfile,
  onMicrosoftLogin,
  onElyLogin,
  providerSignInBusy,
}: PlatformAccountPanelProps) {
  const t = useTranslator();
  const [token, setToken] = useState<string | null>(getStoredAccessToken);
  const [profile, setProfile] = useState<PlatformUserProfile | null>(null);
  const [nicknameEntry, setNicknameEntry] = useState("");
  const nicknameFocused = useRef(false);
  const [loginField, setLoginField] = useState("");
  const [signupNickname, setSignupNickname] = useState("");
  const [password, setPassword] = useState("");
  const [mode, setModeState] = useState<Mode>("login");
  const [consent, setConsent] = useState(false);
  const [consentHighlight, setConsentHighlight] = useState(false);
  const consentBox = useRef<HTMLInputElement>(null);
  const [step, setStep] = useState<"form" | "verify">("form");
  const [code, setCode] = useState("");
  const codeField = useRef<HTMLInputElement>(null);
  const [codeRequired, setCodeRequired] = useState(false);
  const [sendingCode, setSendingCode] = useState(false);
  const [codeSent, setCodeSent] = useState(false);
  const [discordEnabled, setDiscordEnabled] = useState(false);
  const [discordBusy, setDiscordBusy] = useState(false);
  const [linking, setLinking] = useState<Provider | null>(null);
  const [linked, setLinked] = useState<ReadonlySet<Provider>>(new Set());
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [deletePassword, setDeletePassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [deleting, setDeleting] = useState(false);

  const warn = useCallback((key: string, params?: Record<string, unknown>) => showNotification("warning", t(key, params)), [showNotification, t]);
  const forget = useCallback(() => {
    setToken(null);
    setProfile(null);
  }, []);
  const accept = useCallback((p: PlatformUserProfile) => {
    setProfile(p);
    setToken(getStoredAccessToken());
  }, []);

  // In step with the stored session: on mount and whenever the sign-in changes.
  useEffect(() => {
    let live = true;
    const sync = () => {
      const stored = getStoredAccessToken();
      if (!stored) {
        forget();
        return;
      }
      setToken(stored);
      fetchMe().then(
        (p) => {
          if (!live) return;
          setProfile(p);
          storeNickname(p.nickname);
          const now = getStoredAccessToken();
          if (now) setToken(now);
        },
        () => {
          if (live && !getStoredAccessToken()) forget();
        },
      );
    };
    const stop = onSessionChanged(sync);
    sync();
    return () => {
      live = false;
      stop();
    };
  }, [forget]);

  // What the service offers: an e-mail code at sign-up, Discord; asked once, "no" when unreachable.
  useEffect(() => {
    let live = true;
    fetchEmailVerificationStatus().then(
      (s) => live && setCodeRequired(s?.required === true),
      () => live && setCodeRequired(false),
    );
    fetchDiscordAuthStatus().then(
      (s) => live && setDiscordEnabled(s?.enabled === true),
      () => live && setDiscordEnabled(false),
    );
    return () => {
      live = false;
    };
  }, []);

  // A token about to expire is renewed at once. Only a refused renewal (the session cleared)
  // forgets it: an unreachable service keeps the tokens, and the panel keeps its face.
  useEffect(() => {
    if (!token || !isExpiring(token)) return;
    let live = true;
    void ensureValidAccessToken().then((fresh) => {
      if (!live) return;
      if (fresh) {
        if (fresh !== token) setToken(fresh);
      } else if (!getStoredAccessToken()) forget();
    });
    return () => {
      live = false;
    };
  }, [token, forget]);

  // The nickname entry follows the profile unless the player is typing in it.
  const profileNickname = profile?.nickname ?? null;
  useEffect(() => {
    if (profileNickname !== null && !nicknameFocused.current) setNicknameEntry(profileNickname);
  }, [profileNickname]);

  useEffect(() => {
    if (step !== "verify") return;
    const timer = setTimeout(() => codeField.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [step]);

  const setMode = (next: Mode) => {
    setModeState(next);
    setCode("");
    setCodeSent(false);
    setStep("form");
    setConsent(false);
    setConsentHighlight(false);
  };

  const askConsent = () => {
    setConsentHighlight(true);
    consentBox.current?.focus();
    consentBox.current?.scrollIntoView?.({ block: "nearest" });
    warn("platform.toast.acceptPrivacy");
  };

  const email = trim(loginField);
  const signupChecks = (): boolean => {
    if (!email || !email.includes("@")) return warn("platform.toast.enterEmailSignup"), false;
    if (!trim(signupNickname)) return warn("platform.toast.enterSignupNickname"), false;
    if (!password) return warn("platform.toast.enterPassword"), false;
    if (password.length < PASSWORD_MIN_LENGTH) return warn("platform.toast.passwordTooShort"), false;
    if (!consent) return askConsent(), false;
    return true;
  };
  const loginChecks = (): boolean => {
    if (!email) return warn("platform.enterNicknameOrEmail"), false;
    if (!password) return warn("platform.toast.enterPassword"), false;
    if (password.length < PASSWORD_MIN_LENGTH) return warn("platform.toast.passwordTooShort"), false;
    return true;
  };

  const signedInWith = (p: PlatformUserProfile, created: boolean) => {
    accept(p);
    setStep("form");
    setCode("");
    setPassword("");
    showNotification("success", t(created ? "platform.toast.accountCreated" : "platform.toast.signedIn"));
  };

  const sendCode = async (silent: boolean): Promise<boolean> => {
    if (!email || !email.includes("@")) {
      warn("platform.toast.enterEmailSignup");
      return false;
    }
    setSendingCode(true);
    try {
      await sendEmailVerificationCode(email);
      setCodeSent(true);
      if (!silent) showNotification("success", t("platform.toast.verificationCodeSent"));
      return true;
    } catch (e) {
      showNotification("error", mapAuthErrorMessage(messageOf(e), "signup", t));
      return false;
    } finally {
      setSendingCode(false);
    }
  };

  const submitSignup = async () => {
    if (!signupChecks()) return;
    const typed = code.trim();
    if (codeRequired && typed.length !== CODE_LENGTH) {
      warn("platform.toast.enterVerificationCode");
      return;
    }
    setBusy(true);
    try {
      const body = { nickname: trim(signupNickname), email, password, ...(codeRequired ? { verification_code: typed } : {}) };
      signedInWith(await registerAndPersist(body), true);
    } catch (e) {
      showNotification("error", mapAuthErrorMessage(messageOf(e), "signup", t));
    } finally {
      setBusy(false);
    }
  };

  const submitLogin = async () => {
    if (!loginChecks()) return;
    setBusy(true);
    try {
      signedInWith(await loginAndPersist({ login: email, password }), false);
    } catch (e) {
      showNotification("error", mapAuthErrorMessage(messageOf(e), "login", t));
    } finally {
      setBusy(false);
    }
  };

  const mainAction = async () => {
    if (mode === "login") return submitLogin();
    if (!consent) return askConsent();
    if (!signupChecks()) return;
    if (!codeRequired) return submitSignup();
    setBusy(true);
    try {
      if (await sendCode(true)) {
        setCode("");
        setStep("verify");
        showNotification("success", t("platform.toast.verificationCodeSent"));
      }
    } finally {
      setBusy(false);
    }
  };

  const discord = async () => {
    if (mode === "signup" && !consent) return askConsent();
    setDiscordBusy(true);
    try {
      const result = await loginWithDiscordAndPersist();
      signedInWith(result.user, result.isNewUser);
    } catch (e) {
      showNotification("error", mapAuthErrorMessage(messageOf(e), mode, t));
    } finally {
      setDiscordBusy(false);
    }
  };

  // ---- signed in ----

  const signOut = async (quiet = false) => {
    setBusy(true);
    try {
      await logoutAccount(token);
    } catch {
      // signed out locally whatever the service answered
    }
    forget();
    setDeleteOpen(false);
    setDeletePassword("");
    setBusy(false);
    if (!quiet) showNotification("info", t("platform.toast.loggedOut"));
  };
  const expired = async () => {
    await signOut(true);
    warn("platform.toast.sessionExpired");
  };

  const changeNickname = async () => {
    const next = trim(nicknameEntry);
    if (!token) return warn("platform.toast.signInFirst");
    if (!next) return warn("platform.toast.enterNewNickname");
    if (next.length < NICKNAME_MIN_LENGTH) return warn("platform.toast.nicknameTooShort");
    if (next === trim(profile?.nickname)) return showNotification("info", t("platform.toast.nicknameAlreadySet"));
    setBusy(true);
    let sessionGone = false;
    try {
      const p = await updateNickname(next, token);
      setProfile(p);
      setNicknameEntry(p.nickname);
      storeNickname(p.nickname);
      showNotification("success", t("platform.toast.nicknameUpdated"));
    } catch (e) {
      if (e instanceof ApiError && e.status === 401) sessionGone = true;
      else showNotification("error", messageOf(e));
    } finally {
      setBusy(false);
    }
    if (sessionGone) await expired();
  };

  const removeAccount = async () => {
    if (!deletePassword) return warn("platform.toast.enterPassword");
    if (deletePassword.length < PASSWORD_MIN_LENGTH) return warn("platform.toast.passwordTooShort");
    setDeleting(true);
    try {
      await deleteAccount(deletePassword, token);
      forget();
      setDeleteOpen(false);
      setDeletePassword("");
      showNotification("success", t("platform.toast.accountDeleted"));
    } catch (e) {
      if (e instanceof ApiError && e.status === 401) showNotification("error", t("platform.errors.invalidPassword"));
      else showNotification("error", mapAuthErrorMessage(messageOf(e), "delete", t));
    } finally {
      setDeleting(false);
    }
  };

  const link = async (provider: Provider) => {
    const thenLink = provider === "ely" ? "platform.toast.signInElyThenLink" : "platform.toast.signInMicrosoftThenLink";
    if (!token) return warn("platform.toast.signInFirst");
    const uuid = trim(provider === "ely" ? launcherProfile.ely_uuid : launcherProfile.mc_uuid);
    if (!uuid) {
      try {
        await (provider === "ely" ? onElyLogin() : onMicrosoftLogin());
        showNotification("info", t(thenLink));
      } catch (e) {
        showNotification("error", failureText(e));
      }
      return;
    }
    setLinking(provider);
    let sessionGone = false;
    try {
      const account = await invoke("get_profile");
      const providerToken = trim(provider === "ely" ? account.ely_access_token : account.mc_access_token);
      if (!providerToken) {
        warn(thenLink);
        return;
      }
      const clientToken = trim(account.ely_client_token);
      await linkIdentity({
        provider,
        provider_uuid: providerUuid(uuid),
        provider_username: provider === "ely" ? (account.ely_username ?? launcherProfile.ely_username) : account.mc_username,
        provider_access_token: providerToken,
        provider_client_token: provider === "ely" && clientToken ? clientToken : null,
      });
      setLinked((s) => new Set([...s, provider]));
      showNotification("success", t(provider === "ely" ? "platform.toast.elyLinked" : "platform.toast.minecraftLinked"));
    } catch (e) {
      const message = messageOf(e);
      if (e instanceof ApiError && e.status === 401) sessionGone = true;
      else if (message.toLowerCase().includes("already linked")) {
        showNotification("error", t("platform.errors.identityAlreadyLinked", { provider: provider === "ely" ? "Ely.by" : "Minecraft" }));
      } else showNotification("error", message);
    } finally {
      setLinking(null);
    }
    if (sessionGone) await expired();
  };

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
      const state = linked.has(provider) ? "platform.linked" : linking === provider ? "platform.linking" : "platform.link";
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
    <div className="platform-account is-signed-out" data-tour-id={PLATFORM_REGISTER_TOUR_ID} data-testid="platform-account">
      <h3 className="ui-section">{t("platform.accountTitle")}</h3>
      <p className="ui-caption">{t(signup ? "platform.authHintSignup" : "platform.authHintLogin")}</p>
      <div className="platform-tabs" role="tablist">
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

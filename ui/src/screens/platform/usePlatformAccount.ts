// The platform account panel's forms and actions: sign-in, sign-up with its e-mail code, Discord, and
// once signed in the nickname, the links of the game identities, sign-out and deletion.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { useTranslator } from "../../state/contexts";
import { ApiError } from "../../platform/apiClient";
import {
  deleteAccount,
  linkIdentity,
  loginAndPersist,
  loginWithDiscordAndPersist,
  logoutAccount,
  mapAuthErrorMessage,
  registerAndPersist,
  sendEmailVerificationCode,
  storeNickname,
  updateNickname,
  type PlatformUserProfile,
} from "../../platform/auth";
import { failureText } from "./usePlatformSession";
import { useStoredSession } from "./useStoredSession";
import type { PlatformAccountPanelProps } from "./platformAccountProps";
import {
  CODE_LENGTH,
  loginProblem,
  nicknameProblem,
  passwordProblem,
  providerUuid,
  signupProblem,
  trim,
  type Mode,
  type Provider,
} from "./platformAccountRules";

const messageOf = (e: unknown) => (e instanceof ApiError ? e.message : failureText(e));

export function usePlatformAccount({ showNotification, launcherProfile, onMicrosoftLogin, onElyLogin }: PlatformAccountPanelProps) {
  const t = useTranslator();
  const { token, profile, setProfile, codeRequired, discordEnabled, forget, accept } = useStoredSession();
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
  const [sendingCode, setSendingCode] = useState(false);
  const [codeSent, setCodeSent] = useState(false);
  const [discordBusy, setDiscordBusy] = useState(false);
  const [linking, setLinking] = useState<Provider | null>(null);
  const [linked, setLinked] = useState<ReadonlySet<Provider>>(new Set());
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [deletePassword, setDeletePassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [deleting, setDeleting] = useState(false);

  const warn = useCallback((key: string, params?: Record<string, unknown>) => showNotification("warning", t(key, params)), [showNotification, t]);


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
    const problem = signupProblem({ email, nickname: signupNickname, password, consent });
    if (problem === "consent") return askConsent(), false;
    if (problem) return warn(problem), false;
    return true;
  };
  const loginChecks = (): boolean => {
    const problem = loginProblem(email, password);
    if (problem) return warn(problem), false;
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
    const problem = nicknameProblem(next, profile?.nickname);
    if (problem === "same") return showNotification("info", t("platform.toast.nicknameAlreadySet"));
    if (problem) return warn(problem);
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
    const problem = passwordProblem(deletePassword);
    if (problem) return warn(problem);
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

  return {
    t, token, profile, email, nicknameEntry, setNicknameEntry, nicknameFocused, loginField, setLoginField, signupNickname, setSignupNickname,
    password, setPassword, mode, setMode, consent, setConsent, consentHighlight, setConsentHighlight, consentBox, step, setStep, code, setCode,
    codeField, codeRequired, sendingCode, codeSent, discordEnabled, discordBusy, linking, linked, deleteOpen, setDeleteOpen, deletePassword,
    setDeletePassword, busy, deleting, sendCode, submitSignup, submitLogin, mainAction, discord, signOut, changeNickname, removeAccount, link,
  };
}

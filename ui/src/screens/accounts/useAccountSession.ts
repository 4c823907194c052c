// The account state the shell owns and the account actions it hands to the title bar's switcher and
// to the accounts manager: loading, switching, adding and removing saved accounts, the two sign-ins
// and sign-outs, and saving the nickname.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke, listen, logFailure, openUrl, type Unlisten } from "../../bridge";
import type { LauncherAccountListItem, Profile } from "../../bridge/generated";
import type { Translator } from "../../i18n";
import type { ShowNotification, TabId } from "../host";
import {
  accountKind,
  activeAccount,
  avatarIdentity,
  displayedNickname,
  EMPTY_PROFILE,
  isSignedIn,
  kindTextKey,
  newAccountName,
  normaliseNickname,
  SECRET_NICKNAME,
  switcherLabel,
  type AccountSession,
} from "./accountModel";

/** The pause after the last nickname change before an offline nickname is saved on its own. */
export const NICKNAME_AUTOSAVE_MS = 700;

const SECRET_SOUND = "/launcher-assets/sounds/secret%20(shhh...).mp3";

export interface AccountSessionOptions {
  showNotification: ShowNotification;
  /** The translator of the current language, read when a text is needed. */
  translator: () => Translator;
  language: string;
  activeTab: TabId;
}

export function useAccountSession({ showNotification, translator, language, activeTab }: AccountSessionOptions): AccountSession {
  const [profile, setProfileState] = useState<Profile>(EMPTY_PROFILE);
  const [accounts, setAccounts] = useState<LauncherAccountListItem[]>([]);
  const [nicknameDraft, setNicknameDraft] = useState("");
  const [elyLoading, setElyLoading] = useState(false);
  const [msLoading, setMsLoading] = useState(false);
  const [elyAuthUrl, setElyAuthUrl] = useState<string | null>(null);
  const [msAuthUrl, setMsAuthUrl] = useState<string | null>(null);
  const [addingAccount, setAddingAccount] = useState(false);
  const [switcherOpen, setSwitcherOpen] = useState(false);
  const [pendingRemovalId, setPendingRemovalId] = useState<string | null>(null);

  const profileRef = useRef(profile);
  profileRef.current = profile;
  const accountsRef = useRef(accounts);
  accountsRef.current = accounts;
  const lastNormalised = useRef("");
  const adding = useRef(false);
  const msBusy = useRef(false);
  const msStops = useRef<Unlisten[]>([]);
  const elyStops = useRef<Unlisten[]>([]);
  // The texts of the language in use when a toast is shown, through one stable function.
  const translatorRef = useRef(translator);
  translatorRef.current = translator;
  const t = useCallback((key: string, params?: Record<string, string | number>) => translatorRef.current()(key, params), []);

  const setProfile = useCallback((next: Profile) => {
    profileRef.current = next;
    setProfileState(next);
  }, []);

  /** A loaded profile sets the hidden sound's last value without playing it. */
  const acceptLoadedProfile = useCallback(
    (next: Profile) => {
      lastNormalised.current = normaliseNickname(next.nickname ?? "");
      setProfile(next);
    },
    [setProfile],
  );

  const reload = useCallback(async () => {
    try {
      acceptLoadedProfile(await invoke("get_profile"));
    } catch (e) {
      logFailure("get_profile", e);
      acceptLoadedProfile(EMPTY_PROFILE);
    }
    try {
      setAccounts(await invoke("list_launcher_accounts"));
    } catch (e) {
      logFailure("list_launcher_accounts", e);
      setAccounts([]);
    }
  }, [acceptLoadedProfile]);

  const secretCheck = useCallback((nickname: string) => {
    const normalised = normaliseNickname(nickname);
    if (normalised === SECRET_NICKNAME && lastNormalised.current !== SECRET_NICKNAME) {
      try {
        const audio = new Audio(SECRET_SOUND);
        audio.volume = 0.05;
        audio.play()?.catch?.(() => undefined);
      } catch {
        // a sound that cannot play is no failure of the page
      }
    }
    lastNormalised.current = normalised;
  }, []);

  /**
   * A saved nickname shows at once wherever the account is named: the profile (the title bar's
   * name) and the account list (its labels come from the nicknames).
   */
  const followSavedNickname = useCallback(
    (nickname: string) => {
      if (profileRef.current.nickname !== nickname) setProfile({ ...profileRef.current, nickname });
      invoke("list_launcher_accounts").then(setAccounts, (e) => logFailure("list_launcher_accounts", e));
    },
    [setProfile],
  );

  /** Sends a nickname without a toast; used by the pause after editing and by leaving the tab. */
  const saveQuietly = useCallback(
    (nickname: string) => {
      const value = nickname.trim();
      if (!value) return;
      const forAccount = activeIdRef.current;
      invoke("set_profile", { nickname: value }).then(
        () => {
          secretCheck(value);
          // Only while the same account is active and the player has not typed on since.
          if (activeIdRef.current === forAccount && draftRef.current.trim() === value) followSavedNickname(value);
        },
        (e) => logFailure("set_profile", e),
      );
    },
    [secretCheck, followSavedNickname],
  );

  const draftRef = useRef(nicknameDraft);
  draftRef.current = nicknameDraft;
  // The draft follows the stored nickname and the active account.
  const activeId = activeAccount(accounts)?.id ?? null;
  const activeIdRef = useRef(activeId);
  activeIdRef.current = activeId;
  useEffect(() => {
    setNicknameDraft(profile.nickname ?? "");
  }, [profile.nickname, activeId]);

  // An offline nickname is saved a moment after its last change, into the account it was typed
  // for: not while an account is being switched, added or removed, nor after the active one changed.
  const signedIn = isSignedIn(profile);
  const accountBusy = useRef(0);
  useEffect(() => {
    if (signedIn) return;
    const typedFor = activeId;
    const id = setTimeout(() => {
      if (accountBusy.current === 0 && activeIdRef.current === typedFor) saveQuietly(nicknameDraft);
    }, NICKNAME_AUTOSAVE_MS);
    return () => clearTimeout(id);
  }, [nicknameDraft, signedIn, saveQuietly, activeId]);

  // Entering the accounts tab reloads; leaving it saves the nickname.
  const wasOnAccounts = useRef(false);
  useEffect(() => {
    const on = activeTab === "accounts";
    if (on && !wasOnAccounts.current) void reload();
    if (!on && wasOnAccounts.current) saveQuietly(profileRef.current.nickname ?? "");
    wasOnAccounts.current = on;
  }, [activeTab, reload, saveQuietly]);

  const failWith = useCallback(
    (context: string, e: unknown) => {
      logFailure(context, e);
      showNotification("error", errorText(e));
    },
    [showNotification],
  );

  /** A saved-account command, then a reload, the dropdown closed and the toast; its failure's text. */
  const accountAction = useCallback(
    (run: () => Promise<unknown>, context: string, kind: "success" | "info", key: string) => {
      accountBusy.current += 1;
      (async () => {
        try {
          await run();
          await reload();
          setSwitcherOpen(false);
          showNotification(kind, t(key));
        } catch (e) {
          failWith(context, e);
        } finally {
          accountBusy.current -= 1;
        }
      })();
    },
    [failWith, reload, showNotification, t],
  );

  const onSwitchAccount = useCallback(
    (accountId: string) =>
      accountAction(() => invoke("switch_launcher_account", { accountId }), "switch_launcher_account", "success", "app.accounts.toast.switched"),
    [accountAction],
  );

  const onAddAccount = useCallback(() => {
    if (adding.current) return;
    adding.current = true;
    accountBusy.current += 1;
    setAddingAccount(true);
    (async () => {
      try {
        const nickname = newAccountName(t("app.accounts.newAccountNameBase"), accountsRef.current.length);
        await invoke("add_launcher_account", { nickname });
        await reload();
        setSwitcherOpen(false);
        showNotification("success", t("app.accounts.toast.added"));
      } catch (e) {
        failWith("add_launcher_account", e);
      } finally {
        adding.current = false;
        accountBusy.current -= 1;
        setAddingAccount(false);
      }
    })();
  }, [failWith, reload, showNotification, t]);

  const onRemoveAccount = useCallback(
    (accountId: string) =>
      accountAction(() => invoke("remove_launcher_account", { accountId }), "remove_launcher_account", "info", "app.accounts.toast.removed"),
    [accountAction],
  );

  const onSaveNickname = useCallback(
    (nickname: string) => {
      (async () => {
        try {
          await invoke("set_profile", { nickname });
          followSavedNickname(nickname);
          secretCheck(nickname);
          showNotification("success", t("app.accounts.toast.nicknameSaved"));
        } catch (e) {
          logFailure("set_profile", e);
          showNotification("error", t("app.accounts.toast.nicknameSaveFailed"));
        }
      })();
    },
    [secretCheck, followSavedNickname, showNotification, t],
  );

  const signOut = useCallback(
    (command: "ms_logout" | "ely_logout", okKey: string, failKey: string) => {
      const call = command === "ms_logout" ? invoke("ms_logout") : invoke("ely_logout");
      call.then(
        async () => {
          await reload();
          showNotification("info", t(okKey));
        },
        (e) => {
          logFailure(command, e);
          showNotification("error", t(failKey));
        },
      );
    },
    [reload, showNotification, t],
  );
  const onMicrosoftLogout = useCallback(
    () => signOut("ms_logout", "app.accounts.toast.msLoggedOut", "app.accounts.toast.msLogoutFailed"),
    [signOut],
  );
  const onElyLogout = useCallback(
    () => signOut("ely_logout", "app.accounts.toast.elyLoggedOut", "app.accounts.toast.elyLogoutFailed"),
    [signOut],
  );

  // ---- Microsoft sign-in ----
  const endMsSignIn = useCallback(() => {
    msStops.current.forEach((stop) => stop());
    msStops.current = [];
    msBusy.current = false;
    setMsLoading(false);
    setMsAuthUrl(null);
  }, []);

  const onMicrosoftLogin = useCallback(() => {
    if (msBusy.current) return;
    msBusy.current = true;
    setMsLoading(true);
    setMsAuthUrl(null);
    const failed = (context: string, e: unknown, reason = "") => {
      console.error(`${context}:`, e);
      endMsSignIn();
      showNotification("error", reason ? `${t("app.accounts.toast.msLoginFailed")} ${reason}` : t("app.accounts.toast.msLoginFailed"));
    };
    msStops.current = [
      listen("ms-login-complete", () => {
        endMsSignIn();
        void reload().then(() => showNotification("success", t("app.accounts.toast.msLoggedIn")));
      }),
      // Every other end of the sign-in (a declined consent, a busy port, the listener's time limit, a
      // failed completion) comes as this event with the back end's text; the page keeps no timer.
      listen("ms-login-failed", (message) => failed("Microsoft sign-in failed", message, message)),
    ];
    (async () => {
      let address: string;
      try {
        address = await invoke("start_ms_oauth", { language });
      } catch (e) {
        failed("start_ms_oauth", e);
        return;
      }
      if (!msBusy.current) return;
      setMsAuthUrl(address);
      try {
        await openUrl(address);
      } catch (e) {
        console.error("Не удалось открыть браузер для Microsoft OAuth:", e);
        endMsSignIn();
        showNotification("error", t("app.accounts.toast.msOpenBrowserFailed"));
      }
    })();
  }, [endMsSignIn, language, reload, showNotification, t]);

  // ---- Ely.by sign-in ----
  const endElySignIn = useCallback(() => {
    elyStops.current.forEach((stop) => stop());
    elyStops.current = [];
    setElyLoading(false);
    setElyAuthUrl(null);
  }, []);

  const onElyLogin = useCallback(() => {
    elyStops.current.forEach((stop) => stop());
    setElyLoading(true);
    setElyAuthUrl(null);
    elyStops.current = [
      // The event names the account only; its record comes from the back end.
      listen("ely-login-complete", () => {
        endElySignIn();
        void reload();
      }),
      listen("ely-login-failed", (message) => {
        endElySignIn();
        showNotification("error", message || t("onboarding.ely.errorGeneric"));
      }),
    ];
    (async () => {
      let address: string;
      try {
        address = await invoke("start_ely_oauth");
      } catch (e) {
        logFailure("start_ely_oauth", e);
        endElySignIn();
        showNotification("error", errorText(e));
        return;
      }
      setElyAuthUrl(address);
      try {
        await openUrl(address);
      } catch (e) {
        console.error("Не удалось открыть браузер для Ely.by OAuth:", e);
        endElySignIn();
        showNotification("error", t("app.accounts.toast.elyOpenBrowserFailed"));
      }
    })();
  }, [endElySignIn, reload, showNotification, t]);

  const onElyPasswordSignedIn = useCallback(() => {
    void reload().then(() => showNotification("success", t("app.accounts.toast.elyLoggedIn")));
  }, [reload, showNotification, t]);

  // Leaving the page ends both sign-ins' listeners.
  useEffect(
    () => () => {
      msStops.current.forEach((stop) => stop());
      elyStops.current.forEach((stop) => stop());
    },
    [],
  );

  const pendingRemoval = useRef<string | null>(null);
  const askRemoval = useCallback((id: string) => {
    setSwitcherOpen(false);
    pendingRemoval.current = id;
    setPendingRemovalId(id);
  }, []);
  const cancelRemoval = useCallback(() => {
    pendingRemoval.current = null;
    setPendingRemovalId(null);
  }, []);
  const confirmRemoval = useCallback(() => {
    const id = pendingRemoval.current;
    pendingRemoval.current = null;
    setPendingRemovalId(null);
    if (id) onRemoveAccount(id);
  }, [onRemoveAccount]);

  const openSwitcher = useCallback(
    (open: boolean) => {
      if (open) {
        invoke("list_launcher_accounts").then(setAccounts, (e) => {
          logFailure("list_launcher_accounts", e);
          setAccounts([]);
        });
      }
      setSwitcherOpen(open);
    },
    [],
  );

  const active = activeAccount(accounts);
  return useMemo<AccountSession>(
    () => ({
      profile,
      setProfile,
      launcherAccounts: accounts,
      nicknameDraft,
      setNicknameDraft,
      isAuthorized: signedIn,
      displayedNickname: displayedNickname(profile),
      profileAvatarInput: avatarIdentity(profile),
      activeAccountKind: accountKind(active?.kind),
      activeAccountId: active?.id ?? null,
      switcherLabel: switcherLabel(accounts, profile),
      elyLoading,
      msLoading,
      elyAuthUrl,
      msAuthUrl,
      addingAccount,
      accountKindShortLabel: (kind: string) => t(kindTextKey(kind)),
      onSaveNickname,
      onMicrosoftLogin,
      onMicrosoftCancel: endMsSignIn,
      onMicrosoftLogout,
      onElyLogin,
      onElyPasswordSignedIn,
      onElyLogout,
      onSwitchAccount,
      onRemoveAccount,
      onAddAccount,
      switcherOpen,
      setSwitcherOpen: openSwitcher,
      pendingRemovalId,
      askRemoval,
      confirmRemoval,
      cancelRemoval,
      reload,
      setLauncherAccounts: setAccounts,
      acceptLoadedProfile,
    }),
    [profile, setProfile, accounts, nicknameDraft, signedIn, active, elyLoading, msLoading, elyAuthUrl, msAuthUrl, addingAccount, t, onSaveNickname, onMicrosoftLogin, endMsSignIn, onMicrosoftLogout, onElyLogin, onElyPasswordSignedIn, onElyLogout, onSwitchAccount, onRemoveAccount, onAddAccount, switcherOpen, openSwitcher, pendingRemovalId, askRemoval, confirmRemoval, cancelRemoval, reload, acceptLoadedProfile],
  );
}

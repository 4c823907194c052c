// The account state the shell owns and the account actions it hands to the title bar's switcher and
// to the accounts manager: loading, switching, adding and removing saved accounts, the two sign-ins
// and sign-outs, and saving the nickname.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke, logFailure } from "../../bridge";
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
import { accountsTabChange, savedNicknameStillCurrent } from "./accountSessionRules";
import { useProviderSignIns } from "./useProviderSignIns";
import { useRemovalConfirm } from "./useRemovalConfirm";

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
  const [addingAccount, setAddingAccount] = useState(false);
  const [switcherOpen, setSwitcherOpen] = useState(false);

  const profileRef = useRef(profile);
  profileRef.current = profile;
  const accountsRef = useRef(accounts);
  accountsRef.current = accounts;
  const lastNormalised = useRef("");
  const adding = useRef(false);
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
          if (savedNicknameStillCurrent(forAccount, activeIdRef.current, draftRef.current, value)) followSavedNickname(value);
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
    const change = accountsTabChange(wasOnAccounts.current, on);
    if (change === "entered") void reload();
    if (change === "left") saveQuietly(profileRef.current.nickname ?? "");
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

  const { elyLoading, msLoading, elyAuthUrl, msAuthUrl, endMsSignIn, onMicrosoftLogin, onMicrosoftLogout, onElyLogin, onElyPasswordSignedIn, onElyLogout } =
    useProviderSignIns(language, reload, showNotification, t);

  const { pendingRemovalId, askRemoval, cancelRemoval, confirmRemoval } = useRemovalConfirm(setSwitcherOpen, onRemoveAccount);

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

// What the page derives from the player profile and the saved accounts. The profile record holds
// tokens: nothing here logs or shows it as a whole.
import type { LauncherAccountListItem, Profile } from "../../bridge/generated";
import type { AvatarIdentity } from "../../components/avatars";

export type AccountKind = "microsoft" | "ely" | "offline";

/** The sections of the accounts manager's settings dialog. */
export type AccountsSection = "platform" | "notifications" | "accounts";

/** The account state and actions the shell keeps (`useAccountSession`) for the switcher and the manager. */
export interface AccountSession {
  profile: Profile;
  setProfile: (profile: Profile) => void;
  launcherAccounts: LauncherAccountListItem[];
  nicknameDraft: string;
  setNicknameDraft: (value: string) => void;
  isAuthorized: boolean;
  displayedNickname: string;
  profileAvatarInput: AvatarIdentity;
  activeAccountKind: AccountKind;
  activeAccountId: string | null;
  switcherLabel: string;
  elyLoading: boolean;
  msLoading: boolean;
  elyAuthUrl: string | null;
  msAuthUrl: string | null;
  addingAccount: boolean;
  accountKindShortLabel: (kind: string) => string;
  onSaveNickname: (nickname: string) => void;
  onMicrosoftLogin: () => void;
  onMicrosoftCancel: () => void;
  onMicrosoftLogout: () => void;
  onElyLogin: () => void;
  /** After a password sign-in the manager ran itself: the reload and its confirmation. */
  onElyPasswordSignedIn: () => void;
  onElyLogout: () => void;
  onSwitchAccount: (id: string) => void;
  onRemoveAccount: (id: string) => void;
  onAddAccount: () => void;
  /** The switcher's dropdown, closed by every account action. */
  switcherOpen: boolean;
  setSwitcherOpen: (open: boolean) => void;
  /** The account whose removal from the switcher waits for confirmation. */
  pendingRemovalId: string | null;
  askRemoval: (id: string) => void;
  confirmRemoval: () => void;
  cancelRemoval: () => void;
  reload: () => Promise<void>;
  /** The shell's start-up answers: the saved accounts and the player profile. */
  setLauncherAccounts: (accounts: LauncherAccountListItem[]) => void;
  acceptLoadedProfile: (profile: Profile) => void;
}

export type { AvatarIdentity } from "../../components/avatars";

export const EMPTY_PROFILE: Readonly<Profile> = Object.freeze({
  nickname: "",
  ely_username: null,
  ely_uuid: null,
  ely_access_token: null,
  ely_client_token: null,
  ely_refresh_token: null,
  ms_access_token: null,
  ms_refresh_token: null,
  ms_id_token: null,
  mc_uuid: null,
  mc_username: null,
  mc_access_token: null,
});

const trimmed = (v: string | null | undefined) => (typeof v === "string" ? v.trim() : "");

/** Signed in with Ely.by or Microsoft: one of the two user names is not blank. */
export function isSignedIn(profile: Profile): boolean {
  return trimmed(profile.ely_username) !== "" || trimmed(profile.mc_username) !== "";
}

export function displayedNickname(profile: Profile): string {
  return trimmed(profile.ely_username) || trimmed(profile.mc_username) || trimmed(profile.nickname);
}

export function activeAccount(accounts: readonly LauncherAccountListItem[]): LauncherAccountListItem | null {
  return accounts.find((a) => a.is_active) ?? null;
}

export function accountKind(kind: string | null | undefined): AccountKind {
  return kind === "microsoft" || kind === "ely" ? kind : "offline";
}

export function kindTextKey(kind: string | null | undefined): string {
  const k = accountKind(kind);
  return k === "microsoft" ? "app.accounts.kindMicrosoft" : k === "ely" ? "app.accounts.kindEly" : "app.accounts.kindOffline";
}

/** The switcher's text: the active account's label, else the shown nickname, else a dash. */
export function switcherLabel(accounts: readonly LauncherAccountListItem[], profile: Profile): string {
  return activeAccount(accounts)?.label || displayedNickname(profile) || "—";
}

export function avatarIdentity(profile: Profile): AvatarIdentity {
  return { nickname: profile.nickname, ely_username: profile.ely_username, ely_uuid: profile.ely_uuid, mc_uuid: profile.mc_uuid };
}

/** The name of a new offline account: the base text and the number it will have in the list. */
export function newAccountName(base: string, savedCount: number): string {
  return `${base} ${savedCount + 1}`;
}

/** Trimmed, lower-cased, every run of white space made one space. */
export function normaliseNickname(nickname: string): string {
  return nickname.trim().toLowerCase().replace(/\s+/g, " ");
}

export const SECRET_NICKNAME = "neco arc";

/** The password sign-in's answer when the Ely.by account asks for its second factor. */
export const ELY_TWO_FACTOR_MARKER = "ELYBY_2FA_REQUIRED";

/** Whether a refused password sign-in asks for the two-factor code (never a text to show). */
export function isTwoFactorRequired(error: string): boolean {
  return error.trim() === ELY_TWO_FACTOR_MARKER;
}

/** The arguments of a password sign-in: the trimmed login, and the code only once one is asked for. */
export function elyPasswordArgs(login: string, password: string, code: string | null): { username: string; password: string; totpToken: string | null } {
  const totp = code?.trim() ?? "";
  return { username: login.trim(), password, totpToken: totp === "" ? null : totp };
}

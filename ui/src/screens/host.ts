// What the shell offers the screens it hosts: shared profile state, pending requests and actions.
// Settings and language reach screens through the contexts of state/contexts.tsx instead. The
// screens import this file, so it imports none of them: every type it names lives here or below.
import type { ProfileSummary } from "../bridge/generated";
import type { AccountSession, AccountsSection } from "./accounts/accountModel";
import type { PlaySession } from "./play/playSession";
import type { PresenceLaunchContext, PresenceRoomContext } from "../platform/presence";

export type TabId = "play" | "settings" | "mods" | "modpacks" | "rooms" | "friends" | "accounts";

export type NotificationKind = "info" | "success" | "warning" | "error";
export type ShowNotification = (kind: NotificationKind, message: string, options?: { sound?: boolean; action?: { label: string; run: () => void } }) => void;

export interface DownloadJobOperations {
  register(job: { id: string; label: string; kind: "version" | "mod" | "modpack"; percent?: number | null }): void;
  update(id: string, percent: number | null): void;
  /** The job ended well: its card shows it done, then leaves. */
  finish(id: string): void;
  /** The job ended without finishing (cancelled, failed): its card leaves at once. */
  remove?(id: string): void;
  makeId(prefix: string): string;
}

/** What the accounts manager gets: the shell's account session and the product tour's requests. */
export type AccountsManagerProps = Omit<
  AccountSession,
  "switcherOpen" | "setSwitcherOpen" | "pendingRemovalId" | "askRemoval" | "confirmRemoval" | "cancelRemoval" | "reload" | "switcherLabel" | "setLauncherAccounts" | "acceptLoadedProfile"
> & {
  /** The app root's toast function. */
  showNotification: ShowNotification;
  tourAccountsSection?: AccountsSection | null;
  tourForceSettingsOpen?: boolean;
  /** Whether the product tour runs. */
  tourActive?: boolean;
};

export type UpdateStatus = "idle" | "checking" | "downloading" | "installing" | "available" | "up-to-date" | "error";

/** The shell's update flow, when it has one. */
export interface UpdateOffer {
  status: UpdateStatus;
  version: string | null;
  downloadPercent: number | null;
  onCheckUpdate: () => void;
  onPreviewUpdatePopup?: () => void;
  onInstallUpdate?: () => void;
}

/** What the shell uses of the Modpacks tab's own navigation. */
export interface ModpackNavigationHandle {
  setActiveView(view: string): void;
  goToList(): void;
}

/** What the rooms tab needs of the shell besides the shared state. */
export interface RoomsHosting {
  language: string;
  minecraftAccountKind: string;
  onPresenceContextChange(context: PresenceRoomContext | null): void;
  onRoomLaunchContextChange(context: PresenceLaunchContext | null): void;
  onOpenAccounts(): void;
}

export interface ScreenHost {
  rooms: RoomsHosting;
  activeTab: TabId;
  /** The profile list once it has loaded, else empty. */
  profiles: ProfileSummary[];
  selectedProfileId: string | null;
  launchProfile(profile: ProfileSummary): void;
  /** The Play tab's version list, install and game run, kept by the shell. */
  play: PlaySession;
  /** Makes a profile the active one (and tells the back end). */
  selectProfile(profile: ProfileSummary): void;
  /** Opens the Modpacks tab, on a profile when one is given. */
  openModpacksTab(profile?: ProfileSummary): void;
  /** A ".mrpack" file waiting to be imported, and its consumption by the Modpacks tab. */
  openedMrpackPath: string | null;
  consumeOpenedMrpackPath(): void;
  /** A profile whose settings view the Modpacks tab opens when it next shows. */
  requestedProfileSettingsId: string | null;
  applyRequestedProfileSettings(): void;
  showNotification: ShowNotification;
  /** The account state and actions the shell owns, for the accounts manager. */
  accounts: AccountsManagerProps;
  downloads: DownloadJobOperations;
  /** The Settings tab's sub-tab, kept by the shell (and in the navigation history). */
  settingsTab: "game" | "versions" | "launcher";
  setSettingsTab(tab: "game" | "versions" | "launcher"): void;
  /** The order of the four movable sidebar tabs. */
  sidebarOrder: readonly string[];
  setSidebarOrder(order: string[]): void;
  /** Plays the tab-switch sound unless the interface sounds are off. */
  playTabSwitch(): void;
  /** True when the tab fills a split-view pane. */
  fillPane?: boolean;
  /** Keyboard shortcut handles of the Play and Modpacks tabs; a registration replaces the last. */
  registerConsoleHotkeys(handles: { copyConsole?: () => void; toggleConsoleDetached?: () => void; consoleShown?: () => boolean } | null): void;
  registerModpackHotkeys(handles: { openCreate?: () => void; openImport?: () => void } | null): void;
  /** The Modpacks tab's view: its navigation handle, the view it reports, and one the shell asks for. */
  registerModpackNavigation(handle: ModpackNavigationHandle | null): void;
  reportModpackView(view: string): void;
  requestedModpackView: string | null;
  applyRequestedModpackView(): void;
  /** Pins a profile to the sidebar, or unpins it (at most three). */
  togglePinInSidebar(id: string): void;
  isPinnedInSidebar(id: string): boolean;
  /** The Modpacks tab's changes of the list and the selection, shared with the other tabs. */
  replaceProfiles(list: ProfileSummary[]): void;
  setSelectedProfile(profile: ProfileSummary | null): void;
  showProfileInfo(profile: ProfileSummary): void;
  playSelectedProfile(): void;
  openModsTab(): void;
  /** The title of the project the catalog shows, or null (the Discord activity names it). */
  setCatalogTitle(title: string | null): void;
  openRoomsTab(): void;
  openAccountsTab(): void;
  /** The launcher's own update flow, for the Settings tab's updates block. */
  update?: UpdateOffer;
}

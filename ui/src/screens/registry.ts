// The tabs the shell hosts, in one list: the shell renders whatever is listed here. Each entry maps
// the shell's offer to the screen's own properties.
import { createElement, lazy, type ComponentType, type ReactNode } from "react";
import type { ProfileSummary } from "../bridge/generated";
import type { ScreenHost, TabId } from "./host";
import type { PresenceLaunchContext } from "../platform/presence";
import { PlayTab } from "./PlayTab";
import { AchievementsPanel } from "./platform/AchievementsPanel";
import { AccountsManager } from "./accounts/AccountsManager";
import { withProfileConsole } from "./console/withProfileConsole";
import { ErrorBoundary } from "../components/ErrorBoundary";
import type { ModpackView } from "./modpacks/ModpackTab";

export type { ScreenHost, TabId } from "./host";

export interface ScreenEntry {
  id: TabId;
  /** Dictionary key of the tab's title. */
  titleKey: string;
  /** Loaded from its own script file on first use. */
  lazy: boolean;
  /** Mounted for the whole life of the main screen and only hidden while another tab is active. */
  keepMounted: boolean;
  render(host: ScreenHost): ReactNode;
}

/** The achievements on a user's profile card, wherever the card opens (friends, room members). */
const profileCardAchievements = (userId: string) => createElement(AchievementsPanel, { userId, compact: true });

function screen<P extends object>(entry: {
  id: TabId;
  titleKey: string;
  component: ComponentType<P>;
  props: (host: ScreenHost) => P;
  lazy?: boolean;
  keepMounted?: boolean;
}): ScreenEntry {
  const Component = entry.component;
  return {
    id: entry.id,
    titleKey: entry.titleKey,
    lazy: entry.lazy ?? false,
    keepMounted: entry.keepMounted ?? false,
    // A tab that fails to draw shows its message in its own place; a tab kept mounted shows it only
    // while it is the active one.
    render: (host) =>
      createElement(ErrorBoundary, { area: `${entry.id} tab`, hidden: entry.keepMounted === true && host.activeTab !== entry.id }, createElement(Component, entry.props(host))),
  };
}

const SettingsTab = lazy(() => import("./settings/SettingsTab").then((m) => ({ default: m.SettingsTab })));
const RoomsTab = lazy(() => import("./rooms/RoomsTab").then((m) => ({ default: m.RoomsTab })));
const ModpackTab = lazy(() => import("./modpacks/ModpackTab").then((m) => ({ default: withProfileConsole(m.ModpackTab) })));
const ModsTab = lazy(() => import("./mods/ModsTab").then((m) => ({ default: m.ModsTab })));
const FriendsTab = lazy(() => import("./friends/FriendsTab").then((m) => ({ default: m.FriendsTab })));

export const SCREENS: readonly ScreenEntry[] = [
  screen({
    id: "play",
    titleKey: "app.sidebar.play",
    component: PlayTab,
    props: (h) => ({
      session: h.play,
      profiles: h.profiles,
      selectedProfileId: h.selectedProfileId,
      onSelectProfile: h.selectProfile,
      onPlayProfile: h.launchProfile,
      onOpenModpacks: h.openModpacksTab,
      showNotification: h.showNotification,
      fillPane: h.fillPane,
      onRegisterConsoleHotkeys: h.registerConsoleHotkeys,
    }),
  }),
  screen({
    id: "settings",
    titleKey: "app.sidebar.settings",
    component: SettingsTab,
    lazy: true,
    props: (h) => ({
      profileId: h.selectedProfileId,
      settingsTab: h.settingsTab,
      setSettingsTab: h.setSettingsTab,
      sidebarOrder: h.sidebarOrder,
      setSidebarOrder: h.setSidebarOrder,
      showNotification: h.showNotification,
      playTabSwitch: h.playTabSwitch,
      fillPane: h.fillPane,
      update: h.update,
    }),
  }),
  screen({
    id: "mods",
    titleKey: "app.sidebar.mods",
    component: ModsTab,
    lazy: true,
    props: (h) => {
      const profile = h.profiles.find((p) => p.id === h.selectedProfileId) ?? null;
      return {
        showNotification: h.showNotification,
        activeProfileId: profile?.id ?? null,
        activeProfileGameVersion: profile?.game_version ?? null,
        activeProfileLoader: profile?.loader ?? null,
        fillPane: h.fillPane,
        downloads: h.downloads,
        onSelectedModTitleChange: h.setCatalogTitle,
        // A modpack imported from the catalog joins the list, becomes the selection and opens.
        onOpenModpacksTab: (imported: ProfileSummary) => {
          h.replaceProfiles([...h.profiles.filter((p) => p.id !== imported.id), imported]);
          h.openModpacksTab(imported);
        },
        onModpackImportedHere: (imported: ProfileSummary) => {
          h.replaceProfiles([...h.profiles.filter((p) => p.id !== imported.id), imported]);
          h.selectProfile(imported);
        },
      };
    },
  }),
  screen({
    id: "modpacks",
    titleKey: "app.sidebar.modpacks",
    component: ModpackTab,
    lazy: true,
    props: (h) => ({
      openedMrpackPath: h.openedMrpackPath,
      onOpenedMrpackPathConsumed: h.consumeOpenedMrpackPath,
      requestedProfileSettingsId: h.requestedProfileSettingsId,
      onRequestedProfileSettingsApplied: h.applyRequestedProfileSettings,
      initialProfiles: h.profiles,
      initialSelectedProfileId: h.selectedProfileId,
      onProfilesChange: h.replaceProfiles,
      onProfileSelectionChange: h.setSelectedProfile,
      onShowProfileInfo: h.showProfileInfo,
      onPlaySelectedProfile: h.playSelectedProfile,
      onOpenModsTab: h.openModsTab,
      showNotification: h.showNotification,
      downloads: h.downloads,
      onTogglePinInSidebar: (p) => h.togglePinInSidebar(p.id),
      isPinnedInSidebar: h.isPinnedInSidebar,
      onRegisterModpackHotkeys: h.registerModpackHotkeys,
      onRegisterModpackNavigation: h.registerModpackNavigation,
      onActiveViewChange: h.reportModpackView,
      requestedModpackView: h.requestedModpackView as ModpackView | null,
      onRequestedModpackViewApplied: h.applyRequestedModpackView,
    }),
  }),
  screen({
    id: "friends",
    titleKey: "app.sidebar.friends",
    component: FriendsTab,
    lazy: true,
    props: (h) => ({
      showNotification: h.showNotification,
      onOpenRooms: h.openRoomsTab,
      onOpenAccounts: h.openAccountsTab,
      renderAchievements: profileCardAchievements,
    }),
  }),
  screen({
    id: "rooms",
    titleKey: "app.sidebar.rooms",
    component: RoomsTab,
    lazy: true,
    keepMounted: true,
    props: (h) => ({
      ...h.rooms,
      tabActive: h.activeTab === "rooms",
      showNotification: h.showNotification,
      gameStatus: h.play.gameStatus,
      onLaunchToServer: (address: string, options: { requireOnlineAccount: boolean; presenceContext: PresenceLaunchContext }) =>
        h.play.launchToServer(address, { requireOnlineAccount: options.requireOnlineAccount, presenceContext: { ...options.presenceContext } }),
      onApplyRoomGameSettings: ({ loader, gameVersion }: { loader: string; gameVersion: string }) =>
        h.play.selectVersionFor(loader as Parameters<typeof h.play.selectVersionFor>[0], gameVersion),
      renderAchievements: profileCardAchievements,
    }),
  }),
  screen({ id: "accounts", titleKey: "app.accounts.manageAll", component: AccountsManager, props: (h) => h.accounts }),
];

export function screenFor(id: TabId): ScreenEntry | undefined {
  return SCREENS.find((s) => s.id === id);
}

// What the screens get from the shell: the settings context and the screen host.
import { useMemo } from "react";
import type { SettingsContextValue } from "../state/contexts";
import { makeDownloadJobId } from "../state/downloadJobs";
import type { ScreenHost } from "../screens/registry";
import { playSound, SOUNDS } from "./sounds";
import { toSelectedProfile } from "./useProfiles";
import type { ShellState } from "./useShellState";
import type { ShellNavigation } from "./useShellNavigation";
import type { ShellSession } from "./useShellSession";
import type { ShellStartup } from "./useShellStartup";

export function useScreenHost(shell: ShellState, navigation: ShellNavigation, session: ShellSession, startup: ShellStartup) {
  const { store, settings, downloads, systemMemoryGb, lang, activeTab, sidebarOrder, setSidebarOrder, settingsTab, setSettingsTab, tourActive, tourAccountsSection, tourForceSettingsOpen, setInfoProfile, openedMrpackPath, setOpenedMrpackPath, requestedProfileSettingsId, setRequestedProfileSettingsId, setCatalogTitle, setActiveTab, showNotification, accounts, updateSettings, profiles, profilesLoaded, setSelected, selectLocally, replaceProfiles, selectedProfileId } = shell;
  const { setModpackView, modpackNavigation, requestedModpackView, setRequestedModpackView, nav, openTab } = navigation;
  const { game, setPresenceLaunchContext, updates } = session;
  const { setRoomContext, launchProfile, playSelectedProfile } = startup;

  // ---- what the screens get ----

  const settingsValue = useMemo<SettingsContextValue>(
    () => ({ settings, updateSettings, systemMemoryGb }),
    [settings, updateSettings, systemMemoryGb],
  );

  const host = useMemo<ScreenHost>(
    () => ({
      activeTab,
      profiles: profilesLoaded ? profiles : [],
      selectedProfileId,
      launchProfile: (profile) => void launchProfile(profile),
      play: game.play,
      selectProfile: selectLocally,
      openModpacksTab: (profile) => {
        if (profile) selectLocally(profile);
        openTab("modpacks");
      },
      openedMrpackPath,
      consumeOpenedMrpackPath: () => setOpenedMrpackPath(null),
      requestedProfileSettingsId,
      applyRequestedProfileSettings: () => setRequestedProfileSettingsId(null),
      showNotification,
      accounts: { ...accounts, showNotification, tourAccountsSection, tourForceSettingsOpen, tourActive },
      downloads: {
        register: downloads.register,
        update: downloads.update,
        finish: downloads.finish,
        remove: downloads.remove,
        makeId: makeDownloadJobId,
      },
      settingsTab,
      setSettingsTab,
      sidebarOrder,
      setSidebarOrder,
      registerConsoleHotkeys: nav.registerConsoleHotkeys,
      registerModpackHotkeys: nav.registerModpackHotkeys,
      registerModpackNavigation: (handle) => {
        modpackNavigation.current = handle;
      },
      reportModpackView: setModpackView,
      requestedModpackView,
      applyRequestedModpackView: () => setRequestedModpackView(null),
      togglePinInSidebar: nav.togglePin,
      isPinnedInSidebar: nav.isPinned,
      playTabSwitch: () => {
        if (store.getSnapshot()?.ui_sounds_enabled !== false) playSound(SOUNDS.tabSwitch.url, SOUNDS.tabSwitch.volume);
      },
      replaceProfiles,
      setSelectedProfile: (profile) => setSelected(toSelectedProfile(profile)),
      showProfileInfo: setInfoProfile,
      playSelectedProfile,
      openModsTab: () => openTab("mods"),
      setCatalogTitle,
      openRoomsTab: () => setActiveTab("rooms"),
      openAccountsTab: () => setActiveTab("accounts"),
      update: updates.offer,
      rooms: {
        language: lang.language,
        minecraftAccountKind: accounts.activeAccountKind ?? "offline",
        onPresenceContextChange: setRoomContext,
        onRoomLaunchContextChange: (c) => setPresenceLaunchContext(c ? { ...c } : null),
        onOpenAccounts: () => setActiveTab("accounts"),
      },
    }),
    [lang.language, setPresenceLaunchContext, updates.offer, openTab, activeTab, profilesLoaded, profiles, selectedProfileId, launchProfile, game.play, selectLocally, openedMrpackPath, requestedProfileSettingsId, showNotification, downloads, settingsTab, sidebarOrder, setSidebarOrder, store, nav.registerConsoleHotkeys, nav.registerModpackHotkeys, requestedModpackView, nav.togglePin, nav.isPinned, replaceProfiles, setSelected, playSelectedProfile, setActiveTab, accounts, tourAccountsSection, tourForceSettingsOpen, tourActive],
  );

  return { settingsValue, host };
}

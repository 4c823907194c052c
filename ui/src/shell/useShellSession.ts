// The shell's game session and what hangs on it: the pinned profiles' menu and the launcher's
// update flow, which waits while the game runs.
import { useRef, useSyncExternalStore } from "react";
import { invoke, logFailureOf } from "../bridge";
import { translatorFor } from "../i18n";
import { jobRuns } from "../state/downloadJobs";
import { useGameSession } from "./useGameSession";
import { useUpdateFlow } from "./useUpdateFlow";
import { usePinnedProfileMenu } from "./PinnedProfileMenu";
import type { ShellState } from "./useShellState";
import type { ShellNavigation } from "./useShellNavigation";

export function useShellSession(shell: ShellState, navigation: ShellNavigation) {
  const { store, settings, downloads, lang, setInfoProfile, showNotification, accounts, profiles, selectedProfile, setSelected, selectLocally, replaceProfiles, selectedProfileId } = shell;
  const { nav, openTab } = navigation;

  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;
  const selectedProfileRef = useRef(selectedProfileId);
  selectedProfileRef.current = selectedProfileId;
  const game = useGameSession({
    translator: () => translatorFor(lang.current()),
    showNotification,
    downloads,
    setSelected,
    settings,
    language: lang.language,
    selectedProfile,
    nickname: () => accounts.profile.nickname ?? "",
    activeAccountKind: () => accounts.activeAccountKind,
    profiles: () => profilesRef.current,
    replaceProfiles,
    openPlayTab: () => openTab("play"),
  });
  const { listenToGame, setPresenceLaunchContext } = game;
  const pinnedMenu = usePinnedProfileMenu({
    showNotification,
    translator: () => translatorFor(lang.current()),
    showInfo: setInfoProfile,
    openInModpacks: (profile) => {
      selectLocally(profile);
      openTab("modpacks");
    },
    togglePin: nav.togglePin,
    profiles: () => profilesRef.current,
    replaceProfiles,
    selectedProfileId: () => selectedProfileRef.current,
    clearSelection: () => {
      setSelected(null);
      invoke("set_selected_profile", { id: null }).catch(logFailureOf("set_selected_profile"));
    },
  });
  const gameStatusRef = useRef(game.gameStatus);
  gameStatusRef.current = game.gameStatus;
  const updates = useUpdateFlow({
    settings,
    currentSettings: () => store.getSnapshot(),
    gameRunning: () => gameStatusRef.current === "running",
    showNotification,
    translator: () => translatorFor(lang.current()),
  });
  // The console may leave for its own window while it is shown on launch or a version installs.
  const versionInstallRuns = useSyncExternalStore(downloads.subscribe, () => downloads.getSnapshot().some((j) => j.kind === "version" && jobRuns(j)));

  return { game, listenToGame, setPresenceLaunchContext, pinnedMenu, updates, versionInstallRuns };
}

export type ShellSession = ReturnType<typeof useShellSession>;

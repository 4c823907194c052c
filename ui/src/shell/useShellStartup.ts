// The shell's start-up in its order: the listeners and the requests waiting from before the page
// (a profile to launch, a pack to open), the Discord presence, the platform's loops, the install
// progress and the player profile, and a pending launch once its profile is loaded.
import { useCallback, useEffect, useRef, useState } from "react";
import { app, invoke, listen, logFailure, logFailureOf } from "../bridge";
import { normaliseSystemMemoryGb } from "../state/settings";
import { presenceCall } from "./presence";
import type { PresenceRoomContext } from "../platform/presence";
import { armSoundPreload } from "./sounds";
import { decideSocialPrompt } from "./socialPrompt";
import { EMPTY_PROFILE } from "../screens/accounts/accountModel";
import { usePlatformLoops } from "../platform/usePlatformLoops";
import { trimmedText, settingsTabReloads } from "./shellRules";
import type { ShellState } from "./useShellState";
import type { ShellNavigation } from "./useShellNavigation";
import type { ShellSession } from "./useShellSession";

export function useShellStartup(shell: ShellState, navigation: ShellNavigation, session: ShellSession) {
  const { store, settings, setSystemMemoryGb, lang, t, screen, activeTab, setSocialCards, pendingProfileId, setPendingProfileId, setOpenedMrpackPath, setLauncherVersion, catalogTitle, showNotification, setLauncherAccounts, setPlayerProfile, profiles, profilesLoaded, selectedProfile, loadProfiles, selectedProfileId } = shell;
  const { openTab } = navigation;
  const { game, listenToGame } = session;

  // The Settings tab shows the selected profile's effective values.
  const settingsTabSeen = useRef<{ active: boolean; profileId: string | null }>({ active: false, profileId: null });
  useEffect(() => {
    const active = activeTab === "settings" && screen === "main";
    const before = settingsTabSeen.current;
    settingsTabSeen.current = { active, profileId: selectedProfileId };
    if (settingsTabReloads(before, active, selectedProfileId)) void store.load(selectedProfileId);
  }, [activeTab, selectedProfileId, screen, store]);

  const openMrpack = useCallback(
    (path: unknown) => {
      const trimmed = trimmedText(path);
      if (!trimmed) return;
      openTab("modpacks");
      setOpenedMrpackPath(trimmed);
    },
    [openTab],
  );

  // ---- start-up, in the shell's order ----

  useEffect(() => {
    const suppressContextMenu = (e: Event) => e.preventDefault();
    document.addEventListener("contextmenu", suppressContextMenu, true);
    invoke("list_launcher_accounts").then(
      (accounts) => setLauncherAccounts(accounts),
      (e) => {
        logFailure("list_launcher_accounts", e);
        setLauncherAccounts([]);
      },
    );
    const disarmSounds = armSoundPreload();
    app.getVersion().then(
      (v) => setLauncherVersion(trimmedText(v) || null),
      (e) => {
        logFailure("plugin:app|version", e);
        setLauncherVersion(null);
      },
    );
    const stops = [listenToGame()];

    void store.load().then(() =>
      invoke("get_system_memory_gb").then(
        (v) => setSystemMemoryGb(normaliseSystemMemoryGb(v)),
        (e) => {
          logFailure("get_system_memory_gb", e);
          setSystemMemoryGb(16);
        },
      ),
    );
    const card = decideSocialPrompt();
    if (card) setSocialCards([card]);

    loadProfiles();

    invoke("take_pending_profile_launch").then((id) => {
      const trimmed = trimmedText(id);
      if (trimmed) setPendingProfileId(trimmed);
    }, logFailureOf("take_pending_profile_launch"));
    stops.push(
      listen("profile-launch-request", (payload) => {
        const id = trimmedText(payload?.profile_id);
        if (id) setPendingProfileId(id);
      }),
    );
    invoke("take_pending_mrpack_open").then(openMrpack, logFailureOf("take_pending_mrpack_open"));
    stops.push(listen("mrpack-open-request", (payload) => openMrpack(payload?.path)));

    return () => {
      stops.forEach((stop) => stop());
      document.removeEventListener("contextmenu", suppressContextMenu, true);
      disarmSounds();
    };
  }, [listenToGame, loadProfiles, openMrpack, store, setLauncherAccounts]);

  // Discord presence, recomputed whenever what it shows changes.
  const discordEnabled = settings ? settings.discord_rpc_enabled : true;
  const gameStatus = game.gameStatus;
  const playLoader = game.play.loader;
  const playVersionId = game.play.selectedVersion?.id ?? null;
  useEffect(() => {
    const call = presenceCall({ enabled: discordEnabled, gameStatus, activeTab, selectedProfile, catalogTitle, playLoader, playVersionId }, t);
    if (call.cmd === "discord_presence_clear") invoke("discord_presence_clear").catch(logFailureOf("discord_presence_clear"));
    else invoke("discord_presence_update", call.args).catch(logFailureOf("discord_presence_update"));
  }, [discordEnabled, gameStatus, activeTab, selectedProfile, catalogTitle, playLoader, playVersionId, t]);

  // The platform: socket, presence, launcher session and play-time reports while signed in.
  // The rooms tab reports the selected room for presence; it stays mounted, so this lives as long.
  const [roomContext, setRoomContext] = useState<PresenceRoomContext | null>(null);
  usePlatformLoops({ gameStatus, activeTab, profileName: selectedProfile?.name ?? null, room: roomContext, launch: game.presenceLaunchContext });

  // The rest of start-up: install progress and the player profile.
  const { listenToProgress } = game;
  useEffect(() => {
    const stop = listenToProgress();
    invoke("get_profile").then(
      (profile) => setPlayerProfile(profile),
      (e) => {
        logFailure("get_profile", e);
        setPlayerProfile(EMPTY_PROFILE);
      },
    );
    return stop;
  }, [listenToProgress, setPlayerProfile]);

  // A pending profile launch runs as soon as its profile is in the loaded list.
  const { launchProfile } = game;
  useEffect(() => {
    if (!pendingProfileId || !profilesLoaded) return;
    const profile = profiles.find((p) => p.id === pendingProfileId);
    if (!profile) return;
    setPendingProfileId(null);
    void launchProfile(profile);
  }, [pendingProfileId, profilesLoaded, profiles, launchProfile]);

  // The active profile plays through the Play tab's main action: its version and loader are the
  // ones the tab follows, installed first when they are not.
  const { mainAction } = game.play;
  const playSelectedProfile = useCallback(() => {
    if (!selectedProfile) showNotification("warning", lang.t("app.warnings.selectProfileFirst"));
    else mainAction();
  }, [mainAction, selectedProfile, showNotification, lang.t]);

  return { gameStatus, setRoomContext, launchProfile, playSelectedProfile };
}

export type ShellStartup = ReturnType<typeof useShellStartup>;

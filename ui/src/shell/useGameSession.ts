// The game's state as the shell keeps it for every tab: the Play tab's version list and selection,
// what is installed, the install with its pause and cancel, the launches, the stop, the game's end
// and its play-time reports.
import { reportLaunched } from "../platform/presence";
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, listen } from "../bridge";
import type { DownloadProgress, ProfileSummary } from "../bridge/generated";
import { launchVersionId, launchVersionUrl, type Loader } from "../screens/play/playRules";
import type { GameStatus, LaunchToServerOptions, PlaySession } from "../screens/play/playSession";
import { consoleStore } from "../screens/console/consoleStore";
import { applyPlaytime, exitNotice, statusAfterExit, versionIdForProfile } from "./launchActions";
import { MemoryCache } from "../components";
import { toSelectedProfile } from "./useProfiles";
import type { GameSessionDeps } from "./gameSessionDeps";
import { OFFLINE_JOIN_REFUSED, type LaunchContext } from "./gameSessionRules";
import { useVersionList } from "./useVersionList";
import { useVersionInstall, VERSION_INSTALL_CONSOLE } from "./useVersionInstall";

export type { GameSessionDeps };
export { VERSION_INSTALL_CONSOLE };

export function useGameSession(deps: GameSessionDeps) {
  const live = useRef(deps);
  live.current = deps;
  const { settings, language, selectedProfile } = deps;

  // ---- the version list and what is installed ----
  const {
    showSnapshots, showAlpha, loader, setLoader, versions, versionsLoading, selectedVersion, setSelectedVersionState, setSelectedVersion,
    setInstalledIds, setLoaderGameVersions, loaderProfileId, setLoaderProfileId, pendingRequest, reloadVersions, installed, pickerIds,
    pinnedLoader,
  } = useVersionList(live, settings, language, selectedProfile);

  // ---- the game ----
  const [gameStatus, setGameStatus] = useState<GameStatus>("idle");
  const statusRef = useRef(gameStatus);
  statusRef.current = gameStatus;
  const [launching, setLaunching] = useState(false);
  const [stopping, setStopping] = useState(false);
  // A launch under way from its first step, before the flag shows it.
  const launchBusy = useRef(false);
  const stoppingRef = useRef(false);
  const launchedHere = useRef(false);
  /** The running game was started by an earlier run of the launcher and taken back by this one. */
  const takenBack = useRef(false);
  // Its console's first line waits for the profile the console shows.
  const [takenBackNote, setTakenBackNote] = useState(false);
  const launchTime = useRef<number | null>(null);
  const launchContext = useRef<LaunchContext | null>(null);
  const lastLine = useRef<string | null>(null);
  const [consoleProfileId, setConsoleProfileId] = useState<string | null>(null);
  const consoleProfileRef = useRef(consoleProfileId);
  consoleProfileRef.current = consoleProfileId;
  const [consoleShown, setConsoleShown] = useState(false);
  const [consoleAsked, setConsoleAsked] = useState(false);

  // What the actions read at the time they run.
  const now = useRef({ selectedVersion, loader, installed, loaderProfileId, pinnedLoader, settings });
  now.current = { selectedVersion, loader, installed, loaderProfileId, pinnedLoader, settings };

  const t = () => live.current.translator();

  // A game taken back: its earlier output went to the launcher that started it; what it writes to
  // its own log from now on comes as its lines, into the console of the profile shown, in the
  // language of the settings once they are read.
  const takenBackProfile = selectedProfile?.id ?? null;
  const settingsRead = settings != null && (!settings.interface_language || settings.interface_language === language);
  useEffect(() => {
    if (!takenBackNote || !takenBackProfile || !settingsRead) return;
    setTakenBackNote(false);
    if (!takenBack.current) return;
    setConsoleProfileId(takenBackProfile);
    consoleStore.setConsoleProfile(takenBackProfile);
    consoleStore.append(takenBackProfile, t()("app.gameConsole.takenBack"), "stdout");
    consoleStore.flush();
  }, [takenBackNote, takenBackProfile, settingsRead, language]);

  const { install, installRef, progress, runInstall, pauseInstall, resumeInstall, cancelInstall } = useVersionInstall({
    live, now, t, setConsoleProfileId, setConsoleShown, setInstalledIds, setLoaderProfileId, setLoaderGameVersions,
  });

  /** The launched profile's console: the run starts, and the console shows when the setting asks. */
  const beginConsoleRun = useCallback((profileId: string | null) => {
    if (profileId) {
      setConsoleProfileId(profileId);
      consoleStore.setConsoleProfile(profileId);
      consoleStore.startRun(profileId);
    }
    lastLine.current = null;
    setConsoleAsked(false);
    if (now.current.settings?.show_console_on_launch === true) {
      setConsoleShown(true);
      consoleStore.setContext({ consoleShown: true });
    }
  }, []);

  /** A launch that failed: the game's lines no longer go to the profile it was meant for. */
  const clearConsoleProfile = useCallback(() => {
    setConsoleProfileId(null);
    consoleStore.setConsoleProfile(null);
  }, []);

  /** The rooms tab's room-world context replaces (or, with null, clears) what the game was started for. */
  const setPresenceLaunchContext = useCallback((context: LaunchContext | null) => {
    launchContext.current = context;
  }, []);

  const markLaunched = useCallback((context: LaunchContext) => {
    launchedHere.current = true;
    takenBack.current = false;
    launchTime.current = Date.now();
    launchContext.current = context;
    setGameStatus("running");
  }, []);

  /** Steps shared by the Play-tab launch and the server launch, up to the launch command. */
  const prepareLaunch = useCallback(async () => {
    const { selectedVersion: record, loader: l, loaderProfileId: profileId } = now.current;
    if (!record) throw new Error(t()("app.warnings.needMinecraftVersion"));
    await invoke("set_profile", { nickname: live.current.nickname() });
    const versionUrl = launchVersionUrl(l, record);
    const versionId = launchVersionId(l, record, profileId);
    let consoleProfile = live.current.selectedProfile?.id ?? null;
    if (!consoleProfile) consoleProfile = (await invoke("get_selected_profile").catch(() => null))?.id ?? null;
    beginConsoleRun(consoleProfile);
    setLaunching(true);
    return { versionId, versionUrl };
  }, [beginConsoleRun]);

  const launchFromPlayTab = useCallback(async () => {
    if (!now.current.selectedVersion || installRef.current.installing || launchBusy.current || stoppingRef.current) return;
    launchBusy.current = true;
    try {
      const { versionId, versionUrl } = await prepareLaunch();
      await invoke("launch_game", { versionId, versionUrl });
      reportLaunched();
      markLaunched({ kind: "modpack", startedAt: new Date().toISOString() });
    } catch (e) {
      clearConsoleProfile();
      console.error("Ошибка запуска игры:", e);
      live.current.showNotification("error", t()("app.errors.launchError", { msg: errorText(e) }));
    } finally {
      launchBusy.current = false;
      setLaunching(false);
    }
  }, [prepareLaunch, markLaunched, clearConsoleProfile]);

  const launchToServer = useCallback(
    async (address: string, options: LaunchToServerOptions = {}) => {
      const { selectedVersion: record, installed: ready } = now.current;
      const tr = t();
      if (!record) throw new Error(tr("app.warnings.needMinecraftVersion"));
      if (!ready) throw new Error(tr("app.warnings.needInstalledVersion"));
      if (statusRef.current === "running" || launchBusy.current) throw new Error(tr("app.warnings.closeGameFirst"));
      const kind = live.current.activeAccountKind() ?? "offline";
      if (options.requireOnlineAccount && kind === "offline") throw new Error(OFFLINE_JOIN_REFUSED);
      launchBusy.current = true;
      try {
        const { versionId, versionUrl } = await prepareLaunch();
        console.info("[LaunchToServer]", { versionId, versionUrl, serverAddress: address, activeAccountKind: kind });
        await invoke("launch_game", { versionId, versionUrl, serverAddress: address });
        reportLaunched();
        markLaunched(options.presenceContext ?? { kind: "server", serverAddress: address, startedAt: new Date().toISOString() });
      } catch (e) {
        clearConsoleProfile();
        throw e;
      } finally {
        launchBusy.current = false;
        setLaunching(false);
      }
    },
    [prepareLaunch, markLaunched, clearConsoleProfile],
  );

  /** Launches one profile with its own version and loader (pins, recent cards, a second start). */
  const launchProfile = useCallback(
    async (profile: ProfileSummary) => {
      const { setSelected, showNotification } = live.current;
      const tr = t();
      try {
        await invoke("set_selected_profile", { id: profile.id });
        setSelected(toSelectedProfile(profile));
        const versionId = await versionIdForProfile(profile, (cmd, args) => invoke(cmd, args), {
          fabricNotInstalled: tr("app.pinnedProfiles.fabricNotInstalled"),
          quiltNotInstalled: tr("app.pinnedProfiles.quiltNotInstalled"),
        });
        beginConsoleRun(profile.id);
        setLaunching(true);
        launchBusy.current = true;
        await invoke("launch_game", { versionId, versionUrl: null });
        reportLaunched();
        markLaunched({ kind: "modpack", startedAt: new Date().toISOString() });
      } catch (e) {
        clearConsoleProfile();
        showNotification("error", tr("app.errors.launchError", { msg: errorText(e) }));
      } finally {
        launchBusy.current = false;
        setLaunching(false);
      }
    },
    [beginConsoleRun, markLaunched, clearConsoleProfile],
  );

  const stopGame = useCallback(async () => {
    if (statusRef.current !== "running" || stoppingRef.current) return;
    stoppingRef.current = true;
    setStopping(true);
    try {
      await invoke("stop_game");
      launchedHere.current = false;
      takenBack.current = false;
      launchContext.current = null;
      setGameStatus("stopped");
    } catch (e) {
      console.error("Ошибка остановки игры:", e);
      live.current.showNotification("error", t()("app.errors.stopError", { msg: errorText(e) }));
    } finally {
      stoppingRef.current = false;
      setStopping(false);
    }
  }, []);

  const mainAction = useCallback(() => {
    const { selectedVersion: record, installed: ready } = now.current;
    // The button reads "Stop" while the game runs, whatever version is picked.
    if (statusRef.current === "running" || stoppingRef.current) {
      void stopGame();
      return;
    }
    if (!record) return;
    if (!ready) {
      if (!installRef.current.installing) void runInstall(false);
      return;
    }
    void launchFromPlayTab();
  }, [stopGame, runInstall, launchFromPlayTab]);

  const selectVersionFor = useCallback(
    (forLoader: Loader, gameVersion: string) => {
      if (forLoader === now.current.loader && versions.loader === forLoader) {
        const found = versions.list.find((r) => r.id === gameVersion);
        if (found) {
          setSelectedVersionState(found);
          return;
        }
      }
      pendingRequest.current = { loader: forLoader, gameVersion };
      if (forLoader !== now.current.loader) setLoader(forLoader);
      else void reloadVersions(forLoader, showSnapshots, showAlpha);
    },
    [versions, setLoader, reloadVersions, showSnapshots, showAlpha],
  );

  const openGameFolder = useCallback(() => {
    invoke("open_game_folder", { profileId: live.current.selectedProfile?.id ?? null }).catch((e) => {
      console.error("Не удалось открыть папку игры:", e);
      live.current.showNotification("error", t()("app.errors.openFolderFailed", { msg: errorText(e) }));
    });
  }, []);

  /** Start-up: the game's events; answers the removal of the listeners. */
  const listenToGame = useCallback(() => {
    const stops = [
      listen("game-process-exited", (payload) => {
        if (!launchedHere.current) return;
        launchedHere.current = false;
        // The lines held while no console was on screen join the run before it is judged.
        consoleStore.releaseHidden(consoleStore.runKey());
        consoleStore.flush();
        consoleStore.setConsoleProfile(null);
        setConsoleProfileId(null);
        const code = typeof payload?.exit_code === "number" ? payload.exit_code : null;
        const runMs = launchTime.current === null ? null : Date.now() - launchTime.current;
        launchTime.current = null;
        launchContext.current = null;
        const notice = exitNotice(code, runMs);
        if (takenBack.current) {
          // Not this process's child: its end is seen, its exit code cannot be read.
          takenBack.current = false;
          if (code === null) live.current.showNotification("info", t()("app.toast.takenBackGameEnded"));
        }
        if (notice) {
          // The toast leads to the console the run's lines went to, shown on the Play tab even when
          // the console is not set to show with the game.
          const openConsole = () => {
            setConsoleAsked(true);
            setConsoleShown(true);
            consoleStore.setContext({ consoleShown: true });
            live.current.openPlayTab();
          };
          live.current.showNotification(notice.kind, t()("app.toast.gameExitedEarly", { code: notice.code }), {
            action: { label: t()("app.toast.openConsole"), run: openConsole },
          });
        }
        setGameStatus((status) => statusAfterExit(status, lastLine.current));
      }),
      listen("game-console-line", (payload) => {
        if (typeof payload?.line === "string") lastLine.current = payload.line;
      }),
      listen("playtime-updated", (payload) => {
        const { profiles: next } = applyPlaytime(live.current.profiles(), payload);
        if (!next) return;
        live.current.replaceProfiles(next);
        MemoryCache.set("profiles", next);
      }),
    ];
    // A game that an earlier run of the launcher started and this run took back is this run's game:
    // the Play tab shows it running and Stop ends it.
    let removed = false;
    invoke("is_game_running_now")
      .then((running) => {
        if (removed || running !== true || statusRef.current !== "idle" || launchBusy.current) return;
        launchedHere.current = true;
        takenBack.current = true;
        setTakenBackNote(true);
        setGameStatus("running");
      })
      .catch((e) => console.error("is_game_running_now failed:", e));
    return () => {
      removed = true;
      stops.forEach((stop) => stop());
    };
  }, []);

  /** Start-up, later: the install progress, for the Play tab's bar and the downloads overlay. */
  const listenToProgress = useCallback(
    () =>
      listen("download-progress", (payload: DownloadProgress) => {
        progress.set(payload);
        live.current.downloads.update(`version:${payload.version_id}`, payload.percent);
      }),
    [progress],
  );

  const play: PlaySession = {
    loader,
    setLoader,
    versions: versions.list,
    versionsLoading,
    selectedVersion,
    setSelectedVersion,
    installed,
    pickerInstalledIds: pickerIds,
    install,
    progress,
    gameStatus,
    launching,
    stopping,
    consoleProfileId,
    consoleShown,
    consoleAsked,
    mainAction,
    pauseInstall,
    resumeInstall,
    cancelInstall,
    stopGame,
    launchToServer,
    selectVersionFor,
    openGameFolder,
  };

  return {
    // What the game was started for, as the platform presence reports it; null when no game runs.
    presenceLaunchContext: () => launchContext.current,
    setPresenceLaunchContext,
    play,
    gameStatus,
    isLaunching: launching,
    isStopping: stopping,
    launchProfile,
    stopGame,
    listenToGame,
    listenToProgress,
  };
}

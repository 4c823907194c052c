// The game's state as the shell keeps it for every tab: the Play tab's version list and selection,
// what is installed, the install with its pause and cancel, the launches, the stop, the game's end
// and its play-time reports.
import { reportLaunched } from "../platform/presence";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke, listen } from "../bridge";
import type { DownloadProgress, ProfileSummary, Settings } from "../bridge/generated";
import type { Translator } from "../i18n";
import type { DownloadJobStore } from "../state/downloadJobs";
import { onInstalledVersionsChanged } from "../screens/play/installedVersions";
import { readStored, writeStored } from "../state/storage";
import type { ShowNotification } from "../screens/host";
import {
  LOADER_STORAGE_KEY,
  asLoader,
  chooseSelected,
  downloadLabel,
  installStep,
  installVersionId,
  isForgeRecord,
  isInstalled,
  launchVersionId,
  launchVersionUrl,
  pickerInstalledIds,
  readVersionRecords,
  recordForProfile,
  selectedVersionKey,
  type Loader,
  type VersionRecord,
} from "../screens/play/playRules";
import { createValueStore, type GameStatus, type InstallIntent, type InstallState, type LaunchToServerOptions, type PlaySession } from "../screens/play/playSession";
import { consoleStore } from "../screens/console/consoleStore";
import { applyPlaytime, exitNotice, statusAfterExit, versionIdForProfile } from "./launchActions";
import { MemoryCache } from "../components";
import { toSelectedProfile, type SelectedProfile } from "./useProfiles";

export interface GameSessionDeps {
  translator: () => Translator;
  showNotification: ShowNotification;
  downloads: DownloadJobStore;
  setSelected: (profile: SelectedProfile | null) => void;
  settings: Settings | null;
  language: string;
  /** The shell's active profile. */
  selectedProfile: SelectedProfile | null;
  /** The nickname of the account the shell shows, and that account's kind. */
  nickname: () => string;
  activeAccountKind: () => string | null;
  profiles: () => ProfileSummary[];
  replaceProfiles: (list: ProfileSummary[]) => void;
}

type LaunchContext = { kind: "modpack"; startedAt: string } | { kind: "server"; serverAddress: string; startedAt: string } | Record<string, unknown>;

const IDLE_INSTALL: InstallState = { installing: false, paused: false, jobId: null };
/** The console bucket of an install made while no profile is active. */
export const VERSION_INSTALL_CONSOLE = "__version_install__";
const OFFLINE_JOIN_REFUSED = "Войти в мир друга нельзя в офлайн-режиме. Войдите через Microsoft или Ely на вкладке Аккаунты.";

const isLoaderSet = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");

/** The `version` of a loader list's first entry, or none. */
function firstLoaderVersion(list: unknown): string | null {
  const first: unknown = Array.isArray(list) ? list[0] : undefined;
  const v = first && typeof first === "object" ? (first as { version?: unknown }).version : undefined;
  return typeof v === "string" && v ? v : null;
}

function storedLoader(): Loader {
  return asLoader(readStored(LOADER_STORAGE_KEY)) ?? "vanilla";
}

export function useGameSession(deps: GameSessionDeps) {
  const live = useRef(deps);
  live.current = deps;
  const { settings, language, selectedProfile } = deps;
  const showSnapshots = settings?.show_snapshots === true;
  const showAlpha = settings?.show_alpha_versions === true;

  // ---- the version list and what is installed ----
  const [loader, setLoaderState] = useState<Loader>(storedLoader);
  const [versions, setVersions] = useState<{ loader: Loader; list: VersionRecord[] }>({ loader, list: [] });
  const [versionsLoading, setVersionsLoading] = useState(true);
  const [selectedVersion, setSelectedVersionState] = useState<VersionRecord | null>(null);
  const [installedIds, setInstalledIds] = useState<ReadonlySet<string>>(new Set());
  const [loaderGameVersions, setLoaderGameVersions] = useState<ReadonlySet<string>>(new Set());
  const [loaderProfileId, setLoaderProfileId] = useState<string | null>(null);
  const pendingRequest = useRef<{ loader: Loader; gameVersion: string } | null>(null);

  const setLoader = useCallback((next: Loader) => {
    writeStored(LOADER_STORAGE_KEY, next);
    setLoaderState(next);
  }, []);

  // ---- the install and the game ----
  const [install, setInstall] = useState<InstallState>(IDLE_INSTALL);
  const installRef = useRef(install);
  installRef.current = install;
  const intent = useRef<InstallIntent>(null);
  const [progress] = useState(() => createValueStore<DownloadProgress | null>(null));
  const [gameStatus, setGameStatus] = useState<GameStatus>("idle");
  const statusRef = useRef(gameStatus);
  statusRef.current = gameStatus;
  const [launching, setLaunching] = useState(false);
  const [stopping, setStopping] = useState(false);
  // A launch under way from its first step, before the flag shows it.
  const launchBusy = useRef(false);
  const stoppingRef = useRef(false);
  const launchedHere = useRef(false);
  const launchTime = useRef<number | null>(null);
  const launchContext = useRef<LaunchContext | null>(null);
  const lastLine = useRef<string | null>(null);
  const [consoleProfileId, setConsoleProfileId] = useState<string | null>(null);
  const consoleProfileRef = useRef(consoleProfileId);
  consoleProfileRef.current = consoleProfileId;
  const [consoleShown, setConsoleShown] = useState(false);

  const patchInstall = useCallback((patch: Partial<InstallState>) => {
    installRef.current = { ...installRef.current, ...patch };
    setInstall(installRef.current);
  }, []);

  // Loading the list: at start and on a change of the loader, the snapshot settings or the language.
  const listRequest = useRef(0);
  const reloadVersions = useCallback(async (forLoader: Loader, snapshots: boolean, alpha: boolean) => {
    const request = ++listRequest.current;
    const current = () => request === listRequest.current;
    setVersionsLoading(true);
    let list: VersionRecord[] = [];
    let selected: VersionRecord | null = null;
    try {
      const installed = await invoke("list_installed_versions");
      if (!current()) return;
      setInstalledIds(new Set(installed));
      if (forLoader === "forge") list = readVersionRecords(await invoke("fetch_forge_versions"));
      else if (forLoader === "neoforge") list = readVersionRecords(await invoke("fetch_neoforge_versions"));
      else list = await invoke("fetch_versions_for_loader", { loader: forLoader, showSnapshots: snapshots, showAlpha: alpha });
      if (!current()) return;
      const pending = pendingRequest.current?.loader === forLoader ? pendingRequest.current.gameVersion : null;
      selected = chooseSelected(list, pending, readStored(selectedVersionKey(forLoader)));
      if (pending !== null && selected?.id === pending) pendingRequest.current = null;
      let loaderSet: string[] = [];
      if (forLoader === "fabric" || forLoader === "quilt") {
        const cmd = forLoader === "fabric" ? "list_installed_fabric_game_versions" : "list_installed_quilt_game_versions";
        loaderSet = await invoke(cmd).catch(() => []);
        if (!isLoaderSet(loaderSet)) loaderSet = [];
      }
      if (!current()) return;
      setLoaderGameVersions(new Set(loaderSet));
    } catch (e) {
      if (!current()) return;
      console.error("Не удалось загрузить список версий:", e);
      const key =
        forLoader === "forge" ? "app.errors.forgeVersionsLoadFailed" : forLoader === "neoforge" ? "app.errors.neoforgeVersionsLoadFailed" : "app.errors.versionsLoadFailed";
      live.current.showNotification("error", live.current.translator()(key, { msg: errorText(e) }));
      list = [];
      selected = null;
      setLoaderGameVersions(new Set());
    }
    setVersions({ loader: forLoader, list });
    setSelectedVersionState(selected);
    setVersionsLoading(false);
  }, []);

  useEffect(() => {
    void reloadVersions(loader, showSnapshots, showAlpha);
  }, [reloadVersions, loader, showSnapshots, showAlpha, language]);

  // An install on any screen (the create view, a version change, the versions manager, this tab):
  // the installed signs and the main button read what is installed now.
  const loaderNow = useRef(loader);
  loaderNow.current = loader;
  const [installedGeneration, setInstalledGeneration] = useState(0);
  useEffect(() => {
    let request = 0;
    return onInstalledVersionsChanged(() => {
      const mine = ++request;
      const forLoader = loaderNow.current;
      void (async () => {
        try {
          const installed = await invoke("list_installed_versions");
          let loaderSet: string[] | null = null;
          if (forLoader === "fabric" || forLoader === "quilt") {
            const got: unknown = await invoke(forLoader === "fabric" ? "list_installed_fabric_game_versions" : "list_installed_quilt_game_versions").catch(() => []);
            loaderSet = isLoaderSet(got) ? got : [];
          }
          if (mine !== request || forLoader !== loaderNow.current) return;
          setInstalledIds(new Set(installed));
          if (loaderSet) setLoaderGameVersions(new Set(loaderSet));
          // A removed Fabric or Quilt loader takes its profile id with it.
          setInstalledGeneration((n) => n + 1);
        } catch (e) {
          console.error("Не удалось прочитать установленные версии:", e);
        }
      })();
    });
  }, []);

  const setSelectedVersion = useCallback((record: VersionRecord) => setSelectedVersionState(record), []);

  // The selection is remembered per loader while no profile is active (a profile picks its own).
  const profileActive = selectedProfile !== null;
  useEffect(() => {
    if (profileActive || !selectedVersion || versions.loader !== loader) return;
    if (!versions.list.includes(selectedVersion)) return;
    writeStored(selectedVersionKey(loader), selectedVersion.id);
  }, [profileActive, selectedVersion, versions, loader]);

  // The installed Fabric or Quilt loader of the selected game version.
  useEffect(() => {
    setLoaderProfileId(null);
    if ((loader !== "fabric" && loader !== "quilt") || !selectedVersion || isForgeRecord(selectedVersion)) return;
    let current = true;
    const gameVersion = selectedVersion.id;
    const cmd = loader === "fabric" ? "get_installed_fabric_profile_id" : "get_installed_quilt_profile_id";
    invoke(cmd, { gameVersion, loaderVersion: null }).then(
      (id) => {
        if (!current || !id) return;
        setLoaderProfileId(id);
        setLoaderGameVersions((set) => new Set([...set, gameVersion]));
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [loader, selectedVersion, installedGeneration]);

  // The active profile brings its loader and version, whenever it or the version list changes.
  const loaderRef = useRef(loader);
  loaderRef.current = loader;
  useEffect(() => {
    if (!selectedProfile) return;
    const profileLoader = asLoader((selectedProfile.loader ?? "").toLowerCase());
    if (profileLoader && profileLoader !== loaderRef.current) {
      setLoader(profileLoader);
      return;
    }
    // A list of another loader is still on its way out.
    if (versions.loader !== loaderRef.current || versions.list.length === 0) return;
    const match = recordForProfile(versions.list, selectedProfile.game_version, selectedProfile.loader_version);
    if (match) setSelectedVersionState(match);
  }, [selectedProfile, versions, setLoader]);

  const facts = { loader, installedIds, loaderGameVersions, loaderProfileId };
  const installed = isInstalled(selectedVersion, facts);
  const pickerIds = useMemo(() => pickerInstalledIds({ loader, installedIds, loaderGameVersions, loaderProfileId }), [loader, installedIds, loaderGameVersions, loaderProfileId]);

  // What the actions read at the time they run.
  const now = useRef({ selectedVersion, loader, installed, loaderProfileId, settings });
  now.current = { selectedVersion, loader, installed, loaderProfileId, settings };

  const t = () => live.current.translator();

  /** The launched profile's console: the run starts, and the console shows when the setting asks. */
  const beginConsoleRun = useCallback((profileId: string | null) => {
    if (profileId) {
      setConsoleProfileId(profileId);
      consoleStore.setConsoleProfile(profileId);
      consoleStore.startRun(profileId);
    }
    lastLine.current = null;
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

  const resetCancel = () => invoke("reset_download_cancel").catch((e) => console.error("Не удалось сбросить состояние загрузки:", e));

  const runInstall = useCallback(
    async (resume = false) => {
      const record = now.current.selectedVersion;
      const l = now.current.loader;
      if (!record) return;
      const { downloads, showNotification } = live.current;
      const tr = t();
      let jobId: string | null = null;
      let finished = false;
      try {
        const versionId = installVersionId(record);
        jobId = `version:${versionId}`;
        if (!resume) progress.set(null);
        patchInstall({ jobId, paused: false, installing: true });
        // The install's lines go to the active profile's console, else to the installs' own.
        const consoleKey = live.current.selectedProfile?.id ?? VERSION_INSTALL_CONSOLE;
        setConsoleProfileId(consoleKey);
        if (!resume) consoleStore.prepareInstallConsole(consoleKey);
        setConsoleShown(true);
        consoleStore.setContext({ consoleShown: true });
        if (!resume) showNotification("info", tr("app.toast.downloadStarted"));
        downloads.register({ id: jobId, label: downloadLabel(record), kind: "version", percent: resume ? (progress.get()?.percent ?? null) : null });
        if (resume) downloads.setPaused(jobId, false);
        await resetCancel();
        // A pause or cancel pressed while the flag was being reset has nothing to stop yet: the
        // install is not asked for at all.
        if (intent.current === "pause" || intent.current === "cancel") throw new Error("install stopped before it started");
        const step = installStep(l, record);
        let finishedId: string | null = versionId;
        switch (step.kind) {
          case "local":
            await invoke("install_local_version", { versionId: step.versionId });
            break;
          case "vanilla":
            await invoke("install_version", { versionId: step.versionId, versionUrl: step.versionUrl });
            break;
          case "fabric":
          case "quilt": {
            let answer: string;
            if (step.kind === "fabric") {
              const loaderVersion = firstLoaderVersion(await invoke("fetch_fabric_loaders", { gameVersion: step.gameVersion }));
              if (!loaderVersion) throw new Error(tr("app.install.noFabricLoader"));
              answer = await invoke("install_fabric", { gameVersion: step.gameVersion, loaderVersion });
            } else {
              answer = await invoke("install_quilt", { gameVersion: step.gameVersion, loaderVersion: null });
            }
            if (typeof answer === "string" && answer) {
              setInstalledIds((set) => new Set([...set, answer]));
              setLoaderProfileId(answer);
            }
            setLoaderGameVersions((set) => new Set([...set, step.gameVersion]));
            showNotification("success", tr("app.toast.downloadFinished"), { sound: true });
            finishedId = null;
            break;
          }
          case "forge":
            await invoke("install_forge", { versionId: step.versionId, installerUrl: step.installerUrl });
            break;
          case "neoforge":
            await invoke("install_neoforge", { versionId: step.versionId });
            break;
          case "neoforge-for-game": {
            const build = firstLoaderVersion(await invoke("fetch_neoforge_builds_for_game", { gameVersion: step.gameVersion }));
            if (!build) throw new Error(tr("app.install.noNeoForgeLoader"));
            finishedId = `${step.gameVersion}-neoforge-${build}`;
            await invoke("install_neoforge", { versionId: finishedId });
            break;
          }
          default:
            throw new Error(tr("app.install.unknownVersionType"));
        }
        if (finishedId !== null) {
          showNotification("success", tr("app.toast.downloadFinished"), { sound: true });
          const id = finishedId;
          setInstalledIds((set) => new Set([...set, id]));
        }
        finished = true;
      } catch (e) {
        if (intent.current !== "pause" && intent.current !== "cancel") {
          console.error("Ошибка установки версии:", e);
          showNotification("error", tr("app.errors.installError", { msg: errorText(e) }));
        }
      }
      const pending = intent.current;
      intent.current = null;
      if (pending === "pause") {
        patchInstall({ paused: true, installing: false });
        if (jobId) downloads.setPaused(jobId, true);
        return;
      }
      if (pending === "cancel") {
        // The cancel already reset the state and the job; the flag is cleared for the next install.
        patchInstall({ installing: false, paused: false, jobId: null });
        progress.set(null);
        await resetCancel();
        return;
      }
      patchInstall({ installing: false, paused: false, jobId: null });
      if (jobId) {
        if (finished) downloads.finish(jobId);
        else downloads.remove(jobId);
      }
    },
    [patchInstall, progress],
  );

  const pauseInstall = useCallback(() => {
    if (!installRef.current.installing) return;
    intent.current = "pause";
    invoke("cancel_download").catch((e) => {
      console.error("Не удалось поставить загрузку на паузу:", e);
      intent.current = null;
    });
  }, []);

  const resumeInstall = useCallback(() => {
    const { selectedVersion: record, installed: ready } = now.current;
    if (ready || !record || installRef.current.installing) return;
    void runInstall(true);
  }, [runInstall]);

  const cancelInstall = useCallback(() => {
    const wasInstalling = installRef.current.installing;
    // A paused install has no command left to end: nothing waits for the intent.
    intent.current = wasInstalling ? "cancel" : null;
    const record = now.current.selectedVersion;
    const jobId = installRef.current.jobId ?? (record ? `version:${installVersionId(record)}` : null);
    if (jobId) live.current.downloads.remove(jobId);
    const wasUnderWay = wasInstalling || installRef.current.paused;
    patchInstall({ installing: false, paused: false, jobId: null });
    progress.set(null);
    invoke("cancel_download").catch((e) => console.error("Не удалось отменить загрузку:", e));
    // The install that "Download started" announced ends, and the player is told how.
    if (wasUnderWay) live.current.showNotification("info", t()("app.toast.downloadCancelled"));
  }, [patchInstall, progress]);

  const stopGame = useCallback(async () => {
    if (statusRef.current !== "running" || stoppingRef.current) return;
    stoppingRef.current = true;
    setStopping(true);
    try {
      await invoke("stop_game");
      launchedHere.current = false;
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
        const ranIn = consoleStore.consoleProfile;
        if (ranIn) consoleStore.releaseHidden(ranIn);
        consoleStore.flush();
        consoleStore.setConsoleProfile(null);
        setConsoleProfileId(null);
        const code = typeof payload?.exit_code === "number" ? payload.exit_code : null;
        const runMs = launchTime.current === null ? null : Date.now() - launchTime.current;
        launchTime.current = null;
        launchContext.current = null;
        const notice = exitNotice(code, runMs);
        if (notice) live.current.showNotification(notice.kind, t()("app.toast.gameExitedEarly", { code: notice.code }));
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
    return () => stops.forEach((stop) => stop());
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

// The application shell: settings and language, start-up, the main screen's layers, toasts and
// notifications, the download overlay and the state that several tabs share.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, useTransition } from "react";
import { getAppVersion, invoke, listen, type Unlisten } from "./bridgeClient";
import {
  initialLanguage,
  readStoredLanguage,
  settleLanguage,
  storeLanguage,
  translatorFor,
  type Language,
} from "./i18nClient";
import {
  FALLBACK_SETTINGS,
  isLanguageOnlyPatch,
  normaliseSystemMemoryGb,
  splitSettingsPatch,
  type Settings,
  type SettingsPatch,
} from "./settings";
import { readStored, readStoredJson, removeStored, STORAGE_KEYS, writeStored } from "./storage";
import { MemoryCache } from "./memoryCache";
import { useNotificationCenter } from "./useNotificationCenter";
import { parseRemoteNotifications, type NotificationKind } from "./notifications";
import { finishJob, markJobPaused, registerJob, updateJob, makeDownloadJobId, type DownloadJob, type DownloadJobInput } from "./downloadJobs";
import { presenceCall, type GameStatus, type TabId } from "./presence";
import { armSoundPreload, playSound, SOUNDS } from "./sounds";
import { decideSocialPrompt, type SocialCard } from "./socialPrompt";
import { mirrorUrlsFor, fetchFromMirrors } from "./newsFetch";
import { errorText, isCancellation, versionIdForProfile } from "./launchActions";
import { EMPTY_PLAYER_PROFILE, toSelectedProfile, type LauncherAccount, type PlayerProfile, type ProfileSummary, type SelectedProfile } from "./types";
import { TitleBar } from "./TitleBar";
import { ToastStack } from "./ToastStack";
import { SessionNotifications } from "./SessionNotifications";
import { DownloadOverlay } from "./DownloadOverlay";
import { AboutDialog } from "./AboutDialog";
import { ProfileInfoDialog } from "./ProfileInfoDialog";
import { SocialPromptStack } from "./SocialPrompt";
import { Sidebar, sidebarOrderFrom } from "./Sidebar";
import { MainBackground } from "./MainBackground";
import { AnimationsSwitch } from "./AnimationsSwitch";
import { Spinner } from "../components";
import { PlayTab, type VersionRecord } from "../screens/PlayTab";
import { AccountsManager, FriendsTab, ModsTab, Onboarding, ProductTour, RoomsTab } from "../screens/SimpleTabs";

const SettingsTab = lazy(() => import("../screens/SettingsTab").then((m) => ({ default: m.SettingsTab })));
const ModpackTab = lazy(() => import("../screens/ModpackTab").then((m) => ({ default: m.ModpackTab })));

export type ShowNotification = (kind: NotificationKind, message: string, options?: { sound?: boolean }) => void;

type Screen = "loading" | "onboarding" | "main";

interface DownloadProgressPayload {
  version_id: string;
  downloaded: number;
  total: number;
  percent: number;
}

const isStringArray = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");

export function AppShell() {
  // language
  const [language, setLanguageState] = useState<Language>(() => initialLanguage());
  const languageRef = useRef(language);
  languageRef.current = language;
  const t = translatorFor(language);

  // settings
  const [settings, setSettingsState] = useState<Settings | null>(null);
  const settingsRef = useRef<Settings | null>(null);
  const saveBase = useRef<Settings | null>(null);
  const saveInFlight = useRef(false);
  const saveGeneration = useRef(0);
  const saveTimer = useRef<{ id: ReturnType<typeof setTimeout>; resolve: (go: boolean) => void } | null>(null);
  const [systemMemoryGb, setSystemMemoryGb] = useState(16);
  const showRecord = useCallback((record: Settings) => {
    settingsRef.current = record;
    saveBase.current = record;
    setSettingsState(record);
  }, []);

  // screens and navigation
  const [screen, setScreen] = useState<Screen>("loading");
  const [activeTab, setActiveTabState] = useState<TabId>("play");
  const activeTabRef = useRef<TabId>("play");
  // Set once anything moved to a tab, so that the first settings do not undo an earlier request.
  const navigated = useRef(false);
  const [, startTransition] = useTransition();
  const [sidebarOrder] = useState(() => sidebarOrderFrom(readStoredJson(STORAGE_KEYS.sidebarOrder, null, isStringArray)));
  const onboardingCompletedThisRun = useRef(false);
  const [tourActive, setTourActive] = useState(false);

  // shared state
  const [profiles, setProfiles] = useState<ProfileSummary[]>([]);
  const [profilesLoaded, setProfilesLoaded] = useState(false);
  const [selectedProfile, setSelectedProfile] = useState<SelectedProfile | null>(null);
  const [launcherAccounts, setLauncherAccounts] = useState<LauncherAccount[]>([]);
  const [, setPlayerProfile] = useState<PlayerProfile>(EMPTY_PLAYER_PROFILE);
  const [gameStatus, setGameStatus] = useState<GameStatus>("idle");
  const [isLaunching, setIsLaunching] = useState(false);
  const [isStopping, setIsStopping] = useState(false);
  const [pendingProfileId, setPendingProfileId] = useState<string | null>(null);
  const [openedMrpackPath, setOpenedMrpackPath] = useState<string | null>(null);
  // A profile whose settings view the Modpacks tab opens when it next shows.
  const [requestedProfileSettingsId, setRequestedProfileSettingsId] = useState<string | null>(null);
  const [downloadJobs, setDownloadJobs] = useState<DownloadJob[]>([]);
  const [launcherVersion, setLauncherVersion] = useState<string | null>(null);
  const [catalogTitle] = useState<string | null>(null);
  const [windowWidth, setWindowWidth] = useState(() => window.innerWidth);

  // feedback and dialogs
  const center = useNotificationCenter();
  const { pushMessage } = center;
  const [bellOpen, setBellOpenState] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [infoProfile, setInfoProfile] = useState<ProfileSummary | null>(null);
  const [socialCards, setSocialCards] = useState<SocialCard[]>([]);

  const setActiveTab = useCallback((tab: TabId, silent = false) => {
    if (!silent && tab !== activeTabRef.current && settingsRef.current?.ui_sounds_enabled !== false) {
      playSound(SOUNDS.tabSwitch.url, SOUNDS.tabSwitch.volume);
    }
    activeTabRef.current = tab;
    navigated.current = true;
    startTransition(() => setActiveTabState(tab));
  }, []);

  const showNotification = useCallback<ShowNotification>(
    (kind, message, options) => {
      const current = settingsRef.current;
      if (current && current.notify_new_message === false && kind === "info") return;
      const merged = pushMessage({ kind, message });
      const wantsSound = kind === "info" || kind === "error" || options?.sound === true;
      if (!merged && current?.ui_sounds_enabled !== false && wantsSound) {
        playSound(SOUNDS.notification.url, SOUNDS.notification.volume);
      }
    },
    [pushMessage],
  );

  const setBellOpen = useCallback(
    (open: boolean) => {
      setBellOpenState(open);
      center.setBellOpen(open);
    },
    [center],
  );

  // ---- settings: loading and saving ----

  const loadSettings = useCallback(
    async (profileId?: string) => {
      if (saveInFlight.current) return;
      const generation = saveGeneration.current;
      try {
        const answer = await invoke<Partial<Settings>>(
          profileId ? "get_effective_settings" : "get_settings",
          profileId ? { profileId } : {},
        );
        if (saveGeneration.current !== generation) return;
        const record: Settings = { ...FALLBACK_SETTINGS, ...(answer ?? {}) };
        const stored = readStoredLanguage();
        if (stored && stored !== record.interface_language) {
          const next = { ...record, interface_language: stored };
          showRecord(next);
          invoke("set_settings", { settings: next }).catch(() => {});
        } else {
          showRecord(record);
        }
      } catch (e) {
        // A save that began meanwhile holds the newer record.
        if (saveGeneration.current !== generation) return;
        console.error("Не удалось загрузить настройки:", e);
        showRecord({ ...FALLBACK_SETTINGS });
      }
    },
    [showRecord],
  );

  const updateSettings = useCallback(
    async (patch: SettingsPatch, profileId?: string | null): Promise<void> => {
      const merged: Settings = { ...(settingsRef.current ?? FALLBACK_SETTINGS), ...patch };
      showRecord(merged);
      if (patch.open_launcher_on_profiles_tab !== undefined) {
        setActiveTab(patch.open_launcher_on_profiles_tab ? "modpacks" : "play");
      }
      const { profile: profilePatch, launcher: launcherPatch } = splitSettingsPatch(patch);
      try {
        if (profileId && Object.keys(profilePatch).length > 0) {
          await invoke("update_profile_settings", { id: profileId, patch: profilePatch });
          if (Object.keys(launcherPatch).length > 0) {
            saveInFlight.current = true;
            const generation = ++saveGeneration.current;
            await invoke("set_settings", { settings: { ...saveBase.current, ...launcherPatch } });
            if (generation === saveGeneration.current) saveInFlight.current = false;
          }
        } else {
          saveInFlight.current = true;
          const generation = ++saveGeneration.current;
          if (saveTimer.current) {
            clearTimeout(saveTimer.current.id);
            saveTimer.current.resolve(false);
          }
          const go = await new Promise<boolean>((resolve) => {
            saveTimer.current = {
              id: setTimeout(() => {
                saveTimer.current = null;
                resolve(true);
              }, 200),
              resolve,
            };
          });
          if (!go || generation !== saveGeneration.current) return;
          await invoke("set_settings", { settings: saveBase.current });
          if (generation === saveGeneration.current) saveInFlight.current = false;
        }
        if (!isLanguageOnlyPatch(patch)) {
          showNotification("success", translatorFor(languageRef.current)("app.toast.settingsSaved"));
        }
      } catch (e) {
        saveInFlight.current = false;
        console.error("Не удалось сохранить настройки:", e);
      }
    },
    [setActiveTab, showNotification, showRecord],
  );

  const setLanguage = useCallback(
    (next: Language) => {
      setLanguageState(next);
      languageRef.current = next;
      storeLanguage(next);
      void updateSettings({ interface_language: next });
    },
    [updateSettings],
  );

  // First arrival of the settings: language, first tab, remote notifications.
  const firstSettingsSeen = useRef(false);
  useEffect(() => {
    if (!settings || firstSettingsSeen.current) return;
    firstSettingsSeen.current = true;
    const { language: settled } = settleLanguage(settings.interface_language);
    setLanguageState(settled);
    languageRef.current = settled;
    if (settings.onboarding_completed || readStored(STORAGE_KEYS.onboardingCompleted) === "1") storeLanguage(settled);
    if (settled !== settings.interface_language) {
      const next = { ...settings, interface_language: settled };
      showRecord(next);
      invoke("set_settings", { settings: next }).catch(() => {});
    }
    if (!navigated.current) setActiveTab(settings.open_launcher_on_profiles_tab ? "modpacks" : "play", true);
  }, [settings, setActiveTab, showRecord]);

  // Onboarding decision, remade on every change of the record.
  useEffect(() => {
    if (!settings) return;
    if (readStored(STORAGE_KEYS.forceOnboarding) === "1") setScreen("onboarding");
    else if (settings.onboarding_completed) setScreen("main");
    else if (readStored(STORAGE_KEYS.onboardingCompleted) === "1") {
      setScreen("main");
      // Kept in the shown record too, so that later saves do not write the old value back.
      const next = { ...settings, onboarding_completed: true };
      showRecord(next);
      invoke("set_settings", { settings: next }).catch(() => {});
    } else setScreen("onboarding");
  }, [settings, showRecord]);

  // Product tour decision, whenever the main screen is decided.
  useEffect(() => {
    if (screen !== "main") return;
    if (onboardingCompletedThisRun.current) {
      if (readStored(STORAGE_KEYS.productTourCompleted) !== "1") setTourActive(true);
    } else if (readStored(STORAGE_KEYS.forceProductTour) === "1") {
      removeStored(STORAGE_KEYS.forceProductTour);
      setTourActive(true);
    }
  }, [screen]);

  const completeOnboarding = useCallback(async () => {
    onboardingCompletedThisRun.current = true;
    writeStored(STORAGE_KEYS.onboardingCompleted, "1");
    removeStored(STORAGE_KEYS.forceOnboarding);
    await updateSettings({ onboarding_completed: true });
    setScreen("main");
  }, [updateSettings]);

  const endTour = useCallback(() => {
    writeStored(STORAGE_KEYS.productTourCompleted, "1");
    setTourActive(false);
  }, []);

  // Remote notifications: once per run, retried on the next change of the record after a failure.
  const remoteDone = useRef(false);
  useEffect(() => {
    if (!settings || remoteDone.current) return;
    const controller = new AbortController();
    (async () => {
      let items;
      try {
        const response = await fetchFromMirrors(mirrorUrlsFor("notifications.json"), { signal: controller.signal });
        items = parseRemoteNotifications(await response.text());
      } catch (e) {
        if (!(e instanceof DOMException && e.name === "AbortError")) console.error("Remote notifications failed to load:", e);
        return;
      }
      try {
        remoteDone.current = true;
        const current = settingsRef.current ?? settings;
        if (items.length === 0 || current.notify_system_message === false) return;
        if (current.ui_sounds_enabled === true && items.some((i) => i.kind === "info" || i.kind === "error")) {
          playSound(SOUNDS.notification.url, SOUNDS.notification.volume);
        }
        for (const item of items) pushMessage(item);
      } catch (e) {
        console.error("Failed to load remote notifications:", e);
      }
    })();
    return () => controller.abort();
  }, [settings, pushMessage]);

  // The Settings tab shows the selected profile's effective values.
  const selectedProfileId = selectedProfile?.id ?? null;
  const settingsTabSeen = useRef<{ active: boolean; profileId: string | null }>({ active: false, profileId: null });
  useEffect(() => {
    const active = activeTab === "settings" && screen === "main";
    const before = settingsTabSeen.current;
    settingsTabSeen.current = { active, profileId: selectedProfileId };
    if (active && (!before.active || before.profileId !== selectedProfileId)) {
      void loadSettings(selectedProfileId ?? undefined);
    }
  }, [activeTab, selectedProfileId, loadSettings, screen]);

  // Animations switch on the document root.
  const animationsOff = settings?.animations_disabled === true;

  // ---- profiles, launches and installs ----

  const reloadPlayerProfile = useCallback(() => {
    invoke<Partial<PlayerProfile>>("get_profile").then(
      (p) => setPlayerProfile({ ...EMPTY_PLAYER_PROFILE, ...(p ?? {}), nickname: p?.nickname ?? "" }),
      () => setPlayerProfile(EMPTY_PLAYER_PROFILE),
    );
  }, []);

  const selectProfileLocally = useCallback((profile: ProfileSummary | SelectedProfile) => {
    setSelectedProfile(toSelectedProfile(profile));
    invoke("set_selected_profile", { id: profile.id }).catch(() => {});
  }, []);

  const launchProfileById = useCallback(
    async (profile: ProfileSummary) => {
      const tr = translatorFor(languageRef.current);
      try {
        setSelectedProfile(toSelectedProfile(profile));
        await invoke("set_selected_profile", { id: profile.id });
        const versionId = await versionIdForProfile(profile, (cmd, args) => invoke(cmd, args), {
          fabricNotInstalled: tr("app.pinnedProfiles.fabricNotInstalled"),
          quiltNotInstalled: tr("app.pinnedProfiles.quiltNotInstalled"),
        });
        setIsLaunching(true);
        await invoke("launch_game", { versionId, versionUrl: null });
        setGameStatus("running");
      } catch (e) {
        showNotification("error", tr("app.errors.launchError", { msg: errorText(e) }));
      } finally {
        setIsLaunching(false);
      }
    },
    [showNotification],
  );

  const registerDownloadJob = useCallback((job: DownloadJobInput) => setDownloadJobs((jobs) => registerJob(jobs, job)), []);
  const updateDownloadJob = useCallback((id: string, percent: number | null) => setDownloadJobs((jobs) => updateJob(jobs, id, percent)), []);
  const finishDownloadJob = useCallback((id: string) => setDownloadJobs((jobs) => finishJob(jobs, id)), []);
  void markJobPaused;

  const installVersion = useCallback(
    async (version: VersionRecord) => {
      const tr = translatorFor(languageRef.current);
      const jobId = `version:${version.id}`;
      showNotification("info", tr("app.toast.downloadStarted"));
      registerDownloadJob({ id: jobId, label: version.id, kind: "version" });
      await invoke("reset_download_cancel").catch((e) => console.error("Не удалось сбросить состояние загрузки:", e));
      try {
        if (version.version_type === "custom" || !version.url) await invoke("install_local_version", { versionId: version.id });
        else await invoke("install_version", { versionId: version.id, versionUrl: version.url });
        showNotification("success", tr("app.toast.downloadFinished"), { sound: true });
      } catch (e) {
        const text = errorText(e);
        showNotification(isCancellation(text) ? "info" : "error", text);
      } finally {
        finishDownloadJob(jobId);
      }
    },
    [finishDownloadJob, registerDownloadJob, showNotification],
  );

  const stopGame = useCallback(async () => {
    setIsStopping(true);
    try {
      await invoke("stop_game");
    } catch (e) {
      showNotification("error", errorText(e));
    } finally {
      setIsStopping(false);
    }
  }, [showNotification]);

  const playSelectedProfile = useCallback(() => {
    const tr = translatorFor(languageRef.current);
    const profile = selectedProfile && profiles.find((p) => p.id === selectedProfile.id);
    if (!profile) showNotification("warning", tr("app.warnings.selectProfileFirst"));
    else void launchProfileById(profile);
  }, [launchProfileById, profiles, selectedProfile, showNotification]);

  const openMrpack = useCallback(
    (path: unknown) => {
      const trimmed = typeof path === "string" ? path.trim() : "";
      if (!trimmed) return;
      setActiveTab("modpacks");
      setOpenedMrpackPath(trimmed);
    },
    [setActiveTab],
  );

  // ---- start-up ----

  useEffect(() => {
    let disposed = false;
    const unlisteners: Unlisten[] = [];
    const keep = (p: Promise<Unlisten>) =>
      p.then(
        (u) => (disposed ? u() : unlisteners.push(u)),
        () => {},
      );

    const suppressContextMenu = (e: Event) => e.preventDefault();
    document.addEventListener("contextmenu", suppressContextMenu, true);

    invoke<LauncherAccount[]>("list_launcher_accounts").then(
      (list) => setLauncherAccounts(Array.isArray(list) ? list : []),
      () => setLauncherAccounts([]),
    );

    const disarmSounds = armSoundPreload();

    getAppVersion().then(
      (v) => setLauncherVersion(typeof v === "string" && v.trim() ? v.trim() : null),
      () => setLauncherVersion(null),
    );

    keep(
      listen<{ exit_code: number | null }>("game-process-exited", (e) => {
        const code = e.payload?.exit_code;
        setGameStatus(code === 0 || code === null || code === undefined ? "stopped" : "crashed");
      }),
    );
    keep(listen("game-console-line", () => {}));
    keep(listen("playtime-updated", () => {}));

    void loadSettings().then(() =>
      invoke("get_system_memory_gb").then(
        (v) => setSystemMemoryGb(normaliseSystemMemoryGb(v)),
        () => setSystemMemoryGb(16),
      ),
    );

    const card = decideSocialPrompt();
    if (card) setSocialCards([card]);

    invoke<Partial<ProfileSummary> | null>("get_selected_profile").then(
      (p) => setSelectedProfile(toSelectedProfile(p)),
      () => {},
    );

    const cached = MemoryCache.get<ProfileSummary[]>("profiles", 8000);
    if (cached && cached.length > 0) {
      setProfiles(cached);
      setProfilesLoaded(true);
    }
    invoke<ProfileSummary[]>("get_profiles")
      .then(
        (list) => {
          if (!Array.isArray(list)) return;
          setProfiles(list);
          MemoryCache.set("profiles", list);
        },
        () => {},
      )
      .finally(() => setProfilesLoaded(true));

    invoke<string | null>("take_pending_profile_launch").then(
      (id) => {
        const trimmed = typeof id === "string" ? id.trim() : "";
        if (trimmed) setPendingProfileId(trimmed);
      },
      () => {},
    );
    keep(
      listen<{ profile_id?: string }>("profile-launch-request", (e) => {
        const id = typeof e.payload?.profile_id === "string" ? e.payload.profile_id.trim() : "";
        if (id) setPendingProfileId(id);
      }),
    );
    invoke<string | null>("take_pending_mrpack_open").then(openMrpack, () => {});
    keep(listen<{ path?: string }>("mrpack-open-request", (e) => openMrpack(e.payload?.path)));

    return () => {
      disposed = true;
      for (const u of unlisteners) u();
      document.removeEventListener("contextmenu", suppressContextMenu, true);
      disarmSounds();
    };
    // Start-up runs once per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Discord presence, recomputed whenever what it shows changes.
  const discordEnabled = settings ? settings.discord_rpc_enabled : true;
  useEffect(() => {
    const call = presenceCall(
      { enabled: discordEnabled, gameStatus, activeTab, selectedProfile, catalogTitle },
      translatorFor(language),
    );
    if (call.cmd === "discord_presence_clear") invoke("discord_presence_clear").catch(() => {});
    else invoke("discord_presence_update", call.args).catch(() => {});
  }, [discordEnabled, gameStatus, activeTab, selectedProfile, catalogTitle, language]);

  // The rest of start-up: the install-progress listener and the player profile.
  useEffect(() => {
    let disposed = false;
    let unlisten: Unlisten | null = null;
    listen<DownloadProgressPayload>("download-progress", (e) => {
      const p = e.payload;
      if (!p || typeof p.version_id !== "string") return;
      setDownloadJobs((jobs) => updateJob(jobs, `version:${p.version_id}`, typeof p.percent === "number" ? p.percent : null));
    }).then(
      (u) => (disposed ? u() : (unlisten = u)),
      (e) => console.error("Не удалось подписаться на прогресс загрузки:", e),
    );
    reloadPlayerProfile();
    const onResize = () => setWindowWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => {
      disposed = true;
      unlisten?.();
      window.removeEventListener("resize", onResize);
    };
  }, [reloadPlayerProfile]);

  // A pending profile launch runs as soon as its profile is in the loaded list.
  useEffect(() => {
    if (!pendingProfileId || !profilesLoaded) return;
    const profile = profiles.find((p) => p.id === pendingProfileId);
    if (!profile) return;
    setPendingProfileId(null);
    void launchProfileById(profile);
  }, [pendingProfileId, profilesLoaded, profiles, launchProfileById]);

  // ---- rendering ----

  const accent = settings?.background_accent_color || "#0b1530";
  const tabProps = useMemo(
    () => ({ showNotification, registerDownloadJob, updateDownloadJob, finishDownloadJob, makeDownloadJobId }),
    [showNotification, registerDownloadJob, updateDownloadJob, finishDownloadJob],
  );
  void tabProps;
  void launcherAccounts;
  void windowWidth;

  const renderTab = (tab: TabId) => {
    switch (tab) {
      case "play":
        return (
          <PlayTab
            t={t}
            profiles={profilesLoaded ? profiles : []}
            selectedProfileId={selectedProfileId}
            onPlayProfile={launchProfileById}
            onInstallVersion={installVersion}
            showSnapshots={settings?.show_snapshots === true}
            showAlpha={settings?.show_alpha_versions === true}
          />
        );
      case "settings":
        return settings ? (
          <SettingsTab
            t={t}
            settings={settings}
            updateSettings={(patch) => void updateSettings(patch, selectedProfileId)}
            language={language}
            setLanguage={setLanguage}
            systemMemoryGb={systemMemoryGb}
          />
        ) : null;
      case "modpacks":
        return (
          <ModpackTab
            t={t}
            openedMrpackPath={openedMrpackPath}
            onOpenedMrpackPathConsumed={() => setOpenedMrpackPath(null)}
            requestedProfileSettingsId={requestedProfileSettingsId}
            onRequestedProfileSettingsApplied={() => setRequestedProfileSettingsId(null)}
          />
        );
      case "mods":
        return <ModsTab t={t} />;
      case "friends":
        return <FriendsTab t={t} />;
      case "accounts":
        return <AccountsManager t={t} />;
      default:
        return null;
    }
  };

  if (screen === "loading") {
    return (
      <AnimationsSwitch off={animationsOff}>
        <div className="loading-screen">
          <span className="ui-meta">{t("common.loading")}</span>
        </div>
      </AnimationsSwitch>
    );
  }

  if (screen === "onboarding") {
    return (
      <AnimationsSwitch off={animationsOff}>
        <div className="onboarding-screen" style={{ ["--accent-color" as string]: accent }}>
          <MainBackground imageUrl={settings?.background_image_url} blur={settings?.background_blur_enabled !== false} accent={accent} />
          <Onboarding t={t} onComplete={() => void completeOnboarding()} />
        </div>
      </AnimationsSwitch>
    );
  }

  return (
    <AnimationsSwitch off={animationsOff}>
      <div className="main-screen" style={{ ["--accent-color" as string]: accent }} data-active-tab={activeTab}>
        <MainBackground imageUrl={settings?.background_image_url} blur={settings?.background_blur_enabled !== false} accent={accent} />
        <ToastStack toasts={center.toasts} onDismiss={center.dismissToast} onEntered={center.markToastEntered} />
        <SocialPromptStack cards={socialCards} setCards={setSocialCards} t={t} />
        <AboutDialog
          open={aboutOpen}
          onClose={() => setAboutOpen(false)}
          onReplayTour={() => {
            setAboutOpen(false);
            setActiveTab("play");
            setTourActive(true);
          }}
          t={t}
        />
        <ProfileInfoDialog language={language} profile={infoProfile} onClose={() => setInfoProfile(null)} launcherVersion={launcherVersion} />
        <TitleBar
          t={t}
          launcherVersion={launcherVersion}
          onHelp={() => setAboutOpen(true)}
          selectedProfile={selectedProfile}
          gameStatus={gameStatus}
          isLaunching={isLaunching}
          isStopping={isStopping}
          onOpenProfile={() => {
            if (selectedProfile) selectProfileLocally(selectedProfile);
            setActiveTab("modpacks");
          }}
          onPlayProfile={playSelectedProfile}
          onStopGame={() => void stopGame()}
          onOpenProfileSettings={() => {
            if (selectedProfile) setRequestedProfileSettingsId(selectedProfile.id);
            setActiveTab("modpacks");
          }}
          bell={
            <SessionNotifications
              items={center.sessionItems}
              open={bellOpen}
              onToggle={() => setBellOpen(!bellOpen)}
              onClose={() => setBellOpen(false)}
              onClear={center.clearSessionItems}
              language={language}
              t={t}
            />
          }
        />
        <div className="main-body">
          <Sidebar order={sidebarOrder} active={activeTab} onSelect={setActiveTab} t={t} />
          <main className="work-area">
            <RoomsTab t={t} tabActive={activeTab === "rooms"} />
            {activeTab !== "rooms" ? (
              <div key={activeTab} className="tab-animate tab-pane-fill" data-tab-pane={activeTab}>
                <Suspense
                  fallback={
                    <div className="tab-loading">
                      <Spinner />
                    </div>
                  }
                >
                  {renderTab(activeTab)}
                </Suspense>
              </div>
            ) : null}
          </main>
        </div>
        <DownloadOverlay jobs={downloadJobs} t={t} />
        <ProductTour active={tourActive} onSkip={endTour} t={t} />
      </div>
    </AnimationsSwitch>
  );
}

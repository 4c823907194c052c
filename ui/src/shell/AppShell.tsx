// The application shell: it assembles the screens and the layers of the main screen, and holds the
// state that several tabs share. Settings live in their store, downloads in theirs, and screens
// read settings and language from the contexts.
import { Suspense, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, useTransition, type ReactNode } from "react";
import { app, errorText, invoke, listen, logFailure, logFailureOf } from "../bridge";
import type { ProfileSummary } from "../bridge/generated";
import { translatorFor } from "../i18n";
import { LanguageProvider, SettingsProvider, type SettingsContextValue } from "../state/contexts";
import { createSettingsStore } from "../state/settingsStore";
import { normaliseSystemMemoryGb, type SettingsPatch } from "../state/settings";
import { useInterfaceLanguage } from "../state/language";
import { readStored, readStoredJson, removeStored, STORAGE_KEYS, writeStored } from "../state/storage";
import { createDownloadJobStore, jobRuns, makeDownloadJobId } from "../state/downloadJobs";
import { SCREENS, screenFor, type ScreenHost, type TabId } from "../screens/registry";
import type { ModpackNavigationHandle, ShowNotification } from "../screens/host";
import { Onboarding } from "../screens/onboarding/Onboarding";
import { ProductTour } from "../screens/onboarding/ProductTour";
import { playConsoleShown } from "../screens/PlayTab";
import { useNotificationCenter } from "./useNotificationCenter";
import { parseRemoteNotifications } from "./notifications";
import { presenceCall } from "./presence";
import type { PresenceRoomContext } from "../platform/presence";
import { armSoundPreload, playSound, SOUNDS } from "./sounds";
import { decideSocialPrompt, type SocialCard } from "./socialPrompt";
import { mirrorUrlsFor, fetchFromMirrors, newsBasesReady } from "../screens/play/news";
import { toSelectedProfile, useProfiles } from "./useProfiles";
import { useGameSession } from "./useGameSession";
import { TitleBar } from "./TitleBar";
import { ToastStack } from "./ToastStack";
import { NotificationToasts } from "../screens/platform/NotificationToasts";
import { SessionNotifications } from "./SessionNotifications";
import { DownloadOverlay } from "./DownloadOverlay";
import { useGameDirMoveJob } from "./useGameDirMoveJob";
import { AboutDialog } from "./AboutDialog";
import { UpdateBadgeChip, UpdatePopup } from "./UpdatePopup";
import { useUpdateFlow } from "./useUpdateFlow";
import { ProfileInfoDialog } from "./ProfileInfoDialog";
import { SocialPromptStack } from "./SocialPrompt";
import { usePinnedProfileMenu } from "./PinnedProfileMenu";
import { Sidebar, SIDEBAR_ICONS, sidebarOrderFrom, sidebarPosition } from "./Sidebar";
import { DropOverlay, SplitPanes, useTabDrag } from "./SplitView";
import { useNavigation } from "../state/navigation";
import type { MainTab } from "../state/navigationLogic";
import { MainBackground, SeasonalDecor } from "./MainBackground";
import { useCustomTheme } from "./appearance";
import { AnimationsSwitch } from "./AnimationsSwitch";
import { ErrorBoundary, Spinner } from "../components";
import { EMPTY_PROFILE } from "../screens/accounts/accountModel";
import { useAccountSession } from "../screens/accounts/useAccountSession";
import { AccountSwitcher } from "./AccountSwitcher";
import { usePlatformLoops } from "../platform/usePlatformLoops";
import { ConsoleFeed } from "../screens/console/consoleFeed";
import type { AccountsSection } from "../screens/accounts/accountModel";

type Screen = "loading" | "onboarding" | "main";

const isStringArray = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");
const trimmedText = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function AppShell() {
  // ---- stores: settings and downloads ----
  const onSaved = useRef<() => void>(() => undefined);
  const onSaveFailed = useRef<(e: unknown) => void>(() => undefined);
  const [store] = useState(() =>
    createSettingsStore({ onSaved: () => onSaved.current(), onFailed: (e) => onSaveFailed.current(e) }),
  );
  const settings = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const [downloads] = useState(createDownloadJobStore);
  const [systemMemoryGb, setSystemMemoryGb] = useState(16);
  const lang = useInterfaceLanguage(store, settings);
  const { t } = lang;
  useGameDirMoveJob(downloads, () => translatorFor(lang.current()));

  // ---- screens and navigation ----
  const [screen, setScreen] = useState<Screen>("loading");
  const [activeTab, setActiveTabState] = useState<TabId>("play");
  const activeTabRef = useRef<TabId>("play");
  // Set once anything moved to a tab, so that the first settings do not undo an earlier request.
  const navigated = useRef(false);
  const [, startTransition] = useTransition();
  const [sidebarOrder, setSidebarOrderState] = useState(() => sidebarOrderFrom(readStoredJson(STORAGE_KEYS.sidebarOrder, null, isStringArray)));
  const setSidebarOrder = useCallback((order: string[]) => setSidebarOrderState(sidebarOrderFrom(order)), []);
  const [settingsTab, setSettingsTab] = useState<ScreenHost["settingsTab"]>("game");
  const onboardingCompletedThisRun = useRef(false);
  const [tourActive, setTourActive] = useState(false);
  const [tourAccountsSection, setTourAccountsSection] = useState<AccountsSection | null>(null);
  const tourForceSettingsOpen = tourActive && tourAccountsSection === "platform";

  // ---- feedback and dialogs ----
  const center = useNotificationCenter();
  const { pushMessage } = center;
  const [bellOpen, setBellOpenState] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [infoProfile, setInfoProfile] = useState<ProfileSummary | null>(null);
  const [socialCards, setSocialCards] = useState<SocialCard[]>([]);

  // ---- shared state ----
  const [pendingProfileId, setPendingProfileId] = useState<string | null>(null);
  const [openedMrpackPath, setOpenedMrpackPath] = useState<string | null>(null);
  const [requestedProfileSettingsId, setRequestedProfileSettingsId] = useState<string | null>(null);
  const [launcherVersion, setLauncherVersion] = useState<string | null>(null);
  const [catalogTitle, setCatalogTitle] = useState<string | null>(null);

  const setActiveTab = useCallback(
    (tab: TabId, silent = false) => {
      if (!silent && tab !== activeTabRef.current && store.getSnapshot()?.ui_sounds_enabled !== false) {
        playSound(SOUNDS.tabSwitch.url, SOUNDS.tabSwitch.volume);
      }
      activeTabRef.current = tab;
      navigated.current = true;
      startTransition(() => setActiveTabState(tab));
    },
    [store],
  );

  const showNotification = useCallback<ShowNotification>(
    (kind, message, options) => {
      const current = store.getSnapshot();
      if (current && current.notify_new_message === false && kind === "info") return;
      const merged = pushMessage({ kind, message });
      const wantsSound = kind === "info" || kind === "error" || options?.sound === true;
      if (!merged && current?.ui_sounds_enabled !== false && wantsSound) {
        playSound(SOUNDS.notification.url, SOUNDS.notification.volume);
      }
    },
    [pushMessage, store],
  );
  const accounts = useAccountSession({
    showNotification,
    translator: () => translatorFor(lang.current()),
    language: lang.language,
    activeTab,
  });
  const { setLauncherAccounts, acceptLoadedProfile: setPlayerProfile, setSwitcherOpen } = accounts;
  onSaved.current = () => showNotification("success", translatorFor(lang.current())("app.toast.settingsSaved"));
  onSaveFailed.current = (e) =>
    showNotification("error", translatorFor(lang.current())("app.toast.settingsSaveFailed", { msg: errorText(e) }));

  const setBellOpen = useCallback(
    (open: boolean) => {
      if (open) setSwitcherOpen(false);
      setBellOpenState(open);
      center.setBellOpen(open);
    },
    [center, setSwitcherOpen],
  );

  const updateSettings = useCallback(
    (patch: SettingsPatch, profileId?: string | null) => {
      const saved = store.update(patch, profileId);
      if (patch.open_launcher_on_profiles_tab !== undefined) {
        setActiveTab(patch.open_launcher_on_profiles_tab ? "modpacks" : "play");
      }
      return saved;
    },
    [setActiveTab, store],
  );

  const { profiles, loaded: profilesLoaded, selected: selectedProfile, setSelected, selectLocally, load: loadProfiles, replace: replaceProfiles } = useProfiles();
  const selectedProfileId = selectedProfile?.id ?? null;

  // ---- navigation: split view, pins, history and shortcuts ----
  const [modpackView, setModpackView] = useState("list");
  // The Modpacks tab's own navigation handle, and a view waiting for the tab to mount.
  const modpackNavigation = useRef<ModpackNavigationHandle | null>(null);
  const [requestedModpackView, setRequestedModpackView] = useState<string | null>(null);
  const showModpackView = useCallback((view: string) => {
    setModpackView(view);
    if (modpackNavigation.current) modpackNavigation.current.setActiveView(view);
    else setRequestedModpackView(view);
  }, []);
  const profileIds = useMemo(() => (profilesLoaded ? profiles.map((p) => p.id) : null), [profilesLoaded, profiles]);
  const nav = useNavigation<TabId>({
    activeTab,
    activate: setActiveTab,
    settingsTab,
    setSettingsTab: setSettingsTab as (tab: never) => void,
    modpackView,
    setModpackView: showModpackView,
    splitEnabled: settings?.split_view_enabled === true,
    onTooNarrow: () => showNotification("warning", translatorFor(lang.current())("app.splitView.tooNarrow")),
    onPinLimit: () => showNotification("warning", translatorFor(lang.current())("app.pinnedProfiles.pinLimit")),
    profileIds,
  });
  // Requests that open a main tab navigate: with split view on, a pane shows the tab.
  const navigateRef = useRef(nav.navigate);
  navigateRef.current = nav.navigate;
  const openTab = useCallback((tab: TabId) => navigateRef.current(tab), []);
  const workArea = useRef<HTMLElement>(null);
  const tabDrag = useTabDrag(workArea, nav.splitPossible, nav.drop);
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

  // ---- first settings: the first tab; the onboarding and the product tour ----

  const firstSettingsSeen = useRef(false);
  useEffect(() => {
    if (!settings || firstSettingsSeen.current) return;
    firstSettingsSeen.current = true;
    if (!navigated.current) setActiveTab(settings.open_launcher_on_profiles_tab ? "modpacks" : "play", true);
  }, [settings, setActiveTab]);

  // Onboarding decision, remade on every change of the record.
  useEffect(() => {
    if (!settings) return;
    if (readStored(STORAGE_KEYS.forceOnboarding) === "1") setScreen("onboarding");
    else if (settings.onboarding_completed) setScreen("main");
    else if (readStored(STORAGE_KEYS.onboardingCompleted) === "1") {
      setScreen("main");
      // Kept in the shown record too, so that later saves do not write the old value back. The
      // store's record, not this render's: a correction made just before (the language) stays.
      store.replace({ ...(store.getSnapshot() ?? settings), onboarding_completed: true });
    } else setScreen("onboarding");
  }, [settings, store]);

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
    setTourAccountsSection(null);
  }, []);

  // Remote notifications: once per run, retried on the next change of the record after a failure.
  const remoteDone = useRef(false);
  useEffect(() => {
    if (!settings || remoteDone.current) return;
    const controller = new AbortController();
    (async () => {
      let items;
      try {
        await newsBasesReady();
        const response = await fetchFromMirrors(mirrorUrlsFor("notifications.json"), { signal: controller.signal });
        items = parseRemoteNotifications(await response.text());
      } catch (e) {
        if (!(e instanceof DOMException && e.name === "AbortError")) console.error("Remote notifications failed to load:", e);
        return;
      }
      remoteDone.current = true;
      const current = store.getSnapshot() ?? settings;
      if (items.length === 0 || current.notify_system_message === false) return;
      if (current.ui_sounds_enabled === true && items.some((i) => i.kind === "info" || i.kind === "error")) {
        playSound(SOUNDS.notification.url, SOUNDS.notification.volume);
      }
      for (const item of items) pushMessage(item);
    })().catch(logFailureOf("Remote notifications failed to show"));
    return () => controller.abort();
  }, [settings, pushMessage, store]);

  // The Settings tab shows the selected profile's effective values.
  const settingsTabSeen = useRef<{ active: boolean; profileId: string | null }>({ active: false, profileId: null });
  useEffect(() => {
    const active = activeTab === "settings" && screen === "main";
    const before = settingsTabSeen.current;
    settingsTabSeen.current = { active, profileId: selectedProfileId };
    if (active && (!before.active || before.profileId !== selectedProfileId)) void store.load(selectedProfileId);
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

  useCustomTheme(settings?.custom_theme_id);
  const animationsOff = settings?.animations_disabled === true;
  const accent = settings?.background_accent_color || "#0b1530";

  const provide = (content: ReactNode) => (
    <SettingsProvider value={settingsValue}>
      <LanguageProvider value={lang}>
        <AnimationsSwitch off={animationsOff}>{content}</AnimationsSwitch>
      </LanguageProvider>
    </SettingsProvider>
  );

  // Until the interface language is known the shell paints no text: its first texts are in the
  // player's language.
  if (screen === "loading" || !lang.ready) {
    return provide(
      <div className="loading-screen">
        {lang.ready && <span className="ui-meta">{t("common.loading")}</span>}
      </div>,
    );
  }

  if (screen === "onboarding") {
    return provide(
      <div className="onboarding-screen" style={{ ["--accent-color" as string]: accent }}>
        <MainBackground imageUrl={settings?.background_image_url} blur={settings?.background_blur_enabled !== false} accent={accent} />
        <Onboarding
          language={lang.language}
          accentColor={accent}
          onLanguagePersist={lang.setLanguage}
          onProfileUpdated={() => void accounts.reload()}
          onComplete={completeOnboarding}
        />
      </div>,
    );
  }

  const activeScreen = screenFor(activeTab);
  const position = sidebarPosition(settings?.sidebar_position);
  return provide(
    <div className="main-screen" style={{ ["--accent-color" as string]: accent }} data-active-tab={activeTab}>
      <MainBackground imageUrl={settings?.background_image_url} blur={settings?.background_blur_enabled !== false} accent={accent} />
      <SeasonalDecor disabled={settings?.thematic_decorations_disabled === true} />
      <ToastStack toasts={center.toasts} onDismiss={center.dismissToast} onEntered={center.markToastEntered} onHold={center.holdToast} />
      <NotificationToasts showNotification={showNotification} language={lang.language} />
      <SocialPromptStack cards={socialCards} setCards={setSocialCards} />
      <AboutDialog
        open={aboutOpen}
        onClose={() => setAboutOpen(false)}
        onReplayTour={() => {
          setAboutOpen(false);
          setActiveTab("play");
          setTourActive(true);
        }}
      />
      <ProfileInfoDialog profile={infoProfile} onClose={() => setInfoProfile(null)} launcherVersion={launcherVersion} />
      {pinnedMenu.element}
      <UpdatePopup
        banner={updates.state.popup}
        version={updates.state.version}
        status={updates.state.status}
        onClose={updates.flow.closePopup}
        onUpdate={updates.offer.onInstallUpdate ?? (() => undefined)}
      />
      <TitleBar
        launcherVersion={launcherVersion}
        updateBadge={<UpdateBadgeChip badge={updates.badge} version={updates.state.version} />}
        onHelp={() => setAboutOpen(true)}
        selectedProfile={selectedProfile && { ...selectedProfile, icon_path: profiles.find((p) => p.id === selectedProfile.id)?.icon_path ?? null }}
        gameStatus={game.gameStatus}
        isLaunching={game.isLaunching}
        isStopping={game.isStopping}
        onOpenProfile={() => {
          if (selectedProfile) selectLocally(selectedProfile);
          openTab("modpacks");
        }}
        onPlayProfile={playSelectedProfile}
        onStopGame={() => void game.stopGame()}
        onOpenProfileSettings={() => {
          if (selectedProfile) setRequestedProfileSettingsId(selectedProfile.id);
          openTab("modpacks");
        }}
        accountSwitcher={<AccountSwitcher session={accounts} onManage={() => setActiveTab("accounts")} onOpened={() => setBellOpen(false)} />}
        bell={
          <SessionNotifications
            items={center.sessionItems}
            open={bellOpen}
            onToggle={() => setBellOpen(!bellOpen)}
            onClose={() => setBellOpen(false)}
            onClear={center.clearSessionItems}
          />
        }
      />
      <ErrorBoundary area="window content" className={`main-body main-body-${position}`}>
        <Sidebar
          order={sidebarOrder}
          active={activeTab}
          position={position}
          onSelect={(tab) => {
            if (tabDrag.consumeDropMark()) return;
            // The Modpacks entry, while that tab shows one of its inner views, goes back to its list.
            const shown = nav.layout ? nav.layout.primary === tab || nav.layout.secondary === tab : activeTab === tab;
            if (tab === "modpacks" && shown && modpackView !== "list" && modpackNavigation.current) {
              modpackNavigation.current.goToList();
              setModpackView("list");
            }
            nav.navigate(tab);
          }}
          onActivate={setActiveTab}
          pinned={nav.pins.flatMap((id) => profiles.filter((p) => p.id === id))}
          onLaunchPinned={(profile) => void launchProfile(profile)}
          onPinnedMenu={pinnedMenu.open}
          splitPossible={nav.splitPossible}
          layout={nav.layout}
          onClosePane={nav.closePane}
          onDragPress={tabDrag.press}
        />
        <main ref={workArea} className={`work-area ${tabDrag.drag?.active ? "work-area-dragging" : ""}`.trim()}>
          {nav.tooNarrow ? (
            <div className="glass-chip split-banner ui-caption" role="status">
              {t("app.splitView.tooNarrowBanner")}
            </div>
          ) : nav.splitPossible && !nav.layout && !tabDrag.drag?.active ? (
            <div className="split-hint ui-caption">{t("app.splitView.dragSidebarHint")}</div>
          ) : null}
          <DropOverlay drag={tabDrag.drag} icon={(tab: MainTab) => SIDEBAR_ICONS[tab]} />
          {SCREENS.filter((s) => s.keepMounted).map((s) => (
            <Suspense key={s.id} fallback={null}>
              {s.render(host)}
            </Suspense>
          ))}
          {nav.layout && !["rooms", "friends", "accounts"].includes(activeTab) ? (
            <SplitPanes
              layout={nav.layout}
              onFocus={nav.focusPane}
              onClose={nav.closePane}
              onRatio={nav.setRatio}
              render={(tab) => (
                <Suspense
                  fallback={
                    <div className="tab-loading">
                      <Spinner />
                    </div>
                  }
                >
                  {screenFor(tab)?.render({ ...host, fillPane: true })}
                </Suspense>
              )}
            />
          ) : activeScreen && !activeScreen.keepMounted ? (
            <div key={activeTab} className="tab-animate tab-pane-fill" data-tab-pane={activeTab}>
              <Suspense
                fallback={
                  <div className="tab-loading">
                    <Spinner />
                  </div>
                }
              >
                {activeScreen.render(host)}
              </Suspense>
            </div>
          ) : null}
        </main>
      </ErrorBoundary>
      <DownloadOverlay store={downloads} raised={activeTab === "play" && !nav.layout && playConsoleShown(settings, game.play.install)} />
      <ConsoleFeed
        selectedProfileId={selectedProfileId}
        profileName={selectedProfile?.name ?? null}
        gameStatus={game.gameStatus}
        isLaunching={game.isLaunching}
        language={lang.language}
        enabled={settings?.show_console_on_launch === true || versionInstallRuns}
      />
      <ProductTour
        active={tourActive}
        accentColor={accent}
        onNavigateTab={(tab) => setActiveTab(tab, true)}
        onNavigateAccountsSection={setTourAccountsSection}
        onComplete={endTour}
        onSkip={endTour}
      />
    </div>,
  );
}

// The shell's state that several tabs share: the settings and downloads stores, the interface
// language, the screen and the active tab, the feedback's messages and dialogs, the accounts and the
// profiles. Moving to a tab and showing a message go through here.
import { useCallback, useRef, useState, useSyncExternalStore, useTransition } from "react";
import { errorText } from "../bridge";
import type { ProfileSummary } from "../bridge/generated";
import { translatorFor } from "../i18n";
import { collectWhenQuiet } from "./idleCollection";
import { createSettingsStore } from "../state/settingsStore";
import type { SettingsPatch } from "../state/settings";
import { useInterfaceLanguage } from "../state/language";
import { readStoredJson, STORAGE_KEYS } from "../state/storage";
import { createDownloadJobStore } from "../state/downloadJobs";
import type { ScreenHost, TabId } from "../screens/registry";
import type { ShowNotification } from "../screens/host";
import { useNotificationCenter } from "./useNotificationCenter";
import { playSound, SOUNDS } from "./sounds";
import type { SocialCard } from "./socialPrompt";
import { useProfiles } from "./useProfiles";
import { useGameDirMoveJob } from "./useGameDirMoveJob";
import { sidebarOrderFrom } from "./Sidebar";
import { useAccountSession } from "../screens/accounts/useAccountSession";
import type { AccountsSection } from "../screens/accounts/accountModel";
import { isStringArray, type Screen, messageMuted, messageSounds } from "./shellRules";

export function useShellState() {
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
      if (tab !== activeTabRef.current) collectWhenQuiet();
      activeTabRef.current = tab;
      navigated.current = true;
      startTransition(() => setActiveTabState(tab));
    },
    [store],
  );

  const showNotification = useCallback<ShowNotification>(
    (kind, message, options) => {
      const current = store.getSnapshot();
      if (messageMuted(kind, current)) return;
      const merged = pushMessage({ kind, message, ...(options?.action ? { action: options.action } : {}) });
      if (messageSounds(kind, merged, current, options)) {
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

  return { store, settings, downloads, systemMemoryGb, setSystemMemoryGb, lang, t, screen, setScreen, activeTab, navigated, sidebarOrder, setSidebarOrder, settingsTab, setSettingsTab, onboardingCompletedThisRun, tourActive, setTourActive, tourAccountsSection, setTourAccountsSection, tourForceSettingsOpen, center, pushMessage, bellOpen, aboutOpen, setAboutOpen, infoProfile, setInfoProfile, socialCards, setSocialCards, pendingProfileId, setPendingProfileId, openedMrpackPath, setOpenedMrpackPath, requestedProfileSettingsId, setRequestedProfileSettingsId, launcherVersion, setLauncherVersion, catalogTitle, setCatalogTitle, setActiveTab, showNotification, accounts, setLauncherAccounts, setPlayerProfile, setBellOpen, updateSettings, profiles, profilesLoaded, selectedProfile, setSelected, selectLocally, loadProfiles, replaceProfiles, selectedProfileId };
}

export type ShellState = ReturnType<typeof useShellState>;

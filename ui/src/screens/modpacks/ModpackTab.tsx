// The Modpacks tab: the player's profiles with their list, create, import and manage views and the
// dialogs around them. The tab owns the profile list it shows and reports every change of it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, listen, logFailure } from "../../bridge";
import type { ProfileSummary } from "../../bridge/generated";
import { useLanguage } from "../../state/contexts";
import { noteProfileIconChanged, useProfileIconRevisions } from "../../components";
import type { DownloadJobOperations, NotificationKind, ShowNotification } from "../host";
import { chooseFiles, IMAGE_FILTER } from "./calls";
import { errorMessage, STORAGE, type ContentTab } from "./logic";
import { readStored, removeStored, writeStored } from "../../state/storage";
import { profileCache } from "./storage";
import { ListView } from "./ListView";
import { CreateView } from "./CreateView";
import { ImportView } from "./ImportView";
import { ManageView, type ConsoleLineRecord, type ConsoleRun } from "./ManageView";
import { DeleteConfirmDialog } from "./DeleteConfirmDialog";
import { BackupsDialog } from "./BackupsDialog";
import { ScreenshotsDialog } from "./ScreenshotsDialog";
import { ProfileSettingsDialog } from "./ProfileSettingsDialog";
import { Layer } from "./Layer";
import "../../styles/modpacks.css";

export type ModpackView = "list" | "create" | "import" | "manage";

export interface ModpackNavigation {
  getActiveView: () => ModpackView;
  goToList: () => void;
  setActiveView: (view: ModpackView) => void;
  openProfileSettings: (profileId: string) => void;
}

export interface ModpackTabProps {
  openedMrpackPath: string | null;
  onOpenedMrpackPathConsumed: () => void;
  requestedProfileSettingsId: string | null;
  onRequestedProfileSettingsApplied: () => void;
  initialProfiles?: ProfileSummary[];
  initialSelectedProfileId?: string | null;
  onProfilesChange?: (list: ProfileSummary[]) => void;
  onProfileSelectionChange?: (profile: ProfileSummary | null) => void;
  onShowProfileInfo?: (profile: ProfileSummary) => void;
  onTogglePinInSidebar?: (profile: ProfileSummary) => void;
  isPinnedInSidebar?: (id: string) => boolean;
  onOpenModsTab?: () => void;
  onPlaySelectedProfile?: () => void;
  showNotification?: ShowNotification;
  downloads?: DownloadJobOperations;
  gameStatus?: string;
  consoleLines?: ConsoleLineRecord[];
  consoleHistorySessions?: ConsoleRun[];
  onClearConsole?: () => void;
  prepareInstallConsole?: (profileId: string) => void;
  onManageConsoleExpandedChange?: (expanded: boolean) => void;
  onRegisterModpackHotkeys?: (hotkeys: { openCreate: () => void; openImport: () => void } | null) => void;
  onRegisterModpackNavigation?: (navigation: ModpackNavigation | null) => void;
  onActiveViewChange?: (view: ModpackView) => void;
  requestedModpackView?: ModpackView | null;
  onRequestedModpackViewApplied?: () => void;
  fillPane?: boolean;
}

const BACKGROUND_LOAD_LIMIT_MS = 1500;

function runWhenIdle(callback: () => void, limit = BACKGROUND_LOAD_LIMIT_MS): () => void {
  const w = window as Window & { requestIdleCallback?: (cb: () => void, o: { timeout: number }) => number; cancelIdleCallback?: (id: number) => void };
  if (w.requestIdleCallback && w.cancelIdleCallback) {
    const id = w.requestIdleCallback(callback, { timeout: limit });
    return () => w.cancelIdleCallback?.(id);
  }
  const timer = window.setTimeout(callback, 0);
  return () => window.clearTimeout(timer);
}

export function ModpackTab(props: ModpackTabProps) {
  const { t, language } = useLanguage();
  const propsRef = useRef(props);
  propsRef.current = props;
  const notify = useCallback<ShowNotification>((kind, message) => {
    const show = propsRef.current.showNotification;
    if (show) show(kind, message);
    else console.info(`[${kind}] ${message}`);
  }, []);

  // ---- the list and the selection ----
  const initial = props.initialProfiles ?? [];
  const [profiles, setProfilesState] = useState<ProfileSummary[]>(initial);
  const profilesRef = useRef(profiles);
  const [listLoaded, setListLoaded] = useState(initial.length > 0);
  const [loading, setLoading] = useState(initial.length === 0);
  const [selectedId, setSelectedIdState] = useState<string | null>(() => {
    const stored = readStored(STORAGE.selectedProfile);
    return stored && stored.trim() ? stored : (props.initialSelectedProfileId ?? null);
  });
  const selectedRef = useRef(selectedId);
  const setSelectedId = useCallback((id: string | null) => {
    selectedRef.current = id;
    setSelectedIdState(id);
  }, []);

  // Every change of the list goes into the cache as well, so that the next load, which shows the
  // cached list first (and keeps it when it fails), never brings an older one back; only putting the
  // cached list itself on screen leaves the cache as it is.
  const setProfiles = useCallback((next: ProfileSummary[] | ((list: ProfileSummary[]) => ProfileSummary[]), cache = true) => {
    const list = typeof next === "function" ? next(profilesRef.current) : next;
    profilesRef.current = list;
    setProfilesState(list);
    if (cache) profileCache.set(list);
    propsRef.current.onProfilesChange?.(list);
  }, []);

  useEffect(() => {
    if (selectedId) writeStored(STORAGE.selectedProfile, selectedId);
    else removeStored(STORAGE.selectedProfile);
  }, [selectedId]);

  useEffect(() => {
    if (!selectedRef.current && props.initialSelectedProfileId) setSelectedId(props.initialSelectedProfileId);
  }, [props.initialSelectedProfileId, setSelectedId]);

  const selectedProfile = useMemo(() => profiles.find((p) => p.id === selectedId) ?? null, [profiles, selectedId]);
  useEffect(() => {
    propsRef.current.onProfileSelectionChange?.(selectedProfile);
  }, [selectedProfile]);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Live play-time and last-play changes that arrive while a list load is in flight: the
  // load's answer may predate them, so they are laid over it instead of being lost.
  const liveDuringLoad = useRef(new Set<Map<string, Partial<ProfileSummary>>>());

  const loadProfiles = useCallback(
    async (background = false) => {
      const cached = profileCache.get();
      if (cached) {
        setProfiles(cached, false);
        setListLoaded(true);
        if (!background) setLoading(false);
      } else if (!background) setLoading(true);
      const live = new Map<string, Partial<ProfileSummary>>();
      liveDuringLoad.current.add(live);
      try {
        const answer = await invoke("get_profiles");
        liveDuringLoad.current.delete(live);
        if (!mounted.current) return;
        const list = live.size ? answer.map((p) => (live.has(p.id) ? { ...p, ...live.get(p.id) } : p)) : answer;
        setProfiles(list);
        setListLoaded(true);
        try {
          const chosen = await invoke("get_selected_profile");
          if (mounted.current && chosen?.id) setSelectedId(chosen.id);
        } catch {
          /* the selection stays as it was */
        }
      } catch (e) {
        liveDuringLoad.current.delete(live);
        logFailure("get_profiles", e);
        if (!cached && mounted.current) notify("error", t("modpacks.toast.loadProfilesFailed"));
      } finally {
        if (mounted.current && !(background && cached)) setLoading(false);
      }
    },
    [notify, setProfiles, setSelectedId, t],
  );

  useEffect(() => {
    if ((propsRef.current.initialProfiles ?? []).length > 0) return runWhenIdle(() => void loadProfiles(true));
    void loadProfiles(false);
    return undefined;
    // Once at mount: later loads come from their own triggers.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Live updates of play time and last play.
  useEffect(() => {
    const patch = (id: string, change: Partial<ProfileSummary>) => {
      for (const live of liveDuringLoad.current) live.set(id, { ...live.get(id), ...change });
      if (!profilesRef.current.some((p) => p.id === id)) return;
      setProfiles((list) => list.map((p) => (p.id === id ? { ...p, ...change } : p)));
    };
    const stops = [
      listen("playtime-updated", (payload) => {
        const id = payload.profile_id;
        if (!id) return;
        const total = payload.total_seconds;
        if (Number.isFinite(total)) patch(id, { play_time_seconds: Math.max(0, Math.floor(total)) });
        else
          invoke("get_profile_play_time_seconds", { profileId: id }).then(
            (seconds) => patch(id, { play_time_seconds: Math.max(0, Math.floor(seconds)) }),
            (e) => logFailure("get_profile_play_time_seconds", e),
          );
      }),
      listen("last-played-updated", (payload) => {
        if (payload.profile_id) patch(payload.profile_id, { last_played_at: payload.last_played_at });
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, [setProfiles]);

  // ---- views ----
  const [view, setViewState] = useState<ModpackView>("list");
  const viewRef = useRef(view);
  const setView = useCallback((next: ModpackView) => {
    viewRef.current = next;
    setViewState(next);
  }, []);
  useEffect(() => {
    propsRef.current.onActiveViewChange?.(view);
  }, [view]);
  const shownView: ModpackView = view === "manage" && !selectedProfile ? "list" : view;

  const [contentTab, setContentTab] = useState<ContentTab>("mods");
  const [createEntry, setCreateEntry] = useState(0);
  const [visited, setVisited] = useState<{ create: boolean; import: boolean }>({ create: false, import: false });
  useEffect(() => {
    const shown = props.openedMrpackPath ? "import" : view;
    if (shown === "create" || shown === "import") setVisited((v) => (v[shown] ? v : { ...v, [shown]: true }));
  }, [view, props.openedMrpackPath]);

  const openCreate = useCallback(() => {
    setCreateEntry((n) => n + 1);
    setView("create");
  }, [setView]);
  const openImport = useCallback(() => setView("import"), [setView]);

  // ---- dialogs ----
  const iconVersions = useProfileIconRevisions();
  const [renameRequest, setRenameRequest] = useState<{ id: string; n: number } | null>(null);
  const [deleteCandidate, setDeleteCandidate] = useState<ProfileSummary | null>(null);
  const [backupsFor, setBackupsFor] = useState<string | null>(null);
  const [backupsReload, setBackupsReload] = useState(0);
  const [creatingBackup, setCreatingBackup] = useState(false);
  const creatingRef = useRef(false);
  const [screenshotsOpen, setScreenshotsOpen] = useState(false);
  const [settingsFor, setSettingsFor] = useState<string | null>(null);
  const [settingsOpenCount, setSettingsOpenCount] = useState(0);
  const [itemsReload, setItemsReload] = useState(0);
  // Raised when a version change starts installing: the manage view's console shows its live output.
  const [liveConsoleRequest, setLiveConsoleRequest] = useState(0);
  const backupsForRef = useRef(backupsFor);
  backupsForRef.current = backupsFor;

  const openProfile = useCallback(
    (profile: ProfileSummary) => {
      setSelectedId(profile.id);
      setView("manage");
      invoke("set_selected_profile", { id: profile.id }).catch(() => undefined);
    },
    [setSelectedId, setView],
  );

  const toggleSelected = useCallback(
    async (profile: ProfileSummary) => {
      const isSelected = selectedRef.current === profile.id;
      try {
        await invoke("set_selected_profile", { id: isSelected ? null : profile.id });
        setSelectedId(isSelected ? null : profile.id);
        if (isSelected) notify("info", t("modpacks.toast.profileUnselected", { name: profile.name }));
        else notify("success", t("modpacks.toast.profileSelected", { name: profile.name }));
      } catch (e) {
        logFailure("set_selected_profile", e);
        notify("error", t("modpacks.toast.selectProfileFailed"));
      }
    },
    [notify, setSelectedId, t],
  );

  const renameProfile = useCallback(
    async (profile: ProfileSummary, raw: string) => {
      const name = raw.trim();
      if (!name || name === profile.name) return;
      try {
        await invoke("rename_profile", { id: profile.id, name });
        setProfiles((list) => list.map((p) => (p.id === profile.id ? { ...p, name } : p)));
        notify("success", t("modpacks.profile.renamed"));
      } catch (e) {
        logFailure("rename_profile", e);
        notify("error", t("modpacks.profile.renameFailed"));
      }
    },
    [notify, setProfiles, t],
  );

  const changeIcon = useCallback(
    async (profile: ProfileSummary) => {
      try {
        const [path] = await chooseFiles({ filters: [IMAGE_FILTER] });
        if (!path) return;
        const stored = await invoke("set_profile_icon_from_file", { profileId: profile.id, iconSourcePath: path });
        setProfiles((list) => list.map((p) => (p.id === profile.id ? { ...p, icon_path: stored ?? p.icon_path } : p)));
        noteProfileIconChanged(profile.id);
        notify("success", t("modpacks.profile.iconChanged"));
      } catch (e) {
        logFailure("set_profile_icon_from_file", e);
        notify("error", t("modpacks.profile.iconChangeFailed"));
      }
    },
    [notify, setProfiles, t],
  );

  const createShortcut = useCallback(
    async (profile: ProfileSummary) => {
      try {
        const path = await invoke("create_profile_desktop_shortcut", { profileId: profile.id });
        notify("success", path ? `${t("modpacks.shortcut.created")} (${path})` : t("modpacks.shortcut.created"));
      } catch (e) {
        logFailure("create_profile_desktop_shortcut", e);
        notify("error", t("modpacks.shortcut.failed", { msg: errorMessage(e) }));
      }
    },
    [notify, t],
  );

  const createBackup = useCallback(
    async (profileId: string) => {
      if (creatingRef.current) return;
      creatingRef.current = true;
      setCreatingBackup(true);
      try {
        await invoke("create_profile_backup", { profileId });
        notify("success", t("modpacks.backups.created"));
        if (backupsForRef.current === profileId) setBackupsReload((n) => n + 1);
      } catch (e) {
        logFailure("create_profile_backup", e);
        notify("error", t("modpacks.backups.createFailed", { msg: errorMessage(e) }));
      } finally {
        creatingRef.current = false;
        setCreatingBackup(false);
      }
    },
    [notify, t],
  );

  const confirmDelete = useCallback(async () => {
    const candidate = deleteCandidate;
    setDeleteCandidate(null);
    if (!candidate || !profilesRef.current.some((p) => p.id === candidate.id)) return;
    try {
      await invoke("delete_profile", { id: candidate.id });
      setProfiles((list) => list.filter((p) => p.id !== candidate.id));
      if (selectedRef.current === candidate.id) {
        setSelectedId(null);
        invoke("set_selected_profile", { id: null }).catch((e) => logFailure("set_selected_profile", e));
        if (viewRef.current === "manage") setView("list");
      }
      notify("success", t("modpacks.toast.profileDeleted"));
    } catch (e) {
      logFailure("delete_profile", e);
      notify("error", t("modpacks.toast.deleteProfileFailed"));
    }
  }, [deleteCandidate, notify, setProfiles, setSelectedId, setView, t]);

  const openProfileSettings = useCallback(
    (id: string) => {
      setSelectedId(id);
      setView("manage");
      setSettingsFor(id);
      setSettingsOpenCount((n) => n + 1);
      invoke("set_selected_profile", { id }).catch(() => undefined);
    },
    [setSelectedId, setView],
  );

  const startRename = useCallback(
    (profile: ProfileSummary) => {
      setSelectedId(profile.id);
      setView("manage");
      setRenameRequest((r) => ({ id: profile.id, n: (r?.n ?? 0) + 1 }));
      invoke("set_selected_profile", { id: profile.id }).catch(() => undefined);
    },
    [setSelectedId, setView],
  );

  /** A profile that came from a create, an import or a restore opens in the manage view. */
  const showNewProfile = useCallback(
    async (profile: ProfileSummary, reload: boolean) => {
      if (reload) await loadProfiles(false);
      else setProfiles((list) => [...list.filter((p) => p.id !== profile.id), profile]);
      if (!profilesRef.current.some((p) => p.id === profile.id)) setProfiles((list) => [...list, profile]);
      setSelectedId(profile.id);
      setContentTab("mods");
      setView("manage");
    },
    [loadProfiles, setProfiles, setSelectedId, setView],
  );

  // ---- what the shell asks for ----
  useEffect(() => {
    const p = propsRef.current;
    p.onRegisterModpackHotkeys?.({ openCreate, openImport });
    p.onRegisterModpackNavigation?.({
      getActiveView: () => viewRef.current,
      goToList: () => setView("list"),
      setActiveView: setView,
      openProfileSettings,
    });
    return () => {
      propsRef.current.onRegisterModpackHotkeys?.(null);
      propsRef.current.onRegisterModpackNavigation?.(null);
    };
  }, [openCreate, openImport, openProfileSettings, setView]);

  const { requestedModpackView } = props;
  useEffect(() => {
    if (!requestedModpackView) return;
    if (requestedModpackView !== viewRef.current) {
      if (requestedModpackView === "create") openCreate();
      else setView(requestedModpackView);
    }
    propsRef.current.onRequestedModpackViewApplied?.();
  }, [requestedModpackView, openCreate, setView]);

  const { requestedProfileSettingsId } = props;
  useEffect(() => {
    if (!requestedProfileSettingsId) return;
    openProfileSettings(requestedProfileSettingsId);
    propsRef.current.onRequestedProfileSettingsApplied();
  }, [requestedProfileSettingsId, openProfileSettings]);

  const mergeProfile = useCallback(
    (updated: ProfileSummary) => {
      setProfiles((list) => list.map((p) => (p.id === updated.id ? { ...p, ...updated } : p)));
    },
    [setProfiles],
  );

  const title =
    shownView === "list"
      ? t("modpacks.header.profiles")
      : shownView === "create"
        ? t("modpacks.create.title")
        : shownView === "import"
          ? t("modpacks.header.importMrpack")
          : (selectedProfile?.name ?? "");

  const notifyKind = notify as (kind: NotificationKind, message: string) => void;
  const settingsProfile = profiles.find((p) => p.id === settingsFor) ?? null;
  const backupsProfile = profiles.find((p) => p.id === backupsFor) ?? null;

  return (
    <div className={`mp-tab ${props.fillPane ? "mp-tab-fill" : ""}`} data-modpack-view={shownView}>
      <h1 className="ui-title mp-tab-title">{title}</h1>
      {shownView === "list" ? (
        <ListView
          profiles={profiles}
          loading={loading}
          listLoaded={listLoaded}
          selectedId={selectedId}
          iconVersions={iconVersions}
          creatingBackup={creatingBackup}
          isPinned={(id) => props.isPinnedInSidebar?.(id) ?? false}
          onCreate={openCreate}
          onImport={openImport}
          onRefresh={() => void loadProfiles(false)}
          onOpen={openProfile}
          onToggleSelected={(p) => void toggleSelected(p)}
          onPlay={() => props.onPlaySelectedProfile?.()}
          menu={{
            info: (p) => props.onShowProfileInfo?.(p),
            settings: (p) => openProfileSettings(p.id),
            changeIcon: (p) => void changeIcon(p),
            shortcut: (p) => void createShortcut(p),
            createBackup: (p) => void createBackup(p.id),
            manageBackups: (p) => setBackupsFor(p.id),
            togglePin: (p) => props.onTogglePinInSidebar?.(p),
            remove: (p) => setDeleteCandidate(p),
            rename: (p) => startRename(p),
          }}
          notify={notifyKind}
        />
      ) : null}
      {visited.create || shownView === "create" ? (
        <div hidden={shownView !== "create"}>
          <CreateView
            active={shownView === "create"}
            entry={createEntry}
            onBack={() => setView("list")}
            notify={notifyKind}
            downloads={props.downloads}
            prepareInstallConsole={props.prepareInstallConsole}
            onProfileMade={(profile) => setProfiles((list) => [...list.filter((p) => p.id !== profile.id), profile])}
            onCreated={async (profile) => {
              // The build may have been deleted while its install ran: from this list (it is gone from
              // it), or, once the player left this tab, from another instance of it (the back end says).
              const listed = profilesRef.current.some((p) => p.id === profile.id);
              const exists = mounted.current
                ? listed
                : await invoke("get_profiles").then((list) => list.some((p) => p.id === profile.id), () => listed);
              if (!exists) {
                if (profilesRef.current.some((p) => p.id === profile.id)) setProfiles((list) => list.filter((p) => p.id !== profile.id));
                return false;
              }
              // The view changes only for a player still on the create view that started it.
              if (!mounted.current || viewRef.current !== "create") return true;
              setSelectedId(profile.id);
              setContentTab("mods");
              setView("manage");
              invoke("set_selected_profile", { id: profile.id }).catch((e) => logFailure("set_selected_profile", e));
              return true;
            }}
          />
        </div>
      ) : null}
      {visited.import || shownView === "import" || props.openedMrpackPath ? (
        <div hidden={shownView !== "import"}>
          <ImportView
            active={shownView === "import"}
            openedMrpackPath={props.openedMrpackPath}
            onOpenedMrpackPathConsumed={props.onOpenedMrpackPathConsumed}
            onBack={() => setView("list")}
            notify={notifyKind}
            downloads={props.downloads}
            isMounted={() => mounted.current}
            onImported={async (profile) => {
              invoke("set_selected_profile", { id: profile.id }).catch((e) => logFailure("set_selected_profile", e));
              await showNewProfile(profile, true);
            }}
          />
        </div>
      ) : null}
      {shownView === "manage" && selectedProfile ? (
        <ManageView
          profile={selectedProfile}
          selected={selectedId === selectedProfile.id}
          iconVersion={iconVersions[selectedProfile.id] ?? 0}
          contentTab={contentTab}
          onContentTab={setContentTab}
          reloadKey={itemsReload}
          liveConsoleRequest={liveConsoleRequest}
          renameRequest={renameRequest?.id === selectedProfile.id ? renameRequest.n : 0}
          onBack={() => setView("list")}
          onRename={(name) => renameProfile(selectedProfile, name)}
          onChangeIcon={() => void changeIcon(selectedProfile)}
          onInfo={() => props.onShowProfileInfo?.(selectedProfile)}
          onToggleSelected={() => void toggleSelected(selectedProfile)}
          onBackups={() => setBackupsFor(selectedProfile.id)}
          onScreenshots={() => setScreenshotsOpen(true)}
          onSettings={() => openProfileSettings(selectedProfile.id)}
          onOpenModsTab={() => props.onOpenModsTab?.()}
          notify={notifyKind}
          gameStatus={props.gameStatus}
          consoleLines={props.consoleLines ?? []}
          consoleHistorySessions={props.consoleHistorySessions ?? []}
          onClearConsole={props.onClearConsole}
          onConsoleExpandedChange={props.onManageConsoleExpandedChange}
        />
      ) : null}
      <Layer>
      <DeleteConfirmDialog profile={deleteCandidate} onCancel={() => setDeleteCandidate(null)} onConfirm={() => void confirmDelete()} />
      {backupsFor ? (
        <BackupsDialog
          profileId={backupsFor}
          profileName={backupsProfile?.name ?? backupsFor}
          reloadKey={backupsReload}
          creating={creatingBackup}
          language={language}
          notify={notifyKind}
          onCreate={() => void createBackup(backupsFor)}
          onClose={() => setBackupsFor(null)}
          onRestored={(profile) => {
            setBackupsFor(null);
            void showNewProfile(profile, true);
            invoke("set_selected_profile", { id: profile.id }).catch(() => undefined);
          }}
        />
      ) : null}
      <ScreenshotsDialog open={screenshotsOpen} profileId={selectedId} language={language} notify={notifyKind} onClose={() => setScreenshotsOpen(false)} />
      {settingsFor && settingsProfile ? (
        <ProfileSettingsDialog
          key={`${settingsFor}:${settingsOpenCount}`}
          profile={settingsProfile}
          notify={notifyKind}
          downloads={props.downloads}
          prepareInstallConsole={props.prepareInstallConsole}
          onItemsChanged={() => setItemsReload((n) => n + 1)}
          onVersionInstallStart={() => setLiveConsoleRequest((n) => n + 1)}
          onClose={() => setSettingsFor(null)}
          onMigrated={(updated) => {
            mergeProfile(updated);
            setItemsReload((n) => n + 1);
          }}
        />
      ) : null}
      </Layer>
    </div>
  );
}

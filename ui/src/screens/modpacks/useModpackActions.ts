// The Modpacks tab's views and actions: which view shows, the profile actions (select, rename, icon,
// shortcut, backup, delete, settings) with their dialogs' state, and what the shell asks for.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { errorText, invoke, logFailure } from "../../bridge";
import { noteProfileIconChanged, useProfileIconRevisions } from "../../components";
import type { ProfileSummary } from "../../bridge/generated";
import type { Translator } from "../../i18n";
import type { ShowNotification } from "../host";
import { chooseFiles, IMAGE_FILTER } from "./calls";
import { errorMessage, type ContentTab } from "./logic";
import { shownViewFor, type ModpackView } from "./modpackTabRules";
import type { ModpackTabProps } from "./modpackTabProps";
import type { useModpackProfiles } from "./useModpackProfiles";

export function useModpackActions(
  props: ModpackTabProps,
  propsRef: MutableRefObject<ModpackTabProps>,
  notify: ShowNotification,
  t: Translator,
  { profilesRef, setProfiles, selectedRef, setSelectedId, selectedProfile, loadProfiles }: ReturnType<typeof useModpackProfiles>,
) {
  const [view, setViewState] = useState<ModpackView>("list");
  const viewRef = useRef(view);
  const setView = useCallback((next: ModpackView) => {
    viewRef.current = next;
    setViewState(next);
  }, []);
  useEffect(() => {
    propsRef.current.onActiveViewChange?.(view);
  }, [view]);
  const shownView: ModpackView = shownViewFor(view, selectedProfile);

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
        // The back end says why (a file that is no picture, say); the old icon stays.
        const why = errorText(e).trim();
        notify("error", why ? `${t("modpacks.profile.iconChangeFailed")} ${why}` : t("modpacks.profile.iconChangeFailed"));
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

  return {
    view, viewRef, setView, shownView, contentTab, setContentTab, createEntry, visited, openCreate, openImport,
    iconVersions, renameRequest, deleteCandidate, setDeleteCandidate, backupsFor, setBackupsFor, backupsReload, creatingBackup,
    screenshotsOpen, setScreenshotsOpen, settingsFor, setSettingsFor, settingsOpenCount, itemsReload, setItemsReload,
    liveConsoleRequest, setLiveConsoleRequest, openProfile, toggleSelected, renameProfile, changeIcon, createShortcut,
    createBackup, confirmDelete, openProfileSettings, startRename, showNewProfile, mergeProfile,
  };
}

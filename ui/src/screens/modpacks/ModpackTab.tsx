// The Modpacks tab: the player's profiles with their list, create, import and manage views and the
// dialogs around them. The tab owns the profile list it shows and reports every change of it.
import { useCallback, useRef } from "react";
import { invoke, logFailure } from "../../bridge";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind, ShowNotification } from "../host";
import { ListView } from "./ListView";
import { CreateView } from "./CreateView";
import { ImportView } from "./ImportView";
import { ManageView } from "./ManageView";
import { DeleteConfirmDialog } from "./DeleteConfirmDialog";
import { BackupsDialog } from "./BackupsDialog";
import { ScreenshotsDialog } from "./ScreenshotsDialog";
import { ProfileSettingsDialog } from "./ProfileSettingsDialog";
import { Layer } from "./Layer";
import { viewTitle, type ModpackView } from "./modpackTabRules";
import type { ModpackNavigation, ModpackTabProps } from "./modpackTabProps";
import { useModpackProfiles } from "./useModpackProfiles";
import { useModpackActions } from "./useModpackActions";
import "../../styles/modpacks.css";

export type { ModpackNavigation, ModpackTabProps, ModpackView };

export function ModpackTab(props: ModpackTabProps) {
  const { t, language } = useLanguage();
  const propsRef = useRef(props);
  propsRef.current = props;
  const notify = useCallback<ShowNotification>((kind, message) => {
    const show = propsRef.current.showNotification;
    if (show) show(kind, message);
    else console.info(`[${kind}] ${message}`);
  }, []);

  const list = useModpackProfiles(props, propsRef, notify, t);
  const { profiles, profilesRef, setProfiles, listLoaded, loading, selectedId, setSelectedId, selectedProfile, mounted, loadProfiles } = list;
  const {
    viewRef, setView, shownView, contentTab, setContentTab, createEntry, visited, openCreate, openImport,
    iconVersions, renameRequest, deleteCandidate, setDeleteCandidate, backupsFor, setBackupsFor, backupsReload, creatingBackup,
    screenshotsOpen, setScreenshotsOpen, settingsFor, setSettingsFor, settingsOpenCount, setItemsReload, itemsReload,
    liveConsoleRequest, setLiveConsoleRequest, openProfile, toggleSelected, renameProfile, changeIcon, createShortcut,
    createBackup, confirmDelete, openProfileSettings, startRename, showNewProfile, mergeProfile,
  } = useModpackActions(props, propsRef, notify, t, list);

  const title = viewTitle(shownView, t, selectedProfile);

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
          onRestored={async (profile) => {
            // The dialog closes only once the list has been read again and the restored profile is
            // open: closed earlier, it would let the player leave a view that the restore then
            // replaces under them.
            await showNewProfile(profile, true);
            setBackupsFor(null);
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

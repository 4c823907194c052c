// What the shell hands the Modpacks tab, and the navigation the tab hands back.
import type { ProfileSummary } from "../../bridge/generated";
import type { DownloadJobOperations, ShowNotification } from "../host";
import type { ConsoleLineRecord, ConsoleRun } from "./ManageView";
import type { ModpackView } from "./modpackTabRules";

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

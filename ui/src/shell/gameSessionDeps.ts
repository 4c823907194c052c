// What the shell hands the game session.
import type { ProfileSummary, Settings } from "../bridge/generated";
import type { Translator } from "../i18n";
import type { DownloadJobStore } from "../state/downloadJobs";
import type { ShowNotification } from "../screens/host";
import type { SelectedProfile } from "./useProfiles";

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
  /** Brings the Play tab forward (the exit toast's way to the console). */
  openPlayTab: () => void;
}

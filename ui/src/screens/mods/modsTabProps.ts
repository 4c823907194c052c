// What the shell hands the Mods tab.
import type { ProfileSummary } from "../../bridge/generated";
import type { DownloadJobOperations, ShowNotification } from "../host";

export interface ModsTabProps {
  showNotification: ShowNotification;
  activeProfileId: string | null;
  activeProfileGameVersion: string | null;
  activeProfileLoader: string | null;
  fillPane?: boolean;
  downloads: DownloadJobOperations | null;
  onOpenModpacksTab(profile: ProfileSummary): void;
  /** A modpack imported from the catalog joins the list and becomes the selection; the tab stays. */
  onModpackImportedHere(profile: ProfileSummary): void;
  onSelectedModTitleChange?(title: string | null): void;
}

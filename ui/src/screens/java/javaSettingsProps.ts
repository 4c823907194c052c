// What the settings screens hand the Java settings page.
import type { ShowNotification } from "../host";

export interface JavaSettingsPageProps {
  language: string;
  systemMemoryGb: number;
  showNotification: ShowNotification;
  /** Absent for the launcher-wide record; a profile id edits that profile's own record. */
  profileId?: string | null;
}

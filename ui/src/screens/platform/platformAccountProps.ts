// What the accounts manager hands the platform account panel.
import type { ShowNotification } from "../host";

/** The active game account as the panel needs it. */
export interface PanelLauncherProfile {
  launcher_nickname: string | null;
  offline_nickname: string | null;
  ely_username: string | null;
  microsoft_username: string | null;
  ely_uuid: string | null;
  mc_uuid: string | null;
}

export interface PlatformAccountPanelProps {
  showNotification: ShowNotification;
  /** The interface language (the texts come from the language context). */
  language: string;
  launcherProfile: PanelLauncherProfile;
  onMicrosoftLogin: () => void | Promise<void>;
  onElyLogin: () => void | Promise<void>;
  /** A Microsoft or Ely.by sign-in of the accounts manager is running. */
  providerSignInBusy: boolean;
}

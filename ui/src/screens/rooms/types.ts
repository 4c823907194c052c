// What the shell hands the rooms tab.
import type { ReactNode } from "react";
import type { PresenceLaunchContext, PresenceRoomContext } from "../../platform/presence";
import type { ShowNotification } from "../host";

export interface RoomsTabProps {
  showNotification: ShowNotification;
  language: string;
  /** "microsoft", "ely", or anything else for an offline account. */
  minecraftAccountKind: string;
  gameStatus: string;
  tabActive: boolean;
  onLaunchToServer(address: string, options: { requireOnlineAccount: boolean; presenceContext: PresenceLaunchContext }): Promise<void>;
  onPresenceContextChange(context: PresenceRoomContext | null): void;
  onRoomLaunchContextChange(context: PresenceLaunchContext | null): void;
  onOpenAccounts(): void;
  onApplyRoomGameSettings(settings: { loader: string; gameVersion: string }): void;
  /** The achievements shown on a member's profile card. */
  renderAchievements?: (userId: string) => ReactNode;
}

// What the Settings tab hands the launcher card.
import type { ShowNotification, UpdateOffer } from "../host";

export interface LauncherCardProps {
  profileId: string | null;
  shows: (id: string) => boolean;
  seasonal: boolean;
  sidebarOrder: readonly string[];
  setSidebarOrder: (order: string[]) => void;
  showNotification: ShowNotification;
  update?: UpdateOffer;
}

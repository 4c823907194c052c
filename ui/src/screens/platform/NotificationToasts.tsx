// One toast, with its sound, for every notification the platform socket announces. Mounted once by
// the app root; the toast function drops info toasts while the player has switched them off.
import type { ShowNotification } from "../host";
import { notificationText } from "../../platform/notifications";
import { useSocketMessage } from "./usePlatformSession";

export function NotificationToasts({ showNotification, language }: { showNotification: ShowNotification; language: string }) {
  useSocketMessage("notification", (payload) => {
    const type = typeof payload.notification_type === "string" ? payload.notification_type : "";
    showNotification("info", notificationText(language, type, payload.payload), { sound: true });
  });
  return null;
}

// The platform's notifications: the three calls, a reader that keeps only well-formed entries, and
// the one-line text of a notification in the player's language.
import { translateKey } from "../i18n";
import { apiRequest } from "./apiClient";
import { achievementText } from "./achievements";
import { ensureValidAccessToken } from "./auth";
import { isObject, LIST_LIMIT, text, timestamp } from "./readers";

export interface PlatformNotification {
  id: string;
  type: string;
  payload: Record<string, unknown>;
  read_at: string | null;
  created_at: string | null;
}

export function readNotification(v: unknown): PlatformNotification | null {
  if (!isObject(v)) return null;
  const id = typeof v.id === "number" && Number.isFinite(v.id) ? String(v.id) : text(v, "id");
  if (!id) return null;
  return {
    id,
    type: text(v, "type") ?? "",
    payload: isObject(v.payload) ? v.payload : {},
    read_at: timestamp(v, "read_at"),
    created_at: timestamp(v, "created_at"),
  };
}

export async function fetchNotifications(): Promise<PlatformNotification[]> {
  await ensureValidAccessToken();
  const answer = await apiRequest<unknown>("/notifications");
  const list = isObject(answer) && Array.isArray(answer.notifications) ? answer.notifications.slice(0, LIST_LIMIT) : [];
  return list.map(readNotification).filter((n): n is PlatformNotification => n !== null);
}

export async function markNotificationRead(id: string): Promise<void> {
  await ensureValidAccessToken();
  await apiRequest(`/notifications/${encodeURIComponent(id)}/read`, { method: "PATCH" });
}

export async function markAllNotificationsRead(): Promise<void> {
  await ensureValidAccessToken();
  await apiRequest("/notifications/read-all", { method: "PATCH" });
}

const name = (payload: Record<string, unknown>, key: string) => (typeof payload[key] === "string" ? (payload[key] as string) : "");

/** The notification's line; a missing payload counts as an empty one, a missing name as "". */
export function notificationText(language: string, type: string, payload: unknown): string {
  const p = isObject(payload) ? payload : {};
  switch (type) {
    case "friend_request":
      return translateKey(language, "notifications.friendRequest", { nick: name(p, "from_nickname") });
    case "friend_accept":
      return translateKey(language, "notifications.friendAccept", { nick: name(p, "friend_nickname") });
    case "room_invite":
      return translateKey(language, "notifications.roomInvite", { nick: name(p, "from_nickname") });
    case "achievement": {
      const code = name(p, "code");
      const title = achievementText(language, code, "title", name(p, "title") || code);
      return translateKey(language, "notifications.achievement", { title });
    }
    default:
      return translateKey(language, "notifications.system");
  }
}

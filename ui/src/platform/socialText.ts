// The social texts: a friend's presence line, "last seen", a session's duration, a room's
// visibility and a game server's label.
import type { FriendPresence } from "./readers";

export type Translate = (key: string, params?: Record<string, unknown>) => string;

/** null for no address or a blank one; "LAN" for the local bridge of a room; else the trimmed address. */
export function serverLabel(address: string | null | undefined): string | null {
  if (typeof address !== "string" || !address.trim()) return null;
  return address.startsWith("127.0.0.1:") ? "LAN" : address.trim();
}

const trimmed = (s: string | null | undefined) => (typeof s === "string" && s.trim() ? s.trim() : null);

export function presenceStatusText(p: FriendPresence | null | undefined, t: Translate): string {
  if (!p || !p.online) return t("friends.offline");
  const a = p.activity;
  if (!a) return t("friends.online");
  switch (a.kind) {
    case "launcher":
      return t("friends.status.launcher");
    case "playing_modpack":
      return a.modpack_name ? t("friends.status.playingModpackNamed", { name: a.modpack_name }) : t("friends.status.playingModpack");
    case "playing_server": {
      const name = trimmed(a.server_name) ?? serverLabel(a.server_address);
      return name ? t("friends.status.playingServerNamed", { name }) : t("friends.status.playingServer");
    }
    case "playing_singleplayer_world": {
      const name = trimmed(a.world_name) ?? trimmed(a.room_name);
      return name ? t("friends.status.playingWorldNamed", { name }) : t("friends.status.playingWorld");
    }
    case "playing_room_world": {
      const world = trimmed(a.world_name) ?? trimmed(a.server_name) ?? trimmed(a.room_name) ?? t("friends.status.roomFallback");
      const room = trimmed(a.room_name);
      const nick = trimmed(a.room_peer_name) ?? trimmed(a.room_member_nickname);
      if (nick && room) return t("friends.status.playingRoomWorldWithNamedRoom", { world, nick, room });
      if (nick) return t("friends.status.playingRoomWorldWith", { world, nick });
      if (room) return t("friends.status.playingRoomWorldNamedRoom", { world, room });
      return t("friends.status.playingRoomWorld", { world });
    }
    default:
      return t("friends.online");
  }
}

export function dateLocaleFor(language: string): string {
  return language === "ru" ? "ru-RU" : language === "de" ? "de-DE" : language === "es" ? "es-ES" : "en-US";
}

function dayAndMonth(at: number, language: string): string {
  return new Date(at).toLocaleDateString(dateLocaleFor(language), { day: "numeric", month: "short" });
}

export function lastSeenText(time: string | null | undefined, language: string, t: Translate, now = Date.now()): string {
  const at = typeof time === "string" ? Date.parse(time) : Number.NaN;
  if (Number.isNaN(at)) return t("friends.lastSeenNever");
  const minutes = Math.max(0, Math.floor((now - at) / 60_000));
  if (minutes < 1) return t("friends.lastSeenJustNow");
  if (minutes < 60) return t("friends.lastSeenMinutes", { count: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t("friends.lastSeenHours", { count: hours });
  const days = Math.floor(hours / 24);
  if (days < 14) return t("friends.lastSeenDays", { count: days });
  return dayAndMonth(at, language);
}

export function sessionPlaytimeText(seconds: number, t: Translate): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return t("rooms.sessionPlaytimeHours", { h, m });
  if (m > 0) return t("rooms.sessionPlaytimeMinutes", { m, s });
  return t("rooms.sessionPlaytimeSeconds", { s });
}

export function elapsedSeconds(time: string | null | undefined, now = Date.now()): number | null {
  const at = typeof time === "string" ? Date.parse(time) : Number.NaN;
  if (Number.isNaN(at)) return null;
  return Math.max(0, Math.floor((now - at) / 1000));
}

export function roomVisibilityText(visibility: string | null | undefined, t: Translate): string {
  if (visibility === "private") return t("rooms.visibility.private");
  if (visibility === "public") return t("rooms.visibility.public");
  return t("rooms.visibility.unknown");
}

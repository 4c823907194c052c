// The rooms tab's rules, free of React: labels, which rooms show, the link line, the form checks and
// the key that keeps a room's game settings from being applied twice.
import type { PlatformRoom, RoomMember } from "../../platform/readers";
import type { PresenceRoomContext } from "../../platform/presence";

export const ROOM_LOADERS = ["vanilla", "fabric", "quilt", "forge", "neoforge"] as const;
export type RoomLoader = (typeof ROOM_LOADERS)[number];
export const ROOM_REFRESH_MS = 30_000;

type Translate = (key: string, params?: Record<string, unknown>) => string;

export const isRoomLoader = (v: unknown): v is RoomLoader => typeof v === "string" && (ROOM_LOADERS as readonly string[]).includes(v);

/** Ids of at most 12 characters as they are, longer ones as their first 8, "…" and their last 4. */
export function shortId(id: string): string {
  return id.length <= 12 ? id : `${id.slice(0, 8)}…${id.slice(-4)}`;
}

/** The loader and version, the version alone for vanilla, nothing without a version. */
export function gameLabel(room: Pick<PlatformRoom, "loader" | "game_version">): string | null {
  const version = room.game_version?.trim();
  if (!version) return null;
  const loader = room.loader?.trim();
  return !loader || loader === "vanilla" ? version : `${loader} ${version}`;
}

export function roomTitle(room: PlatformRoom): string {
  return room.name?.trim() || shortId(room.id);
}

export const isOwnerOf = (room: PlatformRoom | null, userId: string) => Boolean(room && userId && room.owner_user_id === userId);

export function isMemberOf(room: PlatformRoom, userId: string) {
  return room.owner_user_id === userId || (room.members ?? []).some((m) => m.user_id === userId);
}

/** Friends' rooms the user may see: every room that is not private, and private ones the user is in. */
export function visibleFriendRooms(rooms: readonly PlatformRoom[], userId: string): PlatformRoom[] {
  return rooms.filter((r) => r.visibility !== "private" || isMemberOf(r, userId));
}

export function findRoom(own: readonly PlatformRoom[], friends: readonly PlatformRoom[], id: string | null): PlatformRoom | null {
  if (!id) return null;
  return own.find((r) => r.id === id) ?? friends.find((r) => r.id === id) ?? null;
}

/** The fetched room's fields laid over the entry with its id; a room not listed is not added. */
export function mergeRoom(list: readonly PlatformRoom[], room: PlatformRoom): PlatformRoom[] {
  return list.some((r) => r.id === room.id) ? list.map((r) => (r.id === room.id ? { ...r, ...room } : r)) : [...list];
}

/** A private room's password: 4 to 32 characters after trimming. */
export function passwordAcceptable(password: string): boolean {
  const n = [...password.trim()].length;
  return n >= 4 && n <= 32;
}

/** The key of a room's game settings (room id, loader, version), or null when it has none to apply. */
export function gameSettingsKey(room: PlatformRoom | null): { key: string; loader: RoomLoader; gameVersion: string } | null {
  if (!room) return null;
  const gameVersion = room.game_version?.trim() ?? "";
  const loader = room.loader?.trim() || "vanilla";
  if (!gameVersion || !isRoomLoader(loader)) return null;
  return { key: `${room.id}:${loader}:${gameVersion}`, loader, gameVersion };
}

export function presenceRoomContext(room: PlatformRoom | null, userId: string, sessionStartedAt: string | null): PresenceRoomContext | null {
  if (!room) return null;
  return {
    roomId: room.id,
    roomName: room.name?.trim() || null,
    visibility: room.visibility ?? null,
    joinCode: room.join_code?.trim() || null,
    memberNicknames: (room.members ?? []).filter((m) => m.user_id !== userId).map((m) => m.nickname.trim()).filter(Boolean),
    sessionStartedAt,
  };
}

export function memberTooltip(m: RoomMember): string {
  return m.is_sponsor ? `${m.nickname} ★` : m.nickname;
}

export function statusTone(status: string): "green" | "amber" | "grey" {
  return status === "open" ? "green" : status === "full" ? "amber" : "grey";
}

export function statusText(status: string, t: Translate): string {
  return status === "open" || status === "full" || status === "closed" ? t(`rooms.status.${status}`) : status;
}

export interface VersionOption {
  id: string;
  label: string;
}

/** Forge and NeoForge builds labelled by their game version and id; other lists by id. */
export function versionOptionsOf(loader: string, entries: ReadonlyArray<{ id: string; mc_version?: string | null }>): VersionOption[] {
  if (loader === "forge" || loader === "neoforge") {
    return entries.map((e) => ({ id: e.id, label: e.mc_version ? `${e.mc_version} (${e.id})` : e.id }));
  }
  return entries.map((e) => ({ id: e.id, label: e.id }));
}

/** The chosen version when the new list holds it, else the first option (else `fallback`). */
export function keepChoice(options: readonly VersionOption[], chosen: string, fallback = ""): string {
  if (chosen && options.some((o) => o.id === chosen)) return chosen;
  return options[0]?.id ?? fallback;
}

// ---- the link line ----

export interface LinkSummary {
  status: string;
  connectionType: string | null;
  channelOpen: boolean;
}

export interface LinkLineInput {
  memberCount: number;
  expected: number;
  connected: number;
  offline: number;
  link: LinkSummary;
  /** A tunnel of this link ended (its stream broke); the link is then not "ready". */
  tunnelEnded?: boolean;
}

export interface LinkLine {
  text: string;
  tone: "green" | "amber" | "neutral";
  ready: boolean;
}

export function linkLine(i: LinkLineInput, t: Translate): LinkLine {
  const counts = ` (${i.connected}/${i.expected})`;
  if (i.memberCount < 2) return { text: t("rooms.p2pWaiting"), tone: "neutral", ready: false };
  if (i.offline > 0 && i.expected === 0) return { text: t("rooms.p2pPeerOffline"), tone: "amber", ready: false };
  if (i.link.status === "connected" && i.link.channelOpen && i.tunnelEnded) {
    return { text: t("rooms.p2pTunnelEnded"), tone: "amber", ready: false };
  }
  if (i.link.status === "connected" && i.link.channelOpen) {
    let text = t("rooms.p2pReady");
    if (i.expected > 1) text += counts;
    if (i.link.connectionType === "relay" || i.link.connectionType === "direct") text += ` · ${i.link.connectionType}`;
    return { text, tone: "green", ready: true };
  }
  if (i.expected === 0) return { text: t("rooms.p2pWaiting"), tone: i.offline > 0 ? "amber" : "neutral", ready: false };
  const withCounts = i.connected > 0 && i.expected > 1 ? counts : "";
  if (i.link.status === "failed" || i.link.status === "closed") {
    return { text: t("rooms.p2pReconnecting") + withCounts, tone: "amber", ready: false };
  }
  return { text: t("rooms.p2pConnecting") + withCounts, tone: i.offline > 0 ? "amber" : "neutral", ready: false };
}

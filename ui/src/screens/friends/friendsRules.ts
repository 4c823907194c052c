// The friends tab's rules, free of React: which rooms the player may see, who is in which room,
// how the list is searched, filtered, sorted and split, whose avatar to look up, and how socket
// frames change the presence map.
import { avatarIdentityKey } from "../../components/avatars";
import type { IncomingFriendRequest, PlatformFriend } from "../../platform/friendsApi";
import { timestamp, type FriendPresence, type PlatformRoom, type RoomMember, type SocketMessage } from "../../platform/readers";

export type FriendsFilter = "all" | "online" | "offline";
export type PresenceMap = ReadonlyMap<string, FriendPresence>;

/** Public rooms, and private ones only when the player owns them or is among their members. */
export function visibleFriendRooms(rooms: readonly PlatformRoom[], ownId: string): PlatformRoom[] {
  return rooms.filter(
    (r) => r.visibility !== "private" || (ownId !== "" && (r.owner_user_id === ownId || (r.members ?? []).some((m) => m.user_id === ownId))),
  );
}

/** Each room under its owner and each member; a later room wins over an earlier one. */
export function roomsByUser(rooms: readonly PlatformRoom[]): Map<string, PlatformRoom> {
  const byUser = new Map<string, PlatformRoom>();
  for (const room of rooms) {
    byUser.set(room.owner_user_id, room);
    for (const m of room.members ?? []) byUser.set(m.user_id, room);
  }
  return byUser;
}

export const isOnline = (presence: PresenceMap, userId: string) => presence.get(userId)?.online === true;

export function onlineCount(friends: readonly PlatformFriend[], presence: PresenceMap): number {
  return friends.filter((f) => isOnline(presence, f.user_id)).length;
}

const byNickname = (a: PlatformFriend, b: PlatformFriend) => a.nickname.localeCompare(b.nickname, undefined, { sensitivity: "base" });

export interface FriendSections {
  online: PlatformFriend[];
  offline: PlatformFriend[];
}

/** The friends whose nickname holds the search text and that pass the filter, online first, by name. */
export function friendSections(friends: readonly PlatformFriend[], presence: PresenceMap, search: string, filter: FriendsFilter): FriendSections {
  const needle = search.trim().toLowerCase();
  const shown = friends
    .filter((f) => !needle || f.nickname.toLowerCase().includes(needle))
    .filter((f) => filter === "all" || isOnline(presence, f.user_id) === (filter === "online"))
    .sort((a, b) => Number(isOnline(presence, b.user_id)) - Number(isOnline(presence, a.user_id)) || byNickname(a, b));
  return { online: shown.filter((f) => isOnline(presence, f.user_id)), offline: shown.filter((f) => !isOnline(presence, f.user_id)) };
}

export interface AvatarSubject {
  key: string;
  nickname: string;
  ely_username: string | null;
  mc_uuid: string | null;
}

const hasText = (s: string | null | undefined) => typeof s === "string" && s.trim() !== "";

/**
 * Everyone the tab shows who may have a real head (an Ely.by name or a Minecraft uuid): friends,
 * request senders and the members of friends' rooms, each identity once.
 */
export function avatarSubjects(
  friends: readonly PlatformFriend[],
  requests: readonly IncomingFriendRequest[],
  rooms: readonly PlatformRoom[],
): AvatarSubject[] {
  const people = [
    ...friends.map((f) => ({ nickname: f.nickname, ely_username: f.ely_username, mc_uuid: f.mc_uuid })),
    ...requests.map((r) => ({ nickname: r.from_nickname, ely_username: r.from_ely_username, mc_uuid: r.from_mc_uuid })),
    ...rooms.flatMap((r) => (r.members ?? []).map((m) => ({ nickname: m.nickname, ely_username: m.ely_username, mc_uuid: m.mc_uuid }))),
  ];
  const seen = new Map<string, AvatarSubject>();
  for (const p of people) {
    if (!hasText(p.ely_username) && !hasText(p.mc_uuid)) continue;
    const key = avatarIdentityKey(p);
    if (!seen.has(key)) seen.set(key, { key, ...p });
  }
  return [...seen.values()];
}

/** The room's owner as a member when listed; else the first 8 characters of the owner's id. */
export function roomOwner(room: PlatformRoom): { nickname: string; member: RoomMember | null } {
  const member = (room.members ?? []).find((m) => m.user_id === room.owner_user_id) ?? null;
  return { nickname: member?.nickname ?? room.owner_user_id.slice(0, 8), member };
}

export function roomTitle(room: PlatformRoom): string {
  return room.name?.trim() || roomOwner(room).nickname;
}

/** The member avatars a room card shows and how many more there are. */
export function memberStack(room: PlatformRoom, shown = 4): { members: RoomMember[]; more: number } {
  const members = room.members ?? [];
  return { members: members.slice(0, shown), more: Math.max(0, members.length - shown) };
}

export type SocketReaction = "presence" | "reload" | "rooms" | null;

const RELOADS = new Set(["friend_request_created", "friend_request_accepted", "friend_removed"]);
const ROOM_EVENTS = new Set(["room_created", "room_updated", "room_closed", "room_member_joined", "room_member_left", "room_invite"]);
const PRESENCE_EVENTS = new Set(["user_online", "user_offline", "presence_updated"]);

export function socketReaction(type: string): SocketReaction {
  if (PRESENCE_EVENTS.has(type)) return "presence";
  if (RELOADS.has(type)) return "reload";
  if (ROOM_EVENTS.has(type)) return "rooms";
  return null;
}

const textOf = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

/** The presence map after a presence frame, or null when the frame changes nothing. */
export function applyPresenceMessage(presence: PresenceMap, message: SocketMessage): Map<string, FriendPresence> | null {
  const p = message.payload;
  if (message.type === "presence_updated") {
    const next = p.presence as FriendPresence | undefined;
    if (!next || typeof next.user_id !== "string") return null;
    return new Map(presence).set(next.user_id, next);
  }
  const userId = textOf(p.user_id);
  if (!userId) return null;
  const before = presence.get(userId);
  if (message.type === "user_online") {
    return new Map(presence).set(userId, { user_id: userId, online: true, last_seen: before?.last_seen ?? null, activity: before?.activity ?? null });
  }
  if (message.type === "user_offline") {
    const lastSeen = timestamp(p, "last_seen", "lastSeen") ?? before?.last_seen ?? null;
    return new Map(presence).set(userId, { user_id: userId, online: false, last_seen: lastSeen, activity: null });
  }
  return null;
}

/** The add field against the player's own nickname: both trimmed, compared exactly. */
export const isOwnNickname = (field: string, own: string | null) => own !== null && own.trim() !== "" && field.trim() === own.trim();

/** An error's text for a toast: the service's message, else the thrown value as text. */
export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

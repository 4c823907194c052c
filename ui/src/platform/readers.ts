// Readers of what the platform service sends: presence, rooms and socket frames. Every value is
// read field by field without trusting its shape; a hostile value (wrong kinds, nulls, deep nesting,
// huge lists) is dropped or cut, never thrown on.

export type Json = unknown;
type Obj = Record<string, unknown>;

export interface SocketMessage {
  type: string;
  payload: Record<string, unknown>;
}

export const PRESENCE_KINDS = [
  "launcher",
  "playing_modpack",
  "playing_singleplayer_world",
  "playing_server",
  "playing_room_world",
] as const;
export type PresenceKind = (typeof PRESENCE_KINDS)[number];

export interface PresenceActivity {
  kind: PresenceKind;
  launcher_tab: string | null;
  modpack_name: string | null;
  world_name: string | null;
  server_name: string | null;
  server_address: string | null;
  room_id: string | null;
  room_name: string | null;
  room_member_nickname: string | null;
  room_peer_name: string | null;
  room_visibility: string | null;
  started_at: string | null;
}

export interface FriendPresence {
  user_id: string;
  online: boolean;
  last_seen: string | null;
  activity: PresenceActivity | null;
}

// The longest list a reader looks at; the rest of a larger one is ignored.
export const LIST_LIMIT = 1000;

export function isObject(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The first key whose value is a string (an empty one too), else null. */
export function text(o: Obj, ...keys: string[]): string | null {
  for (const k of keys) {
    const v = o[k];
    if (typeof v === "string") return v;
  }
  return null;
}

function timestampOf(v: unknown): string | null | undefined {
  if (typeof v === "string") {
    const t = v.trim();
    return t ? t : null;
  }
  if (typeof v === "number" && Number.isFinite(v)) {
    const d = new Date(v);
    return Number.isNaN(d.getTime()) ? undefined : d.toISOString();
  }
  return undefined;
}

/** The first key holding a timestamp text or milliseconds number, as ISO text. */
export function timestamp(o: Obj, ...keys: string[]): string | null {
  for (const k of keys) {
    const t = timestampOf(o[k]);
    if (t !== undefined) return t;
  }
  return null;
}

export function num(o: Obj, ...keys: string[]): number | null {
  for (const k of keys) {
    const v = o[k];
    if (typeof v === "number" && Number.isFinite(v)) return v;
  }
  return null;
}

export function flag(o: Obj, ...keys: string[]): boolean | null {
  for (const k of keys) {
    const v = o[k];
    if (typeof v === "boolean") return v;
    if (v === 1 || v === 0) return v === 1;
    if (typeof v === "string") {
      const t = v.trim().toLowerCase();
      if (t === "true" || t === "1" || t === "yes") return true;
      if (t === "false" || t === "0" || t === "no") return false;
    }
  }
  return null;
}

function list(v: unknown): unknown[] {
  return Array.isArray(v) ? v.slice(0, LIST_LIMIT) : [];
}

// ---- presence ----

export function normalizePresenceActivity(v: unknown): PresenceActivity | null {
  if (!isObject(v) || typeof v.kind !== "string" || !(PRESENCE_KINDS as readonly string[]).includes(v.kind)) return null;
  const t = (snake: string, camel: string) => text(v, snake, camel);
  const peer = text(v, "room_peer_name", "roomPeerName", "room_member_nickname", "roomMemberNickname");
  return {
    kind: v.kind as PresenceKind,
    launcher_tab: t("launcher_tab", "launcherTab"),
    modpack_name: t("modpack_name", "modpackName"),
    world_name: t("world_name", "worldName"),
    server_name: t("server_name", "serverName"),
    server_address: t("server_address", "serverAddress"),
    room_id: t("room_id", "roomId"),
    room_name: t("room_name", "roomName"),
    room_member_nickname: peer,
    room_peer_name: peer,
    room_visibility: text(v, "room_visibility", "roomVisibility", "visibility"),
    started_at: timestamp(v, "started_at", "startedAt"),
  };
}

export function normalizeFriendPresence(v: unknown): FriendPresence | null {
  if (!isObject(v)) return null;
  const user = text(v, "user_id", "userId");
  if (!user || typeof v.online !== "boolean") return null;
  return {
    user_id: user,
    online: v.online,
    last_seen: timestamp(v, "last_seen", "lastSeen"),
    activity: normalizePresenceActivity(v.activity),
  };
}

export function normalizePresenceList(v: unknown): FriendPresence[] {
  const raw = isObject(v) ? (Array.isArray(v.presence) ? v.presence : v.presences) : v;
  return list(raw)
    .map(normalizeFriendPresence)
    .filter((p): p is FriendPresence => p !== null);
}

// ---- rooms ----

export interface RoomMember {
  user_id: string;
  nickname: string;
  role: string;
  is_sponsor?: boolean;
  online?: boolean;
  ely_username: string | null;
  mc_uuid: string | null;
  joined_at?: string;
}

export interface PlatformRoom {
  id: string;
  owner_user_id: string;
  members?: RoomMember[];
  max_players: number;
  member_count: number;
  status: string;
  name: string | null;
  visibility: string | null;
  join_code: string | null;
  invite_only: boolean | null;
  created_at?: string;
  session_started_at: string | null;
  world_name: string | null;
  game_version: string | null;
  loader: string | null;
}

export interface RoomUpdateSummary {
  room_id: string;
  status: string;
  member_count: number;
  name: string | null;
  visibility: string | null;
  invite_only: boolean | null;
  session_started_at: string | null;
}

const nonEmpty = (s: string | null): s is string => s !== null && s !== "";

export function normalizeRoomMember(v: unknown): RoomMember | null {
  if (!isObject(v)) return null;
  const user_id = text(v, "user_id", "userId");
  const nickname = text(v, "nickname", "nick");
  const role = text(v, "role");
  if (!nonEmpty(user_id) || !nonEmpty(nickname) || !nonEmpty(role)) return null;
  const m: RoomMember = {
    user_id,
    nickname,
    role,
    ely_username: text(v, "ely_username", "elyUsername"),
    mc_uuid: text(v, "mc_uuid", "mcUuid"),
  };
  const sponsor = flag(v, "is_sponsor", "isSponsor");
  if (sponsor !== null) m.is_sponsor = sponsor;
  const online = flag(v, "online");
  if (online !== null) m.online = online;
  const joined = timestamp(v, "joined_at", "joinedAt");
  if (joined !== null) m.joined_at = joined;
  return m;
}

function visibilityOf(v: Obj): string | null {
  const given = text(v, "visibility", "room_visibility", "roomVisibility");
  if (given === "public" || given === "private") return given;
  const priv = flag(v, "is_private", "isPrivate", "private");
  if (priv !== null) return priv ? "private" : "public";
  return given;
}

function sessionStartedAt(v: Obj): string | null {
  const direct = timestamp(v, "session_started_at", "sessionStartedAt");
  if (direct !== null) return direct;
  return isObject(v.session) ? timestamp(v.session, "started_at", "startedAt") : null;
}

export function normalizeRoom(v: unknown): PlatformRoom | null {
  if (!isObject(v)) return null;
  const id = text(v, "id", "room_id", "roomId");
  const owner = text(v, "owner_user_id", "ownerUserId") ?? (isObject(v.owner) ? text(v.owner, "user_id", "id") : null);
  const rawMembers = [v.members, v.participants, v.users].find(Array.isArray);
  const members = rawMembers === undefined ? undefined : list(rawMembers).map(normalizeRoomMember).filter((m): m is RoomMember => m !== null);
  const max = num(v, "max_players", "maxPlayers", "max_members", "maxMembers");
  const count = num(v, "member_count", "memberCount") ?? members?.length ?? null;
  if (!nonEmpty(id) || !nonEmpty(owner) || max === null || count === null) return null;
  const status = text(v, "status") ?? (count >= max ? "full" : "open");
  if (!status) return null;
  const room: PlatformRoom = {
    id,
    owner_user_id: owner,
    max_players: max,
    member_count: count,
    status,
    name: text(v, "name", "room_name", "roomName"),
    visibility: visibilityOf(v),
    join_code: text(v, "join_code", "joinCode", "code", "invite_code", "inviteCode"),
    invite_only: flag(v, "invite_only", "inviteOnly", "private"),
    session_started_at: sessionStartedAt(v),
    world_name: text(v, "world_name", "worldName"),
    game_version: text(v, "game_version", "gameVersion", "version"),
    loader: text(v, "loader"),
  };
  if (members !== undefined) room.members = members;
  const created = timestamp(v, "created_at", "createdAt");
  if (created !== null) room.created_at = created;
  return room;
}

// The keys a list answer may hold its rooms under, tried in order.
const ROOM_LIST_KEYS = ["rooms", "friends_rooms", "friend_rooms", "friendsRooms", "data"] as const;

/** The rooms of a list answer: the first array among its list keys, or the answer itself as an array. */
export function normalizeRoomList(v: unknown): PlatformRoom[] {
  const raw = isObject(v) ? ROOM_LIST_KEYS.map((k) => v[k]).find(Array.isArray) : v;
  return list(raw)
    .map(normalizeRoom)
    .filter((r): r is PlatformRoom => r !== null);
}

/** The room of a single-room answer: its `room` key when it has one, else the answer itself. */
export function readRoomAnswer(answer: unknown): PlatformRoom {
  const room = normalizeRoom(isObject(answer) && isObject(answer.room) ? answer.room : answer);
  if (!room) throw new Error("The service answered without a readable room");
  return room;
}

export interface RoomSession {
  id: string;
  room_id: string;
  host_user_id: string;
  state: string;
  created_at: string;
  started_at: string | null;
  connection_type: string | null;
  fail_reason: string | null;
  closed_at: string | null;
}

/** A room's peer-to-peer session as the service records it; null when a required field is missing. */
export function normalizeRoomSession(v: unknown): RoomSession | null {
  if (!isObject(v)) return null;
  const id = text(v, "id", "session_id", "sessionId");
  const room_id = text(v, "room_id", "roomId");
  const host_user_id = text(v, "host_user_id", "hostUserId");
  const state = text(v, "state");
  const created_at = text(v, "created_at", "createdAt");
  if (!nonEmpty(id) || !nonEmpty(room_id) || !nonEmpty(host_user_id) || !nonEmpty(state) || !nonEmpty(created_at)) return null;
  return {
    id,
    room_id,
    host_user_id,
    state,
    created_at,
    started_at: timestamp(v, "started_at", "startedAt"),
    connection_type: text(v, "connection_type", "connectionType"),
    fail_reason: text(v, "fail_reason", "failReason"),
    closed_at: timestamp(v, "closed_at", "closedAt"),
  };
}

export function normalizeRoomUpdate(v: unknown): RoomUpdateSummary | null {
  if (!isObject(v)) return null;
  const room = normalizeRoom(v);
  if (room) {
    return {
      room_id: room.id,
      status: room.status,
      member_count: room.member_count,
      name: room.name,
      visibility: room.visibility,
      invite_only: room.invite_only,
      session_started_at: room.session_started_at,
    };
  }
  const room_id = text(v, "room_id", "roomId");
  const status = text(v, "status");
  const member_count = num(v, "member_count", "memberCount");
  if (!nonEmpty(room_id) || !nonEmpty(status) || member_count === null) return null;
  const given = text(v, "visibility", "room_visibility", "roomVisibility");
  const priv = flag(v, "is_private");
  return {
    room_id,
    status,
    member_count,
    name: text(v, "name", "room_name", "roomName"),
    visibility: given ?? (priv === null ? null : priv ? "private" : "public"),
    invite_only: flag(v, "invite_only", "inviteOnly") ?? flag(v, "private"),
    session_started_at: sessionStartedAt(v),
  };
}

// ---- socket frames ----

export function normalizeSocketMessage(v: unknown): SocketMessage | null {
  if (!isObject(v) || typeof v.type !== "string" || !v.type) return null;
  const payload = isObject(v.payload) ? v.payload : {};
  if (v.type === "presence_updated") {
    const presence = normalizeFriendPresence(payload.presence ?? payload);
    return presence ? { type: v.type, payload: { presence } } : null;
  }
  if (v.type === "room_updated") {
    const summary = normalizeRoomUpdate(payload);
    return summary ? { type: v.type, payload: { ...summary } } : null;
  }
  return { type: v.type, payload };
}

// The platform service's room calls.
//
// Exports (stable):
// - records: `PlatformRoom`, `RoomMember`, `RoomSession` (read leniently, see platform/readers).
// - calls (each renews the token when due, then sends through `apiRequest`; failures reject with `ApiError`):
//   `fetchRooms()`, `fetchFriendsRooms()`, `fetchRoom(id)`, `createRoom(options)`, `updateRoom(id, patch)`,
//   `joinRoom(target, password)`, `leaveRoom(id, userId?)` (a user id kicks that member),
//   `inviteToRoom(id, nickname)`, `closeRoom(id)`, `fetchRoomSession(id)` (null when unreadable).
// - `leaveRoomOnPageHide(id)`: a fire-and-forget leave with the stored token that outlives the page.
// - `leaveRoomWhenPageUnloads(() => id | null)`: sends that leave on "pagehide" only (never when the
//   page is merely hidden: a member who minimizes the launcher to play stays in the room), and
//   meanwhile has the back end hold the same leave for a launcher that closes before the page can
//   send it; returns the function that removes the listener and takes the held leave back.
// - `createMissingMembersRefreshGate()`: bounds the refresh a room asks for when it counts two or
//   more members but lists fewer to once per 30 s per room.
import { apiBaseUrl, fetchWithRetry, holdApiRequestForClose, releaseApiRequestForClose } from "../platform/apiClient";
import { API_AUTH_CHANGED_EVENT, getStoredAccessToken } from "../platform/auth";
import { fetchFriendsRooms, joinRoom, joinRoomBody, platformCall } from "../platform/friendsApi";
import {
  normalizeRoomList,
  normalizeRoomSession,
  readRoomAnswer,
  isObject,
  type PlatformRoom,
  type RoomMember,
  type RoomSession,
} from "../platform/readers";
import { pageOrigins } from "../bridge/origins";

export type { PlatformRoom, RoomMember, RoomSession };
export { fetchFriendsRooms, joinRoom, joinRoomBody };

export interface CreateRoomOptions {
  name?: string | null;
  visibility?: string | null;
  password?: string | null;
  gameVersion?: string | null;
  loader?: string | null;
  worldName?: string | null;
  maxPlayers?: number | null;
}

export interface RoomPatch {
  name?: string | null;
  worldName?: string | null;
  gameVersion?: string | null;
  loader?: string | null;
}

const seg = encodeURIComponent;
const post = (body: unknown): RequestInit => ({ method: "POST", body: JSON.stringify(body) });

function putTrimmed(body: Record<string, unknown>, key: string, value: unknown) {
  if (typeof value !== "string") return;
  const t = value.trim();
  if (t) body[key] = t;
}

/** The body of a room creation: texts trimmed and sent only when non-empty. */
export function createRoomBody(o: CreateRoomOptions): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  putTrimmed(body, "name", o.name);
  if (o.visibility === "public" || o.visibility === "private") body.visibility = o.visibility;
  putTrimmed(body, "password", o.password);
  putTrimmed(body, "world_name", o.worldName);
  putTrimmed(body, "game_version", o.gameVersion);
  putTrimmed(body, "loader", o.loader);
  if (typeof o.maxPlayers === "number" && Number.isFinite(o.maxPlayers)) body.max_players = o.maxPlayers;
  return body;
}

/** The body of a room change: the name and world sent trimmed whenever given as texts, also empty. */
export function updateRoomBody(p: RoomPatch): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (typeof p.name === "string") body.name = p.name.trim();
  if (typeof p.worldName === "string") body.world_name = p.worldName.trim();
  putTrimmed(body, "game_version", p.gameVersion);
  putTrimmed(body, "loader", p.loader);
  return body;
}

export const fetchRooms = async (): Promise<PlatformRoom[]> => normalizeRoomList(await platformCall("/rooms"));
export const fetchRoom = async (id: string): Promise<PlatformRoom> => readRoomAnswer(await platformCall(`/rooms/${seg(id)}`));
export const createRoom = async (options: CreateRoomOptions = {}): Promise<PlatformRoom> =>
  readRoomAnswer(await platformCall("/rooms", post(createRoomBody(options))));
export const updateRoom = async (id: string, patch: RoomPatch): Promise<PlatformRoom> =>
  readRoomAnswer(await platformCall(`/rooms/${seg(id)}`, { method: "PATCH", body: JSON.stringify(updateRoomBody(patch)) }));
export const inviteToRoom = async (id: string, nickname: string): Promise<PlatformRoom> =>
  readRoomAnswer(await platformCall("/rooms/invite", post({ room_id: id, nickname })));
export const closeRoom = async (id: string): Promise<void> => void (await platformCall(`/rooms/${seg(id)}`, { method: "DELETE" }));

export async function leaveRoom(id: string, userId?: string | null): Promise<void> {
  await platformCall("/rooms/leave", post(userId ? { room_id: id, user_id: userId } : { room_id: id }));
}

export async function fetchRoomSession(id: string): Promise<RoomSession | null> {
  const answer = await platformCall<unknown>(`/rooms/${seg(id)}/session`);
  return normalizeRoomSession(isObject(answer) && "session" in answer ? answer.session : answer);
}

/**
 * Leaves a room as the page goes away: the stored token as it stands (no renewal), keep-alive so the
 * request outlives the page, every failure swallowed. Without a room id or a token nothing is sent.
 * The request starts synchronously when the platform address is known, so an unloading page sends it.
 */
export function leaveRoomOnPageHide(id: string | null | undefined): void {
  if (!id) return;
  const token = getStoredAccessToken();
  if (!token) return;
  const send = (base: string) =>
    fetchWithRetry(base + "/rooms/leave", {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify({ room_id: id }),
      keepalive: true,
    });
  try {
    const known = pageOrigins();
    const sent = known ? send(known.platform_api.trim().replace(/\/+$/, "")) : apiBaseUrl().then(send);
    sent.catch(() => undefined);
  } catch {
    // ignored: nothing is reported from a page that goes away
  }
}

export const ROOM_LEAVE_SLOT = "room-leave";
const leaveInit = (id: string): RequestInit => ({
  method: "POST",
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify({ room_id: id }),
  keepalive: true,
});

/**
 * Sends `leaveRoomOnPageHide` for the current room when the page unloads ("pagehide" only). Until
 * then the back end holds the same leave, with the stored token as it changes, and sends it when the
 * launcher closes without the page getting to.
 */
export function leaveRoomWhenPageUnloads(currentRoomId: () => string | null | undefined): () => void {
  const onPageHide = () => leaveRoomOnPageHide(currentRoomId());
  const hold = () => {
    const id = currentRoomId();
    const token = getStoredAccessToken();
    if (id && token) holdApiRequestForClose(ROOM_LEAVE_SLOT, "/rooms/leave", leaveInit(id), token).catch(() => undefined);
    else releaseApiRequestForClose(ROOM_LEAVE_SLOT);
  };
  window.addEventListener("pagehide", onPageHide);
  window.addEventListener(API_AUTH_CHANGED_EVENT, hold);
  hold();
  return () => {
    window.removeEventListener("pagehide", onPageHide);
    window.removeEventListener(API_AUTH_CHANGED_EVENT, hold);
    releaseApiRequestForClose(ROOM_LEAVE_SLOT);
  };
}

export const MISSING_MEMBERS_REFRESH_MS = 30_000;

/**
 * A room that counts two or more members while listing fewer asks for a refresh; a service that keeps
 * answering so would otherwise be asked again after every answer. The gate allows one such refresh
 * per room in 30 s.
 */
export function createMissingMembersRefreshGate(now: () => number = Date.now) {
  const last = new Map<string, number>();
  return (room: PlatformRoom | null | undefined): boolean => {
    if (!room || room.member_count < 2 || (room.members?.length ?? 0) >= 2) return false;
    const t = now();
    const before = last.get(room.id);
    if (before !== undefined && t - before < MISSING_MEMBERS_REFRESH_MS) return false;
    last.set(room.id, t);
    return true;
  };
}

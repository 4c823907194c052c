// The friends and friends' rooms calls of the platform service, with readers that keep only
// well-formed entries.
import { apiRequest } from "./apiClient";
import { ensureValidAccessToken, type PlatformUserProfile } from "./auth";
import { flag, isObject, LIST_LIMIT, normalizeRoomList, readRoomAnswer, text, timestamp, type PlatformRoom } from "./readers";

export interface PlatformFriend {
  user_id: string;
  nickname: string;
  is_sponsor: boolean;
  ely_username: string | null;
  mc_uuid: string | null;
}
export interface IncomingFriendRequest {
  request_id: string;
  from_nickname: string;
  from_is_sponsor: boolean;
  from_ely_username: string | null;
  from_mc_uuid: string | null;
  created_at: string | null;
}

function entries(v: unknown, key: string): unknown[] {
  const list = isObject(v) ? v[key] : null;
  return Array.isArray(list) ? list.slice(0, LIST_LIMIT) : [];
}

export function readFriend(v: unknown): PlatformFriend | null {
  if (!isObject(v)) return null;
  const user_id = text(v, "user_id");
  const nickname = text(v, "nickname");
  if (!user_id || !nickname) return null;
  return { user_id, nickname, is_sponsor: flag(v, "is_sponsor") === true, ely_username: text(v, "ely_username"), mc_uuid: text(v, "mc_uuid") };
}

export function readFriendRequest(v: unknown): IncomingFriendRequest | null {
  if (!isObject(v)) return null;
  const request_id = text(v, "request_id");
  const from_nickname = text(v, "from_nickname");
  if (!request_id || !from_nickname) return null;
  return {
    request_id,
    from_nickname,
    from_is_sponsor: flag(v, "from_is_sponsor") === true,
    from_ely_username: text(v, "from_ely_username"),
    from_mc_uuid: text(v, "from_mc_uuid"),
    created_at: timestamp(v, "created_at"),
  };
}

const keep = <T>(xs: Array<T | null>): T[] => xs.filter((x): x is T => x !== null);
const seg = encodeURIComponent;

/** One platform call: the token renewed when it is about to expire, then the request. */
export async function platformCall<T>(path: string, init: RequestInit = {}): Promise<T> {
  await ensureValidAccessToken();
  return apiRequest<T>(path, init);
}

export const fetchFriends = async () => keep(entries(await platformCall("/friends"), "friends").map(readFriend));
export const fetchFriendRequests = async () => keep(entries(await platformCall("/friends/requests"), "incoming_requests").map(readFriendRequest));
export async function sendFriendRequest(nickname: string): Promise<{ already_exists: boolean }> {
  const answer = await platformCall<unknown>("/friends/requests", { method: "POST", body: JSON.stringify({ to_nickname: nickname }) });
  return { already_exists: isObject(answer) && Boolean(answer.already_exists) };
}
export const acceptFriendRequest = async (id: string) => void (await platformCall(`/friends/requests/${seg(id)}/accept`, { method: "POST" }));
export const rejectFriendRequest = async (id: string) => void (await platformCall(`/friends/requests/${seg(id)}/reject`, { method: "POST" }));
export const removeFriend = async (userId: string) => void (await platformCall(`/friends/${seg(userId)}`, { method: "DELETE" }));
export const fetchUserProfile = (userId: string) => platformCall<PlatformUserProfile>(`/users/${seg(userId)}`);

export const fetchFriendsRooms = async (): Promise<PlatformRoom[]> => normalizeRoomList(await platformCall("/rooms/friends"));

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

/** The body of a join: a room id when the target is a UUID, else a name; a non-empty password added. */
export function joinRoomBody(target: string, password?: string | null): Record<string, string> {
  const t = target.trim();
  const body: Record<string, string> = {};
  if (UUID.test(t)) body.room_id = t;
  else if (t) body.name = t;
  const p = (password ?? "").trim();
  if (p) body.password = p;
  return body;
}

export async function joinRoom(target: string, password?: string | null): Promise<PlatformRoom> {
  return readRoomAnswer(await platformCall<unknown>("/rooms/join", { method: "POST", body: JSON.stringify(joinRoomBody(target, password)) }));
}

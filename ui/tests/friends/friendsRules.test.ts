import { describe, expect, it } from "vitest";
import type { PlatformFriend } from "../../src/platform/friendsApi";
import type { FriendPresence, PlatformRoom, RoomMember } from "../../src/platform/readers";
import {
  applyPresenceMessage,
  avatarSubjects,
  friendSections,
  isOwnNickname,
  memberStack,
  roomOwner,
  roomTitle,
  roomsByUser,
  visibleFriendRooms,
} from "../../src/screens/friends/friendsRules";

const friend = (user_id: string, nickname: string, extra: Partial<PlatformFriend> = {}): PlatformFriend => ({
  user_id,
  nickname,
  is_sponsor: false,
  ely_username: null,
  mc_uuid: null,
  ...extra,
});
const member = (user_id: string, extra: Partial<RoomMember> = {}): RoomMember => ({
  user_id,
  nickname: user_id.toUpperCase(),
  role: "member",
  ely_username: null,
  mc_uuid: null,
  ...extra,
});
const room = (id: string, owner: string, members: string[], extra: Partial<PlatformRoom> = {}): PlatformRoom => ({
  id,
  owner_user_id: owner,
  members: members.map((m) => member(m)),
  max_players: 8,
  member_count: members.length,
  status: "open",
  name: null,
  visibility: "public",
  join_code: null,
  invite_only: null,
  session_started_at: null,
  world_name: null,
  game_version: null,
  loader: null,
  ...extra,
});
const presence = (user_id: string, online: boolean, extra: Partial<FriendPresence> = {}): FriendPresence => ({
  user_id,
  online,
  last_seen: null,
  activity: null,
  ...extra,
});

describe("friends' rooms", () => {
  it("hides private rooms the player neither owns nor belongs to", () => {
    const rooms = [
      room("pub", "a", ["a"]),
      room("mine", "me", ["me", "b"], { visibility: "private" }),
      room("in", "c", ["c", "me"], { visibility: "private" }),
      room("shut", "d", ["d"], { visibility: "private" }),
    ];
    expect(visibleFriendRooms(rooms, "me").map((r) => r.id)).toEqual(["pub", "mine", "in"]);
    // Without an own id (an unreadable token) no private room is anyone's.
    expect(visibleFriendRooms(rooms, "").map((r) => r.id)).toEqual(["pub"]);
  });

  it("files a room under its owner and every member, a later room winning", () => {
    const byUser = roomsByUser([room("r1", "a", ["a", "b"]), room("r2", "c", ["c", "b"])]);
    expect([...byUser].map(([u, r]) => `${u}:${r.id}`).sort()).toEqual(["a:r1", "b:r2", "c:r2"]);
  });

  it.each([
    ["owner among members, no name", room("r", "alice-id", ["alice-id", "b"]), "ALICE-ID", "ALICE-ID"],
    ["owner missing: first 8 characters of the id", room("r", "0123456789abcdef", ["b"]), "01234567", "01234567"],
    ["a blank name falls back to the owner", room("r", "a", ["a"], { name: "  " }), "A", "A"],
    ["the trimmed name", room("r", "a", ["a"], { name: " Base " }), "A", "Base"],
  ])("owner and title: %s", (_name, r, owner, title) => {
    expect(roomOwner(r).nickname).toBe(owner);
    expect(roomTitle(r)).toBe(title);
  });

  it.each([
    [6, 4, 2],
    [4, 4, 0],
    [1, 1, 0],
  ])("%i members show %i avatars and %i more", (count, shown, more) => {
    const stack = memberStack(room("r", "a", Array.from({ length: count }, (_, i) => `m${i}`)));
    expect([stack.members.length, stack.more]).toEqual([shown, more]);
  });
});

describe("the friends list", () => {
  const friends = [friend("1", "bob"), friend("2", "Alice"), friend("3", "carol"), friend("4", "alfred")];
  const online = new Map([
    ["3", presence("3", true)],
    ["4", presence("4", true)],
    ["1", presence("1", false)],
  ]);
  const names = (s: { online: PlatformFriend[]; offline: PlatformFriend[] }) => [s.online.map((f) => f.nickname), s.offline.map((f) => f.nickname)];

  it.each([
    ["all, online first, by name regardless of case", "", "all", [["alfred", "carol"], ["Alice", "bob"]]],
    ["search is trimmed and case-insensitive", "  AL ", "all", [["alfred"], ["Alice"]]],
    ["online only", "", "online", [["alfred", "carol"], []]],
    ["offline only (no presence counts as offline)", "", "offline", [[], ["Alice", "bob"]]],
    ["nothing matches", "zed", "all", [[], []]],
  ] as const)("%s", (_name, search, filter, expected) => {
    expect(names(friendSections(friends, online, search, filter))).toEqual(expected);
  });

  it("checks the add field against the own nickname trimmed, exactly", () => {
    expect(isOwnNickname("  Steve ", "Steve")).toBe(true);
    expect(isOwnNickname("steve", "Steve")).toBe(false);
    expect(isOwnNickname("Steve", null)).toBe(false);
  });
});

describe("avatars to resolve", () => {
  it("takes friends, request senders and room members with a real identity, each once", () => {
    const subjects = avatarSubjects(
      [friend("1", "One", { ely_username: " Steve " }), friend("2", "Two"), friend("3", "Three", { mc_uuid: "AB-CD" })],
      [{ request_id: "q", from_nickname: "Other", from_is_sponsor: false, from_ely_username: "steve", from_mc_uuid: null, created_at: null }],
      [room("r", "a", [])].map((r) => ({ ...r, members: [member("x", { mc_uuid: "abcd" }), member("y", { ely_username: "Zed" })] })),
    );
    expect(subjects.map((s) => s.key)).toEqual(["ely:steve", "mc:abcd", "ely:zed"]);
  });
});

describe("presence frames", () => {
  const before = new Map([["u", presence("u", true, { last_seen: "2026-01-01T00:00:00.000Z", activity: { kind: "launcher" } as FriendPresence["activity"] })]]);
  const apply = (type: string, payload: Record<string, unknown>) => applyPresenceMessage(before, { type, payload })?.get("u");

  it.each([
    ["user_offline without last_seen keeps the known one and drops the activity", "user_offline", { user_id: "u" }, { online: false, last_seen: "2026-01-01T00:00:00.000Z", activity: null }],
    ["user_offline with a numeric last_seen", "user_offline", { user_id: "u", last_seen: 0 }, { online: false, last_seen: "1970-01-01T00:00:00.000Z", activity: null }],
    ["user_online keeps last_seen and activity", "user_online", { user_id: "u" }, { online: true, last_seen: "2026-01-01T00:00:00.000Z", activity: { kind: "launcher" } }],
    ["presence_updated replaces the entry", "presence_updated", { presence: presence("u", false) }, { online: false, last_seen: null, activity: null }],
  ])("%s", (_name, type, payload, expected) => {
    expect(apply(type, payload)).toEqual({ user_id: "u", ...expected });
  });

  it("ignores frames without a user and a last_seen beyond the date range", () => {
    expect(applyPresenceMessage(before, { type: "user_online", payload: { user_id: 5 } })).toBeNull();
    expect(applyPresenceMessage(before, { type: "presence_updated", payload: {} })).toBeNull();
    expect(apply("user_offline", { user_id: "u", last_seen: 1e20 })?.last_seen).toBe("2026-01-01T00:00:00.000Z");
  });
});

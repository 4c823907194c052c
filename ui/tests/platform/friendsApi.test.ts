import { describe, expect, it } from "vitest";
import { joinRoomBody, readFriend, readFriendRequest } from "../../src/platform/friendsApi";
import { normalizeRoom } from "../../src/platform/readers";

describe("friends and rooms readers", () => {
  it.each([
    ["a room id", " 123E4567-E89B-12D3-A456-426614174000 ", "", { room_id: "123E4567-E89B-12D3-A456-426614174000" }],
    ["a name with a password", " Base ", " pw ", { name: "Base", password: "pw" }],
    ["a password alone", "", "pw", { password: "pw" }],
    ["not a UUID (variant c)", "123e4567-e89b-12d3-c456-426614174000", null, { name: "123e4567-e89b-12d3-c456-426614174000" }],
  ])("join body for %s", (_name, target, password, body) => expect(joinRoomBody(target, password)).toEqual(body));

  it("rooms: a status derived from the count, members read and counted, hostile entries dropped", () => {
    expect(normalizeRoom({ id: "r", owner_user_id: "o", max_players: 4, member_count: 4 })?.status).toBe("full");
    const room = normalizeRoom({
      roomId: "r",
      owner: { id: "o" },
      maxMembers: 4,
      participants: [{ userId: "a", nick: "A", role: "owner" }, { user_id: "b", nickname: "B" }, null, 7],
      session: { startedAt: 0 },
      is_private: "yes",
    });
    expect(room).toMatchObject({ id: "r", owner_user_id: "o", member_count: 1, status: "open", visibility: "private", session_started_at: "1970-01-01T00:00:00.000Z" });
    expect(room?.members).toHaveLength(1);
    for (const bad of [null, [], "x", { id: "r" }, { id: "", owner_user_id: "o", max_players: 2, member_count: 1 }]) expect(normalizeRoom(bad)).toBeNull();
  });

  it("friends and requests need their ids and names", () => {
    expect(readFriend({ user_id: "u", nickname: "N", is_sponsor: 1 })).toEqual({ user_id: "u", nickname: "N", is_sponsor: true, ely_username: null, mc_uuid: null });
    expect(readFriend({ user_id: "u" })).toBeNull();
    expect(readFriendRequest({ request_id: "q", from_nickname: "N", created_at: 0 })?.created_at).toBe("1970-01-01T00:00:00.000Z");
    expect(readFriendRequest({ from_nickname: "N" })).toBeNull();
  });
});

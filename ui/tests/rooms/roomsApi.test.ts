import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { normalizeRoom, normalizeRoomList, normalizeRoomSession } from "../../src/platform/readers";
import {
  closeRoom,
  createMissingMembersRefreshGate,
  createRoom,
  fetchFriendsRooms,
  fetchRoomSession,
  fetchRooms,
  inviteToRoom,
  joinRoom,
  leaveRoom,
  leaveRoomOnPageHide,
  leaveRoomWhenPageUnloads,
  updateRoom,
} from "../../src/rooms/roomsApi";
import { loadPageOrigins } from "../../src/bridge/origins";
import { setCloseHolderForTests } from "../../src/platform/apiClient";
import { BASE, fakeFetch, originsBridge, resetFakePlatform, signIn, type Logged } from "./fakePlatform";

const room = (over: Record<string, unknown> = {}) => ({ id: "r1", owner_user_id: "o", max_players: 4, member_count: 1, ...over });
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => originsBridge());
afterEach(resetFakePlatform);

describe("room reading rules", () => {
  it.each([
    ["4 of 4 without a status reads full", room({ member_count: 4 }), { status: "full" }],
    ["3 of 4 reads open", room({ member_count: 3 }), { status: "open" }],
    ["the count from readable entries only", room({ member_count: undefined, members: [{ user_id: "a", nickname: "A", role: "owner" }, { user_id: "b", nickname: "B", role: "member" }, { user_id: "c", nickname: "C" }] }), { member_count: 2 }],
    ['"yes" in is_private reads private', room({ is_private: "yes" }), { visibility: "private" }],
    ["another visibility text is kept", room({ visibility: "friends" }), { visibility: "friends" }],
    ["a session start of 0 is the epoch", room({ session_started_at: 0 }), { session_started_at: "1970-01-01T00:00:00.000Z" }],
    ["the owner from the nested object", room({ owner_user_id: undefined, owner: { user_id: "o2" } }), { owner_user_id: "o2" }],
  ])("%s", (_name, raw, expected) => expect(normalizeRoom(raw)).toMatchObject(expected));

  it("drops a room with an empty id even when room_id holds one, and a room without a maximum", () => {
    expect(normalizeRoom(room({ id: "", room_id: "r2" }))).toBeNull();
    expect(normalizeRoom(room({ max_players: "4" }))).toBeNull();
  });

  it.each([
    ["rooms", { rooms: [room()] }, 1],
    ["friends_rooms", { friends_rooms: [room(), { id: "bad" }] }, 1],
    ["friendsRooms after a non-array rooms", { rooms: "x", friendsRooms: [room()] }, 1],
    ["data", { data: [room(), room({ id: "r2" })] }, 2],
    ["a bare array", [room()], 1],
    ["an object without a list key", { items: [room()] }, 0],
    ["garbage", "rooms", 0],
  ])("a list under %s", (_name, answer, count) => expect(normalizeRoomList(answer)).toHaveLength(count));

  it("a session needs its five required fields; created_at is kept as text", () => {
    const raw = { sessionId: "s", roomId: "r", hostUserId: "o", state: "active", createdAt: "yesterday", startedAt: 0, connectionType: "relay" };
    expect(normalizeRoomSession(raw)).toEqual({
      id: "s", room_id: "r", host_user_id: "o", state: "active", created_at: "yesterday",
      started_at: "1970-01-01T00:00:00.000Z", connection_type: "relay", fail_reason: null, closed_at: null,
    });
    for (const missing of ["sessionId", "roomId", "hostUserId", "state", "createdAt"]) {
      expect(normalizeRoomSession({ ...raw, [missing]: undefined })).toBeNull();
    }
    expect(normalizeRoomSession({ ...raw, createdAt: 5 })).toBeNull();
  });
});

describe("room calls", () => {
  let log: Logged[];
  beforeEach(() => {
    signIn();
    log = fakeFetch({
      "GET /rooms": [{ status: 200, body: { rooms: [room(), { nope: 1 }] } }],
      "GET /rooms/friends": [{ status: 200, body: { friend_rooms: [room({ id: "f" })] } }],
      "POST /rooms": [{ status: 200, body: { room: room({ id: "new" }) } }],
      "PATCH /rooms/r%2F1": [{ status: 200, body: room() }],
      "POST /rooms/join": [{ status: 200, body: room() }],
      "POST /rooms/leave": [{ status: 204 }],
      "POST /rooms/invite": [{ status: 200, body: { room: room() } }],
      "DELETE /rooms/r1": [{ status: 204 }],
      "GET /rooms/r1/session": [{ status: 200, body: { session: { id: "s", room_id: "r1", host_user_id: "o", state: "open", created_at: "t" } } }],
      "GET /rooms/r2/session": [{ status: 200, body: { session: { id: "s" } } }],
    });
  });

  it("sends each call's method, path and body with the bearer token, and reads the answers", async () => {
    expect((await fetchRooms()).map((r) => r.id)).toEqual(["r1"]);
    expect((await fetchFriendsRooms()).map((r) => r.id)).toEqual(["f"]);
    expect((await createRoom({ name: "  Base ", visibility: "hidden", password: "   ", gameVersion: " 1.21 ", loader: "", worldName: "w", maxPlayers: 6 })).id).toBe("new");
    await updateRoom("r/1", { name: "  ", worldName: " W ", gameVersion: " ", loader: " fabric " });
    await joinRoom(" 123E4567-E89B-42D3-A456-426614174000 ", "   ");
    await joinRoom("secret-pass", " pw ");
    await leaveRoom("r1");
    await leaveRoom("r1", "kicked");
    await inviteToRoom("r1", "Alex");
    await closeRoom("r1");
    expect(log.map((l) => [l.method, l.path, l.body])).toEqual([
      ["GET", "/rooms", null],
      ["GET", "/rooms/friends", null],
      ["POST", "/rooms", { name: "Base", world_name: "w", game_version: "1.21", max_players: 6 }],
      ["PATCH", "/rooms/r%2F1", { name: "", world_name: "W", loader: "fabric" }],
      ["POST", "/rooms/join", { room_id: "123E4567-E89B-42D3-A456-426614174000" }],
      ["POST", "/rooms/join", { name: "secret-pass", password: "pw" }],
      ["POST", "/rooms/leave", { room_id: "r1" }],
      ["POST", "/rooms/leave", { room_id: "r1", user_id: "kicked" }],
      ["POST", "/rooms/invite", { room_id: "r1", nickname: "Alex" }],
      ["DELETE", "/rooms/r1", null],
    ]);
    expect(log.every((l) => l.auth?.startsWith("Bearer e30."))).toBe(true);
  });

  it("a session answer is read from its session key; an unreadable one is null; a failure rejects with the service's text", async () => {
    expect((await fetchRoomSession("r1"))?.state).toBe("open");
    expect(await fetchRoomSession("r2")).toBeNull();
    await expect(fetchRoomSession("r3")).rejects.toMatchObject({ status: 404, message: "no route" });
  });
});

describe("leaving as the page goes away", () => {
  it("sends nothing without a token or a room", async () => {
    const log = fakeFetch({ "POST /rooms/leave": [{ status: 204 }] });
    leaveRoomOnPageHide("r1");
    signIn();
    leaveRoomOnPageHide(null);
    leaveRoomOnPageHide("");
    await flush();
    expect(log).toEqual([]);
  });

  it("posts the leave with the stored token and keep-alive, and swallows a failure", async () => {
    signIn();
    await loadPageOrigins();
    const log = fakeFetch({ "POST /rooms/leave": [new Error("Failed to fetch")] });
    leaveRoomOnPageHide("r1");
    expect(log).toHaveLength(1); // sent before the page can go
    await flush();
    expect(log[0]).toMatchObject({ method: "POST", path: "/rooms/leave", body: { room_id: "r1" }, keepalive: true });
    expect(log[0].auth).toBe(`Bearer ${localStorage.getItem("mctarnwick:api_access_token_v1")}`);
  });

  it('leaves on "pagehide" only, never when the page is merely hidden', async () => {
    signIn();
    const log = fakeFetch({ "POST /rooms/leave": [{ status: 204 }] });
    let current: string | null = "r1";
    const stop = leaveRoomWhenPageUnloads(() => current);
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new Event("blur"));
    await flush();
    expect(log).toHaveLength(0);
    window.dispatchEvent(new Event("pagehide"));
    current = null;
    window.dispatchEvent(new Event("pagehide"));
    stop();
    current = "r1";
    window.dispatchEvent(new Event("pagehide"));
    await flush();
    expect(log.map((l) => l.body)).toEqual([{ room_id: "r1" }]);
  });

  it("has the back end hold the same leave with the current token until the page lets go of the room", async () => {
    signIn("a");
    await loadPageOrigins();
    const held: string[] = [];
    setCloseHolderForTests({
      hold: (slot, url, init) => held.push(`${slot} ${init.method} ${url.slice(BASE.length)} ${init.body} ${new Headers(init.headers).get("Authorization")}`),
      release: (slot) => held.push(`${slot} released`),
    });
    try {
      const first = localStorage.getItem("mctarnwick:api_access_token_v1");
      const stop = leaveRoomWhenPageUnloads(() => "r1");
      await flush();
      signIn("b"); // a new token is held in its place
      const second = localStorage.getItem("mctarnwick:api_access_token_v1");
      await flush();
      stop();
      expect(held).toEqual([
        `room-leave POST /rooms/leave {"room_id":"r1"} Bearer ${first}`,
        `room-leave POST /rooms/leave {"room_id":"r1"} Bearer ${second}`,
        "room-leave released",
      ]);
    } finally {
      setCloseHolderForTests(null);
    }
  });
});

describe("the refresh for members counted but not listed", () => {
  it("runs at most once per 30 s per room, and only while two or more are counted and fewer listed", () => {
    let now = 0;
    const gate = createMissingMembersRefreshGate(() => now);
    const short = normalizeRoom(room({ member_count: 3, members: [{ user_id: "o", nickname: "O", role: "owner" }] }));
    const listed = normalizeRoom(room({ member_count: 2, members: [{ user_id: "o", nickname: "O", role: "owner" }, { user_id: "m", nickname: "M", role: "member" }] }));
    expect(gate(listed)).toBe(false);
    expect(gate(normalizeRoom(room({ member_count: 1 })))).toBe(false);
    expect(gate(short)).toBe(true);
    expect(gate(short)).toBe(false);
    expect(gate(short && { ...short, id: "other" })).toBe(true);
    now = 29_999;
    expect(gate(short)).toBe(false);
    now = 30_000;
    expect(gate(short)).toBe(true);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { normalizeRoom, type PlatformRoom } from "../../src/platform/readers";
import { expectedPeers, offlinePeers, RoomLinkManager, sumPeerStates, type RoomLinkHandlers } from "../../src/rooms/linkManager";
import { getIceServerConfig } from "../../src/rooms/iceServers";
import type { PeerLinkState } from "../../src/rooms/peerLink";
import { FakeConnection, receive, sentOf, setUpRooms, socket, tearDownRooms } from "./fakeConnection";
import { fakeFetch } from "./fakePlatform";

type M = { id: string; online?: boolean; role?: string };
function room(owner: string, members: M[], id = "r1"): PlatformRoom {
  return normalizeRoom({
    id,
    owner_user_id: owner,
    max_players: 8,
    members: members.map((m) => ({ user_id: m.id, nickname: m.id.toUpperCase(), role: m.role ?? (m.id === owner ? "owner" : "member"), online: m.online })),
  })!;
}

let manager: RoomLinkManager;
let handlers: Required<{ [K in keyof RoomLinkHandlers]: ReturnType<typeof vi.fn> }>;
beforeEach(async () => {
  await setUpRooms();
  handlers = { onTunnelOpen: vi.fn(), onPeerChannelOpen: vi.fn(), onPeerDropped: vi.fn(), onSessionReset: vi.fn() };
  manager = new RoomLinkManager(handlers as RoomLinkHandlers);
});
afterEach(() => {
  manager.dispose();
  tearDownRooms();
});

const settle = () => vi.advanceTimersByTimeAsync(0);
const linksTo = (peer: string) => FakeConnection.made.filter((c) => c.remoteUserId === peer);
const lastTo = (peer: string) => linksTo(peer)[linksTo(peer).length - 1];
const live = () => FakeConnection.made.filter((c) => !c.closed).map((c) => c.remoteUserId);

describe("expected peers", () => {
  const owned = room("me", [{ id: "me" }, { id: "c" }, { id: "b", online: false }, { id: "a", online: true }]);
  it.each([
    ["the owner: online and unflagged members in id order", owned, "me", ["a", "c"], ["b"]],
    ["a member: the owner", room("own", [{ id: "own" }, { id: "me" }]), "me", ["own"], []],
    ["a member: nobody while the owner is offline", room("own", [{ id: "own", online: false }, { id: "me" }]), "me", [], ["own"]],
    ["a member: an owner missing from the list counts as online", room("own", [{ id: "me" }]), "me", ["own"], []],
    ["a stranger: nobody", room("own", [{ id: "own" }, { id: "x" }]), "me", [], []],
    ["no user", owned, "", [], []],
  ])("%s", (_name, r, user, expected, offline) => {
    expect(expectedPeers(r, user)).toEqual(expected);
    expect(offlinePeers(r, user)).toEqual(offline);
  });
});

describe("the summed state", () => {
  const s = (peer: string, status: PeerLinkState["status"], channelOpen = false, connectionType: PeerLinkState["connectionType"] = null): [string, PeerLinkState] => [
    peer,
    { status, connectionType, peerUserId: peer, channelOpen },
  ];
  it.each([
    ["no expected peer", [], [], { status: "idle", peerUserId: null }],
    ["no state yet", ["a", "b"], [], { status: "preparing", peerUserId: "a" }],
    ["direct preferred among the open", ["a", "b"], [s("a", "connected", true, "relay"), s("b", "connected", true, "direct")], { status: "connected", connectionType: "direct", peerUserId: "b", channelOpen: true }],
    ["relay when only relay is open", ["a", "b"], [s("a", "failed"), s("b", "connected", true, "relay")], { status: "connected", connectionType: "relay", peerUserId: "b" }],
    ["connecting before failed", ["a", "b"], [s("a", "failed"), s("b", "preparing")], { status: "connecting", peerUserId: "a" }],
    ["all failed or closed", ["a", "b"], [s("b", "closed"), s("a", "failed")], { status: "failed", peerUserId: "a" }],
    ["connected without an open channel", ["a"], [s("a", "connected")], { status: "connected", channelOpen: false }],
  ])("%s", (_name, expected, states, summed) => expect(sumPeerStates(expected, new Map(states))).toMatchObject(summed));
});

describe("the room link manager", () => {
  it("makes no link without the socket, and links every expected peer once it connects", async () => {
    socket().drop();
    await settle();
    manager.setRoom(room("me", [{ id: "me" }, { id: "b" }, { id: "a" }]), "me");
    await settle();
    expect(FakeConnection.made).toHaveLength(0);
    expect(manager.getSnapshot().link).toMatchObject({ status: "preparing", peerUserId: "a" });
    await vi.advanceTimersByTimeAsync(2_500);
    socket().open();
    await settle();
    expect(live()).toEqual(["a", "b"]);
    expect(FakeConnection.made.every((c) => c.isHost && c.policy === "all")).toBe(true);
  });

  it("retries after 3,000 ... 12,000 ms and tells the service once after the twelfth failure", async () => {
    FakeConnection.onStart = "fail";
    manager.setRoom(room("own", [{ id: "own" }, { id: "me" }]), "me");
    await settle();
    await vi.advanceTimersByTimeAsync(200_000);
    const times = linksTo("own").map((c) => c.createdAt);
    expect(times.slice(1).map((t, i) => t - times[i])).toEqual([3_000, 4_500, 6_000, 7_500, 9_000, 10_500, 12_000, 12_000, 12_000, 12_000, 12_000]);
    expect(sentOf("connection_failed")).toEqual([{ type: "connection_failed", payload: { room_id: "r1", reason: "turn_unreachable" } }]);
    expect(manager.getSnapshot().link.status).toBe("failed");

    // a given-up peer gets a link on the next re-evaluation, here a reconnect of all
    manager.reconnectAll();
    await settle();
    expect(linksTo("own")).toHaveLength(13);
    expect(handlers.onSessionReset).toHaveBeenCalledTimes(1);
  });

  it("resets the failure count once the channel opens, and hands each new open channel on", async () => {
    FakeConnection.onStart = "fail";
    manager.setRoom(room("own", [{ id: "own" }, { id: "me" }]), "me");
    await settle();
    await vi.advanceTimersByTimeAsync(3_000 + 4_500 + 6_000 - 1);
    expect(linksTo("own")).toHaveLength(3);
    FakeConnection.onStart = "hang";
    await vi.advanceTimersByTimeAsync(1);
    const opened = lastTo("own");
    opened.open();
    await settle();
    expect(manager.getSnapshot()).toMatchObject({ link: { status: "connected", connectionType: "direct" }, connectedPeerIds: ["own"], session: opened });
    expect(handlers.onPeerChannelOpen).toHaveBeenCalledWith("own", opened);

    receive("peer_leave", { room_id: "r1", user_id: "own" });
    await settle();
    expect(opened.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(2_999);
    expect(linksTo("own")).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(linksTo("own")).toHaveLength(5);
    lastTo("own").open("relay");
    await settle();
    expect(handlers.onPeerChannelOpen).toHaveBeenLastCalledWith("own", lastTo("own"));
    expect(handlers.onPeerChannelOpen).toHaveBeenCalledTimes(2);
  });

  it("treats a hanging link as failed after 12 s, and with a TURN relay retries relay-only with a 20 s limit", async () => {
    fakeFetch({ "GET /network/turn": [{ status: 200, body: { urls: ["turn:127.0.0.1:3478"], username: "u", password: "p" } }], "GET /rtc/ice-servers": [{ status: 200, body: { ice_servers: [] } }] });
    await getIceServerConfig();
    manager.setRoom(room("me", [{ id: "me" }, { id: "m" }]), "me");
    await settle();
    await vi.advanceTimersByTimeAsync(11_999);
    expect(linksTo("m")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(linksTo("m")[0].closed).toBe(true);
    expect(console.info).toHaveBeenCalledWith("[webrtc] retry via TURN relay", "m");
    await vi.advanceTimersByTimeAsync(3_000);
    expect(lastTo("m").policy).toBe("relay");
    await vi.advanceTimersByTimeAsync(19_999);
    expect(lastTo("m").closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(lastTo("m").closed).toBe(true);
    await vi.advanceTimersByTimeAsync(4_500);
    expect(linksTo("m")).toHaveLength(3);
    expect(lastTo("m").policy).toBe("relay");
    lastTo("m").open("relay");
    lastTo("m").fail();
    // the open reset the count (3,000 ms again); the failure after it marks the peer anew
    await vi.advanceTimersByTimeAsync(2_999);
    expect(linksTo("m")).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(linksTo("m")).toHaveLength(4);
    expect(lastTo("m").policy).toBe("relay");
  });

  it("treats a link that reads connected while its data channel never opens as stuck after 12 s", async () => {
    manager.setRoom(room("own", [{ id: "own" }, { id: "me" }]), "me");
    await settle();
    await vi.advanceTimersByTimeAsync(5_000);
    lastTo("own").status("connected");
    await settle();
    expect(manager.getSnapshot().link).toMatchObject({ status: "connected", channelOpen: false });
    await vi.advanceTimersByTimeAsync(7_000 - 1);
    expect(linksTo("own")[0].closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(linksTo("own")[0].closed).toBe(true);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(linksTo("own")).toHaveLength(2);
    lastTo("own").open();
    await settle();
    expect(manager.getSnapshot().link).toMatchObject({ status: "connected", channelOpen: true });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(linksTo("own")).toHaveLength(2);
  });

  it("a member who goes offline drops only that peer; a change of room resets every session", async () => {
    manager.setRoom(room("me", [{ id: "me" }, { id: "a" }, { id: "b" }]), "me");
    await settle();
    expect(live()).toEqual(["a", "b"]);
    manager.setRoom(room("me", [{ id: "me" }, { id: "a", online: false }, { id: "b" }]), "me");
    await settle();
    expect(live()).toEqual(["b"]);
    expect(handlers.onPeerDropped).toHaveBeenCalledWith("a");
    expect(handlers.onSessionReset).not.toHaveBeenCalled();
    expect(manager.getSnapshot()).toMatchObject({ expectedPeerIds: ["b"], offlinePeerIds: ["a"] });

    manager.setRoom(room("me", [{ id: "me" }, { id: "c" }], "r2"), "me");
    await settle();
    expect(live()).toEqual(["c"]);
    expect(handlers.onSessionReset).toHaveBeenCalledTimes(1);
    expect(handlers.onPeerDropped).toHaveBeenCalledTimes(1);
    manager.setRoom(null, "me");
    await settle();
    expect(live()).toEqual([]);
    expect(handlers.onSessionReset).toHaveBeenCalledTimes(2);
    expect(manager.getSnapshot().link.status).toBe("idle");
  });

  it("passes a member's tunnel request up with its peer, and stops every link and timer when it ends", async () => {
    manager.setRoom(room("me", [{ id: "me" }, { id: "a" }]), "me");
    await settle();
    lastTo("a").open();
    lastTo("a").options.callbacks.onTunnelOpen?.();
    expect(handlers.onTunnelOpen).toHaveBeenCalledWith("a");
    manager.dispose();
    expect(live()).toEqual([]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeConnection.made).toHaveLength(1);
  });
});

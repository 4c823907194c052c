import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoomPeerLink, type PeerLinkState } from "../../src/rooms/peerLink";
import type { RoomPeerConnection } from "../../src/rooms/peerConnection";
import { FakeConnection, receive, sentOf, setUpRooms, tearDownRooms } from "./fakeConnection";

const made: Array<{ dispose(): void }> = [];
beforeEach(() => setUpRooms());
afterEach(() => {
  made.splice(0).forEach((l) => l.dispose());
  tearDownRooms();
});

function link(role: "owner" | "member", extra: { onRequestRestart?: () => void } = {}) {
  const states: PeerLinkState[] = [];
  const sessions: Array<RoomPeerConnection | null> = [];
  const peer = role === "owner" ? "m1" : "own";
  const handle = createRoomPeerLink({
    roomId: "r1",
    localUserId: "me",
    hostUserId: role === "owner" ? "me" : "own",
    peerUserId: peer,
    iceTransportPolicy: "all",
    onState: (s) => states.push(s),
    onSession: (s) => sessions.push(s),
    ...extra,
  });
  made.push(handle);
  const conn = FakeConnection.made[FakeConnection.made.length - 1];
  return { handle, conn, states, sessions, peer, last: () => states[states.length - 1] };
}

describe("a room peer link", () => {
  it("announces readiness at once and every 2,500 ms until the channel opens", async () => {
    const { conn } = link("member");
    expect(sentOf("peer_ready")).toEqual([{ type: "peer_ready", payload: { room_id: "r1", user_id: "me" } }]);
    await vi.advanceTimersByTimeAsync(2_499);
    expect(sentOf("peer_ready")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(7_501);
    expect(sentOf("peer_ready")).toHaveLength(5);
    conn.open();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(sentOf("peer_ready")).toHaveLength(5);
    // an owner's peer_ready after the open is not answered either
    receive("peer_ready", { room_id: "r1", user_id: "own" });
    expect(sentOf("peer_ready")).toHaveLength(5);
  });

  it("makes the owner renegotiate once for three peer_ready within a second, again after 1,200 ms", async () => {
    const { conn } = link("owner");
    for (let i = 0; i < 3; i++) {
      receive("peer_ready", { room_id: "r1", user_id: "m1" });
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(conn.count("renegotiateOffer")).toBe(1);
    await vi.advanceTimersByTimeAsync(300);
    receive("peer_ready", { room_id: "r1" });
    expect(conn.count("renegotiateOffer")).toBe(2);
  });

  it.each([
    ["an offer to another user", "offer", { from_user_id: "own", to_user_id: "other", sdp: "x" }, 0],
    ["an offer from another user", "offer", { from_user_id: "other", to_user_id: "me", sdp: "x" }, 0],
    ["an offer for another room", "offer", { room_id: "r2", from_user_id: "own", to_user_id: "me", sdp: "x" }, 0],
    ["an offer without its SDP", "offer", { from_user_id: "own", to_user_id: "me", sdp: 5 }, 0],
    ["an offer from the peer to me", "offer", { from_user_id: "own", to_user_id: "me", sdp: "v=0" }, 1],
  ])("%s", (_name, type, payload, calls) => {
    const { conn } = link("member");
    receive(type, { room_id: "r1", ...payload });
    expect(conn.count("handleRemoteOffer")).toBe(calls);
  });

  it("hands on well-formed answers and candidates and drops hostile ones without a throw", () => {
    const { conn } = link("owner");
    const from = { room_id: "r1", from_user_id: "m1", to_user_id: "me" };
    receive("answer", { ...from, sdp: "ans" });
    receive("ice_candidate", { ...from, candidate: { candidate: "c1", sdp_mid: "0", sdp_m_line_index: 0 } });
    receive("ice_candidate", { ...from, candidate: { candidate: "c2", sdp_mid: 3, sdp_m_line_index: -1 } });
    for (const bad of [null, "c", { candidate: 7 }, []]) receive("ice_candidate", { ...from, candidate: bad });
    window.dispatchEvent(new CustomEvent("mctarnwick:ws-event", { detail: null }));
    window.dispatchEvent(new CustomEvent("mctarnwick:ws-event", { detail: { type: "offer", payload: "x" } }));
    expect(conn.calls.filter((c) => c[0] !== "start")).toEqual([
      ["handleRemoteAnswer", "ans"],
      ["handleRemoteIce", { candidate: "c1", sdp_mid: "0", sdp_m_line_index: 0 }],
      ["handleRemoteIce", { candidate: "c2", sdp_mid: null, sdp_m_line_index: null }],
    ]);
  });

  it("answers an owner's peer_ready and a member's join with its own readiness", () => {
    link("member");
    receive("peer_ready", { room_id: "r1", user_id: "someone" });
    expect(sentOf("peer_ready")).toHaveLength(1);
    receive("peer_ready", { room_id: "r1" });
    receive("peer_join", { room_id: "r1", user_id: "own" });
    expect(sentOf("peer_ready")).toHaveLength(3);
  });

  it("sends its signalling to the peer and reports the type and the open channel", async () => {
    const { conn, last } = link("owner");
    conn.options.callbacks.onLocalOffer("sdp-o");
    conn.options.callbacks.onLocalIce({ candidate: "c", sdp_mid: null, sdp_m_line_index: 0 });
    expect(sentOf("offer")).toEqual([{ type: "offer", payload: { to_user_id: "m1", room_id: "r1", sdp: "sdp-o" } }]);
    expect(sentOf("ice_candidate")[0].payload).toEqual({ to_user_id: "m1", room_id: "r1", candidate: { candidate: "c", sdp_mid: null, sdp_m_line_index: 0 } });
    conn.open("relay");
    expect(sentOf("connection_established")).toEqual([{ type: "connection_established", payload: { room_id: "r1", connection_type: "relay" } }]);
    // the channel opened after the type was known: the report keeps the type
    expect(last()).toEqual({ status: "connected", connectionType: "relay", peerUserId: "m1", channelOpen: true });
  });

  it("closes its state when the peer leaves, even with the channel open", () => {
    const { conn, last, sessions } = link("member");
    conn.open();
    receive("room_member_left", { room_id: "r1", user_id: "someone" });
    expect(last().channelOpen).toBe(true);
    receive("room_member_left", { room_id: "r1", user_id: "own" });
    expect(last()).toEqual({ status: "closed", connectionType: null, peerUserId: "own", channelOpen: false });
    expect(sessions).toEqual([conn, null]);
  });

  it("passes a restart answer up, reports a failed start, and goes quiet once disposed", async () => {
    const onRequestRestart = vi.fn();
    const { conn, handle, states, sessions } = link("owner", { onRequestRestart });
    conn.renegotiateAnswer = "restart";
    receive("peer_ready", { room_id: "r1", user_id: "m1" });
    await vi.advanceTimersByTimeAsync(0);
    expect(onRequestRestart).toHaveBeenCalledTimes(1);

    handle.dispose();
    expect(conn.closed).toBe(true);
    expect(states.some((s) => s.status === "closed")).toBe(false);
    expect(sessions[sessions.length - 1]).toBeNull();
    expect(handle.getSession()).toBeNull();
    const before = sentOf("peer_ready").length;
    receive("offer", { room_id: "r1", from_user_id: "m1", to_user_id: "me", sdp: "x" });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sentOf("peer_ready")).toHaveLength(before);

    FakeConnection.onStart = "reject";
    const failing = link("member");
    await vi.advanceTimersByTimeAsync(0);
    expect(failing.last().status).toBe("failed");
  });
});

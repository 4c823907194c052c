import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetIceServersForTests } from "../../src/rooms/iceServers";
import {
  BUFFERED_AMOUNT_HIGH,
  setPeerConnectionClassForTests,
  usableIceServers,
  WebRtcRoomPeerConnection,
  type RoomPeerCallbacks,
} from "../../src/rooms/peerConnection";
import { fakeFetch, originsBridge, resetFakePlatform, signIn } from "./fakePlatform";

class FakeChannel {
  readyState = "connecting";
  bufferedAmount = 0;
  binaryType = "blob";
  bufferedAmountLowThreshold = 0;
  sent: unknown[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onbufferedamountlow: (() => void) | null = null;
  constructor(
    readonly label: string,
    readonly options?: RTCDataChannelInit,
  ) {}
  send(d: unknown) {
    if (this.readyState !== "open") throw new Error("not open");
    this.sent.push(d);
  }
  close() {
    this.readyState = "closed";
  }
  open() {
    this.readyState = "open";
    this.onopen?.();
  }
  frame(data: unknown) {
    this.onmessage?.({ data });
  }
}

class FakePc {
  static last: FakePc;
  connectionState = "new";
  signalingState = "stable";
  remoteDescription: RTCSessionDescriptionInit | null = null;
  added: RTCIceCandidateInit[] = [];
  channel: FakeChannel | null = null;
  stats: Array<Record<string, unknown>> | Error = [];
  failRemote = false;
  offers = 0;
  onicecandidate: ((e: { candidate: unknown }) => void) | null = null;
  onconnectionstatechange: (() => void) | null = null;
  ondatachannel: ((e: { channel: FakeChannel }) => void) | null = null;
  constructor(readonly config: RTCConfiguration) {
    FakePc.last = this;
  }
  createDataChannel(label: string, options: RTCDataChannelInit) {
    this.channel = new FakeChannel(label, options);
    return this.channel;
  }
  async createOffer() {
    return { type: "offer", sdp: `offer-${++this.offers}` };
  }
  async createAnswer() {
    return { type: "answer", sdp: "answer-1" };
  }
  // As a browser: an answer is set only on an offer not yet answered.
  async setLocalDescription(d: RTCSessionDescriptionInit) {
    if (d.type === "answer" && this.signalingState !== "have-remote-offer") throw new Error("Called in wrong state: stable");
    this.signalingState = d.type === "offer" ? "have-local-offer" : "stable";
  }
  async setRemoteDescription(d: RTCSessionDescriptionInit) {
    if (this.failRemote) throw new Error("bad sdp");
    this.remoteDescription = d;
    this.signalingState = d.type === "offer" ? "have-remote-offer" : "stable";
  }
  async addIceCandidate(c: RTCIceCandidateInit) {
    if (c.candidate === "bad") throw new Error("refused");
    this.added.push(c);
  }
  async getStats() {
    if (this.stats instanceof Error) throw this.stats;
    return new Map(this.stats.map((s) => [s.id, s]));
  }
  close() {
    this.connectionState = "closed";
  }
  state(s: string) {
    this.connectionState = s;
    this.onconnectionstatechange?.();
  }
}

type Log = Array<[string, unknown?]>;
function make(isHost: boolean, iceTransportPolicy?: "all" | "relay") {
  const log: Log = [];
  const callbacks: RoomPeerCallbacks = {
    onLocalIce: (c) => log.push(["ice", c]),
    onLocalOffer: (sdp) => log.push(["offer", sdp]),
    onLocalAnswer: (sdp) => log.push(["answer", sdp]),
    onStatus: (s) => log.push(["status", s]),
    onConnectionType: (t) => log.push(["type", t]),
    onChannelOpen: () => log.push(["channelOpen"]),
    onTunnelOpen: () => log.push(["tunnelOpen"]),
    onTunnelReady: () => log.push(["tunnelReady"]),
  };
  const conn = new WebRtcRoomPeerConnection({ roomId: "r1", localUserId: "me", remoteUserId: "peer", isHost, iceTransportPolicy, callbacks });
  return { conn, log, statuses: () => log.filter((l) => l[0] === "status").map((l) => l[1]) };
}
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  resetIceServersForTests();
  originsBridge({ stun_servers: ["stun:127.0.0.1:3478"] });
  signIn();
  fakeFetch({});
  setPeerConnectionClassForTests(FakePc as unknown as new (c: RTCConfiguration) => RTCPeerConnection);
});
afterEach(() => {
  setPeerConnectionClassForTests(null);
  resetFakePlatform();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the member's side", () => {
  it("answers an offer that came before start, and adds early candidates in order right after it", async () => {
    const { conn, log } = make(false);
    await conn.handleRemoteIce({ candidate: "c1", sdp_mid: "0", sdp_m_line_index: 0 });
    await conn.handleRemoteOffer("offer-a");
    await conn.handleRemoteOffer("offer-b");
    await conn.handleRemoteIce({ candidate: "bad", sdp_mid: null, sdp_m_line_index: null });
    await conn.handleRemoteIce({ candidate: "c2", sdp_mid: null, sdp_m_line_index: null });
    expect(log).toEqual([]);
    await conn.start();
    expect(FakePc.last.remoteDescription).toEqual({ type: "offer", sdp: "offer-b" });
    expect(FakePc.last.added).toEqual([{ candidate: "c1", sdpMid: "0", sdpMLineIndex: 0 }, { candidate: "c2" }]);
    expect(log).toEqual([["status", "preparing"], ["answer", "answer-1"], ["status", "connecting"]]);
    expect(FakePc.last.config).toEqual({ iceServers: [{ urls: "stun:127.0.0.1:3478" }], iceTransportPolicy: "all", iceCandidatePoolSize: 0 });
  });

  it("reports a refused offer as failed, and wires the channel the owner announces", async () => {
    const { conn, statuses, log } = make(false);
    await conn.start();
    FakePc.last.failRemote = true;
    await conn.handleRemoteOffer("x");
    expect(statuses()).toEqual(["preparing", "failed"]);
    const ch = new FakeChannel("mctarn");
    FakePc.last.ondatachannel?.({ channel: ch });
    ch.open();
    expect(ch.binaryType).toBe("arraybuffer");
    expect(ch.bufferedAmountLowThreshold).toBe(262_144);
    expect(ch.sent).toEqual(["ping:me"]);
    expect(log[log.length - 1]).toEqual(["channelOpen"]);
  });
  it("answers a second offer that comes while the first is being answered, after the first", async () => {
    const { conn, log, statuses } = make(false);
    await conn.start();
    // The owner offered again before its first answer came back: both reach the member at once.
    await Promise.all([conn.handleRemoteOffer("offer-1"), conn.handleRemoteOffer("offer-2")]);
    expect(statuses()).not.toContain("failed");
    expect(log.filter((l) => l[0] === "answer")).toHaveLength(2);
    expect(FakePc.last.remoteDescription).toEqual({ type: "offer", sdp: "offer-2" });
    expect(FakePc.last.signalingState).toBe("stable");
  });
});

describe("the owner's side", () => {
  it("offers on renegotiation before any answer, ignores an answer out of turn, restarts a failed connection", async () => {
    const { conn, log, statuses } = make(true);
    await conn.start();
    expect(FakePc.last.channel).toMatchObject({ label: "mctarn", options: { ordered: true } });
    await conn.handleRemoteAnswer("early");
    expect(FakePc.last.remoteDescription).toBeNull();
    expect(await conn.renegotiateOffer()).toBe("resent");
    expect(await conn.renegotiateOffer()).toBe("resent");
    expect(log.filter((l) => l[0] === "offer")).toEqual([["offer", "offer-1"], ["offer", "offer-2"]]);
    await conn.handleRemoteAnswer("ans");
    expect(FakePc.last.remoteDescription).toEqual({ type: "answer", sdp: "ans" });
    const before = statuses().length;
    await conn.handleRemoteAnswer("again");
    expect(statuses()).toHaveLength(before);
    FakePc.last.connectionState = "connected";
    expect(await conn.renegotiateOffer()).toBe("noop");
    FakePc.last.connectionState = "disconnected";
    expect(await conn.renegotiateOffer()).toBe("restart");
    expect(await make(false).conn.renegotiateOffer()).toBe("noop");
  });

  it("maps connection states and reads the type of the selected pair", async () => {
    const { conn, log } = make(true);
    await conn.start();
    const pc = FakePc.last;
    pc.stats = [
      { id: "t", type: "transport", selectedCandidatePairId: "p2" },
      { id: "p1", type: "candidate-pair", state: "succeeded", localCandidateId: "l1" },
      { id: "p2", type: "candidate-pair", state: "succeeded", localCandidateId: "l2" },
      { id: "l1", type: "local-candidate", candidateType: "host" },
      { id: "l2", type: "local-candidate", candidateType: "relay" },
    ];
    pc.state("connecting");
    pc.state("connected");
    await flush();
    pc.stats = [pc.stats[1], pc.stats[3]];
    pc.state("connected");
    await flush();
    // Our host address to the peer's relay: still through a TURN server.
    pc.stats = [
      { id: "p3", type: "candidate-pair", state: "succeeded", localCandidateId: "l1", remoteCandidateId: "r1" },
      { id: "l1", type: "local-candidate", candidateType: "host" },
      { id: "r1", type: "remote-candidate", candidateType: "relay" },
    ];
    pc.state("connected");
    await flush();
    pc.stats = new Error("no stats");
    pc.state("connected");
    await flush();
    pc.state("disconnected");
    pc.state("failed");
    expect(log.slice(2)).toEqual([
      ["status", "connecting"], ["status", "connected"], ["type", "relay"],
      ["status", "connected"], ["type", "direct"],
      ["status", "connected"], ["type", "relay"],
      ["status", "connected"], ["type", "direct"],
      ["status", "connecting"], ["status", "failed"],
    ]);
    pc.onicecandidate?.({ candidate: { candidate: "cand", sdpMid: "0", sdpMLineIndex: null, type: "relay", protocol: "udp" } });
    pc.onicecandidate?.({ candidate: null });
    expect(log.filter((l) => l[0] === "ice")).toEqual([["ice", { candidate: "cand", sdp_mid: "0", sdp_m_line_index: null }]]);
    conn.close();
    pc.state("closed");
    expect(log.filter((l) => l[1] === "closed")).toHaveLength(1);
  });
});

describe("the channel", () => {
  async function opened() {
    const made = make(true);
    await made.conn.start();
    const ch = FakePc.last.channel!;
    ch.open();
    return { ...made, ch };
  }

  it("waits for tunnel:ready, at once after one, anew after signalTunnelOpen, and times out after 20 s", async () => {
    const { conn, ch, log } = await opened();
    const first = conn.waitForTunnelReady();
    ch.frame("ping:peer");
    ch.frame("tunnel:ready");
    await expect(first).resolves.toBeUndefined();
    await expect(conn.waitForTunnelReady()).resolves.toBeUndefined();
    expect(conn.signalTunnelOpen()).toBe(true);
    const second = conn.waitForTunnelReady();
    const late = expect(second).rejects.toThrow("tunnel:ready timeout");
    await vi.advanceTimersByTimeAsync(20_000);
    await late;
    ch.frame("tunnel:open");
    expect(log.filter((l) => l[0].startsWith("tunnel"))).toEqual([["tunnelReady"], ["tunnelOpen"]]);
    expect(ch.sent).toEqual(["ping:me", "tunnel:open"]);
  });

  it("refuses binary frames from 2 MiB in the send buffer, and copies a received view into its own buffer", async () => {
    const { conn, ch } = await opened();
    ch.bufferedAmount = BUFFERED_AMOUNT_HIGH;
    expect(conn.sendBinary(new Uint8Array([1]))).toBe(false);
    ch.bufferedAmount = BUFFERED_AMOUNT_HIGH - 1;
    expect(conn.sendBinary(new Uint8Array([1, 2, 3]).subarray(1))).toBe(true);
    expect([...new Uint8Array(ch.sent[1] as ArrayBuffer)]).toEqual([2, 3]);
    const got: number[][] = [];
    const off = conn.onRemoteBinary((b) => got.push([...new Uint8Array(b)]));
    ch.frame(new Uint8Array([9, 8, 7]).subarray(1, 2));
    off();
    ch.frame(new Uint8Array([5]).buffer);
    expect(got).toEqual([[8]]);
    conn.close();
    expect(conn.sendBinary(new Uint8Array([1]))).toBe(false);
    expect(conn.signalTunnelReady()).toBe(false);
    expect(conn.bufferedAmount).toBe(Number.MAX_SAFE_INTEGER);
  });
});

describe("the channel's flow", () => {
  it("a peer's pause holds binary frames until its resume; the low-buffer event and the resume wake a waiting sender", async () => {
    const made = make(true);
    await made.conn.start();
    const ch = FakePc.last.channel!;
    ch.open();
    const { conn } = made;
    let woken = 0;
    const wait = () => void conn.whenSendable().then(() => woken++);
    ch.frame("tunnel:pause");
    expect(conn.canSendBinary).toBe(false);
    expect(conn.sendBinary(new Uint8Array([1]))).toBe(false);
    wait();
    ch.frame("tunnel:resume");
    await Promise.resolve();
    expect(woken).toBe(1);
    expect(conn.sendBinary(new Uint8Array([2]))).toBe(true);
    wait();
    ch.onbufferedamountlow?.();
    await Promise.resolve();
    expect(woken).toBe(2);
    // A new tunnel starts unpaused; the member names its game connection before the open.
    ch.frame("tunnel:pause");
    expect(conn.signalTunnelOpen("127.0.0.1:50000")).toBe(true);
    expect(conn.canSendBinary).toBe(true);
    expect(ch.sent.slice(-2)).toEqual(["tunnel:game:127.0.0.1:50000", "tunnel:open"]);
    ch.frame("tunnel:game:127.0.0.1:50001");
    expect(conn.remoteGameConnection).toBe("127.0.0.1:50001");
    expect(conn.signalTunnelPause(true)).toBe(true);
    expect(ch.sent.at(-1)).toBe("tunnel:pause");
    wait();
    conn.close();
    await Promise.resolve();
    expect(woken).toBe(3);
  });
});

describe("ICE policy", () => {
  it("asks relay-only only with a TURN relay, and leaves out TURN URLs that lack credentials", async () => {
    const plain = make(false, "relay");
    await plain.conn.start();
    expect(FakePc.last.config.iceTransportPolicy).toBe("all");
    expect(console.warn).toHaveBeenCalledWith("[webrtc] relay requested but TURN is unavailable");

    resetIceServersForTests();
    fakeFetch({
      "GET /network/turn": [{ status: 200, body: { urls: ["turn:127.0.0.1:3478?transport=udp"], username: "u", password: "p" } }],
      "GET /rtc/ice-servers": [{ status: 200, body: { ice_servers: [] } }],
    });
    const relay = make(false, "relay");
    await relay.conn.start();
    expect(FakePc.last.config).toMatchObject({ iceTransportPolicy: "relay", iceCandidatePoolSize: 2 });
    expect(usableIceServers([{ urls: ["stun:s:1", "turn:t:1"] }, { urls: "turn:t:2", username: "u" }, { urls: "turn:t:3", username: "u", credential: "c" }])).toEqual([
      { urls: ["stun:s:1"] },
      { urls: "turn:t:3", username: "u", credential: "c" },
    ]);
  });
});

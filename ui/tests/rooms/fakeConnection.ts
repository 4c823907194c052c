// A fake room peer connection that records what the link asks of it and lets the test drive its
// callbacks, and a platform socket opened on a fake WebSocket whose sent frames the test reads.
import { vi } from "vitest";
import {
  setRoomPeerConnectionFactoryForTests,
  type CandidateRecord,
  type ConnectionType,
  type LinkStatus,
  type RoomPeerConnection,
  type RoomPeerConnectionOptions,
} from "../../src/rooms/peerConnection";
import { resetSocketForTests, runPlatformSocket, setSocketFactoryForTests, WS_EVENT } from "../../src/platform/socket";
import { originsBridge, resetFakePlatform, signIn } from "./fakePlatform";

export type StartBehaviour = "hang" | "fail" | "reject";

export class FakeConnection implements RoomPeerConnection {
  static made: FakeConnection[] = [];
  static onStart: StartBehaviour = "hang";
  readonly roomId: string;
  readonly localUserId: string;
  readonly remoteUserId: string;
  readonly isHost: boolean;
  readonly policy: string;
  readonly createdAt = Date.now();
  channelOpen = false;
  bufferedAmount = 0;
  closed = false;
  renegotiateAnswer: "noop" | "resent" | "restart" = "resent";
  calls: Array<[string, unknown?]> = [];
  constructor(readonly options: RoomPeerConnectionOptions) {
    this.roomId = options.roomId;
    this.localUserId = options.localUserId;
    this.remoteUserId = options.remoteUserId;
    this.isHost = options.isHost;
    this.policy = options.iceTransportPolicy ?? "all";
    FakeConnection.made.push(this);
  }
  get peerId() {
    return this.remoteUserId;
  }
  get room() {
    return this.roomId;
  }
  get canSendBinary() {
    return this.channelOpen;
  }
  async start() {
    this.calls.push(["start"]);
    this.status("preparing");
    if (FakeConnection.onStart === "reject") throw new Error("no peer connection");
    if (FakeConnection.onStart === "fail") {
      await Promise.resolve();
      this.status("failed");
    }
  }
  async createAndSendOffer() {
    this.calls.push(["createAndSendOffer"]);
  }
  async renegotiateOffer() {
    this.calls.push(["renegotiateOffer"]);
    return this.renegotiateAnswer;
  }
  async handleRemoteOffer(sdp: string) {
    this.calls.push(["handleRemoteOffer", sdp]);
  }
  async handleRemoteAnswer(sdp: string) {
    this.calls.push(["handleRemoteAnswer", sdp]);
  }
  async handleRemoteIce(c: CandidateRecord) {
    this.calls.push(["handleRemoteIce", c]);
  }
  async drainPendingIce() {}
  signalTunnelOpen() {
    return this.channelOpen;
  }
  signalTunnelReady() {
    return this.channelOpen;
  }
  async waitForTunnelReady() {}
  sendBinary() {
    return this.channelOpen;
  }
  onRemoteBinary() {
    return () => undefined;
  }
  close() {
    this.closed = true;
    this.channelOpen = false;
    this.options.callbacks.onStatus("closed");
  }
  // ---- driven by the test ----
  status(s: LinkStatus) {
    if (!this.closed) this.options.callbacks.onStatus(s);
  }
  open(type: ConnectionType = "direct") {
    this.options.callbacks.onStatus("connected");
    this.options.callbacks.onConnectionType?.(type);
    this.channelOpen = true;
    this.options.callbacks.onChannelOpen?.();
  }
  fail() {
    this.channelOpen = false;
    this.status("failed");
  }
  count(name: string) {
    return this.calls.filter((c) => c[0] === name).length;
  }
}

class FakeSocket {
  static last: FakeSocket | null = null;
  readyState: number = WebSocket.CONNECTING;
  sent: Array<{ type: string; payload: Record<string, unknown> }> = [];
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  constructor() {
    FakeSocket.last = this;
  }
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.readyState = WebSocket.CLOSED;
  }
  open() {
    this.readyState = WebSocket.OPEN;
    this.onopen?.();
  }
  drop() {
    this.readyState = WebSocket.CLOSED;
    this.onclose?.();
  }
}

let stopSocket: (() => void) | null = null;

/** Fake timers, fake connections and a platform socket for user `me`; `open` false leaves it connecting. */
export async function setUpRooms(open = true) {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  FakeConnection.made = [];
  FakeConnection.onStart = "hang";
  setRoomPeerConnectionFactoryForTests((o) => new FakeConnection(o));
  originsBridge();
  resetSocketForTests();
  setSocketFactoryForTests(() => new FakeSocket() as unknown as WebSocket);
  signIn("me");
  stopSocket = runPlatformSocket();
  await vi.advanceTimersByTimeAsync(0);
  if (open) FakeSocket.last!.open();
}

export function tearDownRooms() {
  stopSocket?.();
  stopSocket = null;
  setRoomPeerConnectionFactoryForTests(null);
  setSocketFactoryForTests(null);
  resetFakePlatform();
  vi.useRealTimers();
  vi.restoreAllMocks();
}

export const socket = () => FakeSocket.last!;
/** The frames of one type the page sent on the socket. */
export const sentOf = (type: string) => socket().sent.filter((m) => m.type === type);
export function receive(type: string, payload: Record<string, unknown>) {
  window.dispatchEvent(new CustomEvent(WS_EVENT, { detail: { type, payload } }));
}

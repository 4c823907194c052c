// One owner-member link of a room: one WebRTC peer connection with one ordered, reliable data channel
// ("mctarn"). The owner creates the channel and offers; the member answers. Signalling leaves through
// the callbacks and arrives through the handle* methods; the room peer link carries it on the socket.
//
// Exports (stable):
// - `RoomPeerConnection`: the interface the link, the link manager and the LAN pump use (tests
//   implement it with a fake). Text frames "ping:<id>", "tunnel:open", "tunnel:ready", and
//   "tunnel:pause" / "tunnel:resume" from a receiver whose queue towards its game is full; binary
//   frames are game bytes, sent only while less than `BUFFERED_AMOUNT_HIGH` (2 MiB) waits in the
//   channel and the peer has not paused them. A peer that knows no pause frames ignores them.
// - `RoomPeerConnectionOptions`, `RoomPeerCallbacks`, `CandidateRecord`, `LinkStatus`, `ConnectionType`.
// - `createRoomPeerConnection(options)`: the connection in use (WebRTC unless a test replaced it with
//   `setRoomPeerConnectionFactoryForTests`).
// - `WebRtcRoomPeerConnection`: the WebRTC implementation; `setPeerConnectionClassForTests` swaps the
//   browser's `RTCPeerConnection`.
// - `usableIceServers(servers)`: the list without TURN URLs that lack a user name or credential (a
//   browser refuses the whole configuration for one of them).
import { getIceServerConfig, isTurnUrl, type IceServerEntry } from "./iceServers";

export type LinkStatus = "preparing" | "connecting" | "connected" | "failed" | "closed";
export type ConnectionType = "direct" | "relay";
export type IcePolicy = "all" | "relay";

/** A candidate as it travels in signalling. */
export interface CandidateRecord {
  candidate: string;
  sdp_mid: string | null;
  sdp_m_line_index: number | null;
}

export interface RoomPeerCallbacks {
  onLocalIce(candidate: CandidateRecord): void;
  onLocalOffer(sdp: string): void;
  onLocalAnswer(sdp: string): void;
  onStatus(status: LinkStatus): void;
  onConnectionType?(type: ConnectionType): void;
  onChannelOpen?(): void;
  onTunnelOpen?(): void;
  onTunnelReady?(): void;
}

export interface RoomPeerConnectionOptions {
  roomId: string;
  localUserId: string;
  remoteUserId: string;
  isHost: boolean;
  iceTransportPolicy?: IcePolicy;
  callbacks: RoomPeerCallbacks;
}

export const BUFFERED_AMOUNT_HIGH = 2 * 1024 * 1024;
export const BUFFERED_AMOUNT_LOW = 256 * 1024;
export const TUNNEL_READY_TIMEOUT_MS = 20_000;
export const CHANNEL_LABEL = "mctarn";

export interface RoomPeerConnection {
  readonly roomId: string;
  readonly localUserId: string;
  readonly remoteUserId: string;
  readonly isHost: boolean;
  /** = remoteUserId */
  readonly peerId: string;
  /** = roomId */
  readonly room: string;
  readonly channelOpen: boolean;
  /** The channel's buffered amount; the largest safe integer without a channel. */
  readonly bufferedAmount: number;
  readonly canSendBinary: boolean;
  start(): Promise<void>;
  createAndSendOffer(): Promise<void>;
  renegotiateOffer(): Promise<"noop" | "resent" | "restart">;
  handleRemoteOffer(sdp: string): Promise<void>;
  handleRemoteAnswer(sdp: string): Promise<void>;
  handleRemoteIce(candidate: CandidateRecord): Promise<void>;
  drainPendingIce(): Promise<void>;
  /** With the game connection it is for ("tunnel:game:" and its name, before "tunnel:open"). */
  signalTunnelOpen(gameConnection?: string): boolean;
  signalTunnelReady(): boolean;
  waitForTunnelReady(timeoutMs?: number): Promise<void>;
  /** The game connection the peer named last, or null when it named none. */
  readonly remoteGameConnection?: string | null;
  sendBinary(bytes: ArrayBuffer | ArrayBufferView): boolean;
  onRemoteBinary(handler: (data: ArrayBuffer) => void): () => void;
  /** Asks the peer to pause (true) or resume (false) its binary frames; whether the frame went out. */
  signalTunnelPause?(paused: boolean): boolean;
  /** Settles at the next chance to send: the buffer drained below its low mark, the peer resumed, the link closed (never once closed). */
  whenSendable?(): Promise<void>;
  close(): void;
}

type PeerConnectionClass = new (config: RTCConfiguration) => RTCPeerConnection;
let PeerConnectionImpl: PeerConnectionClass | null = null;
/** For tests: the class that stands in for the browser's RTCPeerConnection. */
export function setPeerConnectionClassForTests(c: PeerConnectionClass | null) {
  PeerConnectionImpl = c;
}

/** Drops TURN URLs from entries without a user name and credential; entries left without URLs go. */
export function usableIceServers(servers: readonly IceServerEntry[]): RTCIceServer[] {
  const out: RTCIceServer[] = [];
  for (const s of servers) {
    const all = Array.isArray(s.urls) ? s.urls : [s.urls];
    const authed = s.username !== undefined && s.credential !== undefined;
    const urls = authed ? all : all.filter((u) => !isTurnUrl(u));
    if (!urls.length) continue;
    const entry: RTCIceServer = { urls: Array.isArray(s.urls) ? urls : urls[0] };
    if (s.username !== undefined) entry.username = s.username;
    if (s.credential !== undefined) entry.credential = s.credential;
    out.push(entry);
  }
  return out;
}

const toBuffer = (v: ArrayBufferView): ArrayBuffer => {
  const copy = new Uint8Array(v.byteLength);
  copy.set(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
  return copy.buffer;
};

interface Waiter {
  resolve(): void;
  timer: ReturnType<typeof setTimeout>;
}

export class WebRtcRoomPeerConnection implements RoomPeerConnection {
  static readonly BUFFERED_AMOUNT_HIGH = BUFFERED_AMOUNT_HIGH;
  pc: RTCPeerConnection | null = null;
  channel: RTCDataChannel | null = null;
  readonly roomId: string;
  readonly localUserId: string;
  readonly remoteUserId: string;
  readonly isHost: boolean;
  readonly iceTransportPolicy: IcePolicy;
  private readonly callbacks: RoomPeerCallbacks;
  private closed = false;
  private remoteBinaryHandlers = new Set<(data: ArrayBuffer) => void>();
  private pendingRemoteOffer: string | null = null;
  private pendingRemoteIce: CandidateRecord[] = [];
  private tunnelReadyWaiters: Waiter[] = [];
  private tunnelReady = false;
  // The peer asked for a pause of binary frames ("tunnel:pause") and has not resumed them yet.
  private peerPaused = false;
  remoteGameConnection: string | null = null;
  private sendableWaiters: Array<() => void> = [];
  // Offers and answers are applied one after another: a second offer that came while the first was
  // still being answered would otherwise set its answer on a connection the first had already
  // settled, and the browser refuses that.
  private descriptions: Promise<void> = Promise.resolve();

  constructor(o: RoomPeerConnectionOptions) {
    this.roomId = o.roomId;
    this.localUserId = o.localUserId;
    this.remoteUserId = o.remoteUserId;
    this.isHost = o.isHost;
    this.iceTransportPolicy = o.iceTransportPolicy ?? "all";
    this.callbacks = o.callbacks;
  }

  get peerId() {
    return this.remoteUserId;
  }
  get room() {
    return this.roomId;
  }
  get channelOpen() {
    return this.channel !== null && this.channel.readyState === "open";
  }
  get bufferedAmount() {
    return this.channel ? this.channel.bufferedAmount : Number.MAX_SAFE_INTEGER;
  }
  get canSendBinary() {
    return this.channelOpen && !this.peerPaused && this.bufferedAmount < BUFFERED_AMOUNT_HIGH;
  }

  whenSendable(): Promise<void> {
    // A closed link never sends again: nothing to wake for.
    if (this.closed) return new Promise<void>(() => undefined);
    return new Promise<void>((resolve) => this.sendableWaiters.push(resolve));
  }

  private wakeSenders() {
    const waiters = this.sendableWaiters;
    this.sendableWaiters = [];
    for (const w of waiters) w();
  }

  signalTunnelPause(paused: boolean): boolean {
    return this.sendText(paused ? "tunnel:pause" : "tunnel:resume");
  }

  async start(): Promise<void> {
    if (this.closed) return;
    this.callbacks.onStatus("preparing");
    const { servers, turnOk } = await getIceServerConfig();
    if (this.closed) return;
    const policy: IcePolicy = this.iceTransportPolicy === "relay" && turnOk ? "relay" : "all";
    if (this.iceTransportPolicy === "relay" && !turnOk) console.warn("[webrtc] relay requested but TURN is unavailable");
    console.info("[webrtc] start", { peer: this.remoteUserId, policy, turnOk });
    const Impl = PeerConnectionImpl ?? RTCPeerConnection;
    const pc = new Impl({ iceServers: usableIceServers(servers), iceTransportPolicy: policy, iceCandidatePoolSize: turnOk ? 2 : 0 });
    this.pc = pc;

    pc.onicecandidate = (e) => {
      if (this.closed || this.pc !== pc) return;
      const c = e.candidate;
      if (!c) {
        console.info("[webrtc] ice gathering complete", this.remoteUserId);
        return;
      }
      if (c.type === "relay") console.info("[webrtc] relay candidate", c.protocol);
      this.callbacks.onLocalIce({ candidate: c.candidate, sdp_mid: c.sdpMid ?? null, sdp_m_line_index: c.sdpMLineIndex ?? null });
    };
    pc.onconnectionstatechange = () => {
      if (this.closed || this.pc !== pc) return;
      switch (pc.connectionState) {
        case "connected":
          this.callbacks.onStatus("connected");
          void this.detectConnectionType(pc).then((type) => {
            if (!this.closed && this.pc === pc) this.callbacks.onConnectionType?.(type);
          });
          break;
        case "failed":
          this.callbacks.onStatus("failed");
          break;
        case "connecting":
        case "disconnected":
          this.callbacks.onStatus("connecting");
          break;
        case "closed":
          this.callbacks.onStatus("closed");
          break;
      }
    };
    if (this.isHost) {
      this.wireChannel(pc.createDataChannel(CHANNEL_LABEL, { ordered: true }));
      this.callbacks.onStatus("preparing");
    } else {
      pc.ondatachannel = (e) => {
        if (!this.closed && this.pc === pc) this.wireChannel(e.channel);
      };
    }

    const offer = this.pendingRemoteOffer;
    if (offer !== null) {
      this.pendingRemoteOffer = null;
      await this.handleRemoteOffer(offer);
    }
    const queued = this.pendingRemoteIce;
    this.pendingRemoteIce = [];
    for (const c of queued) await this.handleRemoteIce(c);
  }

  async createAndSendOffer(): Promise<void> {
    const pc = this.pc;
    if (!this.isHost || !pc || this.closed) return;
    const offer = await pc.createOffer();
    if (this.closed) return;
    await pc.setLocalDescription(offer);
    this.callbacks.onLocalOffer(offer.sdp ?? "");
    this.callbacks.onStatus("connecting");
  }

  async renegotiateOffer(): Promise<"noop" | "resent" | "restart"> {
    const pc = this.pc;
    if (!this.isHost || this.closed || !pc || this.channelOpen) return "noop";
    if (!pc.remoteDescription) {
      try {
        await this.createAndSendOffer();
        return "resent";
      } catch {
        return "restart";
      }
    }
    const s = pc.connectionState;
    return s === "failed" || s === "disconnected" || s === "closed" ? "restart" : "noop";
  }

  /** Runs `step` once every offer and answer before it has been applied. */
  private inTurn(step: () => Promise<void>): Promise<void> {
    const run = this.descriptions.then(step);
    this.descriptions = run.catch(() => undefined);
    return run;
  }

  handleRemoteOffer(sdp: string): Promise<void> {
    return this.inTurn(() => this.applyRemoteOffer(sdp));
  }

  private async applyRemoteOffer(sdp: string): Promise<void> {
    if (this.isHost || this.closed) return;
    const pc = this.pc;
    if (!pc) {
      this.pendingRemoteOffer = sdp;
      return;
    }
    if (this.channelOpen) return;
    try {
      await pc.setRemoteDescription({ type: "offer", sdp });
      await this.drainPendingIce();
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      if (this.closed) return;
      this.callbacks.onLocalAnswer(answer.sdp ?? "");
      this.callbacks.onStatus("connecting");
    } catch {
      if (!this.closed) this.callbacks.onStatus("failed");
    }
  }

  handleRemoteAnswer(sdp: string): Promise<void> {
    return this.inTurn(() => this.applyRemoteAnswer(sdp));
  }

  private async applyRemoteAnswer(sdp: string): Promise<void> {
    const pc = this.pc;
    if (!this.isHost || this.closed || !pc || this.channelOpen) return;
    if (pc.signalingState !== "have-local-offer") return;
    try {
      await pc.setRemoteDescription({ type: "answer", sdp });
      await this.drainPendingIce();
    } catch {
      if (!this.closed) this.callbacks.onStatus("failed");
    }
  }

  async handleRemoteIce(candidate: CandidateRecord): Promise<void> {
    const pc = this.pc;
    if (!pc || !pc.remoteDescription) {
      this.pendingRemoteIce.push(candidate);
      return;
    }
    await this.addCandidate(pc, candidate);
  }

  async drainPendingIce(): Promise<void> {
    const pc = this.pc;
    if (!pc || !pc.remoteDescription) return;
    const queued = this.pendingRemoteIce;
    this.pendingRemoteIce = [];
    for (const c of queued) await this.addCandidate(pc, c);
  }

  private async addCandidate(pc: RTCPeerConnection, c: CandidateRecord) {
    const init: RTCIceCandidateInit = { candidate: c.candidate };
    if (c.sdp_mid !== null) init.sdpMid = c.sdp_mid;
    if (c.sdp_m_line_index !== null) init.sdpMLineIndex = c.sdp_m_line_index;
    try {
      await pc.addIceCandidate(init);
    } catch {
      // a refused candidate is ignored
    }
  }

  private wireChannel(ch: RTCDataChannel) {
    this.channel = ch;
    ch.binaryType = "arraybuffer";
    ch.bufferedAmountLowThreshold = BUFFERED_AMOUNT_LOW;
    ch.onbufferedamountlow = () => this.wakeSenders();
    ch.onopen = () => {
      if (this.closed || this.channel !== ch) return;
      try {
        ch.send(`ping:${this.localUserId}`);
      } catch {
        // the greeting is optional
      }
      this.callbacks.onChannelOpen?.();
    };
    ch.onmessage = (e: MessageEvent) => {
      if (this.closed || this.channel !== ch) return;
      const data: unknown = e.data;
      if (typeof data === "string") {
        if (data.startsWith("tunnel:game:")) this.remoteGameConnection = data.slice("tunnel:game:".length);
        else if (data === "tunnel:pause") this.peerPaused = true;
        else if (data === "tunnel:resume") {
          this.peerPaused = false;
          this.wakeSenders();
        } else if (data === "tunnel:open") {
          // A new tunnel starts unpaused.
          this.peerPaused = false;
          this.wakeSenders();
          this.callbacks.onTunnelOpen?.();
        } else if (data === "tunnel:ready") {
          this.peerPaused = false;
          this.wakeSenders();
          this.tunnelReady = true;
          const waiters = this.tunnelReadyWaiters;
          this.tunnelReadyWaiters = [];
          for (const w of waiters) {
            clearTimeout(w.timer);
            w.resolve();
          }
          this.callbacks.onTunnelReady?.();
        }
        return;
      }
      let buf: ArrayBuffer | null = null;
      if (data instanceof ArrayBuffer) buf = data;
      else if (ArrayBuffer.isView(data)) buf = toBuffer(data);
      if (!buf) return;
      for (const h of [...this.remoteBinaryHandlers]) h(buf);
    };
  }

  private async detectConnectionType(pc: RTCPeerConnection): Promise<ConnectionType> {
    try {
      const stats = await pc.getStats();
      const byId = new Map<string, Record<string, unknown>>();
      stats.forEach((s: Record<string, unknown>) => byId.set(String(s.id), s));
      let pair: Record<string, unknown> | undefined;
      for (const s of byId.values()) {
        if (s.type === "transport" && typeof s.selectedCandidatePairId === "string") {
          pair = byId.get(s.selectedCandidatePairId);
          if (pair) break;
        }
      }
      if (!pair) pair = [...byId.values()].find((s) => s.type === "candidate-pair" && s.state === "succeeded");
      const candidate = (id: unknown) => (typeof id === "string" ? byId.get(id) : undefined);
      // A pair with a relay candidate on either side runs through a TURN server: our own allocation,
      // or the peer's, which our host or reflexive address reaches.
      const relayed = [pair?.localCandidateId, pair?.remoteCandidateId].some((id) => candidate(id)?.candidateType === "relay");
      return relayed ? "relay" : "direct";
    } catch {
      return "direct";
    }
  }

  signalTunnelOpen(gameConnection?: string): boolean {
    this.tunnelReady = false;
    this.peerPaused = false;
    // A peer that knows no game frames ignores it and sees the open alone.
    if (gameConnection !== undefined && !this.sendText(`tunnel:game:${gameConnection}`)) return false;
    return this.sendText("tunnel:open");
  }

  signalTunnelReady(): boolean {
    return this.sendText("tunnel:ready");
  }

  private sendText(frame: string): boolean {
    if (!this.channelOpen || !this.channel) return false;
    try {
      this.channel.send(frame);
      return true;
    } catch {
      return false;
    }
  }

  waitForTunnelReady(timeoutMs = TUNNEL_READY_TIMEOUT_MS): Promise<void> {
    if (this.tunnelReady) return Promise.resolve();
    return new Promise<void>((resolve, reject) => {
      const waiter: Waiter = {
        resolve,
        timer: setTimeout(() => {
          this.tunnelReadyWaiters = this.tunnelReadyWaiters.filter((w) => w !== waiter);
          reject(new Error("tunnel:ready timeout"));
        }, timeoutMs),
      };
      this.tunnelReadyWaiters.push(waiter);
    });
  }

  sendBinary(bytes: ArrayBuffer | ArrayBufferView): boolean {
    if (!this.canSendBinary || !this.channel) return false;
    try {
      if (bytes instanceof ArrayBuffer) this.channel.send(bytes);
      else this.channel.send(toBuffer(bytes));
      return true;
    } catch {
      return false;
    }
  }

  onRemoteBinary(handler: (data: ArrayBuffer) => void): () => void {
    this.remoteBinaryHandlers.add(handler);
    return () => this.remoteBinaryHandlers.delete(handler);
  }

  close(): void {
    this.closed = true;
    this.remoteBinaryHandlers.clear();
    this.tunnelReady = false;
    this.tunnelReadyWaiters = [];
    this.wakeSenders();
    try {
      this.channel?.close();
    } catch {
      // ignored
    }
    try {
      this.pc?.close();
    } catch {
      // ignored
    }
    this.channel = null;
    this.pc = null;
    this.callbacks.onStatus("closed");
  }
}

type Factory = (o: RoomPeerConnectionOptions) => RoomPeerConnection;
let factory: Factory = (o) => new WebRtcRoomPeerConnection(o);
/** For tests: the maker of room peer connections. */
export function setRoomPeerConnectionFactoryForTests(f: Factory | null) {
  factory = f ?? ((o) => new WebRtcRoomPeerConnection(o));
}
export const createRoomPeerConnection = (o: RoomPeerConnectionOptions): RoomPeerConnection => factory(o);

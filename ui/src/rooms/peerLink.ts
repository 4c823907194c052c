// One room peer link: drives one `RoomPeerConnection` between the local user and one peer, carries
// its signalling on the platform socket, keeps announcing readiness ("peer_ready") every 2,500 ms
// until the channel opens, lets the owner offer again when the member announces itself (at most once
// per 1,200 ms), and reports one `PeerLinkState` per change. A link is never restarted in place: the
// link manager throws a failed one away and makes a new one.
//
// Exports (stable):
// - `PeerLinkState` {status, connectionType, peerUserId, channelOpen}, `PeerLinkStatus`.
// - `createRoomPeerLink(options)` -> `RoomPeerLink` {getSession(), dispose()}.
// - `ANNOUNCE_INTERVAL_MS`, `RENEGOTIATE_SPACING_MS`.
import { sendSocketMessage, WS_EVENT, type SocketMessage } from "../platform/socket";
import { isObject } from "../platform/readers";
import {
  createRoomPeerConnection,
  type CandidateRecord,
  type ConnectionType,
  type IcePolicy,
  type RoomPeerConnection,
} from "./peerConnection";

export type PeerLinkStatus = "idle" | "preparing" | "connecting" | "connected" | "failed" | "closed";
export interface PeerLinkState {
  status: PeerLinkStatus;
  connectionType: ConnectionType | null;
  peerUserId: string | null;
  channelOpen: boolean;
}

export interface RoomPeerLinkOptions {
  roomId: string;
  localUserId: string;
  hostUserId: string;
  peerUserId: string;
  iceTransportPolicy: IcePolicy;
  onState(state: PeerLinkState): void;
  onSession(session: RoomPeerConnection | null): void;
  onTunnelOpen?(): void;
  onRequestRestart?(): void;
}

export interface RoomPeerLink {
  getSession(): RoomPeerConnection | null;
  dispose(): void;
}

export const ANNOUNCE_INTERVAL_MS = 2_500;
export const RENEGOTIATE_SPACING_MS = 1_200;

const str = (v: unknown): string | null => (typeof v === "string" ? v : null);

/** A candidate record from a signalling payload, or null when it is not one. */
function readCandidate(v: unknown): CandidateRecord | null {
  if (!isObject(v) || typeof v.candidate !== "string") return null;
  const mid = v.sdp_mid ?? v.sdpMid ?? null;
  const index = v.sdp_m_line_index ?? v.sdpMLineIndex ?? null;
  return {
    candidate: v.candidate,
    sdp_mid: typeof mid === "string" ? mid : null,
    sdp_m_line_index: typeof index === "number" && Number.isInteger(index) && index >= 0 ? index : null,
  };
}

export function createRoomPeerLink(o: RoomPeerLinkOptions): RoomPeerLink {
  const isHost = o.localUserId === o.hostUserId;
  let disposed = false;
  let channelOpened = false;
  // The type of the connected pair, kept for the reports that follow it (a channel that opens after
  // the type is known still reads "direct" or "relay").
  let connectionType: ConnectionType | null = null;
  let lastRenegotiation = Number.NEGATIVE_INFINITY;
  let timer: ReturnType<typeof setInterval> | null = null;

  const send = (type: string, payload: Record<string, unknown>) => {
    sendSocketMessage({ type, payload });
  };
  const toPeer = (type: string, extra: Record<string, unknown>) => send(type, { to_user_id: o.peerUserId, room_id: o.roomId, ...extra });

  let conn: RoomPeerConnection | null = null;

  const report = (event: Partial<PeerLinkState>) => {
    if (disposed) return;
    if (event.channelOpen === true) channelOpened = true;
    if (event.status === "failed" || event.status === "closed") {
      channelOpened = false;
      connectionType = null;
    }
    if (event.connectionType) connectionType = event.connectionType;
    const state: PeerLinkState = {
      status: "idle",
      connectionType: null,
      peerUserId: o.peerUserId,
      channelOpen: conn ? conn.channelOpen : channelOpened,
      ...event,
    };
    if (event.channelOpen === true && event.status === undefined) state.status = "connected";
    if (state.status === "connected" && state.connectionType === null) state.connectionType = connectionType;
    o.onState(state);
  };

  const stopTimer = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  const session: RoomPeerConnection = createRoomPeerConnection({
    roomId: o.roomId,
    localUserId: o.localUserId,
    remoteUserId: o.peerUserId,
    isHost,
    iceTransportPolicy: o.iceTransportPolicy,
    callbacks: {
      onLocalIce: (candidate) => toPeer("ice_candidate", { candidate }),
      onLocalOffer: (sdp) => toPeer("offer", { sdp }),
      onLocalAnswer: (sdp) => toPeer("answer", { sdp }),
      onStatus: (status) => report({ status }),
      onConnectionType: (type) => {
        if (disposed) return;
        report({ status: "connected", connectionType: type });
        send("connection_established", { room_id: o.roomId, connection_type: type });
      },
      onChannelOpen: () => {
        if (disposed) return;
        channelOpened = true;
        stopTimer();
        report({ channelOpen: true, status: "connected" });
      },
      onTunnelOpen: () => {
        if (!disposed) o.onTunnelOpen?.();
      },
    },
  });

  conn = session;

  const announce = () => {
    if (disposed || channelOpened) return;
    send("peer_ready", { room_id: o.roomId, user_id: o.localUserId });
  };

  const renegotiate = () => {
    if (!isHost || disposed || channelOpened) return;
    const now = Date.now();
    if (now - lastRenegotiation < RENEGOTIATE_SPACING_MS) return;
    lastRenegotiation = now;
    session.renegotiateOffer().then(
      (answer) => {
        if (answer === "restart" && !disposed && !channelOpened) o.onRequestRestart?.();
      },
      () => undefined,
    );
  };

  const onMessage = (event: Event) => {
    if (disposed) return;
    const message = (event as CustomEvent<SocketMessage>).detail;
    if (!isObject(message) || typeof message.type !== "string" || !isObject(message.payload)) return;
    const p = message.payload;
    if (str(p.room_id) !== o.roomId) return;
    const fromPeerToMe = str(p.from_user_id) === o.peerUserId && str(p.to_user_id) === o.localUserId;
    switch (message.type) {
      case "offer":
        if (fromPeerToMe && typeof p.sdp === "string") void session.handleRemoteOffer(p.sdp).catch(() => undefined);
        break;
      case "answer":
        if (fromPeerToMe && typeof p.sdp === "string") void session.handleRemoteAnswer(p.sdp).catch(() => undefined);
        break;
      case "ice_candidate": {
        const candidate = fromPeerToMe ? readCandidate(p.candidate) : null;
        if (candidate) void session.handleRemoteIce(candidate).catch(() => undefined);
        break;
      }
      case "peer_ready":
        if ((p.user_id === undefined || p.user_id === null || p.user_id === o.peerUserId) && !channelOpened) {
          if (isHost) renegotiate();
          else announce();
        }
        break;
      case "peer_join":
      case "room_member_joined":
        if (p.user_id === o.peerUserId && !channelOpened) {
          announce();
          if (isHost) renegotiate();
        }
        break;
      case "peer_leave":
      case "room_member_left":
        if (p.user_id === o.peerUserId) {
          channelOpened = false;
          report({ status: "closed", channelOpen: false });
          if (!disposed) o.onSession(null);
        }
        break;
    }
  };

  o.onSession(session);
  window.addEventListener(WS_EVENT, onMessage);
  session.start().catch(() => report({ status: "failed" }));
  announce();
  if (!disposed && !channelOpened) timer = setInterval(announce, ANNOUNCE_INTERVAL_MS);

  return {
    getSession: () => (disposed ? null : session),
    dispose: () => {
      if (disposed) return;
      disposed = true;
      stopTimer();
      window.removeEventListener(WS_EVENT, onMessage);
      try {
        session.close();
      } catch {
        // ignored
      }
      o.onSession(null);
    },
  };
}

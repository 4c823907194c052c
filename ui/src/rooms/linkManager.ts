// The peer-to-peer links of the selected room. Rooms are a star: the owner links to every online
// member, a member to the owner only. The manager makes one `RoomPeerLink` per expected peer while
// the platform socket is connected, treats a link that hangs (12 s, 20 s when relay-only) or fails as
// failed, retries after min(1,500 x (n + 1), 12,000) ms (relay-only from the first failure when a TURN
// relay is available), tells the service once with "connection_failed" after 12 failures in a row,
// and sums the links up in one `PeerLinkState`.
//
// Exports (stable):
// - `RoomLinkManager`: `new RoomLinkManager(handlers)`, `setRoom(room, localUserId)`,
//   `getSnapshot()` (a new `RoomLinkSnapshot` object after each change), `subscribe(listener)` (returns
//   the unsubscriber), `reconnectAll()`, `dispose()`.
// - `RoomLinkHandlers`: `onTunnelOpen(peerId)`, `onPeerChannelOpen(peerId, connection)` (each time a
//   peer's channel opens, also on a new connection after a retry: rebind that peer's pump),
//   `onPeerDropped(peerId)` (the peer stopped being expected in the same room: stop only its pump and
//   LAN bridge session), `onSessionReset()` (every link dropped: `reconnectAll`, a change of room).
// - `RoomLinkSnapshot` {link, session, sessions, peerLinks, expectedPeerIds, connectedPeerIds, offlinePeerIds}.
// - `expectedPeers(room, userId)`, `offlinePeers(room, userId)`, `sumPeerStates(expected, states)`,
//   `retryDelayMs(failures)`, and the timing constants.
import { platformSocketStatus, sendSocketMessage, WS_STATUS_EVENT, type SocketStatus } from "../platform/socket";
import type { PlatformRoom } from "../platform/readers";
import { dropIceServerCache, isTurnAvailable } from "./iceServers";
import type { RoomPeerConnection } from "./peerConnection";
import { createRoomPeerLink, type PeerLinkState, type RoomPeerLink } from "./peerLink";

export const STUCK_LIMIT_MS = 12_000;
export const RELAY_STUCK_LIMIT_MS = 20_000;
export const RETRY_STEP_MS = 1_500;
export const RETRY_MAX_MS = 12_000;
export const MAX_FAILURES = 12;

export const retryDelayMs = (failures: number) => Math.min(RETRY_STEP_MS * (failures + 1), RETRY_MAX_MS);

export interface RoomLinkHandlers {
  onTunnelOpen?(peerId: string): void;
  onPeerChannelOpen?(peerId: string, connection: RoomPeerConnection): void;
  onPeerDropped?(peerId: string): void;
  onSessionReset?(): void;
}

export interface RoomLinkSnapshot {
  link: PeerLinkState;
  session: RoomPeerConnection | null;
  sessions: ReadonlyMap<string, RoomPeerConnection>;
  peerLinks: ReadonlyMap<string, PeerLinkState>;
  expectedPeerIds: readonly string[];
  connectedPeerIds: readonly string[];
  offlinePeerIds: readonly string[];
}

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The peers the local user links to: the owner's online members in id order, or a member's owner. */
export function expectedPeers(room: PlatformRoom | null | undefined, userId: string | null | undefined): string[] {
  if (!room || !userId || !room.members?.length) return [];
  if (room.owner_user_id === userId) {
    return room.members
      .filter((m) => m.user_id !== userId && m.online !== false)
      .map((m) => m.user_id)
      .filter((id, i, all) => all.indexOf(id) === i)
      .sort(byCodeUnits);
  }
  if (!room.members.some((m) => m.user_id === userId)) return [];
  const owner = room.members.find((m) => m.user_id === room.owner_user_id);
  return owner?.online === false ? [] : [room.owner_user_id];
}

/** The peers that would be expected but are offline. */
export function offlinePeers(room: PlatformRoom | null | undefined, userId: string | null | undefined): string[] {
  if (!room || !userId || !room.members?.length) return [];
  if (room.owner_user_id === userId) {
    return room.members.filter((m) => m.user_id !== userId && m.online === false).map((m) => m.user_id);
  }
  if (!room.members.some((m) => m.user_id === userId)) return [];
  const owner = room.members.find((m) => m.user_id === room.owner_user_id);
  return owner?.online === false ? [owner.user_id] : [];
}

const IDLE: PeerLinkState = { status: "idle", connectionType: null, peerUserId: null, channelOpen: false };
const isOpen = (s: PeerLinkState | undefined) => s !== undefined && s.status === "connected" && s.channelOpen;

/** The one state shown for all links. */
export function sumPeerStates(expected: readonly string[], states: ReadonlyMap<string, PeerLinkState>): PeerLinkState {
  if (!expected.length) return IDLE;
  const known = expected.filter((id) => states.has(id)).map((id) => states.get(id)!);
  if (!known.length) return { status: "preparing", connectionType: null, peerUserId: expected[0], channelOpen: false };
  const open = known.filter(isOpen);
  if (open.length) {
    const pick = open.find((s) => s.connectionType === "direct") ?? open[0];
    return { status: "connected", connectionType: pick.connectionType, peerUserId: pick.peerUserId, channelOpen: true };
  }
  if (known.some((s) => s.status === "connecting" || s.status === "preparing")) {
    return { status: "connecting", connectionType: null, peerUserId: known[0].peerUserId ?? expected[0], channelOpen: false };
  }
  if (known.every((s) => s.status === "failed" || s.status === "closed")) {
    return { status: "failed", connectionType: null, peerUserId: known[0].peerUserId, channelOpen: false };
  }
  return { status: known[0].status || "connecting", connectionType: known[0].connectionType, peerUserId: known[0].peerUserId, channelOpen: known[0].channelOpen };
}

/** Calls a handler of the rooms tab; its failure is logged and never stops the manager's work. */
function safely(name: string, call: () => void) {
  try {
    call();
  } catch (e) {
    console.warn("[Rooms] link handler failed", name, e);
  }
}

interface LinkEntry {
  link: RoomPeerLink | null;
}

export class RoomLinkManager {
  private readonly handlers: RoomLinkHandlers;
  private room: PlatformRoom | null = null;
  private userId: string | null = null;
  private socketStatus: SocketStatus = platformSocketStatus();
  private generation = 0;
  private statesVersion = 0;
  private readonly states = new Map<string, PeerLinkState>();
  private readonly sessions = new Map<string, RoomPeerConnection>();
  private readonly links = new Map<string, LinkEntry>();
  private readonly failures = new Map<string, number>();
  private readonly relayMarked = new Set<string>();
  private readonly reported = new Set<string>();
  private readonly channelFlags = new Map<string, boolean>();
  private readonly stuckTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly retryTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly listeners = new Set<() => void>();
  private expected: string[] = [];
  private linkKey: string | null = null;
  private watchKey: string | null = null;
  private retryKey: string | null = null;
  private lastRoomId: string | null = null;
  private flushQueued = false;
  private disposed = false;
  private snapshot: RoomLinkSnapshot;

  constructor(handlers: RoomLinkHandlers = {}) {
    this.handlers = handlers;
    window.addEventListener(WS_STATUS_EVENT, this.onSocketStatus);
    this.snapshot = this.buildSnapshot();
  }

  private readonly onSocketStatus = (e: Event) => {
    const next = (e as CustomEvent<unknown>).detail;
    if (next !== "connected" && next !== "connecting" && next !== "disconnected") return;
    if (next === this.socketStatus) return;
    this.socketStatus = next;
    this.changed();
  };

  /** The selected room and the local user id (the access token's subject). */
  setRoom(room: PlatformRoom | null, localUserId: string | null): void {
    if (this.disposed) return;
    this.room = room;
    this.userId = localUserId || null;
    this.changed();
  }

  getSnapshot = (): RoomLinkSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  reconnectAll = (): void => {
    if (this.disposed) return;
    dropIceServerCache();
    for (const peer of [...this.links.keys()]) this.removePeer(peer);
    this.failures.clear();
    this.relayMarked.clear();
    this.reported.clear();
    this.clearStates();
    safely("onSessionReset", () => this.handlers.onSessionReset?.());
    this.generation++;
    this.changed();
  };

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    window.removeEventListener(WS_STATUS_EVENT, this.onSocketStatus);
    for (const peer of [...this.links.keys()]) this.removePeer(peer);
    for (const t of this.stuckTimers.values()) clearTimeout(t);
    for (const t of this.retryTimers.values()) clearTimeout(t);
    this.stuckTimers.clear();
    this.retryTimers.clear();
    this.failures.clear();
    this.relayMarked.clear();
    this.listeners.clear();
  }

  // ---- change handling ----

  private changed() {
    if (this.flushQueued || this.disposed) return;
    this.flushQueued = true;
    queueMicrotask(() => {
      this.flushQueued = false;
      this.flush();
    });
  }

  /** Runs the re-evaluation, the stuck watchdog and the retry scheduler until nothing more changes. */
  private flush() {
    if (this.disposed) return;
    for (let round = 0; round < 8; round++) {
      this.expected = expectedPeers(this.room, this.userId);
      const expectedKey = this.expected.join("\n");
      const linkKey = [expectedKey, this.userId, this.socketStatus, this.generation, this.room?.id, this.room?.owner_user_id].join("|");
      const watchKey = [expectedKey, this.statesVersion, this.socketStatus, this.generation].join("|");
      const retryKey = [expectedKey, this.statesVersion, this.socketStatus].join("|");
      if (linkKey !== this.linkKey) {
        this.linkKey = linkKey;
        this.reevaluate();
        continue;
      }
      if (watchKey !== this.watchKey) {
        this.watchKey = watchKey;
        this.watchStuck();
      }
      if (retryKey !== this.retryKey) {
        this.retryKey = retryKey;
        this.scheduleRetries();
      }
      break;
    }
    this.snapshot = this.buildSnapshot();
    for (const l of [...this.listeners]) safely("listener", l);
  }

  private setState(peer: string, state: PeerLinkState) {
    const before = this.states.get(peer);
    this.states.set(peer, state);
    if (!before || JSON.stringify(before) !== JSON.stringify(state)) {
      this.statesVersion++;
      this.changed();
    }
  }

  private clearStates() {
    if (this.states.size) this.statesVersion++;
    this.states.clear();
    this.sessions.clear();
  }

  // ---- links ----

  private reevaluate() {
    const expected = new Set(this.expected);
    const roomId = this.room?.id ?? null;
    const roomChanged = roomId !== this.lastRoomId;
    this.lastRoomId = roomId;
    const gone = [...new Set([...this.links.keys(), ...this.states.keys()])].filter((p) => !expected.has(p));
    let removedLink = false;
    for (const peer of gone) {
      if (this.links.has(peer)) removedLink = true;
      this.removePeer(peer);
      this.stopRetry(peer);
      this.failures.delete(peer);
      this.relayMarked.delete(peer);
      this.reported.delete(peer);
      if (!roomChanged) safely("onPeerDropped", () => this.handlers.onPeerDropped?.(peer));
    }
    if (roomChanged && (removedLink || gone.length)) safely("onSessionReset", () => this.handlers.onSessionReset?.());

    if (!this.room || !this.userId || !this.expected.length) {
      for (const peer of [...this.links.keys()]) this.removePeer(peer);
      this.clearStates();
      return;
    }
    if (this.socketStatus !== "connected") return;
    for (const peer of this.expected) {
      if (this.links.has(peer) || this.channelFlags.get(peer) === true) continue;
      this.makeLink(this.room, this.userId, peer);
    }
  }

  private makeLink(room: PlatformRoom, userId: string, peer: string) {
    const entry: LinkEntry = { link: null };
    this.links.set(peer, entry);
    const live = () => this.links.get(peer) === entry;
    entry.link = createRoomPeerLink({
      roomId: room.id,
      localUserId: userId,
      hostUserId: room.owner_user_id,
      peerUserId: peer,
      iceTransportPolicy: this.relayMarked.has(peer) ? "relay" : "all",
      onState: (state) => {
        if (!live()) return;
        const wasOpen = this.channelFlags.get(peer) === true;
        this.channelFlags.set(peer, state.channelOpen);
        this.setState(peer, state);
        if (state.channelOpen) {
          this.failures.set(peer, 0);
          this.relayMarked.delete(peer);
          this.reported.delete(peer);
          this.stopStuck(peer);
          this.stopRetry(peer);
          const session = this.sessions.get(peer);
          if (!wasOpen && session) safely("onPeerChannelOpen", () => this.handlers.onPeerChannelOpen?.(peer, session));
        }
        if (state.status === "failed" || state.status === "closed") {
          queueMicrotask(() => {
            if (this.disposed || !live() || this.channelFlags.get(peer) === true) return;
            this.retry(peer);
          });
        }
      },
      onSession: (session) => {
        if (!live()) return;
        if (session) this.sessions.set(peer, session);
        else this.sessions.delete(peer);
        this.changed();
      },
      onTunnelOpen: () => {
        if (live()) safely("onTunnelOpen", () => this.handlers.onTunnelOpen?.(peer));
      },
      onRequestRestart: () => {
        if (live()) this.retry(peer);
      },
    });
  }

  private removePeer(peer: string) {
    this.stopStuck(peer);
    this.stopRetry(peer);
    const entry = this.links.get(peer);
    this.links.delete(peer);
    entry?.link?.dispose();
    this.channelFlags.delete(peer);
    this.sessions.delete(peer);
    if (this.states.delete(peer)) this.statesVersion++;
    this.changed();
  }

  private retry(peer: string) {
    if (this.disposed) return;
    if (isTurnAvailable() && !this.relayMarked.has(peer)) {
      this.relayMarked.add(peer);
      console.info("[webrtc] retry via TURN relay", peer);
    }
    dropIceServerCache();
    if (this.channelFlags.get(peer) === true) return;
    this.removePeer(peer);
    this.setState(peer, { status: "failed", connectionType: null, peerUserId: peer, channelOpen: false });
    this.failures.set(peer, (this.failures.get(peer) ?? 0) + 1);
  }

  // ---- timers ----

  private stopStuck(peer: string) {
    const t = this.stuckTimers.get(peer);
    if (t !== undefined) clearTimeout(t);
    this.stuckTimers.delete(peer);
  }

  private stopRetry(peer: string) {
    const t = this.retryTimers.get(peer);
    if (t !== undefined) clearTimeout(t);
    this.retryTimers.delete(peer);
  }

  private watchStuck() {
    if (this.socketStatus !== "connected") return;
    for (const peer of this.expected) {
      const s = this.states.get(peer);
      // "connected" without an open data channel hangs as well: the connection came up, the
      // channel never did, and only a new attempt can bring it.
      const hanging = s !== undefined && !s.channelOpen && (s.status === "preparing" || s.status === "connecting" || s.status === "connected");
      if (!hanging) {
        this.stopStuck(peer);
        continue;
      }
      if (this.stuckTimers.has(peer)) continue;
      const limit = this.relayMarked.has(peer) ? RELAY_STUCK_LIMIT_MS : STUCK_LIMIT_MS;
      this.stuckTimers.set(
        peer,
        setTimeout(() => {
          this.stuckTimers.delete(peer);
          this.retry(peer);
        }, limit),
      );
    }
  }

  private scheduleRetries() {
    if (this.socketStatus !== "connected") return;
    for (const peer of this.expected) this.stopRetry(peer);
    for (const peer of this.expected) {
      const s = this.states.get(peer);
      if (!s || s.channelOpen || (s.status !== "failed" && s.status !== "closed") || this.links.has(peer)) continue;
      const n = this.failures.get(peer) ?? 0;
      if (n >= MAX_FAILURES) {
        if (!this.reported.has(peer) && this.room) {
          this.reported.add(peer);
          sendSocketMessage({
            type: "connection_failed",
            payload: { room_id: this.room.id, reason: isTurnAvailable() ? "peer_unreachable" : "turn_unreachable" },
          });
        }
        continue;
      }
      this.retryTimers.set(
        peer,
        setTimeout(() => {
          this.retryTimers.delete(peer);
          this.generation++;
          this.changed();
        }, retryDelayMs(n)),
      );
    }
  }

  // ---- output ----

  private buildSnapshot(): RoomLinkSnapshot {
    const expected = [...this.expected];
    const link = sumPeerStates(expected, this.states);
    const connected = expected.filter((p) => isOpen(this.states.get(p)));
    const pick = [link.peerUserId, connected[0], expected[0]].find((p) => p && this.sessions.has(p));
    return {
      link,
      session: pick ? this.sessions.get(pick)! : null,
      sessions: new Map(this.sessions),
      peerLinks: new Map(this.states),
      expectedPeerIds: expected,
      connectedPeerIds: connected,
      offlinePeerIds: offlinePeers(this.room, this.userId),
    };
  }
}

// Sharing a LAN world in a room: the owner's "Open access", the member's "Join world", the tunnel
// handshake over the pair's data channel and the LAN bridge sessions behind it. The owner runs one
// pump and one host session per member, a member one pump and one guest session named by the owner.
//
// A peer that leaves the room ends only its own tunnel; `reset` (a reconnect of every link or another
// room) ends them all. A pump whose stream broke ends that peer's tunnel on this side and says so.
import { invoke } from "../bridge";
import { errorText } from "../bridge/errors";
import type { LanBridgeStatus } from "../bridge/generated";
import type { PresenceLaunchContext } from "../platform/presence";
import { normalizeSessionId, startLanBridgePump, type LanBridgePump, type PumpFailure, type PumpLink } from "./pump";

export const TUNNEL_READY_WAIT_MS = 20_000;
export const DEFAULT_LAN_PORT = "25565";
export const PORT_REFUSED = "Укажите порт Open to LAN (1–65535)";
export const NO_HOST = "Не найден хост комнаты";
export const OFFLINE_JOIN_REFUSED = "Войти в мир друга нельзя в офлайн-режиме. Войдите через Microsoft или Ely на вкладке Аккаунты.";
export const CHANNEL_NOT_OPEN = "P2P DataChannel is not open yet";
export const CHANNEL_CLOSED = "P2P канал закрылся — дождитесь channel open и попробуйте снова";
export const WORLD_READY = "Мир готов к подключению. Гости могут нажать «Войти в мир».";

/** What world sharing uses of one peer connection. */
export interface SharingConnection {
  readonly channelOpen: boolean;
  readonly canSendBinary: boolean;
  sendBinary(bytes: Uint8Array): boolean;
  onRemoteBinary(handler: (data: ArrayBuffer) => void): () => void;
  signalTunnelPause?(paused: boolean): boolean;
  whenSendable?(): Promise<void>;
  signalTunnelOpen(gameConnection?: string): boolean;
  signalTunnelReady(): boolean;
  readonly remoteGameConnection?: string | null;
  waitForTunnelReady(timeoutMs?: number): Promise<void>;
}

export type Notify = (kind: "info" | "success" | "warning" | "error", message: string, options?: { sound?: boolean }) => void;
export type Translate = (key: string, params?: Record<string, unknown>) => string;

/** The room and the links as they stand now, read at each action. */
export interface SharingView {
  isOwner: boolean;
  ownerUserId: string | null;
  roomName: string | null;
  sessionStartedAt: string | null;
  /** The summed link is "connected" with its channel open. */
  linkReady: boolean;
  connectedPeerIds: readonly string[];
  connection(peerId: string): SharingConnection | null;
  accountKind: string;
  gameRunning: boolean;
}

export interface SharingDeps {
  view(): SharingView;
  notify: Notify;
  t: Translate;
  launchToServer(address: string, options: { requireOnlineAccount: boolean; presenceContext: PresenceLaunchContext }): Promise<void>;
  setLaunchContext(context: PresenceLaunchContext | null): void;
  copyText(text: string): Promise<boolean>;
  now?: () => number;
}

export interface SharingState {
  shared: boolean;
  sharedPort: number | null;
  hostPort: number | null;
  guestPort: number | null;
  bridgeState: string;
  busy: boolean;
  localLanIp: string | null;
  portField: string;
  /** Peers whose tunnel a broken stream ended, until a new tunnel starts for them or a reset. */
  endedTunnels: readonly string[];
}

/** The decimal integer at the start of the trimmed field, when it is a port (1 to 65535). */
export function parseLanPort(field: string): number | null {
  const m = /^[+-]?\d+/.exec(field.trim());
  if (!m) return null;
  const n = Number.parseInt(m[0], 10);
  return n >= 1 && n <= 65535 ? n : null;
}

/** The address a game connects to: the owner's LAN address and shared port, a member's local end. */
export function connectAddress(state: SharingState, isOwner: boolean): string | null {
  if (isOwner) return state.shared && state.sharedPort !== null ? `${state.localLanIp || "127.0.0.1"}:${state.sharedPort}` : null;
  return state.guestPort !== null ? `127.0.0.1:${state.guestPort}` : null;
}

const asLink = (c: SharingConnection): PumpLink => ({
  sendBinary: (b) => c.sendBinary(b),
  canSend: () => c.canSendBinary,
  onRemoteBinary: (h) => c.onRemoteBinary(h),
  whenSendable: c.whenSendable ? () => c.whenSendable!() : undefined,
  signalPause: c.signalTunnelPause ? (paused) => void c.signalTunnelPause!(paused) : undefined,
});

export class RoomWorldSharing {
  private pumps = new Map<string, LanBridgePump>();
  private starting = new Map<string, Promise<LanBridgePump>>();
  // The members with a host end, each with the tunnel it serves: the connection its "tunnel:open"
  // came on and the game connection the member named.
  private hostEnds = new Map<string, { conn: SharingConnection | null; game: string | null }>();
  private waiting = new Set<string>();
  private listeners = new Set<() => void>();
  private disposed = false;
  // Raised by every reset, so work begun before it does not land after it.
  private epoch = 0;
  state: SharingState = {
    shared: false,
    sharedPort: null,
    hostPort: null,
    guestPort: null,
    bridgeState: "idle",
    busy: false,
    localLanIp: null,
    portField: DEFAULT_LAN_PORT,
    endedTunnels: [],
  };

  constructor(private readonly deps: SharingDeps) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
  snapshot = () => this.state;

  private set(patch: Partial<SharingState>) {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  setPortField(text: string) {
    this.set({ portField: text });
  }
  setLocalLanIp(ip: string | null) {
    this.set({ localLanIp: ip });
  }

  /** Whether the owner started a host end for the member (until the next reset or its leave). */
  hostEndStarted(memberId: string) {
    return this.hostEnds.has(memberId);
  }
  isWaiting(memberId: string) {
    return this.waiting.has(memberId);
  }
  hasPump(peerId: string) {
    return this.pumps.has(peerId);
  }

  // ---- pumps ----

  /** The peer's pump, started on its current connection when it has none. */
  async ensurePump(peerId: string): Promise<void> {
    const conn = this.deps.view().connection(peerId);
    if (!conn || !conn.channelOpen) throw new Error(CHANNEL_NOT_OPEN);
    if (this.pumps.has(peerId)) return;
    const pending = this.starting.get(peerId);
    if (pending) {
      await pending;
      return;
    }
    const epoch = this.epoch;
    if (this.state.endedTunnels.includes(peerId)) this.set({ endedTunnels: this.state.endedTunnels.filter((p) => p !== peerId) });
    const start = startLanBridgePump({
      sessionId: peerId,
      ...asLink(conn),
      onStatus: (s) => this.onBridgeStatus(peerId, s),
      onFailure: (reason, detail) => this.onPumpFailure(peerId, reason, detail),
    });
    this.starting.set(peerId, start);
    try {
      const pump = await start;
      if (this.disposed || epoch !== this.epoch) {
        pump.stop();
        return;
      }
      this.pumps.set(peerId, pump);
    } finally {
      this.starting.delete(peerId);
    }
  }

  private onBridgeStatus(peerId: string, s: LanBridgeStatus) {
    if (typeof s.state !== "string") return;
    const view = this.deps.view();
    const patch: Partial<SharingState> = { bridgeState: s.state };
    if (!view.isOwner && s.state === "listening") {
      const m = /:(\d+)$/.exec(typeof s.detail === "string" ? s.detail : "");
      if (m) patch.guestPort = Number(m[1]);
    }
    this.set(patch);
    if (s.state !== "connected") return;
    const conn = view.connection(peerId);
    if (!conn) return;
    if (view.isOwner) {
      conn.signalTunnelReady();
      return;
    }
    conn.signalTunnelOpen(typeof s.detail === "string" ? s.detail : undefined);
    const sessionId = peerId;
    conn
      .waitForTunnelReady(TUNNEL_READY_WAIT_MS)
      .catch((e) => console.warn("[Rooms] tunnel:ready wait failed, allowing forward anyway", e))
      .then(() => invoke("lan_bridge_guest_allow_forward", { sessionId }))
      .catch((e) => console.warn("[Rooms] lan_bridge_guest_allow_forward failed", e));
  }

  /** A broken stream: this side of that peer's tunnel ends, the others go on. */
  private onPumpFailure(peerId: string, reason: PumpFailure, detail: string) {
    console.warn("[Rooms] tunnel ended", { peerId, reason, detail });
    this.endPeer(peerId);
    if (!this.state.endedTunnels.includes(peerId)) this.set({ endedTunnels: [...this.state.endedTunnels, peerId] });
    this.deps.notify("error", this.deps.t("rooms.tunnelBroken", { reason }));
  }

  private endPeer(peerId: string) {
    this.pumps.get(peerId)?.stop();
    this.pumps.delete(peerId);
    this.hostEnds.delete(peerId);
    this.waiting.delete(peerId);
    invoke("lan_bridge_stop", { sessionId: peerId }).catch((e) => console.warn("[Rooms] lan_bridge_stop failed", e));
  }

  // ---- link manager signals ----

  /** The peer's channel (re)opened: its pump moves to that connection; the owner's pump starts when shared. */
  onPeerChannelOpen(peerId: string, conn?: SharingConnection | null) {
    const current = conn ?? this.deps.view().connection(peerId);
    const pump = this.pumps.get(peerId);
    if (pump && current) pump.rebind(asLink(current));
    if (this.deps.view().isOwner && this.state.shared && this.state.sharedPort !== null) {
      this.ensurePump(peerId).catch(() => undefined);
    }
  }

  /**
   * A member's game asked for the tunnel ("tunnel:open"). Repeated for the same game connection it
   * starts nothing more; from a new one (the member's game, or its whole launcher, connected again)
   * it ends the member's old host end and opens a fresh connection to the world, whose game state
   * the new game needs from its start.
   */
  onTunnelOpen(memberId: string) {
    if (!this.state.shared || this.state.sharedPort === null) {
      this.waiting.add(memberId);
      return;
    }
    const current = this.hostEnds.get(memberId);
    if (current) {
      const tunnel = this.tunnelOf(memberId);
      if (current.conn === tunnel.conn && current.game === tunnel.game) return;
      console.info("[Rooms] member reconnected its game; fresh world connection", { memberId });
      this.pumps.get(memberId)?.stop();
      this.pumps.delete(memberId);
      this.hostEnds.delete(memberId);
    }
    void this.startHostEnd(memberId, this.state.sharedPort);
  }

  private tunnelOf(memberId: string) {
    const conn = this.deps.view().connection(memberId);
    return { conn, game: conn?.remoteGameConnection ?? null };
  }

  /** A peer is no longer expected: only its tunnel ends (its back-end session too, if it has one). */
  peerGone(peerId: string) {
    this.endPeer(peerId);
  }

  private async startHostEnd(memberId: string, port: number) {
    if (this.hostEnds.has(memberId)) return;
    this.hostEnds.set(memberId, this.tunnelOf(memberId));
    try {
      await this.ensurePump(memberId);
      await invoke("lan_bridge_start_host", { sessionId: normalizeSessionId(memberId), lanPort: port, paced: true });
      this.set({ bridgeState: "connecting" });
    } catch (e) {
      this.hostEnds.delete(memberId);
      this.deps.notify("error", errorText(e));
    }
  }

  // ---- the player's actions ----

  async shareWorld(): Promise<void> {
    const { notify, t } = this.deps;
    const port = parseLanPort(this.state.portField);
    if (port === null) {
      notify("warning", PORT_REFUSED);
      return;
    }
    const view = this.deps.view();
    if (view.connectedPeerIds.length === 0) {
      notify("warning", t("rooms.needP2p"));
      return;
    }
    this.set({ busy: true, sharedPort: port, hostPort: port, shared: true });
    try {
      for (const peer of view.connectedPeerIds) await this.ensurePump(peer);
      const waiting = [...this.waiting];
      this.waiting.clear();
      for (const member of waiting) await this.startHostEnd(member, port);
      notify("success", WORLD_READY);
    } catch (e) {
      notify("error", errorText(e));
    } finally {
      this.set({ busy: false });
    }
  }

  async joinWorld(): Promise<void> {
    const { notify, t } = this.deps;
    const view = this.deps.view();
    if (!view.linkReady) {
      notify("warning", t("rooms.needP2p"));
      return;
    }
    const owner = view.ownerUserId;
    if (!owner) {
      notify("error", NO_HOST);
      return;
    }
    if (view.accountKind !== "microsoft" && view.accountKind !== "ely") {
      notify("error", OFFLINE_JOIN_REFUSED);
      return;
    }
    this.set({ busy: true });
    try {
      await this.ensurePump(owner);
      const port = await invoke("lan_bridge_start_guest", { sessionId: owner, paced: true });
      if (!this.deps.view().connection(owner)?.channelOpen) throw new Error(CHANNEL_CLOSED);
      this.set({ guestPort: port });
      console.info("[Rooms] guest bridge listening", { localPort: port, bridgeState: this.state.bridgeState, ownerId: owner });
      const address = `127.0.0.1:${port}`;
      const context = this.launchContext(view, address);
      if (view.gameRunning) {
        const copied = await this.deps.copyText(address).catch(() => false);
        this.deps.setLaunchContext(context);
        notify("success", t(copied ? "rooms.joinWorldInGameCopied" : "rooms.joinWorldInGame", { address }));
        return;
      }
      notify("info", t("rooms.joinWorldLaunching", { address }));
      await this.deps.launchToServer(address, { requireOnlineAccount: true, presenceContext: context });
      notify("success", t("rooms.joinWorldLaunched", { address }));
    } catch (e) {
      notify("error", errorText(e));
    } finally {
      this.set({ busy: false });
    }
  }

  /** The room-world presence context; members carry their address. */
  launchContext(view: SharingView, address?: string): PresenceLaunchContext {
    const name = view.roomName?.trim() || null;
    const startedAt = view.sessionStartedAt ?? new Date((this.deps.now ?? Date.now)()).toISOString();
    return address ? { kind: "room_world", serverAddress: address, worldName: name, startedAt } : { kind: "room_world", worldName: name, startedAt };
  }

  // ---- resets ----

  private stopPumps() {
    this.epoch++;
    for (const pump of this.pumps.values()) {
      try {
        pump.stop();
      } catch {
        // stopping is best effort
      }
    }
    this.pumps.clear();
  }

  /** Every tunnel ends: pumps, host ends, the share and every back-end session. */
  reset() {
    this.stopPumps();
    this.hostEnds.clear();
    this.waiting.clear();
    this.set({ shared: false, sharedPort: null, hostPort: null, guestPort: null, bridgeState: "idle", endedTunnels: [] });
    invoke("lan_bridge_stop", { sessionId: null }).catch((e) => console.warn("[Rooms] lan_bridge_stop failed", e));
  }

  /** The tab ends: its pumps stop; the back-end sessions are left as they are. */
  dispose() {
    this.disposed = true;
    this.stopPumps();
    this.listeners.clear();
  }
}

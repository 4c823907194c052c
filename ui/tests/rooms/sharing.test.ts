import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CHANNEL_CLOSED,
  OFFLINE_JOIN_REFUSED,
  PORT_REFUSED,
  RoomWorldSharing,
  WORLD_READY,
  connectAddress,
  parseLanPort,
  type SharingConnection,
  type SharingView,
} from "../../src/rooms/sharing";
import { QUEUE_LIMIT_CHUNKS } from "../../src/rooms/pump";
import { b64, roomsBridge } from "./bridgeFake";

function fakeConnection() {
  const frames: string[] = [];
  const receivers = new Set<(d: ArrayBuffer) => void>();
  let release: (() => void) | null = null;
  const c = {
    channelOpen: true,
    canSendBinary: false,
    remoteGameConnection: null as string | null,
    frames,
    sent: [] as number[][],
    sendBinary(b: Uint8Array) {
      c.sent.push([...b]);
      return true;
    },
    onRemoteBinary(h: (d: ArrayBuffer) => void) {
      receivers.add(h);
      return () => receivers.delete(h);
    },
    signalTunnelOpen: (game?: string) => frames.push(game === undefined ? "tunnel:open" : `tunnel:open ${game}`) > 0,
    signalTunnelReady: () => frames.push("tunnel:ready") > 0,
    waitForTunnelReady: (ms?: number) =>
      new Promise<void>((resolve, reject) => {
        release = resolve;
        setTimeout(() => reject(new Error(`no tunnel:ready in ${ms} ms`)), ms ?? 20_000);
      }),
    tunnelReady: () => release?.(),
    deliver: (bytes: number[]) => receivers.forEach((h) => h(new Uint8Array(bytes).buffer)),
    get receivers() {
      return receivers.size;
    },
  };
  return c;
}
type FakeConnection = ReturnType<typeof fakeConnection>;

function setup(over: Partial<SharingView> = {}, peers: Record<string, FakeConnection> = {}) {
  const bridge = roomsBridge((cmd) => (cmd === "lan_bridge_start_guest" ? 41234 : cmd === "get_local_lan_ip" ? "192.168.1.5" : null));
  const toasts: Array<[string, string]> = [];
  const launches: Array<[string, unknown]> = [];
  const contexts: unknown[] = [];
  const copied: string[] = [];
  const view: SharingView = {
    isOwner: true,
    ownerUserId: "owner",
    roomName: " Castle ",
    sessionStartedAt: "2026-01-01T00:00:00.000Z",
    linkReady: true,
    connectedPeerIds: Object.keys(peers),
    connection: (id) => (peers[id] as SharingConnection | undefined) ?? null,
    accountKind: "microsoft",
    gameRunning: false,
    ...over,
  };
  const sharing = new RoomWorldSharing({
    view: () => view,
    notify: (kind, message) => toasts.push([kind, message]),
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    launchToServer: async (address, options) => void launches.push([address, options]),
    setLaunchContext: (c) => contexts.push(c),
    copyText: async (text) => (copied.push(text), true),
  });
  return { bridge, sharing, view, toasts, launches, contexts, copied, peers };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the LAN port field", () => {
  it.each([
    ["25565", 25565],
    ["  25565 ", 25565],
    ["25565abc", 25565],
    ["+8080", 8080],
    ["1", 1],
    ["65535", 65535],
    ["0", null],
    ["65536", null],
    ["-1", null],
    ["abc", null],
    ["", null],
  ])("%j gives %j", (field, port) => expect(parseLanPort(field)).toBe(port));

  it("a refused port shares nothing", async () => {
    const { sharing, toasts, bridge } = setup({}, { m1: fakeConnection() });
    for (const field of ["0", "65536", "abc"]) {
      sharing.setPortField(field);
      await sharing.shareWorld();
    }
    expect(toasts).toEqual(Array(3).fill(["warning", PORT_REFUSED]));
    expect(sharing.state.shared).toBe(false);
    expect(bridge.calls).toEqual([]);
  });
});

describe("owner", () => {
  it("a tunnel:open before sharing starts that member's host end on Open access, once", async () => {
    const m1 = fakeConnection();
    const { sharing, bridge, toasts } = setup({}, { m1 });
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toEqual([]);
    sharing.setPortField("25565abc");
    await sharing.shareWorld();
    expect(bridge.callsOf("lan_bridge_start_host")).toEqual([{ sessionId: "m1", lanPort: 25565, paced: true }]);
    expect(toasts).toEqual([["success", WORLD_READY]]);
    // The same game connection opens again: no second host end.
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toHaveLength(1);
    // The host end reached the LAN world: the member hears tunnel:ready.
    bridge.emit("lan-bridge-status", { session_id: "m1", state: "connected" });
    expect(m1.frames).toEqual(["tunnel:ready"]);
    expect(connectAddress(sharing.state, true)).toBe("127.0.0.1:25565");
    sharing.setLocalLanIp("192.168.1.5");
    expect(connectAddress(sharing.state, true)).toBe("192.168.1.5:25565");
  });

  it("an open from a new game connection, or over the member's new link, opens a fresh world connection", async () => {
    const m1 = fakeConnection();
    const peers = { m1 };
    const { sharing, bridge } = setup({}, peers);
    await sharing.shareWorld();
    m1.remoteGameConnection = "127.0.0.1:50000";
    sharing.onTunnelOpen("m1");
    await flush();
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toHaveLength(1);
    // The member's game connected again: the old host end goes, and the old pump with its bytes.
    m1.remoteGameConnection = "127.0.0.1:50001";
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toEqual([
      { sessionId: "m1", lanPort: 25565, paced: true },
      { sessionId: "m1", lanPort: 25565, paced: true },
    ]);
    expect(m1.receivers).toBe(1);
    // The member's launcher started again: a new link, whose member names no game connection.
    const fresh = fakeConnection();
    peers.m1 = fresh;
    sharing.onPeerChannelOpen("m1", fresh);
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toHaveLength(3);
    expect(m1.receivers + fresh.receivers).toBe(1);
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toHaveLength(3);
  });

  it("needs a connected peer before sharing", async () => {
    const { sharing, toasts } = setup({ connectedPeerIds: [] });
    await sharing.shareWorld();
    expect(toasts).toEqual([["warning", "rooms.needP2p"]]);
    expect(sharing.state.shared).toBe(false);
  });

  it("a failed host end is forgotten, so the next tunnel:open tries again", async () => {
    const m1 = fakeConnection();
    const { sharing, bridge, toasts } = setup({}, { m1 });
    await sharing.shareWorld();
    bridge.answer = (cmd) => {
      if (cmd === "lan_bridge_start_host") throw "Connection refused (os error 111)";
      return null;
    };
    sharing.onTunnelOpen("m1");
    await flush();
    expect(toasts.at(-1)).toEqual(["error", "Connection refused (os error 111)"]);
    expect(sharing.hostEndStarted("m1")).toBe(false);
    bridge.answer = () => null;
    sharing.onTunnelOpen("m1");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toHaveLength(2);
  });

  it("a member who leaves ends only its own tunnel; a reset ends them all", async () => {
    const m1 = fakeConnection();
    const m2 = fakeConnection();
    const { sharing, bridge } = setup({}, { m1, m2 });
    await sharing.shareWorld();
    sharing.onTunnelOpen("m1");
    sharing.onTunnelOpen("m2");
    await flush();
    sharing.peerGone("m1");
    expect(bridge.callsOf("lan_bridge_stop")).toEqual([{ sessionId: "m1" }]);
    expect(m1.receivers).toBe(0);
    expect(m2.receivers).toBe(1);
    expect(sharing.state.shared).toBe(true);
    m2.deliver([1, 2]);
    await flush();
    expect(bridge.callsOf("lan_bridge_write_batch")).toEqual([{ sessionId: "m2", chunksB64: [b64([1, 2])] }]);

    sharing.reset();
    expect(bridge.callsOf("lan_bridge_stop")).toEqual([{ sessionId: "m1" }, { sessionId: null }]);
    expect(m2.receivers).toBe(0);
    expect(sharing.state).toMatchObject({ shared: false, sharedPort: null, hostPort: null, guestPort: null, bridgeState: "idle" });
    // After the reset the owner shares again before a tunnel:open starts anything.
    sharing.onTunnelOpen("m2");
    await flush();
    expect(bridge.callsOf("lan_bridge_start_host")).toHaveLength(2);
  });

  it("a new open channel moves the peer's pump to that connection", async () => {
    const first = fakeConnection();
    const peers: Record<string, FakeConnection> = { m1: first };
    const { sharing, bridge } = setup({}, peers);
    await sharing.shareWorld();
    const second = fakeConnection();
    second.canSendBinary = true;
    peers.m1 = second;
    sharing.onPeerChannelOpen("m1", second);
    bridge.emit("lan-bridge-data", { session_id: "m1", data_b64: b64([5]) });
    await vi.advanceTimersByTimeAsync(20);
    expect(second.sent).toEqual([[5]]);
    expect(first.receivers).toBe(0);
    expect(second.receivers).toBe(1);
  });

  it("an overflowing pump ends that member's tunnel with a warning and an error toast", async () => {
    const m1 = fakeConnection();
    const { sharing, bridge, toasts } = setup({}, { m1 });
    await sharing.shareWorld();
    sharing.onTunnelOpen("m1");
    await flush();
    for (let i = 0; i <= QUEUE_LIMIT_CHUNKS; i++) bridge.emit("lan-bridge-data", { session_id: "m1", data_b64: b64([i & 255]) });
    expect(toasts.at(-1)?.[0]).toBe("error");
    expect(toasts.at(-1)?.[1]).toContain("rooms.tunnelBroken");
    expect(bridge.callsOf("lan_bridge_stop")).toEqual([{ sessionId: "m1" }]);
    expect(sharing.hostEndStarted("m1")).toBe(false);
    expect(sharing.hasPump("m1")).toBe(false);
    expect(console.warn).toHaveBeenCalled();
    // The link says so until a new tunnel starts for that member.
    expect(sharing.state.endedTunnels).toEqual(["m1"]);
    sharing.onTunnelOpen("m1");
    await flush();
    expect(sharing.state.endedTunnels).toEqual([]);
  });
});

describe("member", () => {
  const member = { isOwner: false, connectedPeerIds: ["owner"] };

  it("joins: guest end, launch with the tunnel address, then the handshake on connect", async () => {
    const owner = fakeConnection();
    const { sharing, bridge, launches, toasts } = setup(member, { owner });
    await sharing.joinWorld();
    expect(bridge.callsOf("lan_bridge_start_guest")).toEqual([{ sessionId: "owner", paced: true }]);
    expect(launches).toEqual([
      [
        "127.0.0.1:41234",
        {
          requireOnlineAccount: true,
          presenceContext: { kind: "room_world", serverAddress: "127.0.0.1:41234", worldName: "Castle", startedAt: "2026-01-01T00:00:00.000Z" },
        },
      ],
    ]);
    expect(toasts.map((t) => t[0])).toEqual(["info", "success"]);
    expect(connectAddress(sharing.state, false)).toBe("127.0.0.1:41234");

    bridge.emit("lan-bridge-status", { session_id: "owner", state: "listening", detail: "127.0.0.1:41999" });
    expect(sharing.state.guestPort).toBe(41999);
    bridge.emit("lan-bridge-status", { session_id: "owner", state: "connected" });
    expect(owner.frames).toEqual(["tunnel:open"]);
    await flush();
    expect(bridge.callsOf("lan_bridge_guest_allow_forward")).toEqual([]);
    owner.tunnelReady();
    await flush();
    expect(bridge.callsOf("lan_bridge_guest_allow_forward")).toEqual([{ sessionId: "owner" }]);
  });

  it("without tunnel:ready the guest end forwards after 20 s anyway", async () => {
    const owner = fakeConnection();
    const { sharing, bridge } = setup(member, { owner });
    await sharing.joinWorld();
    bridge.emit("lan-bridge-status", { session_id: "owner", state: "connected" });
    await vi.advanceTimersByTimeAsync(19_999);
    expect(bridge.callsOf("lan_bridge_guest_allow_forward")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.callsOf("lan_bridge_guest_allow_forward")).toEqual([{ sessionId: "owner" }]);
    expect(console.warn).toHaveBeenCalledWith("[Rooms] tunnel:ready wait failed, allowing forward anyway", expect.any(Error));
  });

  it("while the game runs, the address is copied instead of launching", async () => {
    const { sharing, launches, copied, contexts, toasts } = setup({ ...member, gameRunning: true }, { owner: fakeConnection() });
    await sharing.joinWorld();
    expect(launches).toEqual([]);
    expect(copied).toEqual(["127.0.0.1:41234"]);
    expect(contexts).toEqual([expect.objectContaining({ kind: "room_world", serverAddress: "127.0.0.1:41234" })]);
    expect(toasts).toEqual([["success", 'rooms.joinWorldInGameCopied {"address":"127.0.0.1:41234"}']]);
  });

  it.each([
    ["a link that is not ready", { linkReady: false }, ["warning", "rooms.needP2p"]],
    ["no owner", { ownerUserId: null }, ["error", "Не найден хост комнаты"]],
    ["an offline account", { accountKind: "offline" }, ["error", OFFLINE_JOIN_REFUSED]],
  ])("refuses to join with %s", async (_name, over, toast) => {
    const { sharing, bridge, toasts } = setup({ ...member, ...over }, { owner: fakeConnection() });
    await sharing.joinWorld();
    expect(toasts).toEqual([toast]);
    expect(bridge.calls).toEqual([]);
  });

  it("a channel that closes while the guest end starts fails the join", async () => {
    const owner = fakeConnection();
    const { sharing, bridge, launches, toasts } = setup(member, { owner });
    bridge.answer = (cmd) => {
      if (cmd === "lan_bridge_start_guest") owner.channelOpen = false;
      return 5000;
    };
    await sharing.joinWorld();
    expect(launches).toEqual([]);
    expect(toasts).toEqual([["error", CHANNEL_CLOSED]]);
    expect(sharing.state.busy).toBe(false);
  });

  it("a pump needs an open channel", async () => {
    const owner = fakeConnection();
    owner.channelOpen = false;
    const { sharing } = setup(member, { owner });
    await expect(sharing.ensurePump("owner")).rejects.toThrow("P2P DataChannel is not open yet");
  });
});

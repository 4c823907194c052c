import { atob as platformAtob, btoa as platformBtoa } from "../support/platformAtob.mjs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  QUEUE_LIMIT_BYTES,
  QUEUE_LIMIT_CHUNKS,
  startLanBridgePump,
  type PumpFailure,
} from "../../src/rooms/pump";
import { b64, roomsBridge } from "./bridgeFake";

// A data channel stand-in: frames it let out, a switch for back-pressure, and the peer's side.
function fakeLink(opts: { open?: boolean } = {}) {
  const sent: number[][] = [];
  const receivers = new Set<(d: ArrayBuffer) => void>();
  const link = {
    open: opts.open ?? true,
    refuse: 0,
    sent,
    sendBinary(bytes: Uint8Array) {
      if (!link.open) return false;
      if (link.refuse > 0) {
        link.refuse--;
        return false;
      }
      sent.push([...bytes]);
      return true;
    },
    canSend: () => link.open,
    onRemoteBinary(h: (d: ArrayBuffer) => void) {
      receivers.add(h);
      return () => receivers.delete(h);
    },
    deliver(bytes: number[] | Uint8Array) {
      receivers.forEach((h) => h(new Uint8Array(bytes).buffer));
    },
    get receivers() {
      return receivers.size;
    },
  };
  return link;
}

const data = (session_id: string, bytes: number[]) => ({ session_id, data_b64: b64(bytes) });

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("outbound", () => {
  it("forwards only its own session, matching ids after trimming", async () => {
    const bridge = roomsBridge();
    const link = fakeLink();
    const pump = await startLanBridgePump({ sessionId: " peer-a ", ...link });
    bridge.emit("lan-bridge-data", data("peer-b", [9]));
    bridge.emit("lan-bridge-data", data("  peer-a\t", [1, 2]));
    bridge.emit("lan-bridge-data", data("peer-a", [3]));
    bridge.emit("lan-bridge-data", { session_id: "peer-a", data_b64: "%%not base64%%" });
    await vi.advanceTimersByTimeAsync(0);
    expect(link.sent).toEqual([[1, 2], [3]]);
    expect(pump.sessionId).toBe("peer-a");
  });

  it("drops hostile event payloads without throwing", async () => {
    const bridge = roomsBridge();
    const link = fakeLink();
    const statuses: unknown[] = [];
    await startLanBridgePump({ sessionId: "p", ...link, onStatus: (s) => statuses.push(s) });
    for (const payload of [null, 7, "p", [], { session_id: "p" }, { session_id: "p", data_b64: 5 }, { session_id: { p: 1 }, data_b64: b64([1]) }, { session_id: "p", data_b64: "=" }]) {
      expect(() => bridge.emit("lan-bridge-data", payload)).not.toThrow();
      expect(() => bridge.emit("lan-bridge-status", payload)).not.toThrow();
    }
    await vi.advanceTimersByTimeAsync(20);
    expect(link.sent).toEqual([]);
    expect(statuses.every((s) => typeof s === "object" && s !== null && (s as { session_id: unknown }).session_id === "p")).toBe(true);
  });

  it("an empty session id is the default session", async () => {
    const bridge = roomsBridge();
    const link = fakeLink();
    await startLanBridgePump({ sessionId: "  ", ...link });
    bridge.emit("lan-bridge-data", data("", [7]));
    bridge.emit("lan-bridge-data", data("default", [8]));
    await vi.advanceTimersByTimeAsync(0);
    expect(link.sent).toEqual([[7], [8]]);
  });

  it("holds chunks while the channel cannot send and lets them out in order afterwards", async () => {
    const bridge = roomsBridge();
    const link = fakeLink({ open: false });
    await startLanBridgePump({ sessionId: "p", ...link });
    for (let i = 0; i < 5; i++) bridge.emit("lan-bridge-data", data("p", [i]));
    await vi.advanceTimersByTimeAsync(100);
    expect(link.sent).toEqual([]);
    link.open = true;
    link.refuse = 2; // two refused offers of the head chunk: it is offered again, not skipped
    bridge.emit("lan-bridge-data", data("p", [5]));
    await vi.advanceTimersByTimeAsync(50);
    expect(link.sent).toEqual([[0], [1], [2], [3], [4], [5]]);
  });

  it("a channel that wakes at once without room (closed under the pump) never keeps the page busy", async () => {
    const bridge = roomsBridge();
    const link = fakeLink({ open: false });
    let wakes = 0;
    await startLanBridgePump({ sessionId: "p", ...link, whenSendable: () => (wakes++, Promise.resolve()) });
    bridge.emit("lan-bridge-data", data("p", [1]));
    await vi.advanceTimersByTimeAsync(80);
    expect(wakes).toBeGreaterThan(0);
    expect(wakes).toBeLessThanOrEqual(20);
    link.open = true;
    await vi.advanceTimersByTimeAsync(20);
    expect(link.sent).toEqual([[1]]);
  });

  it("warns once when the 257th chunk waits", async () => {
    const bridge = roomsBridge();
    const warn = vi.mocked(console.warn);
    await startLanBridgePump({ sessionId: "p", ...fakeLink({ open: false }) });
    const growing = () => warn.mock.calls.filter((c) => String(c[0]).includes("outbound queue growing")).length;
    for (let i = 0; i < 256; i++) bridge.emit("lan-bridge-data", data("p", [i & 255]));
    expect(growing()).toBe(0);
    bridge.emit("lan-bridge-data", data("p", [1]));
    expect(growing()).toBe(1);
    bridge.emit("lan-bridge-data", data("p", [2]));
    expect(growing()).toBe(1);
  });

  it("follows a rebind: waiting chunks leave on the new connection, frames of the old one are ignored", async () => {
    const bridge = roomsBridge();
    const old = fakeLink({ open: false });
    const pump = await startLanBridgePump({ sessionId: "p", ...old });
    bridge.emit("lan-bridge-data", data("p", [1]));
    bridge.emit("lan-bridge-data", data("p", [2]));
    await vi.advanceTimersByTimeAsync(40);
    const fresh = fakeLink();
    pump.rebind(fresh);
    bridge.emit("lan-bridge-data", data("p", [3]));
    await vi.advanceTimersByTimeAsync(20);
    expect(fresh.sent).toEqual([[1], [2], [3]]);
    expect(old.receivers).toBe(0);
    fresh.deliver([4]);
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.callsOf("lan_bridge_write_batch")).toEqual([{ sessionId: "p", chunksB64: [b64([4])] }]);
  });
});

describe("inbound", () => {
  it("writes frames in order, a failing write retried after 25, 35, 45 ms before the next chunk", async () => {
    let failures = 3;
    const times: Array<[string, number]> = [];
    const bridge = roomsBridge((cmd, args) => {
      if (cmd !== "lan_bridge_write_batch") return null;
      const chunks = args.chunksB64 as string[];
      times.push([chunks.join(","), Date.now()]);
      if (chunks[0] === b64([1]) && failures-- > 0) throw "socket busy";
      return 1;
    });
    const link = fakeLink();
    await startLanBridgePump({ sessionId: "p", ...link });
    const t0 = Date.now();
    link.deliver([1]);
    link.deliver([2]);
    await vi.advanceTimersByTimeAsync(500);
    expect(times.map(([d, t]) => [d, t - t0])).toEqual([
      [b64([1]), 0],
      [b64([1]), 25],
      [b64([1]), 60],
      [b64([1]), 105],
      [b64([2]), 105],
    ]);
    expect(bridge.callsOf("lan_bridge_write_batch").every((a) => a.sessionId === "p")).toBe(true);
  });

  it("a chunk still failing after 40 attempts ends the tunnel instead of leaving a hole", async () => {
    const bridge = roomsBridge((cmd) => {
      if (cmd === "lan_bridge_write_batch") throw "broken pipe";
      return null;
    });
    const link = fakeLink();
    const failures: PumpFailure[] = [];
    const pump = await startLanBridgePump({ sessionId: "p", ...link, onFailure: (r) => failures.push(r) });
    link.deliver([1]);
    link.deliver([2]);
    await vi.advanceTimersByTimeAsync(8_385 - 1);
    expect(failures).toEqual([]);
    await vi.advanceTimersByTimeAsync(10);
    expect(failures).toEqual(["write_failed"]);
    expect(bridge.callsOf("lan_bridge_write_batch")).toHaveLength(40);
    expect(pump.stopped).toBe(true);
    expect(bridge.listeners("lan-bridge-data")).toBe(0);
    expect(console.warn).toHaveBeenCalledWith("[lan-bridge] writeBridgeBytes failed", "broken pipe");
  });
});

describe("bounds", () => {
  const cases: Array<{ name: string; direction: "out" | "in"; chunk: number; fitting: number }> = [
    { name: "outbound by chunks", direction: "out", chunk: 1, fitting: QUEUE_LIMIT_CHUNKS },
    { name: "outbound by bytes", direction: "out", chunk: 64 * 1024, fitting: QUEUE_LIMIT_BYTES / (64 * 1024) },
    { name: "inbound by chunks", direction: "in", chunk: 1, fitting: QUEUE_LIMIT_CHUNKS },
    { name: "inbound by bytes", direction: "in", chunk: 64 * 1024, fitting: QUEUE_LIMIT_BYTES / (64 * 1024) },
  ];
  // The byte limits take 16 MiB through the pump's base64 decoding: with the test page's own atob
  // that was 3 s of the outbound case on an idle machine and most of its 20 s limit on a loaded one.
  beforeEach(() => vi.stubGlobal("atob", platformAtob));
  afterEach(() => vi.unstubAllGlobals());
  it.each(cases)("$name: the queue holds its limit and the next chunk ends the tunnel", async ({ direction, chunk, fitting }) => {
    // Nothing drains: the channel is closed and the back end never answers a write.
    const bridge = roomsBridge((cmd) => (cmd === "lan_bridge_write_batch" ? new Promise(() => undefined) : null));
    const link = fakeLink({ open: false });
    const failures: PumpFailure[] = [];
    const pump = await startLanBridgePump({ sessionId: "p", ...link, onFailure: (r) => failures.push(r) });
    const bytes = new Uint8Array(chunk).fill(7);
    const event = { session_id: "p", data_b64: btoa(String.fromCharCode(...bytes)) };
    const one = direction === "out" ? () => bridge.emit("lan-bridge-data", event) : () => link.deliver(bytes);
    // Inbound, the first chunk is the write in flight and stays counted until it ends.
    for (let i = 0; i < fitting; i++) one();
    expect(failures).toEqual([]);
    one();
    expect(failures).toEqual([direction === "out" ? "outbound_overflow" : "inbound_overflow"]);
    expect(pump.stopped).toBe(true);
    expect(link.receivers).toBe(0);
    one();
    link.open = true;
    await vi.advanceTimersByTimeAsync(50);
    expect(link.sent).toEqual([]);
    expect(failures).toHaveLength(1);
  });
});

// A back end that answers as slowly as the launcher does (about 1.4 ms a call, plus the bytes), and
// a channel that moves 64 frames of 16 KiB a millisecond, faster than any link: a world-join burst
// must reach the other side whole, in order, without a queue's limit ending the tunnel.
describe("a burst against a slow back end", () => {
  const FRAME = 16 * 1024;
  const CALL_MS = 1.4;
  const MS_PER_MIB = 4;
  // The platform's base64 in place of the test page's, which takes seconds for a burst.
  beforeEach(() => {
    vi.stubGlobal("atob", platformAtob);
    vi.stubGlobal("btoa", platformBtoa);
  });
  afterEach(() => vi.unstubAllGlobals());
  const frame = (i: number) => new Uint8Array(FRAME).fill(i & 255);
  const later = <T,>(ms: number, value: T) => new Promise<T>((r) => setTimeout(() => r(value), ms));

  it("peer to game: every frame is written in order, the peer paused before the limit and resumed", async () => {
    const frames = 1280; // 20 MiB, more frames than the queue may hold
    const written: number[] = [];
    roomsBridge((cmd, args) => {
      // One chunk a call, or a batch of them: each call costs what the launcher's does.
      const chunks = cmd === "lan_bridge_write_batch" ? (args.chunksB64 as string[]) : cmd === "lan_bridge_write" ? [args.dataB64 as string] : null;
      if (!chunks) return null;
      let bytes = 0;
      for (const c of chunks) {
        bytes += (c.length / 4) * 3;
        written.push(platformAtob(c.slice(0, 4)).charCodeAt(0));
      }
      return later(CALL_MS + (bytes / (1 << 20)) * MS_PER_MIB, cmd === "lan_bridge_write" ? null : chunks.length);
    });
    const link = fakeLink();
    const pauses: boolean[] = [];
    let paused = false;
    const failures: PumpFailure[] = [];
    await startLanBridgePump({
      sessionId: "p",
      ...link,
      signalPause: (p) => {
        pauses.push(p);
        paused = p;
      },
      onFailure: (r) => failures.push(r),
    });
    // The peer sends while not paused; a pause reaches it only after 2 MiB more are under way.
    let next = 0;
    let inFlight = 0;
    const timer = setInterval(() => {
      for (let k = 0; k < 64 && next < frames; k++) {
        if (paused && inFlight >= 128) break;
        inFlight = paused ? inFlight + 1 : 0;
        link.deliver(frame(next++));
      }
    }, 1);
    await vi.advanceTimersByTimeAsync(2_000);
    clearInterval(timer);
    expect(failures).toEqual([]);
    expect(written).toHaveLength(frames);
    expect(written.every((v, i) => v === (i & 255))).toBe(true);
    if (pauses.length > 0) expect(pauses.at(-1)).toBe(false);
  });

  it("game to peer: the back end reads only a window ahead of what went out, however long events take to arrive", async () => {
    const events = 3072; // 48 MiB
    const WINDOW = 256;
    // The session was started paced: its window holds from the first read.
    let unacked = 0;
    let emitted = 0;
    const acks: Array<{ chunks: number; fresh: boolean }> = [];
    const bridge = roomsBridge((cmd, args) => {
      if (cmd !== "lan_bridge_ack_reads") return null;
      // The acknowledgement counts when the call has crossed to the back end.
      return later(CALL_MS, null).then(() => {
        if (args.fresh) unacked = 0;
        unacked = Math.max(0, unacked - (args.chunks as number));
        acks.push({ chunks: args.chunks as number, fresh: Boolean(args.fresh) });
        return null;
      });
    });
    // A channel with a send buffer that drains 8 MiB/s slower than the game sends.
    let buffered = 0;
    const got: number[] = [];
    const link = {
      ...fakeLink(),
      sendBinary(bytes: Uint8Array) {
        if (buffered >= 2 * 1024 * 1024) return false;
        buffered += bytes.byteLength;
        got.push(bytes[0]);
        return true;
      },
      canSend: () => buffered < 2 * 1024 * 1024,
    };
    const failures: PumpFailure[] = [];
    await startLanBridgePump({ sessionId: "p", ...link, onFailure: (r) => failures.push(r) });
    const payloads = Array.from({ length: 256 }, (_, i) => ({ session_id: "p", data_b64: platformBtoa(String.fromCharCode(...frame(i))) }));
    // Every event spends 30 ms between the back end and the page (the socket and the browser's own
    // buffers), more than a window's worth at this rate: only the acknowledgements bound the queue.
    const timer = setInterval(() => {
      buffered = Math.max(0, buffered - 8 * FRAME);
      for (let k = 0; k < 64 && emitted < events; k++) {
        if (unacked >= WINDOW) break;
        unacked++;
        const payload = payloads[emitted++ & 255];
        setTimeout(() => bridge.emit("lan-bridge-data", payload), 30);
      }
    }, 1);
    await vi.advanceTimersByTimeAsync(3_000);
    clearInterval(timer);
    expect(failures).toEqual([]);
    expect(got).toHaveLength(events);
    expect(got.every((v, i) => v === (i & 255))).toBe(true);
    expect(acks[0].fresh).toBe(true);
    expect(acks.slice(1).every((a) => !a.fresh)).toBe(true);
    expect(acks.reduce((n, a) => n + a.chunks, 0)).toBe(events);
  });

});

describe("status and stop", () => {
  it("passes its own status events and ignores everything after the stop", async () => {
    const bridge = roomsBridge();
    const link = fakeLink({ open: false });
    const statuses: unknown[] = [];
    const pump = await startLanBridgePump({ sessionId: "p", ...link, onStatus: (s) => statuses.push(s) });
    bridge.emit("lan-bridge-status", { session_id: "q", state: "connected" });
    bridge.emit("lan-bridge-status", { session_id: " p", state: "listening", detail: "127.0.0.1:40000" });
    bridge.emit("lan-bridge-data", data("p", [1]));
    pump.stop();
    link.open = true;
    bridge.emit("lan-bridge-data", data("p", [2]));
    bridge.emit("lan-bridge-status", { session_id: "p", state: "closed" });
    link.deliver([3]);
    await vi.advanceTimersByTimeAsync(50);
    expect(statuses).toEqual([{ session_id: " p", state: "listening", detail: "127.0.0.1:40000" }]);
    expect(link.sent).toEqual([]);
    expect(bridge.callsOf("lan_bridge_write_batch")).toEqual([]);
    expect(bridge.listeners("lan-bridge-data") + bridge.listeners("lan-bridge-status") + link.receivers).toBe(0);
  });
});

// Joins one LAN bridge session of the back end to one peer's data channel: bytes the back end reads
// from the game socket ("lan-bridge-data") leave as binary frames, respecting the channel's
// back-pressure, and frames from the peer are written to the game socket with `lan_bridge_write`,
// one after another and with retries. One pump serves one peer; the session is named by the peer's
// platform user id.
//
// Frames from the peer reach the back end in batches: every chunk waiting when a write starts goes
// in one `lan_bridge_write_batch` call (up to 4 MiB), so a burst costs a few calls, not one per frame.
//
// Both directions are bounded, and held back well before their limits. Outbound, the pump tells the
// back end what it has sent on (`lan_bridge_ack_reads`), and the back end reads from the game of a
// session started `paced` only while less than 256 chunks or 4 MiB of its events wait unacknowledged, so the channel's buffered
// amount, which holds the sender, holds the game's reads too. Inbound, a queue of 256 chunks or
// 4 MiB asks the peer to pause its frames ("tunnel:pause", then "tunnel:resume" once drained to a
// quarter of that). A queue that still outgrows its limits, or a chunk that cannot be written after every
// attempt, means the stream has (or would get) a hole, so the pump ends itself and reports it through
// `onFailure` instead of growing until the page runs out of memory.
import { invoke, listen, type Unlisten } from "../bridge";
import { base64ToBytes, bytesToBase64 } from "../bridge/http";
import type { LanBridgeStatus } from "../bridge/generated";

export const PUMP_POLL_MS = 8;
export const QUEUE_WARNING_CHUNKS = 256;
export const WRITE_ATTEMPTS = 40;
export const QUEUE_LIMIT_CHUNKS = 1024;
export const QUEUE_LIMIT_BYTES = 16 * 1024 * 1024;
// Where the inbound queue pauses the peer, and where it lets it go again; the back end's read window
// is as large, so the outbound queue stays as far inside the limits above.
export const HOLD_CHUNKS = 256;
export const HOLD_BYTES = 4 * 1024 * 1024;
export const RELEASE_CHUNKS = 64;
export const RELEASE_BYTES = 1024 * 1024;
/** The most bytes one batched write carries. */
export const BATCH_MAX_BYTES = 4 * 1024 * 1024;
/** Acknowledgements of sent chunks go to the back end in sums of at least this (or when the queue empties). */
export const ACK_BYTES = 256 * 1024;
export const ACK_CHUNKS = 16;

/** The wait after failed write attempt k (counted from 0). */
export const writeRetryDelayMs = (k: number) => 25 + 10 * k;

/** The part of a peer connection a pump uses. */
export interface PumpLink {
  /** Offers one binary frame; false when it did not go out (channel closed or full). */
  sendBinary(bytes: Uint8Array): boolean;
  /** Whether a frame may be sent now; absent means always. */
  canSend?: () => boolean;
  /** Registers a receiver of the peer's binary frames; answers its remover. */
  onRemoteBinary(handler: (data: ArrayBuffer) => void): () => void;
  /** Settles when sending may have become possible again (the buffer drained, the peer resumed). */
  whenSendable?: () => Promise<void>;
  /** Asks the peer to pause (true) or resume (false) its frames. */
  signalPause?: (paused: boolean) => void;
}

export type PumpFailure = "outbound_overflow" | "inbound_overflow" | "write_failed";

export interface PumpOptions extends PumpLink {
  sessionId: string;
  onStatus?: (status: LanBridgeStatus) => void;
  /** The pump has ended itself: the stream cannot go on without losing bytes. */
  onFailure?: (reason: PumpFailure, detail: string) => void;
}

export interface LanBridgePump {
  readonly sessionId: string;
  /** Moves the pump to the peer's current connection (after the link was made anew). */
  rebind(link: PumpLink): void;
  stop(): void;
  readonly stopped: boolean;
}

/** Session ids as the back end keeps them: trimmed, "default" when empty. */
export function normalizeSessionId(id: unknown): string {
  const t = typeof id === "string" ? id.trim() : "";
  return t || "default";
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** A first-in first-out list of byte chunks that counts its bytes. */
class ChunkQueue {
  private items: Uint8Array[] = [];
  private head = 0;
  bytes = 0;
  get length() {
    return this.items.length - this.head;
  }
  /** Whether one more chunk of `size` bytes stays within both limits. */
  fits(size: number) {
    return this.length < QUEUE_LIMIT_CHUNKS && this.bytes + size <= QUEUE_LIMIT_BYTES;
  }
  get full() {
    return this.length >= HOLD_CHUNKS || this.bytes >= HOLD_BYTES;
  }
  get drained() {
    return this.length <= RELEASE_CHUNKS && this.bytes <= RELEASE_BYTES;
  }
  /** The first `n` chunks (fewer when the queue is shorter). */
  first(n: number): Uint8Array[] {
    return this.items.slice(this.head, this.head + n);
  }
  /** How many chunks from the head fit in `maxBytes` (at least one). */
  countWithin(maxBytes: number) {
    let n = 0;
    let total = 0;
    for (let i = this.head; i < this.items.length; i++) {
      total += this.items[i].byteLength;
      if (n > 0 && total > maxBytes) break;
      n++;
    }
    return n;
  }
  push(c: Uint8Array) {
    this.items.push(c);
    this.bytes += c.byteLength;
  }
  peek(): Uint8Array | undefined {
    return this.items[this.head];
  }
  shift(): Uint8Array | undefined {
    const c = this.items[this.head];
    if (c === undefined) return undefined;
    this.items[this.head++] = EMPTY;
    this.bytes -= c.byteLength;
    if (this.head > 64 && this.head * 2 > this.items.length) {
      this.items = this.items.slice(this.head);
      this.head = 0;
    }
    return c;
  }
  clear() {
    this.items = [];
    this.head = 0;
    this.bytes = 0;
  }
}
const EMPTY = new Uint8Array(0);

function copyBytes(data: unknown): Uint8Array | null {
  if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  return null;
}

export async function startLanBridgePump(options: PumpOptions): Promise<LanBridgePump> {
  const sessionId = normalizeSessionId(options.sessionId);
  let link: PumpLink = options;
  let stopped = false;
  const outbound = new ChunkQueue();
  const inbound = new ChunkQueue();
  let sending = false;
  let writing = false;
  // Sent chunks not yet acknowledged to the back end; one acknowledgement in flight at a time.
  const unacked = { bytes: 0, chunks: 0 };
  let acking = false;
  let firstAck = true;
  let peerPaused = false;
  let removeBinary: (() => void) | null = null;
  const unlisteners: Unlisten[] = [];

  const fail = (reason: PumpFailure, detail: string) => {
    if (stopped) return;
    console.warn(`[lan-bridge] tunnel ${sessionId} ended: ${reason}`, detail);
    pump.stop();
    try {
      options.onFailure?.(reason, detail);
    } catch (e) {
      console.warn("[lan-bridge] failure handler failed", e);
    }
  };

  const runSender = async () => {
    if (sending) return;
    sending = true;
    try {
      while (!stopped && outbound.length > 0) {
        while (link.canSend && !link.canSend()) {
          await waitSendable();
          if (stopped) return;
        }
        const chunk = outbound.peek();
        if (chunk === undefined) break;
        let sent = false;
        try {
          sent = link.sendBinary(chunk);
        } catch {
          sent = false;
        }
        if (sent) {
          outbound.shift();
          unacked.bytes += chunk.byteLength;
          unacked.chunks += 1;
          if (unacked.bytes >= ACK_BYTES || unacked.chunks >= ACK_CHUNKS || outbound.length === 0) void ack();
        } else await waitSendable();
      }
    } finally {
      sending = false;
      if (!stopped && outbound.length > 0) void runSender();
    }
  };

  // A wake-up of the channel (its buffer drained below the low mark, the peer resumed), or the next
  // poll, whichever comes first.
  // One wake-up is asked of the channel at a time, however many polls pass before it comes. A wake-up
  // after which the channel still cannot send is followed by a plain poll, so a channel that wakes
  // at once every time never keeps the page busy.
  let wake: { link: PumpLink; settled: Promise<void>; done: boolean } | null = null;
  let wokeInVain = false;
  const waitSendable = async () => {
    const poll = sleep(PUMP_POLL_MS);
    if (!link.whenSendable || wokeInVain) {
      wokeInVain = false;
      return poll;
    }
    if (wake?.link !== link || wake.done) {
      try {
        const mine = { link, settled: Promise.resolve(), done: false };
        const settle = () => void (mine.done = true);
        mine.settled = link.whenSendable().then(settle, settle);
        wake = mine;
      } catch {
        return poll;
      }
    }
    const current = wake;
    await Promise.race([poll, current.settled]);
    if (current.done) wokeInVain = !(link.canSend?.() ?? true);
  };

  const ack = async () => {
    if (acking) return;
    acking = true;
    try {
      while (!stopped && unacked.chunks > 0) {
        const { bytes, chunks } = unacked;
        unacked.bytes = 0;
        unacked.chunks = 0;
        // The first forgets what a pump before this one left unacknowledged.
        const fresh = firstAck;
        firstAck = false;
        try {
          await invoke("lan_bridge_ack_reads", { sessionId, bytes, chunks, fresh });
        } catch (e) {
          // The session ended: it reads nothing more.
          console.warn("[lan-bridge] acknowledging reads failed", e);
        }
      }
    } finally {
      acking = false;
    }
  };

  const setPeerPaused = (paused: boolean) => {
    if (peerPaused === paused) return;
    peerPaused = paused;
    try {
      link.signalPause?.(paused);
    } catch {
      // a closed channel: the peer has nothing more to send either
    }
  };

  /** Writes the waiting chunks from the head, a batch at a time; answers how many went in. */
  const writeBatch = async (): Promise<number> => {
    const batch = inbound.first(inbound.countWithin(BATCH_MAX_BYTES));
    const chunksB64 = batch.map(bytesToBase64);
    for (let k = 0; k < WRITE_ATTEMPTS; k++) {
      if (stopped) return 0;
      try {
        const taken: unknown = await invoke("lan_bridge_write_batch", { sessionId, chunksB64 });
        // The back end answers how many it took; a back end that answers nothing took them all.
        return typeof taken === "number" ? Math.max(1, Math.min(batch.length, taken)) : batch.length;
      } catch (e) {
        if (k === WRITE_ATTEMPTS - 1) {
          console.warn("[lan-bridge] writeBridgeBytes failed", e);
          fail("write_failed", String(e));
          return 0;
        }
        await sleep(writeRetryDelayMs(k));
      }
    }
    return 0;
  };

  const runWriter = async () => {
    if (writing) return;
    writing = true;
    try {
      while (!stopped && inbound.length > 0) {
        let taken = 0;
        try {
          taken = await writeBatch();
        } catch (e) {
          console.warn("[lan-bridge] inbound write chain failed", e);
          taken = 1;
        }
        if (stopped) return;
        for (let i = 0; i < taken; i++) inbound.shift();
        if (peerPaused && inbound.drained) setPeerPaused(false);
      }
    } finally {
      writing = false;
    }
  };

  const onRemote = (data: ArrayBuffer) => {
    if (stopped) return;
    const copy = copyBytes(data);
    if (!copy) return;
    if (!inbound.fits(copy.byteLength)) {
      fail("inbound_overflow", `${inbound.length} chunks, ${inbound.bytes} bytes waiting`);
      return;
    }
    inbound.push(copy);
    if (!peerPaused && inbound.full) setPeerPaused(true);
    void runWriter();
  };

  const pump: LanBridgePump = {
    sessionId,
    get stopped() {
      return stopped;
    },
    rebind(next) {
      if (stopped || next === link) return;
      try {
        removeBinary?.();
      } catch {
        // the old connection is gone already
      }
      link = next;
      removeBinary = link.onRemoteBinary(onRemote);
      if (outbound.length > 0) void runSender();
    },
    stop() {
      if (stopped) return;
      stopped = true;
      setPeerPaused(false);
      outbound.clear();
      inbound.clear();
      for (const remove of [removeBinary, ...unlisteners]) {
        try {
          remove?.();
        } catch {
          // already removed
        }
      }
      removeBinary = null;
      unlisteners.length = 0;
    },
  };

  unlisteners.push(
    listen("lan-bridge-data", (payload) => {
      if (stopped || !payload || normalizeSessionId(payload.session_id) !== sessionId) return;
      let chunk: Uint8Array;
      try {
        if (typeof payload.data_b64 !== "string") return;
        chunk = base64ToBytes(payload.data_b64);
      } catch {
        return;
      }
      if (outbound.length === QUEUE_WARNING_CHUNKS) {
        console.warn("[lan-bridge] outbound queue growing under DataChannel backpressure", outbound.length);
      }
      if (!outbound.fits(chunk.byteLength)) {
        fail("outbound_overflow", `${outbound.length} chunks, ${outbound.bytes} bytes waiting`);
        return;
      }
      outbound.push(chunk);
      void runSender();
    }),
  );
  unlisteners.push(
    listen("lan-bridge-status", (payload) => {
      if (stopped || !payload || normalizeSessionId(payload.session_id) !== sessionId) return;
      options.onStatus?.(payload);
    }),
  );
  removeBinary = link.onRemoteBinary(onRemote);
  return pump;
}

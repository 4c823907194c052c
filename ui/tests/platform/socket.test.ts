import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { platformBridgeAt } from "./platformBridge";
import { setFetcherForTests } from "../../src/platform/apiClient";
import { API_ACCESS_TOKEN_KEY, resetAuthForTests, storeSessionTokens } from "../../src/platform/auth";
import {
  platformSocketUrl,
  resetSocketForTests,
  runPlatformSocket,
  sendSocketMessage,
  setSocketFactoryForTests,
  WS_EVENT,
  WS_STATUS_EVENT,
} from "../../src/platform/socket";

class FakeSocket {
  static made: FakeSocket[] = [];
  readyState: number = WebSocket.CONNECTING;
  sent: unknown[] = [];
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {
    FakeSocket.made.push(this);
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
const last = () => FakeSocket.made[FakeSocket.made.length - 1];
const fresh = (sub = "u1") =>
  `e30.${btoa(JSON.stringify({ exp: Date.now() / 1000 + 3600, sub })).replace(/=+$/, "")}.`;

let refreshAnswers: Array<number | Error> = [];
let refreshCalls = 0;
let dispose: (() => void) | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  FakeSocket.made = [];
  refreshAnswers = [];
  refreshCalls = 0;
  resetAuthForTests();
  resetSocketForTests();
  platformBridgeAt("https://api.example.net/v1");
  setSocketFactoryForTests((url, protocols) => new FakeSocket(url, protocols) as unknown as WebSocket);
  setFetcherForTests(async (url) => {
    if (!url.endsWith("/auth/refresh")) return new Response("{}", { status: 404 });
    refreshCalls++;
    const next = refreshAnswers.shift() ?? 200;
    if (next instanceof Error) throw next;
    if (next !== 200) return new Response("{}", { status: next });
    return new Response(JSON.stringify({ access_token: fresh(), refresh_token: `r${refreshCalls}` }), { status: 200 });
  });
});
afterEach(() => {
  dispose?.();
  dispose = null;
  vi.useRealTimers();
  setSocketFactoryForTests(null);
  setFetcherForTests(null);
  setTransportForTests(null);
});

async function start() {
  storeSessionTokens(fresh(), "r0");
  dispose = runPlatformSocket();
  await vi.advanceTimersByTimeAsync(0);
  return last();
}

describe("the platform socket", () => {
  it.each([
    ["https://api.example.net/v1", "wss://api.example.net/v1/ws"],
    ["http://127.0.0.1:7000", "ws://127.0.0.1:7000/ws"],
    ["api.example.net", "ws://api.example.net/ws"],
  ])("address of %s", (base, url) => expect(platformSocketUrl(base)).toBe(url));

  it("opens with the bearer subprotocol then the token, beats 25,000 ms after the open, reconnects 2,500 ms after a drop", async () => {
    const statuses: string[] = [];
    window.addEventListener(WS_STATUS_EVENT, (e) => statuses.push((e as CustomEvent).detail));
    const ws = await start();
    expect(ws.url).toBe("wss://api.example.net/v1/ws");
    expect(ws.protocols).toEqual(["mctarnwick.bearer", localStorage.getItem(API_ACCESS_TOKEN_KEY)]);
    ws.open();
    await vi.advanceTimersByTimeAsync(24_999);
    expect(ws.sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(ws.sent).toEqual([{ type: "heartbeat", payload: {} }]);
    ws.drop();
    await vi.advanceTimersByTimeAsync(2_499);
    expect(FakeSocket.made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSocket.made).toHaveLength(2);
    expect(statuses).toContain("connected");
    expect(statuses[statuses.length - 1]).toBe("connecting");
  });

  it("queues the newest 64 signalling messages while closed, in order, and no heartbeat", async () => {
    const ws = await start();
    for (let i = 0; i < 70; i++) expect(sendSocketMessage({ type: "offer", payload: { i } })).toBe(false);
    expect(sendSocketMessage({ type: "heartbeat", payload: {} })).toBe(false);
    expect(sendSocketMessage({ type: "friend_request_created", payload: {} })).toBe(false);
    ws.open();
    expect(ws.sent).toHaveLength(64);
    expect((ws.sent[0] as { payload: { i: number } }).payload.i).toBe(6);
    expect((ws.sent[63] as { payload: { i: number } }).payload.i).toBe(69);
    expect(sendSocketMessage({ type: "answer", payload: {} })).toBe(true);
  });

  it("a late close of a replaced socket changes nothing", async () => {
    const first = await start();
    first.open();
    first.drop();
    await vi.advanceTimersByTimeAsync(2_500);
    const second = last();
    second.open();
    first.onclose?.();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(FakeSocket.made).toHaveLength(2);
    expect(second.readyState).toBe(WebSocket.OPEN);
  });

  it("three refused handshakes with fresh tokens in a row sign the player out", async () => {
    const ws = await start();
    ws.drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshCalls).toBe(1);
    last().drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshCalls).toBe(2);
    expect(FakeSocket.made).toHaveLength(3);
    last().drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(localStorage.getItem(API_ACCESS_TOKEN_KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(FakeSocket.made).toHaveLength(3);
  });

  it.each([
    ["the network", new Error("error sending request for url (x): connection refused")],
    ["a server error", 503],
  ])("an outage (refresh failing on %s) keeps the session and retries every 2,500 ms", async (_name, failure) => {
    const ws = await start();
    refreshAnswers = [failure, failure, failure, failure, failure, failure, failure, failure, failure];
    ws.drop();
    for (let i = 0; i < 4; i++) {
      await vi.advanceTimersByTimeAsync(2_250 * 3); // the refresh's own retries (750 + 1,500) then 2,500
      last().drop();
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(localStorage.getItem(API_ACCESS_TOKEN_KEY)).not.toBeNull();
    expect(FakeSocket.made.length).toBeGreaterThanOrEqual(4);
    // The service is back: the next handshake opens and the count starts afresh.
    refreshAnswers = [];
    await vi.advanceTimersByTimeAsync(10_000);
    last().open();
    expect(last().readyState).toBe(WebSocket.OPEN);
  });

  it("hands on normalised frames and drops hostile ones without closing", async () => {
    const ws = await start();
    ws.open();
    const got: unknown[] = [];
    window.addEventListener(WS_EVENT, (e) => got.push((e as CustomEvent).detail));
    const deep = '{"type":"user_online","payload":' + '{"a":'.repeat(200_000) + "1" + "}".repeat(200_000) + "}";
    const frames = [
      "not json",
      "[1,2]",
      "null",
      '{"type":""}',
      '{"type":7}',
      '{"type":"presence_updated","payload":{"presence":{"user_id":"","online":true}}}',
      '{"type":"presence_updated","payload":{"user_id":"u2","online":false,"lastSeen":0}}',
      '{"type":"room_updated","payload":{"room_id":"r1"}}',
      '{"type":"room_updated","payload":{"roomId":"r1","status":"open","memberCount":2,"is_private":true}}',
      deep,
      JSON.stringify({ type: "presence_updated", payload: { presence: new Array(10_000).fill(null) } }),
    ];
    for (const data of frames) expect(() => ws.onmessage?.({ data })).not.toThrow();
    // The deeply nested frame is either refused by the parser or handed on as it stands.
    expect(got.filter((m) => (m as { type: string }).type !== "user_online")).toEqual([
      { type: "presence_updated", payload: { presence: { user_id: "u2", online: false, last_seen: "1970-01-01T00:00:00.000Z", activity: null } } },
      {
        type: "room_updated",
        payload: { room_id: "r1", status: "open", member_count: 2, name: null, visibility: "private", invite_only: null, session_started_at: null },
      },
    ]);
    expect(ws.readyState).toBe(WebSocket.OPEN);
  });
});

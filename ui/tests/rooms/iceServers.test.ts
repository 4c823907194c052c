import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_STUN_URLS,
  dropIceServerCache,
  expandTurnUrls,
  getIceServerConfig,
  isTurnAvailable,
  resetIceServersForTests,
} from "../../src/rooms/iceServers";
import { fakeFetch, originsBridge, resetFakePlatform, signIn, type Answer, type Logged } from "./fakePlatform";

const TURN = (body: unknown): Answer => ({ status: 200, body });
const down = new Error("Failed to fetch");

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  resetIceServersForTests();
  originsBridge({ stun_servers: ["stun:127.0.0.1:3478", "stun:127.0.0.1:3479"] });
  signIn();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  resetFakePlatform();
});

/** Resolves the configuration while the fake timers run the fetch retries. */
async function config() {
  const p = getIceServerConfig();
  await vi.runAllTimersAsync();
  return p;
}

describe("transport variants", () => {
  it.each([
    [["turn:t:3478"], ["turn:t:3478", "turn:t:3478?transport=udp", "turn:t:3478?transport=tcp"]],
    [["turns:t:5349?x=1"], ["turns:t:5349?x=1", "turns:t:5349?x=1&transport=udp", "turns:t:5349?x=1&transport=tcp"]],
    [["turn:t:3478?transport=tcp"], ["turn:t:3478?transport=tcp"]],
    [["turn:t:3478?a=1&Transport=UDP"], ["turn:t:3478?a=1&Transport=UDP"]],
    [["stun:s:1", "stun:s:1", "turn:t:1?transport=udp", "turn:t:1"], ["stun:s:1", "turn:t:1?transport=udp", "turn:t:1", "turn:t:1?transport=tcp"]],
  ])("%j", (urls, expected) => expect(expandTurnUrls(urls)).toEqual(expected));
});

describe("the ICE configuration", () => {
  it("with both fetches failing gives the configured STUN servers, uncached, and no TURN", async () => {
    const log = fakeFetch({ "GET /network/turn": [down], "GET /rtc/ice-servers": [{ status: 500 }] });
    expect(await config()).toEqual({ servers: [{ urls: "stun:127.0.0.1:3478" }, { urls: "stun:127.0.0.1:3479" }], turnOk: false });
    expect(isTurnAvailable()).toBe(false);
    const before = log.length;
    await config();
    expect(log.length).toBeGreaterThan(before);
    expect(console.warn).toHaveBeenCalledWith("[webrtc] GET /network/turn failed", expect.anything());
    expect(console.warn).toHaveBeenCalledWith("[webrtc] GET /rtc/ice-servers failed", expect.anything());
  });

  it("falls back to the public pair when the back end names no STUN server", async () => {
    originsBridge({ stun_servers: ["turn:x:1", 5] });
    fakeFetch({ "GET /network/turn": [down], "GET /rtc/ice-servers": [down] });
    expect((await config()).servers).toEqual(DEFAULT_STUN_URLS.map((urls) => ({ urls })));
  });

  it("the platform relay wins over further TURN entries; a STUN entry is still added", async () => {
    fakeFetch({
      "GET /network/turn": [TURN({ urls: ["turn:relay:3478"], username: "u", password: "p" })],
      "GET /rtc/ice-servers": [TURN({ ice_servers: [{ urls: "turn:other:3478", username: "x", credential: "y" }, { urls: ["stun:s:19302"] }] })],
    });
    expect(await config()).toEqual({
      servers: [
        { urls: ["turn:relay:3478", "turn:relay:3478?transport=udp", "turn:relay:3478?transport=tcp"], username: "u", credential: "p" },
        { urls: ["stun:s:19302"] },
      ],
      turnOk: true,
    });
  });

  it("a TURN entry without a credential is added but only the next one with a credential makes TURN usable", async () => {
    fakeFetch({
      "GET /network/turn": [TURN({ urls: [] })],
      "GET /rtc/ice-servers": [TURN({ ice_servers: [{ urls: "turn:a:1", username: "u" }, { urls: "turn:b:1", username: "u", credential: "c" }, "junk", { urls: 7 }] })],
    });
    const c = await config();
    expect(c.turnOk).toBe(true);
    // a list of TURN servers only gets one STUN server in front
    expect(c.servers).toEqual([{ urls: "stun:127.0.0.1:3478" }, { urls: "turn:a:1", username: "u" }, { urls: "turn:b:1", username: "u", credential: "c" }]);
  });

  it("a credential-less TURN list alone does not make TURN usable", async () => {
    fakeFetch({ "GET /network/turn": [TURN({ urls: ["turn:a:1"] })], "GET /rtc/ice-servers": [TURN({ ice_servers: [] })] });
    expect((await config()).turnOk).toBe(false);
  });

  it("keeps a TURN-bearing list for 60 s; a drop fetches again while the TURN answer stands", async () => {
    let log: Logged[] = fakeFetch({
      "GET /network/turn": [TURN({ urls: ["turn:relay:3478"], username: "u", password: "p" })],
      "GET /rtc/ice-servers": [TURN({ ice_servers: [] })],
    });
    const first = await config();
    expect(log).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(await config()).toBe(first);
    expect(log).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1_000);
    await config();
    expect(log).toHaveLength(4);

    dropIceServerCache();
    expect(isTurnAvailable()).toBe(true);
    log = fakeFetch({ "GET /network/turn": [down], "GET /rtc/ice-servers": [down] });
    const p = getIceServerConfig();
    expect(isTurnAvailable()).toBe(true);
    await vi.runAllTimersAsync();
    expect((await p).turnOk).toBe(false);
    expect(isTurnAvailable()).toBe(false);
    expect(log.length).toBeGreaterThan(0);
  });

  it("peer connections starting together share one fetch", async () => {
    const log = fakeFetch({ "GET /network/turn": [TURN({ urls: ["turn:r:1"], username: "u", password: "p" })], "GET /rtc/ice-servers": [TURN({ ice_servers: [] })] });
    const both = Promise.all([getIceServerConfig(), getIceServerConfig()]);
    await vi.runAllTimersAsync();
    const [a, b] = await both;
    expect(a).toBe(b);
    expect(log).toHaveLength(2);
  });
});

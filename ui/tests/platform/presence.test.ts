import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { platformBridgeAt } from "./platformBridge";
import { setCloseHolderForTests, setFetcherForTests } from "../../src/platform/apiClient";
import { clearStoredSession, resetAuthForTests, storeSessionTokens } from "../../src/platform/auth";
import {
  buildPresenceActivity,
  LAUNCHER_SESSION_KEY,
  reportPlaytime,
  startLauncherSessionTracker,
  startPresenceHeartbeat,
  type PresenceInputs,
} from "../../src/platform/presence";
import { normalizePresenceList } from "../../src/platform/readers";
import { serverLabel } from "../../src/platform/socialText";

const token = (sub: string, n = 0) => `e30.${btoa(JSON.stringify({ exp: Date.now() / 1000 + 3600, sub, n })).replace(/=+$/, "")}.`;
let log: Array<{ method: string; path: string; auth: string | null; body: unknown; keepalive?: boolean }> = [];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  log = [];
  resetAuthForTests();
  platformBridgeAt("http://127.0.0.1:7000", "0.1.0");
  let sessions = 0;
  setFetcherForTests(async (url, init) => {
    const path = url.slice("http://127.0.0.1:7000".length);
    log.push({ method: init.method ?? "GET", path, auth: new Headers(init.headers).get("Authorization"), body: init.body ? JSON.parse(String(init.body)) : null, keepalive: init.keepalive ?? false });
    // The service answers {session: {...}}; a bare session record is read too.
    if (path === "/launcher/sessions") {
      const id = `s${++sessions}`;
      return new Response(JSON.stringify(sessions % 2 ? { session: { id } } : { id }));
    }
    return new Response("{}");
  });
});
afterEach(() => {
  vi.useRealTimers();
  setFetcherForTests(null);
  setCloseHolderForTests(null);
  setTransportForTests(null);
});

const idle: PresenceInputs = { gameStatus: "idle", activeTab: "play", profileName: "Pack", room: null, launch: null };
const room = { roomId: "r1", roomName: "Base", visibility: "private", joinCode: null, memberNicknames: ["", " alice ", "Bob", "ALAN"], sessionStartedAt: "2026-01-01T00:00:00Z" };

describe("the presence activity", () => {
  it.each([
    ["launcher tab", idle, { kind: "launcher", launcher_tab: "play", modpack_name: "Pack", room_id: null, started_at: null }],
    [
      "LAN server",
      { ...idle, gameStatus: "running", launch: { kind: "server", startedAt: "t", serverAddress: "127.0.0.1:25565" } },
      { kind: "playing_server", server_name: "LAN", server_address: "127.0.0.1:25565", started_at: "t", launcher_tab: null },
    ],
    [
      "room world with the sorted first nickname",
      { ...idle, gameStatus: "running", room, launch: { kind: "room_world", startedAt: "", worldName: null } },
      { kind: "playing_room_world", world_name: "Base", room_member_nickname: "ALAN", room_peer_name: "ALAN", room_visibility: "private", started_at: "2026-01-01T00:00:00Z" },
    ],
    ["modpack", { ...idle, gameStatus: "running" }, { kind: "playing_modpack", modpack_name: "Pack", started_at: null }],
  ] as const)("%s", (_name, inputs, expected) => {
    expect(buildPresenceActivity(inputs as PresenceInputs)).toMatchObject(expected);
  });

  it("labels servers and reads a numeric lastSeen as ISO", () => {
    expect(serverLabel(" play.example.net ")).toBe("play.example.net");
    expect(serverLabel("127.0.0.1:5")).toBe("LAN");
    expect(serverLabel("  ")).toBeNull();
    expect(normalizePresenceList({ presences: [{ userId: "u", online: false, lastSeen: 86_400_000 }, { online: true }] })).toEqual([
      { user_id: "u", online: false, last_seen: "1970-01-02T00:00:00.000Z", activity: null },
    ]);
  });
});

describe("the heartbeat loop", () => {
  it("beats at once and every 25 s with the latest tab, and posts offline once with the last heartbeat's token", async () => {
    storeSessionTokens(token("u1"), "r");
    let inputs = idle;
    const dispose = startPresenceHeartbeat(() => buildPresenceActivity(inputs));
    await vi.advanceTimersByTimeAsync(0);
    inputs = { ...idle, activeTab: "friends" };
    await vi.advanceTimersByTimeAsync(24_999);
    const beats = () => log.filter((r) => r.path === "/presence/heartbeat");
    expect(beats().map((r) => (r.body as { activity: { launcher_tab: string } }).activity.launcher_tab)).toEqual(["play"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(beats().map((r) => (r.body as { activity: { launcher_tab: string } }).activity.launcher_tab)).toEqual(["play", "friends"]);
    const used = beats()[1].auth;
    clearStoredSession();
    clearStoredSession();
    await vi.advanceTimersByTimeAsync(60_000);
    const offline = log.filter((r) => r.path === "/presence/offline");
    expect(offline).toHaveLength(1);
    expect(offline[0].auth).toBe(used);
    expect(beats()).toHaveLength(2);
    dispose();
  });

  it("posts offline with the renewed token when a refresh came after the last heartbeat", async () => {
    storeSessionTokens(token("u1"), "r");
    const dispose = startPresenceHeartbeat(() => buildPresenceActivity(idle));
    await vi.advanceTimersByTimeAsync(0);
    let answer: (r: Response) => void = () => undefined;
    setFetcherForTests((url) => (url.endsWith("/presence/heartbeat") ? new Promise((r) => (answer = r)) : Promise.resolve(new Response("{}"))));
    const renewed = token("u1", 1);
    storeSessionTokens(renewed, "r2"); // its heartbeat is still waiting for an answer
    await vi.advanceTimersByTimeAsync(0);
    setFetcherForTests(async (url, init) => {
      log.push({ method: init.method ?? "GET", path: url.slice("http://127.0.0.1:7000".length), auth: new Headers(init.headers).get("Authorization"), body: null });
      return new Response("{}");
    });
    clearStoredSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(log.filter((r) => r.path === "/presence/offline").map((r) => r.auth)).toEqual([`Bearer ${renewed}`]);
    answer(new Response("{}"));
    dispose();
  });

  it("sends no playtime report for a delta of 0 or while signed out", async () => {
    reportPlaytime(12.7);
    storeSessionTokens(token("u1"), "r");
    reportPlaytime(0);
    reportPlaytime(Number.NaN);
    reportPlaytime(12.7);
    await vi.advanceTimersByTimeAsync(0);
    expect(log.filter((r) => r.path === "/stats/report").map((r) => r.body)).toEqual([{ playtime_seconds_delta: 12 }]);
  });
});

describe("the launcher-session loop", () => {
  it("creates one session, pings it, keeps it across a refresh of the same user and closes it before another user's", async () => {
    storeSessionTokens(token("u1"), "r");
    const dispose = startLauncherSessionTracker();
    await vi.advanceTimersByTimeAsync(25_000);
    const refreshed = token("u1", 1);
    storeSessionTokens(refreshed, "r2"); // a refresh
    await vi.advanceTimersByTimeAsync(25_000);
    storeSessionTokens(token("u2"), "r3"); // another user signs in
    await vi.advanceTimersByTimeAsync(0);
    expect(log.map((r) => r.path)).toEqual([
      "/launcher/sessions",
      "/launcher/sessions/s1/ping",
      "/launcher/sessions/s1/ping",
      "/launcher/sessions/s1/close",
      "/launcher/sessions",
    ]);
    expect(log[0].body).toMatchObject({ device_name: "Tarnwick", launcher_version: "0.1.0" });
    expect(log[3].auth).toBe(`Bearer ${refreshed}`); // the held session's own user, not the new one
    window.dispatchEvent(new Event("pagehide"));
    await vi.advanceTimersByTimeAsync(0);
    expect(log[log.length - 1].path).toBe("/launcher/sessions/s2/close");
    expect(localStorage.getItem(LAUNCHER_SESSION_KEY)).toBeNull();
    dispose();
  });

  it("closes the session on a sign-out with the last token it knew", async () => {
    storeSessionTokens(token("u1"), "r");
    const dispose = startLauncherSessionTracker();
    await vi.advanceTimersByTimeAsync(0);
    const signedIn = token("u1", 1);
    storeSessionTokens(signedIn, "r2"); // a refresh: the newest token is the one to close with
    await vi.advanceTimersByTimeAsync(0);
    clearStoredSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(log.map((r) => r.path)).toEqual(["/launcher/sessions", "/launcher/sessions/s1/close"]);
    expect(log[1].auth).toBe(`Bearer ${signedIn}`);
    expect(localStorage.getItem(LAUNCHER_SESSION_KEY)).toBeNull();
    dispose();
  });

  it("keeps the one session when the token is refreshed while it is being created", async () => {
    storeSessionTokens(token("u1"), "r");
    const dispose = startLauncherSessionTracker();
    storeSessionTokens(token("u1", 1), "r2"); // the refresh of the first call lands before the answer
    await vi.advanceTimersByTimeAsync(25_000);
    expect(log.map((r) => r.path)).toEqual(["/launcher/sessions", "/launcher/sessions/s1/ping"]);
    dispose();
  });
});

describe("the posts held for the launcher's close", () => {
  it("holds the offline post and the session close with the newest token, and takes them back as the page sends them itself", async () => {
    const slots = new Map<string, string>();
    setCloseHolderForTests({
      hold: (slot, url, init) => slots.set(slot, `${init.method} ${url.slice("http://127.0.0.1:7000".length)} ${new Headers(init.headers).get("Authorization")}`),
      release: (slot) => slots.set(slot, "released"),
    });
    const first = token("u1");
    storeSessionTokens(first, "r");
    const stops = [startPresenceHeartbeat(() => buildPresenceActivity(idle)), startLauncherSessionTracker()];
    await vi.advanceTimersByTimeAsync(0);
    expect(Object.fromEntries(slots)).toEqual({
      "presence-offline": `POST /presence/offline Bearer ${first}`,
      "launcher-session-close": `POST /launcher/sessions/s1/close Bearer ${first}`,
    });
    const renewed = token("u1", 1);
    storeSessionTokens(renewed, "r2");
    await vi.advanceTimersByTimeAsync(0);
    expect(Object.fromEntries(slots)).toEqual({
      "presence-offline": `POST /presence/offline Bearer ${renewed}`,
      "launcher-session-close": `POST /launcher/sessions/s1/close Bearer ${renewed}`,
    });

    window.dispatchEvent(new Event("pagehide"));
    await vi.advanceTimersByTimeAsync(0);
    expect(Object.fromEntries(slots)).toEqual({ "presence-offline": "released", "launcher-session-close": "released" });
    const sent = log.filter((r) => r.path === "/presence/offline" || r.path === "/launcher/sessions/s1/close");
    expect(sent.map((r) => [r.path, r.auth, r.keepalive])).toEqual([
      ["/presence/offline", `Bearer ${renewed}`, true],
      ["/launcher/sessions/s1/close", `Bearer ${renewed}`, true],
    ]);
    stops.forEach((stop) => stop());
    expect(log.filter((r) => r.path === "/presence/offline" || r.path.endsWith("/close"))).toHaveLength(2);
  });
});

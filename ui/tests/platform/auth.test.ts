import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { b64url, platformBridgeAt, routePlatform, unsignedJwt, type Answer } from "./platformBridge";
import { ApiError, apiRequest, fetchWithRetry, setFetcherForTests } from "../../src/platform/apiClient";
import {
  API_ACCESS_TOKEN_KEY,
  API_AUTH_CHANGED_EVENT,
  API_REFRESH_TOKEN_KEY,
  ensureValidAccessToken,
  logoutAccount,
  mapAuthErrorMessage,
  resetAuthForTests,
  setStoredItem,
  storeSessionTokens,
  tokenExpiryMillis,
  tokenSubject,
} from "../../src/platform/auth";

const BASE = "http://127.0.0.1:7000/api";

const jwt = unsignedJwt;
const expiring = (msAhead: number, sub = "u1") => jwt({ exp: (Date.now() + msAhead) / 1000, sub });
const platform = (routes: Record<string, Answer[]>) => routePlatform(BASE, routes);

beforeEach(() => {
  localStorage.clear();
  resetAuthForTests();
  platformBridgeAt(` ${BASE}// `);
});
afterEach(() => {
  vi.useRealTimers();
  setFetcherForTests(null);
  setTransportForTests(null);
});

describe("token payloads", () => {
  it.each([
    ["base64url payload with - and _", jwt({ exp: 1_700_000_000, sub: "ü?>~" }), 1_700_000_000_000, "ü?>~"],
    ["text exp", jwt({ exp: "1700000000" }), 1_700_000_000_000, ""],
    ["no exp", jwt({ sub: "x" }), null, "x"],
    ["exp not a number", jwt({ exp: "soon" }), null, ""],
    ["one part", "abc", null, ""],
    ["payload not JSON", `a.${b64url("{")}.c`, null, ""],
    ["payload not base64", "a.%%%.c", null, ""],
  ])("%s", (_name, token, exp, sub) => {
    expect(tokenExpiryMillis(token)).toBe(exp);
    expect(tokenSubject(token)).toBe(sub);
  });
});

describe("ensureValidAccessToken", () => {
  it("uses a token with more than 60,000 ms left and refreshes one at the margin or unreadable", async () => {
    const fresh = expiring(61_000);
    storeSessionTokens(fresh, "r1");
    const log = platform({ "/auth/refresh": [{ status: 200, body: { access_token: expiring(3_600_000), refresh_token: "r2" } }] });
    expect(await ensureValidAccessToken()).toBe(fresh);
    expect(log).toHaveLength(0);
    for (const stale of [expiring(60_000), jwt({ sub: "u" })]) {
      storeSessionTokens(stale, "r1");
      const got = await ensureValidAccessToken();
      expect(got).not.toBe(stale);
      expect(localStorage.getItem(API_REFRESH_TOKEN_KEY)).toBe("r2");
    }
    expect(log.map((r) => r.path)).toEqual(["/auth/refresh", "/auth/refresh"]);
    expect(log[0].body).toEqual({ refresh_token: "r1" });
  });

  it("three stale callers share one refresh", async () => {
    storeSessionTokens(expiring(1_000), "r1");
    const log = platform({ "/auth/refresh": [{ status: 200, body: { access_token: "new", refresh_token: "r2" } }] });
    const got = await Promise.all([ensureValidAccessToken(), ensureValidAccessToken({ force: true }), ensureValidAccessToken()]);
    expect(got).toEqual(["new", "new", "new"]);
    expect(log).toHaveLength(1);
  });

  it.each([
    ["500 keeps the session", { status: 500 }, false, "a", "r1"],
    ["a network failure keeps the session", new Error("error sending request for url (x): connection refused"), false, "a", "r1"],
    ["400 clears it", { status: 400 }, false, null, null],
    ["401 clears it", { status: 401 }, false, null, null],
    ["401 keeps tokens another window stored meanwhile", { status: 401 }, true, "other", "r9"],
  ] as const)("%s", async (_name, answer, replaced, access, refresh) => {
    vi.useFakeTimers();
    storeSessionTokens("a", "r1");
    platform({ "/auth/refresh": [answer as Answer] });
    const events: Event[] = [];
    window.addEventListener(API_AUTH_CHANGED_EVENT, (e) => events.push(e));
    const pending = ensureValidAccessToken({ force: true });
    if (replaced) {
      localStorage.setItem(API_ACCESS_TOKEN_KEY, "other");
      localStorage.setItem(API_REFRESH_TOKEN_KEY, "r9");
    }
    await vi.runAllTimersAsync();
    const got = await pending;
    expect(got).toBe(replaced ? "other" : null);
    expect(localStorage.getItem(API_ACCESS_TOKEN_KEY)).toBe(access);
    expect(localStorage.getItem(API_REFRESH_TOKEN_KEY)).toBe(refresh);
    expect(events.length).toBe(access === null ? 1 : 0);
  });

  it("without a refresh token there is no token and a 401 is not repeated", async () => {
    localStorage.setItem(API_ACCESS_TOKEN_KEY, "a");
    expect(await ensureValidAccessToken()).toBeNull();
    const log = platform({ "/me": [{ status: 401, body: { error: "unauthorized" } }] });
    await expect(apiRequest("/me")).rejects.toMatchObject({ name: "ApiError", status: 401, message: "unauthorized" });
    expect(log).toHaveLength(1);
  });
});

describe("apiRequest", () => {
  it("repeats once after a 401 with the refreshed token, and never a sign-in call", async () => {
    storeSessionTokens("old", "r1");
    const log = platform({
      "/me": [{ status: 401 }, { status: 200, body: { nickname: "Steve", is_sponsor: false } }],
      "/auth/refresh": [{ status: 200, body: { access_token: "new", refresh_token: "r2" } }],
      "/auth/login": [{ status: 401, body: { error: "invalid login" } }],
    });
    expect(await apiRequest("/me")).toEqual({ nickname: "Steve", is_sponsor: false });
    expect(log.map((r) => `${r.path} ${r.auth}`)).toEqual(["/me Bearer old", "/auth/refresh Bearer old", "/me Bearer new"]);
    log.length = 0;
    await expect(apiRequest("/auth/login", { method: "POST", body: "{}" }, null)).rejects.toMatchObject({ status: 401 });
    expect(log).toHaveLength(1);
  });

  it.each([
    ["204 gives no value", { status: 204 }, undefined, null],
    ["the error member is the message", { status: 409, body: { error: "nickname already taken" } }, null, "nickname already taken"],
    ["an empty error gives the status text", { status: 500, body: { error: "" } }, null, "Status"],
    ["a body that is not JSON gives the status text", { status: 502, body: "<html>" }, null, "Status"],
  ] as const)("%s", async (_name, answer, value, message) => {
    platform({ "/x": [answer] });
    const call = apiRequest("/x", {}, null);
    if (message === null) expect(await call).toBe(value);
    else await expect(call).rejects.toEqual(new ApiError((answer as { status: number }).status, message));
  });

  it("adds the JSON content type only with a body and sends the stored bearer", async () => {
    storeSessionTokens(expiring(3_600_000), "r");
    const seen: Headers[] = [];
    setFetcherForTests(async (_url, init) => {
      seen.push(new Headers(init.headers));
      return new Response("{}", { status: 200 });
    });
    await apiRequest("/a", { method: "POST", body: "{}" });
    await apiRequest("/b", { method: "POST", body: "x", headers: { "Content-Type": "text/plain" } });
    await apiRequest("/c");
    expect(seen.map((h) => h.get("Content-Type"))).toEqual(["application/json", "text/plain", null]);
    expect(seen[2].get("Authorization")).toMatch(/^Bearer /);
  });
});

describe("fetchWithRetry", () => {
  const refused = () => new Error("error sending request for url (x): connection refused (y)");
  const timedOut = () => new Error("error sending request for url (x): operation timed out (y)");

  it.each([
    ["GET after refusals waits 750 then 1,500 ms", "GET", [refused(), refused()], 3, [750, 1500]],
    ["GET after a time-out is repeated", "GET", [timedOut()], 2, [750]],
    ["POST after a refusal is repeated", "POST", [refused()], 2, [750]],
    ["POST after a time-out is not", "POST", [timedOut()], 1, []],
    ["a non-network error is not", "GET", [new Error("boom")], 1, []],
    ["a thrown text counts as a network failure", "GET", ["down"], 2, [750]],
  ] as const)("%s", async (_name, method, failures, attempts, waits) => {
    vi.useFakeTimers();
    const queue: unknown[] = [...failures];
    let calls = 0;
    const times: number[] = [];
    const start = Date.now();
    setFetcherForTests(async () => {
      calls++;
      times.push(Date.now() - start);
      if (queue.length) throw queue.shift();
      return new Response("ok");
    });
    const pending = fetchWithRetry("http://127.0.0.1/x", { method }).then(
      () => "ok",
      () => "failed",
    );
    await vi.runAllTimersAsync();
    expect(await pending).toBe(calls > failures.length ? "ok" : "failed");
    expect(calls).toBe(attempts);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    expect(gaps).toEqual(waits);
  });

  it("gives up after three network failures with the last error", async () => {
    vi.useFakeTimers();
    let calls = 0;
    setFetcherForTests(async () => {
      calls++;
      throw refused();
    });
    const pending = fetchWithRetry("http://127.0.0.1/x").catch((e: Error) => e.message);
    await vi.runAllTimersAsync();
    expect(await pending).toMatch(/connection refused/);
    expect(calls).toBe(3);
  });
});

describe("sign-out and storage", () => {
  it("logout clears the session even when the service is unreachable, and the failure reaches the caller", async () => {
    vi.useFakeTimers();
    storeSessionTokens("a", "r");
    platform({ "/auth/logout": [new Error("error sending request for url (x): connection refused")] });
    const pending = logoutAccount().catch((e: Error) => e.message);
    await vi.runAllTimersAsync();
    expect(await pending).toMatch(/connection refused/);
    expect(localStorage.getItem(API_ACCESS_TOKEN_KEY)).toBeNull();
  });

  it("a full storage gives up the console history and avatar cache once, then writes", () => {
    localStorage.setItem("game_console_persist_v2", "x");
    localStorage.setItem("ely_avatar_cache_v1:steve", "x");
    localStorage.setItem("keep", "x");
    const real = localStorage.setItem.bind(localStorage);
    let failures = 1;
    const spy = vi.spyOn(localStorage, "setItem").mockImplementation((k: string, v: string) => {
      if (failures-- > 0) throw new DOMException("full", "QuotaExceededError");
      real(k, v);
    });
    setStoredItem("k", "v");
    expect(localStorage.getItem("k")).toBe("v");
    expect(localStorage.getItem("game_console_persist_v2")).toBeNull();
    expect(localStorage.getItem("ely_avatar_cache_v1:steve")).toBeNull();
    expect(localStorage.getItem("keep")).toBe("x");
    failures = 2;
    expect(() => setStoredItem("k2", "v")).toThrow("full");
    spy.mockRestore();
  });
});

describe("mapAuthErrorMessage", () => {
  const t = (key: string) => `<${key}>`;
  it.each([
    ["Discord auth is not configured", "login", "<platform.errors.discordNotConfigured>"],
    ["Discord sign-in timed out. Try again.", "login", "<platform.errors.discordFailed>"],
    ["error sending request for url (x): connection refused", "login", "<platform.errors.connectionFailed>"],
    ["Failed to fetch", "signup", "<platform.errors.connectionFailed>"],
    ["user not found", "login", "user not found"],
    ["not found", "delete", "<platform.errors.deleteNotAvailable>"],
    ["Unauthorized", "login", "<platform.errors.invalidCredentials>"],
    ["invalid password", "delete", "<platform.errors.invalidPassword>"],
    ["email already registered", "signup", "<platform.errors.emailTaken>"],
    ["Nickname already taken", "signup", "<platform.errors.nicknameTaken>"],
    ["verification code required", "signup", "<platform.errors.invalidVerificationCode>"],
    ["verification code expired", "signup", "<platform.errors.verificationCodeExpired>"],
    ["too many verification attempts", "signup", "<platform.errors.tooManyVerificationAttempts>"],
    ["rate limit exceeded", "login", "<platform.errors.rateLimited>"],
    ["email verification is not configured", "signup", "<platform.errors.emailSendFailed>"],
    ["password too short", "signup", "<platform.errors.passwordTooShort>"],
    ["password too short", "login", "password too short"],
    ["something else", "login", "something else"],
  ] as const)("%s (%s)", (message, mode, expected) => {
    expect(mapAuthErrorMessage(message, mode, t)).toBe(expected);
  });
});

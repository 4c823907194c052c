// The client of the platform service's REST API: the base address, sending with retry, the one
// forced refresh after a 401, and `ApiError`. Inside the launcher requests go through the back end's
// HTTP client (bridge/http), with a fake bridge through the browser's fetch.
import { holdForClose, pageFetch, releaseHeldForClose } from "../bridge/http";
import { loadPageOrigins } from "../bridge/origins";

export class ApiError extends Error {
  readonly status: number;
  constructor(status: number, message: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export const API_ATTEMPTS = 3;
export const API_RETRY_STEP_MS = 750;

/** The platform API's base address: the back end's address table, trimmed, without trailing "/". */
export async function apiBaseUrl(): Promise<string> {
  const origins = await loadPageOrigins();
  return origins.platform_api.trim().replace(/\/+$/, "");
}

// The lower-cased words of a failure that never got an answer.
const NETWORK_WORDS = ["error sending request", "failed to fetch", "networkerror", "dns", "connection", "timed out", "timeout"];
// The words of a failure where the request cannot have reached the service.
const UNSENT_WORDS = ["connection refused", "dns", "failed to lookup"];

export function isNetworkFailure(e: unknown): boolean {
  if (!(e instanceof Error)) return true;
  const m = e.message.toLowerCase();
  return NETWORK_WORDS.some((w) => m.includes(w));
}

function neverReachedService(e: unknown): boolean {
  if (!(e instanceof Error)) return false;
  const m = e.message.toLowerCase();
  return UNSENT_WORDS.some((w) => m.includes(w));
}

export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;
let fetcher: Fetcher = (url, init) => pageFetch(url, init);
/** For tests: the function that sends one request. */
export function setFetcherForTests(f: Fetcher | null) {
  fetcher = f ?? ((url, init) => pageFetch(url, init));
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Sends one request, retrying network failures up to three attempts with 750 ms and 1,500 ms waits.
 * A POST is repeated only when it cannot have reached the service (connection refused, DNS), so a
 * time-out after sending never creates an account, a request or a room twice.
 */
export async function fetchWithRetry(url: string, init: RequestInit = {}): Promise<Response> {
  const post = (init.method ?? "GET").toUpperCase() === "POST";
  for (let attempt = 1; ; attempt++) {
    try {
      return await fetcher(url, init);
    } catch (e) {
      const retry = attempt < API_ATTEMPTS && isNetworkFailure(e) && (!post || neverReachedService(e));
      if (!retry) throw e;
      await sleep(API_RETRY_STEP_MS * attempt);
    }
  }
}

async function errorOf(res: Response): Promise<ApiError> {
  let message = "";
  try {
    const body: unknown = await res.json();
    if (body && typeof body === "object" && typeof (body as { error?: unknown }).error === "string") {
      message = (body as { error: string }).error;
    }
  } catch {
    // not JSON: the status text
  }
  return new ApiError(res.status, message || res.statusText || "Request failed");
}

// The session module lends the client its stored token and its forced refresh.
export interface TokenSource {
  accessToken(): string | null;
  refreshToken(): string | null;
  forceRefresh(): Promise<string | null>;
}
let tokens: TokenSource = { accessToken: () => null, refreshToken: () => null, forceRefresh: async () => null };
export function setTokenSource(source: TokenSource) {
  tokens = source;
}

/**
 * The one entry for platform calls. `token` omitted: the stored access token, with one forced
 * refresh and one repeat after a 401; `null`: the stored token without the repeat (sign-in calls
 * pass null and send none when nothing is stored); a text: that token.
 */
export async function apiRequest<T = unknown>(path: string, init: RequestInit = {}, token?: string | null): Promise<T> {
  const url = (await apiBaseUrl()) + path;
  const send = (bearer: string | null) => {
    const headers = new Headers(init.headers);
    if (init.body !== undefined && init.body !== null && !headers.has("Content-Type")) headers.set("Content-Type", "application/json");
    if (bearer) headers.set("Authorization", `Bearer ${bearer}`);
    return fetchWithRetry(url, { ...init, headers });
  };
  const bearer = token === undefined ? tokens.accessToken() : (token ?? tokens.accessToken());
  let res = await send(bearer);
  if (res.status === 401 && bearer && token === undefined && tokens.refreshToken()) {
    const first = await errorOf(res);
    const fresh = await tokens.forceRefresh();
    if (!fresh) throw first;
    res = await send(fresh);
  }
  if (res.status < 200 || res.status > 299) throw await errorOf(res);
  if (res.status === 204) return undefined as T;
  return (await res.json()) as T;
}

// ---- requests held for the close ----

export interface CloseHolder {
  hold(slot: string, url: string, init: RequestInit): void;
  release(slot: string): void;
}
const shellHolder: CloseHolder = { hold: holdForClose, release: releaseHeldForClose };
let closeHolder: CloseHolder = shellHolder;
/** For tests: where held requests go. */
export function setCloseHolderForTests(h: CloseHolder | null) {
  closeHolder = h ?? shellHolder;
}

// Per slot, the latest hold or release: a hold that waited for the address after a later change
// gives way.
const holdTurns = new Map<string, number>();
const nextTurn = (slot: string) => {
  const turn = (holdTurns.get(slot) ?? 0) + 1;
  holdTurns.set(slot, turn);
  return turn;
};

/**
 * Hands the back end a platform call to send with `token` when the launcher closes (see
 * `holdForClose`), built as `apiRequest` builds it, so the same call made by the page takes its place.
 */
export async function holdApiRequestForClose(slot: string, path: string, init: RequestInit, token: string): Promise<void> {
  const turn = nextTurn(slot);
  const url = (await apiBaseUrl()) + path;
  if (holdTurns.get(slot) !== turn) return;
  const headers = new Headers(init.headers);
  if (init.body !== undefined && init.body !== null && !headers.has("Content-Type")) headers.set("Content-Type", "application/json");
  headers.set("Authorization", `Bearer ${token}`);
  closeHolder.hold(slot, url, { ...init, headers });
}

/** Takes back the call held in a slot. */
export function releaseApiRequestForClose(slot: string): void {
  nextTurn(slot);
  closeHolder.release(slot);
}

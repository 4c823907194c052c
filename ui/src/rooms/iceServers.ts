// The ICE server list of the room peer connections.
//
// Exports (stable):
// - `IceServerEntry` {urls, username?, credential?}, `IceServerConfig` {servers, turnOk}.
// - `getIceServerConfig()`: the platform's TURN relay ("/network/turn") and further servers
//   ("/rtc/ice-servers"), down to the STUN servers of the back end's address table
//   (TARNWICK_STUN_URL) when neither answers; a TURN-bearing list is kept for 60 s. Never rejects.
// - `isTurnAvailable()`: the `turnOk` of the list handed out last (false before the first).
// - `dropIceServerCache()`: the next `getIceServerConfig` fetches again; the TURN answer stays.
// - `expandTurnUrls(urls)`: TURN URLs without a transport gain their udp and tcp variants.
// - `DEFAULT_STUN_URLS`: the public pair used when the back end names none.
import { apiRequest } from "../platform/apiClient";
import { ensureValidAccessToken } from "../platform/auth";
import { isObject } from "../platform/readers";
import { loadPageOrigins } from "../bridge/origins";

export interface IceServerEntry {
  urls: string | string[];
  username?: string;
  credential?: string;
}
export interface IceServerConfig {
  servers: IceServerEntry[];
  turnOk: boolean;
}

export const ICE_CACHE_MS = 60_000;
export const DEFAULT_STUN_URLS = ["stun:stun.l.google.com:19302", "stun:stun1.l.google.com:19302"];
// The most URLs one answer may bring; the rest of a larger one is ignored.
const URL_LIMIT = 32;

export const isTurnUrl = (u: string) => u.startsWith("turn:") || u.startsWith("turns:");
export const isStunUrl = (u: string) => u.startsWith("stun:");
const urlsOf = (e: IceServerEntry) => (Array.isArray(e.urls) ? e.urls : [e.urls]);

/** The URLs in order, each once; a TURN URL without a transport parameter is followed by its udp and tcp forms. */
export function expandTurnUrls(urls: readonly string[]): string[] {
  const out: string[] = [];
  const emit = (u: string) => {
    if (!out.includes(u)) out.push(u);
  };
  for (const u of urls) {
    emit(u);
    if (!isTurnUrl(u) || /[?&]transport=/i.test(u)) continue;
    const joiner = u.includes("?") ? "&" : "?";
    emit(`${u}${joiner}transport=udp`);
    emit(`${u}${joiner}transport=tcp`);
  }
  return out;
}

function stringList(v: unknown): string[] {
  if (typeof v === "string") return v ? [v] : [];
  if (!Array.isArray(v)) return [];
  return v.slice(0, URL_LIMIT).filter((u): u is string => typeof u === "string" && u !== "");
}

/** The STUN servers the back end's address table names, else the public pair. */
async function fallbackStunUrls(): Promise<string[]> {
  try {
    const origins: unknown = await loadPageOrigins();
    const named = isObject(origins) ? stringList(origins.stun_servers).filter(isStunUrl).slice(0, 2) : [];
    if (named.length) return named;
  } catch {
    // the built-in pair below
  }
  return DEFAULT_STUN_URLS;
}

async function fetchPlatform(path: string): Promise<unknown> {
  await ensureValidAccessToken();
  return apiRequest<unknown>(path);
}

async function buildConfig(): Promise<IceServerConfig> {
  const servers: IceServerEntry[] = [];
  let turnOk = false;

  try {
    const answer = await fetchPlatform("/network/turn");
    const urls = isObject(answer) ? stringList(answer.urls) : [];
    if (urls.length && isObject(answer)) {
      const entry: IceServerEntry = { urls: expandTurnUrls(urls) };
      if (typeof answer.username === "string") entry.username = answer.username;
      if (typeof answer.password === "string") entry.credential = answer.password;
      servers.push(entry);
      turnOk = urls.some(isTurnUrl) && entry.username !== undefined && entry.credential !== undefined;
    }
  } catch (e) {
    console.warn("[webrtc] GET /network/turn failed", e);
  }

  try {
    const answer = await fetchPlatform("/rtc/ice-servers");
    const list = isObject(answer) ? answer.ice_servers : undefined;
    if (!Array.isArray(list)) throw new Error("the answer holds no ice_servers list");
    for (const raw of list.slice(0, URL_LIMIT)) {
      if (!isObject(raw)) continue;
      const urls = stringList(raw.urls);
      if (!urls.length) continue;
      const turn = urls.some(isTurnUrl);
      if (turnOk && turn) continue;
      const entry: IceServerEntry = { urls: Array.isArray(raw.urls) ? urls : urls[0] };
      if (typeof raw.username === "string") entry.username = raw.username;
      if (typeof raw.credential === "string") entry.credential = raw.credential;
      servers.push(entry);
      if (!turnOk && turn && entry.credential !== undefined) turnOk = true;
    }
  } catch (e) {
    console.warn("[webrtc] GET /rtc/ice-servers failed", e);
  }

  const stun = await fallbackStunUrls();
  if (!servers.length) servers.push(...stun.map((urls) => ({ urls })));
  else if (!servers.some((e) => urlsOf(e).some(isStunUrl))) servers.unshift({ urls: stun[0] });

  if (turnOk) console.info("[webrtc] TURN ready", servers.flatMap(urlsOf).filter(isTurnUrl));
  else console.warn("[webrtc] TURN credentials unavailable — CGNAT/symmetric NAT will stay on connecting (set TURN_HOST + start coturn)");
  return { servers, turnOk };
}

let cached: { config: IceServerConfig; at: number } | null = null;
let inFlight: Promise<IceServerConfig> | null = null;
let cacheGeneration = 0;
let turnAnswer = false;

/** The ICE configuration; peer connections started together share one fetch. */
export function getIceServerConfig(): Promise<IceServerConfig> {
  if (cached && Date.now() - cached.at < ICE_CACHE_MS) {
    turnAnswer = cached.config.turnOk;
    return Promise.resolve(cached.config);
  }
  if (!inFlight) {
    const mine = cacheGeneration;
    const p = buildConfig().then((config) => {
      if (config.turnOk && mine === cacheGeneration) cached = { config, at: Date.now() };
      return config;
    });
    inFlight = p;
    void p.finally(() => {
      if (inFlight === p) inFlight = null;
    });
  }
  return inFlight.then((config) => {
    turnAnswer = config.turnOk;
    return config;
  });
}

export const isTurnAvailable = () => turnAnswer;

export function dropIceServerCache(): void {
  cached = null;
  inFlight = null;
  cacheGeneration++;
}

/** For tests: back to a fresh page. */
export function resetIceServersForTests(): void {
  dropIceServerCache();
  turnAnswer = false;
}

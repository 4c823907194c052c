// The platform session: the two tokens in local storage, their shared renewal, the account calls
// and the mapping of the service's error texts to the player's language.
import { openUrl } from "../bridge";
import { readStored, removeStored } from "../state/storage";
import { ApiError, apiRequest, setTokenSource } from "./apiClient";

export const API_ACCESS_TOKEN_KEY = "mctarnwick:api_access_token_v1";
export const API_REFRESH_TOKEN_KEY = "mctarnwick:api_refresh_token_v1";
export const API_NICKNAME_KEY = "mctarnwick:api_nickname_v1";
export const API_AUTH_CHANGED_EVENT = "mctarnwick:api-auth-changed";
export const TOKEN_FRESH_MARGIN_MS = 60_000;
export const DISCORD_POLL_INTERVAL_MS = 1_200;
export const DISCORD_POLL_LIMIT_MS = 300_000;
export const DISCORD_TIMEOUT_MESSAGE = "Discord sign-in timed out. Try again.";

export interface AuthTokens {
  access_token: string;
  refresh_token: string;
  is_new_user?: boolean;
  status?: string;
}
export interface PlatformUserProfile {
  nickname: string;
  is_sponsor: boolean;
  ely_username?: string | null;
  mc_uuid?: string | null;
}
export interface DiscordSignInResult {
  user: PlatformUserProfile;
  isNewUser: boolean;
}

// ---- storage ----

function isQuotaError(e: unknown): boolean {
  if (!e || typeof e !== "object") return false;
  const { name, code } = e as { name?: unknown; code?: unknown };
  return name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED" || code === 22;
}

/** Writes a value; a full storage gives up the console history and cached avatars once. */
export function setStoredItem(key: string, value: string): void {
  const storage = globalThis.localStorage;
  try {
    storage.setItem(key, value);
    return;
  } catch (e) {
    if (!isQuotaError(e)) throw e;
  }
  const drop = (k: string) => {
    try {
      storage.removeItem(k);
    } catch {
      // ignored
    }
  };
  drop("game_console_persist_v2");
  drop("game_console_persist_v1");
  try {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const k = storage.key(i);
      if (k?.startsWith("ely_avatar_cache_v1:")) keys.push(k);
    }
    keys.forEach(drop);
  } catch {
    // ignored
  }
  storage.setItem(key, value);
}

export const getStoredAccessToken = () => readStored(API_ACCESS_TOKEN_KEY);
export const getStoredRefreshToken = () => readStored(API_REFRESH_TOKEN_KEY);
export const getStoredNickname = () => readStored(API_NICKNAME_KEY);

function announce() {
  window.dispatchEvent(new CustomEvent(API_AUTH_CHANGED_EVENT));
}

/** Calls `handler` whenever the stored sign-in changes, here or in another window; the disposer stops it. */
export function onSessionChanged(handler: () => void): () => void {
  window.addEventListener(API_AUTH_CHANGED_EVENT, handler);
  window.addEventListener("storage", handler);
  return () => {
    window.removeEventListener(API_AUTH_CHANGED_EVENT, handler);
    window.removeEventListener("storage", handler);
  };
}

export function storeSessionTokens(access: string, refresh: string): void {
  setStoredItem(API_ACCESS_TOKEN_KEY, access);
  setStoredItem(API_REFRESH_TOKEN_KEY, refresh);
  announce();
}

export function clearStoredSession(): void {
  for (const k of [API_ACCESS_TOKEN_KEY, API_REFRESH_TOKEN_KEY, API_NICKNAME_KEY]) removeStored(k);
  announce();
}

/** Keeps the platform nickname for display; a storage failure is ignored. */
export function storeNickname(nickname: string) {
  try {
    setStoredItem(API_NICKNAME_KEY, nickname);
  } catch {
    // ignored: the nickname is for display only
  }
}

// ---- token payload ----

function payloadOf(token: string | null | undefined): Record<string, unknown> | null {
  if (typeof token !== "string") return null;
  const parts = token.split(".");
  if (parts.length < 2) return null;
  try {
    let b64 = parts[1].replace(/-/g, "+").replace(/_/g, "/");
    while (b64.length % 4) b64 += "=";
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const value: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function tokenExpiryMillis(token: string | null | undefined): number | null {
  const p = payloadOf(token);
  if (!p || p.exp === undefined || p.exp === null || typeof p.exp === "object") return null;
  const ms = Number(p.exp) * 1000;
  return Number.isFinite(ms) ? ms : null;
}

export function tokenSubject(token: string | null | undefined): string {
  const sub = payloadOf(token)?.sub;
  return typeof sub === "string" ? sub : "";
}

function isFresh(token: string, now = Date.now()): boolean {
  const exp = tokenExpiryMillis(token);
  return exp !== null && now + TOKEN_FRESH_MARGIN_MS < exp;
}

// ---- renewal ----

let inFlight: Promise<string | null> | null = null;
let forcePending = false;

/** A usable access token or null; one refresh at a time, shared by every caller. */
export function ensureValidAccessToken(options: { force?: boolean } = {}): Promise<string | null> {
  const access = getStoredAccessToken();
  const refresh = getStoredRefreshToken();
  if (!access || !refresh) return Promise.resolve(null);
  if (options.force) forcePending = true;
  else if (isFresh(access)) return Promise.resolve(access);
  if (inFlight) return inFlight;
  inFlight = (async () => {
    try {
      const sent = getStoredRefreshToken();
      if (!sent) return null;
      const forced = forcePending;
      const now = getStoredAccessToken();
      if (!forced && now && isFresh(now)) return now;
      try {
        const pair = await refreshSession(sent);
        storeSessionTokens(pair.access_token, pair.refresh_token);
        return pair.access_token;
      } catch (e) {
        if (e instanceof ApiError && (e.status === 400 || e.status === 401)) {
          if (getStoredRefreshToken() !== sent) return getStoredAccessToken();
          clearStoredSession();
          return null;
        }
        // Network failures and other statuses keep the session for the next try.
        return null;
      }
    } finally {
      forcePending = false;
      inFlight = null;
    }
  })();
  return inFlight;
}

setTokenSource({
  accessToken: getStoredAccessToken,
  refreshToken: getStoredRefreshToken,
  forceRefresh: () => ensureValidAccessToken({ force: true }),
});

/** For tests: forgets the in-flight refresh. */
export function resetAuthForTests() {
  inFlight = null;
  forcePending = false;
}

// ---- account calls ----

const json = (body: unknown): RequestInit => ({ method: "POST", body: JSON.stringify(body) });

export const registerAccount = (body: { nickname: string; email: string; password: string; verification_code?: string }) =>
  apiRequest<AuthTokens>("/auth/register", json(body), null);
export const fetchEmailVerificationStatus = () => apiRequest<{ required: boolean }>("/auth/email/status", {}, null);
export const sendEmailVerificationCode = (email: string) => apiRequest("/auth/email/send-code", json({ email }), null);
export const loginAccount = (body: { login: string; password: string }) =>
  apiRequest<AuthTokens>("/auth/login", json(body), null);
export const refreshSession = (refreshToken: string) =>
  apiRequest<AuthTokens>("/auth/refresh", json({ refresh_token: refreshToken }), null);
export const fetchMe = (token?: string) => apiRequest<PlatformUserProfile>("/me", {}, token);
export const updateNickname = (nickname: string, token?: string) =>
  apiRequest<PlatformUserProfile>("/me", { method: "PATCH", body: JSON.stringify({ nickname }) }, token);
export const linkIdentity = (body: {
  provider: string;
  provider_uuid: string;
  provider_username: string | null;
  provider_access_token: string;
  provider_client_token: string | null;
}) => apiRequest("/identities/link", json(body));
export const fetchDiscordAuthStatus = () => apiRequest<{ enabled: boolean }>("/auth/discord/status", {}, null);
export const startDiscordAuth = () =>
  apiRequest<{ authorize_url: string; session_id: string }>("/auth/discord/start", { method: "POST" }, null);
export const pollDiscordAuth = (sessionId: string) =>
  apiRequest<AuthTokens>(`/auth/discord/poll/${encodeURIComponent(sessionId)}`, {}, null);

/** Posts the sign-out when a token is known, and clears the session whatever the answer. */
export async function logoutAccount(token?: string | null): Promise<void> {
  const bearer = token ?? getStoredAccessToken();
  if (!bearer) {
    clearStoredSession();
    return;
  }
  try {
    await apiRequest("/auth/logout", { method: "POST" }, bearer);
  } finally {
    clearStoredSession();
  }
}

export async function deleteAccount(password: string, token?: string | null): Promise<void> {
  await apiRequest("/auth/delete-account", json({ password }), token ?? getStoredAccessToken());
  clearStoredSession();
}

async function persist(tokens: AuthTokens): Promise<PlatformUserProfile> {
  storeSessionTokens(tokens.access_token, tokens.refresh_token);
  const profile = await fetchMe(tokens.access_token);
  storeNickname(profile.nickname);
  return profile;
}

export const loginAndPersist = async (body: { login: string; password: string }) => persist(await loginAccount(body));
export const registerAndPersist = async (body: Parameters<typeof registerAccount>[0]) => persist(await registerAccount(body));

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function loginWithDiscordAndPersist(): Promise<DiscordSignInResult> {
  const { authorize_url, session_id } = await startDiscordAuth();
  try {
    await openUrl(authorize_url);
  } catch {
    window.open(authorize_url, "_blank", "noopener,noreferrer");
  }
  const started = Date.now();
  while (Date.now() - started < DISCORD_POLL_LIMIT_MS) {
    await sleep(DISCORD_POLL_INTERVAL_MS);
    const answer = await pollDiscordAuth(session_id);
    if (answer.status === "pending") continue;
    if (!answer.access_token || !answer.refresh_token) throw new ApiError(500, "Request failed");
    const user = await persist(answer);
    return { user, isNewUser: Boolean(answer.is_new_user) };
  }
  throw new ApiError(408, DISCORD_TIMEOUT_MESSAGE);
}

// ---- error texts ----

type Rule = { words: string[]; key: string; mode?: "login" | "signup"; path?: "delete" };
const RULES: Rule[] = [
  { words: ["discord auth is not configured"], key: "platform.errors.discordNotConfigured" },
  { words: ["discord sign-in timed out", "discord token exchange failed", "failed to fetch discord profile"], key: "platform.errors.discordFailed" },
  {
    words: ["failed to fetch", "networkerror", "error sending request", "dns error", "connection refused", "connection reset", "timed out", "timeout"],
    key: "platform.errors.connectionFailed",
  },
  { words: ["not found"], key: "platform.errors.deleteNotAvailable", path: "delete" },
  { words: ["unauthorized", "invalid login"], key: "platform.errors.invalidCredentials" },
  { words: ["invalid password"], key: "platform.errors.invalidPassword" },
  { words: ["email already registered"], key: "platform.errors.emailTaken" },
  { words: ["nickname already taken"], key: "platform.errors.nicknameTaken" },
  { words: ["verification code required", "invalid verification code"], key: "platform.errors.invalidVerificationCode" },
  { words: ["verification code expired"], key: "platform.errors.verificationCodeExpired" },
  { words: ["too many verification attempts"], key: "platform.errors.tooManyVerificationAttempts" },
  { words: ["rate limit exceeded"], key: "platform.errors.rateLimited" },
  { words: ["failed to send verification email", "email verification is not configured"], key: "platform.errors.emailSendFailed" },
  { words: ["password too short"], key: "platform.errors.passwordTooShort", mode: "signup" },
];

/**
 * The player's text for a service error. "not found" means the deletion endpoint is missing only on
 * the delete path ("delete"); elsewhere (a sign-in answered "user not found") the service's text stands.
 */
export function mapAuthErrorMessage(
  message: string,
  mode: "login" | "signup" | "delete",
  translate: (key: string) => string,
): string {
  const low = message.toLowerCase();
  for (const rule of RULES) {
    if (rule.mode && rule.mode !== mode) continue;
    if (rule.path && rule.path !== mode) continue;
    if (rule.words.some((w) => low.includes(w))) return translate(rule.key);
  }
  return message;
}

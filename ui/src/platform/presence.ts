// The player's own presence: the activity built from what the launcher shows and runs, the
// heartbeat loop, the launcher-session loop and the statistics reports.
import { app } from "../bridge";
import { readStored, removeStored, writeStored } from "../state/storage";
import { apiRequest, holdApiRequestForClose, releaseApiRequestForClose } from "./apiClient";
import { API_AUTH_CHANGED_EVENT, ensureValidAccessToken, getStoredAccessToken, tokenSubject } from "./auth";
import { isObject, normalizePresenceList, type FriendPresence, type PresenceActivity } from "./readers";
import { serverLabel } from "./socialText";

export const PRESENCE_HEARTBEAT_MS = 25_000;
export const LAUNCHER_SESSION_KEY = "mctarnwick:launcher_session_id_v1";

export interface PresenceRoomContext {
  roomId: string;
  roomName: string | null;
  visibility: string | null;
  joinCode: string | null;
  memberNicknames: string[];
  sessionStartedAt: string | null;
}
export interface PresenceLaunchContext {
  kind: "modpack" | "server" | "room_world";
  startedAt: string;
  serverAddress?: string | null;
  worldName?: string | null;
}
export interface PresenceInputs {
  gameStatus: string;
  activeTab: string;
  profileName: string | null;
  room: PresenceRoomContext | null;
  launch: PresenceLaunchContext | null;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

/** The alphabetically first trimmed, non-empty nickname (case and accents aside), or null. */
export function firstNickname(names: readonly unknown[]): string | null {
  const clean = names.filter((n): n is string => typeof n === "string").map((n) => n.trim()).filter(Boolean);
  clean.sort(collator.compare);
  return clean[0] ?? null;
}

export function buildPresenceActivity(i: PresenceInputs): PresenceActivity {
  const member = i.room ? firstNickname(i.room.memberNicknames) : null;
  const base: PresenceActivity = {
    kind: "launcher",
    launcher_tab: null,
    modpack_name: i.profileName,
    world_name: null,
    server_name: null,
    server_address: null,
    room_id: i.room?.roomId ?? null,
    room_name: i.room?.roomName ?? null,
    room_member_nickname: member,
    room_peer_name: member,
    room_visibility: i.room?.visibility ?? null,
    started_at: null,
  };
  if (i.gameStatus !== "running") return { ...base, launcher_tab: i.activeTab };
  const launch = i.launch;
  if (launch?.kind === "room_world") {
    return {
      ...base,
      kind: "playing_room_world",
      world_name: launch.worldName || i.room?.roomName || i.profileName || null,
      server_address: launch.serverAddress ?? null,
      started_at: launch.startedAt || i.room?.sessionStartedAt || null,
    };
  }
  if (launch?.kind === "server" && launch.serverAddress) {
    return {
      ...base,
      kind: "playing_server",
      server_address: launch.serverAddress,
      server_name: serverLabel(launch.serverAddress),
      started_at: launch.startedAt || null,
    };
  }
  return { ...base, kind: "playing_modpack", started_at: launch?.startedAt || i.room?.sessionStartedAt || null };
}

// ---- service calls ----

const post = (body?: unknown): RequestInit => (body === undefined ? { method: "POST" } : { method: "POST", body: JSON.stringify(body) });
// The posts made as the player leaves, which must reach the service also when the page goes away.
const parting: RequestInit = { method: "POST", keepalive: true };
// The slots of the requests the back end sends for the page when the launcher closes.
export const OFFLINE_SLOT = "presence-offline";
export const SESSION_CLOSE_SLOT = "launcher-session-close";
const sessionClosePath = (id: string) => `/launcher/sessions/${encodeURIComponent(id)}/close`;

export async function sendPresenceHeartbeat(body: { activity: PresenceActivity }) {
  await ensureValidAccessToken();
  return apiRequest("/presence/heartbeat", post(body));
}
/** The offline post, with the token it is given (the one of the last heartbeat). */
export const sendPresenceOffline = (token: string) => apiRequest("/presence/offline", parting, token);
export async function fetchFriendsPresence(): Promise<FriendPresence[]> {
  await ensureValidAccessToken();
  return normalizePresenceList(await apiRequest("/presence/friends"));
}
export async function reportStats(body: { launched: true } | { playtime_seconds_delta: number }) {
  await ensureValidAccessToken();
  return apiRequest("/stats/report", post(body));
}

/** The report of a "playtime-updated" event: only a positive delta, only while signed in. */
export function reportPlaytime(deltaSeconds: unknown): void {
  if (typeof deltaSeconds !== "number" || !Number.isFinite(deltaSeconds) || deltaSeconds <= 0) return;
  if (!getStoredAccessToken()) return;
  reportStats({ playtime_seconds_delta: Math.floor(deltaSeconds) }).catch(() => undefined);
}

/** The report of a started game, while signed in. */
export function reportLaunched(): void {
  if (!getStoredAccessToken()) return;
  reportStats({ launched: true }).catch(() => undefined);
}

// ---- the heartbeat loop ----

/**
 * Posts the latest activity now and every 25,000 ms while signed in. The offline post carries the
 * last token known while the player was reported online (that of the last successful heartbeat, or
 * a later renewal): after a sign-out the stored one is gone already, and a post without it would
 * fail and leave friends seeing the player online.
 */
export function startPresenceHeartbeat(activity: () => PresenceActivity): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  let disposed = false;
  let onlineToken: string | null = null;
  const clear = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  // While the player is reported online, the back end holds the offline post for the close.
  let heldToken: string | null = null;
  const holdOffline = () => {
    if (!onlineToken || onlineToken === heldToken) return;
    heldToken = onlineToken;
    holdApiRequestForClose(OFFLINE_SLOT, "/presence/offline", parting, onlineToken).catch(() => undefined);
  };
  const beat = async () => {
    if (disposed) return;
    if (!getStoredAccessToken()) {
      clear();
      onlineToken = null;
      return;
    }
    try {
      await sendPresenceHeartbeat({ activity: activity() });
      onlineToken = getStoredAccessToken();
      holdOffline();
    } catch {
      // the next tick tries again
    }
  };
  const offline = () => {
    if (!onlineToken) return;
    const token = onlineToken;
    onlineToken = null;
    heldToken = null;
    releaseApiRequestForClose(OFFLINE_SLOT);
    sendPresenceOffline(token).catch(() => undefined);
  };
  const restart = () => {
    clear();
    if (!getStoredAccessToken()) return;
    void beat();
    timer = setInterval(() => void beat(), PRESENCE_HEARTBEAT_MS);
  };
  const onAuth = () => {
    if (getStoredAccessToken()) {
      // A renewed token replaces the one an offline post would carry: the old one may be refused
      // by then, and a heartbeat with the new one may still be on its way.
      if (onlineToken) onlineToken = getStoredAccessToken();
      holdOffline();
      restart();
    } else {
      clear();
      offline();
    }
  };
  const onVisible = () => {
    if (document.visibilityState === "visible") void beat();
  };
  window.addEventListener(API_AUTH_CHANGED_EVENT, onAuth);
  window.addEventListener("storage", onAuth);
  document.addEventListener("visibilitychange", onVisible);
  window.addEventListener("pagehide", offline);
  restart();
  return () => {
    disposed = true;
    clear();
    window.removeEventListener(API_AUTH_CHANGED_EVENT, onAuth);
    window.removeEventListener("storage", onAuth);
    document.removeEventListener("visibilitychange", onVisible);
    window.removeEventListener("pagehide", offline);
    offline();
  };
}

// ---- the launcher-session loop ----

const storedSessionId = () => readStored(LAUNCHER_SESSION_KEY);

/** The session of a session answer: its "session" member, or the answer itself when it has none. */
export function sessionOf(answer: unknown): { id: string } | null {
  const s = isObject(answer) && isObject(answer.session) ? answer.session : answer;
  return isObject(s) && typeof s.id === "string" && s.id ? { id: s.id } : null;
}

/**
 * Keeps one launcher session for this running launcher. A token refresh of the same user (same
 * "sub") keeps the held session; a start for another user closes the held one before it creates
 * its own, so sessions never pile up.
 */
export function startLauncherSessionTracker(): () => void {
  let held: string | null = storedSessionId();
  let heldFor: string | null = null; // the user the held session belongs to, when this run made it
  let timer: ReturnType<typeof setInterval> | null = null;
  let disposed = false;
  const clear = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  // The close the back end sends for the session when the launcher closes without the page.
  const holdSessionClose = (id: string, token: string) =>
    holdApiRequestForClose(SESSION_CLOSE_SLOT, sessionClosePath(id), parting, token).catch(() => undefined);
  // The newest token known for the held session's user. A close after a sign-out (the stored token
  // is gone) or before another user's session (the stored token is theirs) carries it; any other
  // close uses the stored token with its renewal.
  let lastToken: string | null = null;
  const close = () => {
    if (!held) return;
    const id = held;
    const stored = getStoredAccessToken();
    const bearer = !stored || (heldFor !== null && tokenSubject(stored) !== heldFor) ? lastToken : undefined;
    held = null;
    heldFor = null;
    lastToken = null;
    releaseApiRequestForClose(SESSION_CLOSE_SLOT);
    apiRequest(sessionClosePath(id), parting, bearer).then(
      () => {
        if (storedSessionId() === id) removeStored(LAUNCHER_SESSION_KEY);
      },
      () => undefined,
    );
  };
  const ping = () => {
    if (held && getStoredAccessToken()) {
      lastToken = getStoredAccessToken();
      apiRequest(`/launcher/sessions/${encodeURIComponent(held)}/ping`, post()).catch(() => undefined);
    }
  };
  const startOnce = async () => {
    const token = getStoredAccessToken();
    if (!token) {
      clear();
      close();
      return;
    }
    const user = tokenSubject(token);
    if (held && heldFor === user) lastToken = token;
    if (held && heldFor === user && timer !== null) {
      // A refresh of the same user: the close held for the launcher's end carries the new token.
      holdSessionClose(held, token);
      return;
    }
    clear();
    close();
    const version = await app.getVersion().catch(() => null);
    const body: Record<string, string> = {
      device_name: "Tarnwick",
      platform: (typeof navigator !== "undefined" && navigator.platform) || "unknown",
    };
    if (version) body.launcher_version = version;
    try {
      await ensureValidAccessToken();
      const session = sessionOf(await apiRequest("/launcher/sessions", post(body)));
      if (!session) return;
      held = session.id;
      heldFor = user;
      lastToken = getStoredAccessToken();
      if (lastToken && !disposed) holdSessionClose(session.id, lastToken);
      writeStored(LAUNCHER_SESSION_KEY, session.id);
      if (disposed) {
        close();
        return;
      }
      clear();
      timer = setInterval(ping, PRESENCE_HEARTBEAT_MS);
    } catch {
      // not retried until the next start
    }
  };
  // One start at a time: a start that arrives while another is creating its session (the token
  // refresh of the first call does that) runs after it, so it neither opens a second session nor
  // loses the first one unclosed.
  let running = false;
  let again = false;
  const start = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        await startOnce();
      } while (again && !disposed);
    } finally {
      running = false;
    }
  };
  const onAuth = () => void start();
  const onHide = () => close();
  window.addEventListener(API_AUTH_CHANGED_EVENT, onAuth);
  window.addEventListener("storage", onAuth);
  window.addEventListener("pagehide", onHide);
  void start();
  return () => {
    disposed = true;
    clear();
    window.removeEventListener(API_AUTH_CHANGED_EVENT, onAuth);
    window.removeEventListener("storage", onAuth);
    window.removeEventListener("pagehide", onHide);
    close();
  };
}

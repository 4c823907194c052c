// The platform socket: one WebSocket to the platform service while the player is signed in. It
// authenticates with the access token as a subprotocol, sends a heartbeat, reconnects, recovers a
// refused token with forced refreshes, queues signalling messages while closed, and hands every
// incoming frame, read defensively, to the rest of the page as a window event.
import { apiBaseUrl } from "./apiClient";
import {
  clearStoredSession,
  ensureValidAccessToken,
  getStoredAccessToken,
  getStoredRefreshToken,
  onSessionChanged,
} from "./auth";
import { normalizeSocketMessage, type SocketMessage } from "./readers";

export type { SocketMessage } from "./readers";
export type SocketStatus = "disconnected" | "connecting" | "connected";

export const WS_STATUS_EVENT = "mctarnwick:ws-status";
export const WS_EVENT = "mctarnwick:ws-event";
export const SOCKET_SUBPROTOCOL = "mctarnwick.bearer";
export const HEARTBEAT_MS = 25_000;
export const RECONNECT_MS = 2_500;
export const QUEUE_LIMIT = 64;
export const MAX_FORCED_REFRESHES = 2;
const QUEUED_TYPES = new Set(["offer", "answer", "ice_candidate", "peer_ready", "connection_failed", "connection_established"]);

type SocketFactory = (url: string, protocols: string[]) => WebSocket;
let makeSocket: SocketFactory = (url, protocols) => new WebSocket(url, protocols);
/** For tests: the WebSocket constructor in use. */
export function setSocketFactoryForTests(f: SocketFactory | null) {
  makeSocket = f ?? ((url, protocols) => new WebSocket(url, protocols));
}

/** The socket address for an API base address. */
export function platformSocketUrl(base: string): string {
  let url: string;
  if (base.startsWith("https://")) url = "wss://" + base.slice(8);
  else if (base.startsWith("http://")) url = "ws://" + base.slice(7);
  else url = "ws://" + base;
  return url + "/ws";
}

let socket: WebSocket | null = null;
let status: SocketStatus = "disconnected";
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let heartbeatTimer: ReturnType<typeof setInterval> | null = null;
let stopped = false;
let generation = 0;
let preparing = false;
let forcedRefreshes = 0;
let queue: SocketMessage[] = [];

function setStatus(next: SocketStatus) {
  status = next;
  window.dispatchEvent(new CustomEvent(WS_STATUS_EVENT, { detail: next }));
}

export function platformSocketStatus(): SocketStatus {
  return status;
}

function clearTimers() {
  if (reconnectTimer !== null) clearTimeout(reconnectTimer);
  if (heartbeatTimer !== null) clearInterval(heartbeatTimer);
  reconnectTimer = null;
  heartbeatTimer = null;
}

function scheduleReconnect() {
  if (stopped || reconnectTimer !== null) return;
  reconnectTimer = setTimeout(() => {
    reconnectTimer = null;
    void connectPlatformSocket();
  }, RECONNECT_MS);
}

const openOrOpening = () =>
  socket !== null && (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING);

export async function connectPlatformSocket(): Promise<void> {
  if (openOrOpening() || preparing) return;
  const mine = ++generation;
  preparing = true;
  setStatus("connecting");
  try {
    const token = await ensureValidAccessToken();
    if (generation !== mine) return;
    if (!token) {
      stopPlatformSocket();
      return;
    }
    if (openOrOpening()) return;
    try {
      openPlatformSocket(token, await apiBaseUrl());
    } catch {
      if (generation !== mine) return;
      if (getStoredAccessToken()) scheduleReconnect();
      else stopPlatformSocket();
    }
  } finally {
    if (generation === mine) preparing = false;
  }
}

function send(ws: WebSocket, message: SocketMessage) {
  ws.send(JSON.stringify(message));
}

function flush(ws: WebSocket) {
  while (queue.length) {
    const next = queue.shift()!;
    try {
      send(ws, next);
    } catch {
      queue.unshift(next);
      return;
    }
  }
}

function openPlatformSocket(token: string, base: string) {
  stopped = false;
  clearTimers();
  setStatus("connecting");
  const ws = makeSocket(platformSocketUrl(base), [SOCKET_SUBPROTOCOL, token]);
  socket = ws;
  let opened = false;
  ws.onopen = () => {
    if (socket !== ws) return;
    opened = true;
    forcedRefreshes = 0;
    setStatus("connected");
    heartbeatTimer = setInterval(() => {
      try {
        if (socket === ws && ws.readyState === WebSocket.OPEN) send(ws, { type: "heartbeat", payload: {} });
      } catch {
        // the close follows
      }
    }, HEARTBEAT_MS);
    flush(ws);
  };
  ws.onmessage = (event: MessageEvent) => {
    if (socket !== ws || typeof event.data !== "string") return;
    let parsed: unknown;
    try {
      parsed = JSON.parse(event.data);
    } catch {
      return;
    }
    const message = normalizeSocketMessage(parsed);
    if (message) window.dispatchEvent(new CustomEvent(WS_EVENT, { detail: message }));
  };
  ws.onerror = () => undefined;
  ws.onclose = () => {
    if (socket !== ws) return;
    socket = null;
    clearTimers();
    setStatus("disconnected");
    if (stopped) return;
    if (!opened) void recoverUnopenedSocket();
    else if (getStoredAccessToken()) scheduleReconnect();
  };
}

/**
 * After a socket that never opened: the service may have refused the token at the handshake. A
 * forced refresh that succeeds counts toward the local sign-out (three refused handshakes in a row
 * with fresh tokens); a refresh that fails on the network or with a server error leaves the count
 * and the tokens alone and tries again in 2,500 ms, so an outage never signs the player out.
 */
async function recoverUnopenedSocket() {
  if (forcedRefreshes >= MAX_FORCED_REFRESHES) {
    forcedRefreshes = 0;
    clearStoredSession();
    return;
  }
  if (!getStoredRefreshToken()) {
    forcedRefreshes = 0;
    clearStoredSession();
    return;
  }
  const token = await ensureValidAccessToken({ force: true });
  if (stopped) return;
  if (token) {
    forcedRefreshes++;
    void connectPlatformSocket();
  } else if (getStoredAccessToken()) {
    scheduleReconnect();
  } else {
    forcedRefreshes = 0;
  }
}

export function stopPlatformSocket() {
  stopped = true;
  generation++;
  preparing = false;
  queue = [];
  clearTimers();
  const ws = socket;
  socket = null;
  try {
    ws?.close();
  } catch {
    // ignored
  }
  setStatus("disconnected");
}

/** True when the socket took the message; false when it was queued or dropped. */
export function sendSocketMessage(message: SocketMessage): boolean {
  if (socket && socket.readyState === WebSocket.OPEN) {
    try {
      send(socket, message);
      return true;
    } catch {
      // queued below like a message sent while closed
    }
  }
  if (QUEUED_TYPES.has(message.type)) {
    queue.push(message);
    if (queue.length > QUEUE_LIMIT) queue.shift();
  }
  return false;
}

/** Keeps the socket in line with the sign-in; the disposer stops it. */
export function runPlatformSocket(): () => void {
  const sync = () => {
    if (getStoredAccessToken()) void connectPlatformSocket();
    else stopPlatformSocket();
  };
  const stop = onSessionChanged(sync);
  sync();
  return () => {
    stop();
    stopPlatformSocket();
  };
}

/** For tests: back to the state of a fresh page. */
export function resetSocketForTests() {
  stopPlatformSocket();
  stopped = false;
  forcedRefreshes = 0;
  status = "disconnected";
}

// The only code of the page that talks to the back end.
import { SocketTransport, findKey, socketUrl, type EventHandler, type Transport, type Unlisten } from "./transport";

export type { EventHandler, Transport, Unlisten } from "./transport";

let transport: Transport | null = null;

function current(): Transport {
  if (transport) return transport;
  transport = window.__TARNWICK_FAKE_BRIDGE__ ?? new SocketTransport(socketUrl());
  return transport;
}

// Calls a back-end command. Resolves with its answer; rejects with the command's error text.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return current().invoke(cmd, args) as Promise<T>;
}

// Receives an event that the back end (or another window) sends to every window.
export function listen<T = unknown>(event: string, handler: (payload: T, event: string) => void): Unlisten {
  return current().listen(event, handler as EventHandler);
}

// Sends an event to every window.
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload: payload ?? null });
}

export const app = {
  getVersion: () => invoke<string>("plugin:app|version"),
  getName: () => invoke<string>("plugin:app|name"),
  getIdentifier: () => invoke<string>("plugin:app|identifier"),
};

export const appWindow = {
  minimize: () => invoke<void>("plugin:window|minimize"),
  toggleMaximize: () => invoke<void>("plugin:window|toggle_maximize"),
  close: () => invoke<void>("plugin:window|close"),
  startDragging: () => invoke<void>("plugin:window|start_dragging"),
  setFocus: () => invoke<void>("plugin:window|set_focus"),
  setTitle: (value: string) => invoke<void>("plugin:window|set_title", { value }),
  isMaximized: () => invoke<boolean>("plugin:window|is_maximized"),
};

// The page address of a local file, served by the back end when it lies in an allowed folder.
export function toAssetUrl(path: string): string {
  return `${window.location.origin}/asset/${encodeURIComponent(path)}?key=${encodeURIComponent(findKey())}`;
}

// For tests that replace the transport after the module has loaded.
export function setTransportForTests(t: Transport | null) {
  transport = t;
}

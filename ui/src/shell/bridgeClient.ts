// The shell's one door to the back end. It forwards to the bridge module; until that module is
// part of the tree this file carries a stand-in that only knows the page-test fake bridge
// (`window.__TARNWICK_FAKE_BRIDGE__`) and otherwise fails every call.

export type Unlisten = () => void;
export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

interface BridgeLike {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: EventHandler): Promise<Unlisten> | Unlisten;
}

declare global {
  interface Window {
    __TARNWICK_FAKE_BRIDGE__?: BridgeLike;
  }
}

function bridge(): BridgeLike {
  const fake = typeof window !== "undefined" ? window.__TARNWICK_FAKE_BRIDGE__ : undefined;
  if (fake) return fake;
  return {
    invoke: (cmd) => Promise.reject(`bridge unavailable: ${cmd}`),
    listen: (event) => Promise.reject(`bridge unavailable: ${event}`),
  };
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return Promise.resolve(bridge().invoke(cmd, args)) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export async function listen<T = unknown>(event: string, cb: EventHandler<T>): Promise<Unlisten> {
  const result = await bridge().listen(event, cb as EventHandler);
  return typeof result === "function" ? result : () => {};
}

// The main window's own operations, as the desktop shell's window plug-in names them.
const WINDOW_LABEL = "main";
export const appWindow = {
  startDragging: () => invoke("plugin:window|start_dragging", { label: WINDOW_LABEL }),
  minimize: () => invoke("plugin:window|minimize", { label: WINDOW_LABEL }),
  toggleMaximize: () => invoke("plugin:window|toggle_maximize", { label: WINDOW_LABEL }),
  close: () => invoke("plugin:window|close", { label: WINDOW_LABEL }),
  isMaximized: () => invoke<boolean>("plugin:window|is_maximized", { label: WINDOW_LABEL }),
};

export const getAppVersion = () => invoke<string>("plugin:app|version");
export const openUrl = (url: string) => invoke("plugin:opener|open_url", { url });

// The shell's one door to the back end, on top of the bridge module: events arrive here as
// {event, payload} records, the form the shell's listeners take.
import * as bridge from "../bridge";

export type Unlisten = () => void;
export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge.invoke<T>(cmd, args);
  } catch (e) {
    return Promise.reject(e);
  }
}

export async function listen<T = unknown>(event: string, cb: EventHandler<T>): Promise<Unlisten> {
  return bridge.listen<T>(event, (payload, name) => cb({ event: name, payload }));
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

// The only code of the page that talks to the back end. Commands and events are known by name:
// their argument and answer types come from the back end's own declarations (generated.ts).
import type { CommandArgs, CommandName, CommandResult, EventName, Events } from "./generated";
import { hasDesktopWindow, invokeRaw, listenRaw } from "./raw";
import { findKey, windowLabel, type EventHandler, type Unlisten } from "./transport";

export type { EventHandler, Transport, Unlisten } from "./transport";
export type { CommandArgs, CommandName, CommandResult, EventName, Events } from "./generated";
export { hasDesktopWindow, setTransportForTests } from "./raw";
export { errorText, isCancellation, isCommandNotFound, logFailure, logFailureOf } from "./errors";

/** A command without required arguments may be called without an argument record. */
export type InvokeArgs<K extends CommandName> = {} extends CommandArgs<K> ? [args?: CommandArgs<K>] : [args: CommandArgs<K>];

// Calls a back-end command. Resolves with its answer; rejects with the command's error text.
export function invoke<K extends CommandName>(cmd: K, ...args: InvokeArgs<K>): Promise<CommandResult<K>> {
  return invokeRaw(cmd, (args[0] ?? {}) as Record<string, unknown>) as Promise<CommandResult<K>>;
}

// Receives an event that the back end (or another window) sends to every window.
export function listen<E extends EventName>(event: E, handler: (payload: Events[E], event: E) => void): Unlisten {
  return listenRaw(event, handler as EventHandler);
}

// The main window's own operations. The calls name the window they act on, as window plug-ins
// take it; this back end has the one window and reads no argument. A page without a desktop window
// asks nothing about one: it is never maximized and there is nothing to drag.
const mainWindow = { label: "main" };
export const appWindow = {
  startDragging: () => (hasDesktopWindow() ? invoke("plugin:window|start_dragging", mainWindow) : Promise.resolve(null)),
  minimize: () => invoke("plugin:window|minimize", mainWindow),
  toggleMaximize: () => invoke("plugin:window|toggle_maximize", mainWindow),
  close: () => invoke("plugin:window|close", mainWindow),
  isMaximized: () => (hasDesktopWindow() ? invoke("plugin:window|is_maximized", mainWindow) : Promise.resolve(false)),
  /** The window's scale factor (physical pixels per page pixel); 1 without a window. */
  scaleFactor: () => (hasDesktopWindow() ? invoke("plugin:window|scale_factor") : Promise.resolve(1)),
};

// The launcher's other windows: made by the main window's page, found, focused, retitled and closed
// by label. Whether a window may do so is the shell's permission table's decision.
export type WindowOptions = CommandArgs<"plugin:webview|create_webview_window">["options"];
export const windows = {
  /** The label of the window this page runs in. */
  current: () => windowLabel(),
  labels: () => (hasDesktopWindow() ? invoke("plugin:window|get_all_windows") : Promise.resolve([] as string[])),
  create: (options: WindowOptions) => invoke("plugin:webview|create_webview_window", { options }),
  focus: (label: string) => invoke("plugin:window|set_focus", { label }),
  close: (label: string) => invoke("plugin:window|close", { label }),
  /** Closes the window this page runs in. */
  closeSelf: () => invoke("plugin:window|close", {}),
  setTitle: (label: string, value: string) => invoke("plugin:window|set_title", { label, value }),
};

// Events the launcher's windows send each other through the shell (the back end only passes them on).
export type WindowEventName = "game-console-sync" | "game-console-action" | "game-console-request-sync";
export function emitToWindows(event: WindowEventName, payload?: unknown) {
  return invoke("plugin:event|emit", { event, payload: payload ?? null });
}
export function listenToWindows(event: WindowEventName, handler: (payload: unknown) => void): Unlisten {
  return listenRaw(event, handler);
}

export const app = {
  getVersion: () => invoke("plugin:app|version"),
  getName: () => invoke("plugin:app|name"),
  getIdentifier: () => invoke("plugin:app|identifier"),
};

// The desktop's handler for an address ("http:", "https:", "mailto:", "tel:" only) and the file
// manager for a file or folder.
export const openUrl = (url: string) => invoke("plugin:opener|open_url", { url });
export const revealItemInDir = (path: string) => invoke("plugin:opener|reveal_item_in_dir", { path });

// The shell's dialogs, modal to the main window. The file dialogs answer null when the player
// cancels; without a desktop window (a browser page on the headless launcher) every dialog call
// fails with the back end's text instead.
export type OpenDialogOptions = CommandArgs<"plugin:dialog|open">["options"];
export type SaveDialogOptions = CommandArgs<"plugin:dialog|save">["options"];
export type DialogFilter = OpenDialogOptions["filters"][number];
export const dialogs = {
  open: (options: Partial<OpenDialogOptions> = {}) =>
    invoke("plugin:dialog|open", { options: { title: null, defaultPath: null, filters: [], multiple: false, directory: false, ...options } }),
  save: (options: Partial<SaveDialogOptions> = {}) =>
    invoke("plugin:dialog|save", { options: { title: null, defaultPath: null, filters: [], ...options } }),
  ask: (message: string, title?: string) => invoke("plugin:dialog|ask", { message, title }),
  confirm: (message: string, title?: string) => invoke("plugin:dialog|confirm", { message, title }),
  message: (message: string, title?: string) => invoke("plugin:dialog|message", { message, title }),
};

// Ends the launcher as a close does, or starts it anew.
export const launcherProcess = {
  exit: (code = 0) => invoke("plugin:process|exit", { code }),
  restart: () => invoke("plugin:process|restart"),
};

// The page address of a local file, served by the back end when it lies in an allowed folder.
export function toAssetUrl(path: string): string {
  return `${window.location.origin}/asset/${encodeURIComponent(path)}?key=${encodeURIComponent(findKey())}`;
}

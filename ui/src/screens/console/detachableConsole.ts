// The console in a window of its own, main-window side. The main window keeps the only console
// store; it sends the console's state to the window `game-console` ("game-console-sync") and carries
// out what that window asks ("game-console-action", "game-console-request-sync").
import { useCallback, useEffect, useRef, useState } from "react";
import { emitToWindows, listen, listenToWindows, windows } from "../../bridge";
import { translatorFor } from "../../i18n";
import type { ConsoleLineLike } from "./ConsoleParts";
import type { ConsoleGameStatus } from "./consoleStore";

export const CONSOLE_WINDOW_LABEL = "game-console";

export interface ConsoleSyncState {
  lines: ConsoleLineLike[];
  isVisible: boolean;
  gameStatus: ConsoleGameStatus;
  profileName: string | null;
  language: string;
}

export type ConsoleWindowAction = "clear" | "toggle-visible" | "attach";

export function consoleWindowTitle(profileName: string | null, language: string): string {
  const t = translatorFor(language);
  const name = profileName?.trim() || t("app.gameConsole.defaultProfileName");
  return t("app.gameConsole.windowTitle", { name });
}

/** This page's address showing the console window; the address's fragment stays behind. */
export function consoleWindowUrl(href: string = window.location.href): string {
  const url = new URL(href);
  url.searchParams.set("view", "game-console");
  url.hash = "";
  return url.toString();
}

// The detached state, whether detaching is possible now, and the toggle, for the panels that show
// the detach button.
export interface DetachState {
  detached: boolean;
  enabled: boolean;
}
let state: DetachState = { detached: false, enabled: false };
let toggle: () => void = () => undefined;
const watchers = new Set<() => void>();
export const detachedConsole = {
  get: () => state,
  subscribe(fn: () => void) {
    watchers.add(fn);
    return () => void watchers.delete(fn);
  },
};
function publish(next: DetachState, nextToggle: () => void) {
  toggle = nextToggle;
  if (next.detached === state.detached && next.enabled === state.enabled) return;
  state = next;
  for (const fn of [...watchers]) fn();
}
export function toggleConsoleDetached() {
  toggle();
}

export interface DetachableConsoleOptions {
  enabled: boolean;
  profileName: string | null;
  language: string;
  consoleLines: readonly ConsoleLineLike[];
  isConsoleVisible: boolean;
  gameStatus: ConsoleGameStatus;
  onClearConsole: () => void;
  onToggleConsole: () => void;
}

const ignore = () => undefined;

export function useDetachableConsole(options: DetachableConsoleOptions) {
  const { enabled, profileName, language, consoleLines, isConsoleVisible, gameStatus } = options;
  const [isConsoleDetached, setDetached] = useState(false);
  const latest = useRef(options);
  latest.current = options;
  const opening = useRef(false);
  const isConsoleDetachedRef = useRef(false);
  isConsoleDetachedRef.current = isConsoleDetached;

  const syncState = (): ConsoleSyncState => {
    const o = latest.current;
    return { lines: [...o.consoleLines], isVisible: o.isConsoleVisible, gameStatus: o.gameStatus, profileName: o.profileName, language: o.language };
  };
  const sendSync = useCallback(() => emitToWindows("game-console-sync", syncState()), []);
  const closeWindow = useCallback(async () => {
    try {
      const labels = await windows.labels();
      if (labels.includes(CONSOLE_WINDOW_LABEL)) await windows.close(CONSOLE_WINDOW_LABEL);
    } catch {
      /* a window that cannot be closed is left as it is */
    }
  }, []);

  const toggleConsoleDetachedNow = useCallback(async () => {
    if (opening.current) return;
    if (isConsoleDetachedRef.current) {
      await closeWindow();
      setDetached(false);
      return;
    }
    opening.current = true;
    try {
      const labels = await windows.labels();
      if (labels.includes(CONSOLE_WINDOW_LABEL)) await windows.focus(CONSOLE_WINDOW_LABEL);
      else {
        const o = latest.current;
        await windows.create({
          label: CONSOLE_WINDOW_LABEL,
          url: consoleWindowUrl(),
          title: consoleWindowTitle(o.profileName, o.language),
          width: 720,
          height: 420,
          minWidth: 420,
          minHeight: 220,
          resizable: true,
          decorations: true,
          center: true,
          focus: true,
        });
      }
      setDetached(true);
      isConsoleDetachedRef.current = true;
      await sendSync();
    } catch {
      // Without a window (no desktop shell, or it refused) the console stays where it is.
      isConsoleDetachedRef.current = false;
      setDetached(false);
    } finally {
      opening.current = false;
    }
  }, [closeWindow, sendSync]);
  const toggleConsoleDetached = useCallback(() => void toggleConsoleDetachedNow(), [toggleConsoleDetachedNow]);

  // While detached: the window's requests, its end, and a sync after every change. The shortcut
  // detaches the console also while no console is shown (the console is not "enabled" then): that
  // window too asks for its state once its page listens, and is heard when it closes.
  const active = isConsoleDetached;
  useEffect(() => {
    if (!active) return;
    let live = true;
    const stops = [
      listenToWindows("game-console-action", (payload) => {
        if (!live) return;
        const type = (payload as { type?: unknown } | null)?.type;
        if (type === "clear") latest.current.onClearConsole();
        else if (type === "toggle-visible") latest.current.onToggleConsole();
        else if (type === "attach") void closeWindow().then(() => live && setDetached(false));
      }),
      listenToWindows("game-console-request-sync", () => {
        if (live) sendSync().catch(ignore);
      }),
      listen("window-destroyed", (payload) => {
        if (live && payload?.label === CONSOLE_WINDOW_LABEL) setDetached(false);
      }),
    ];
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, [active, closeWindow, sendSync]);

  useEffect(() => {
    if (active) sendSync().catch(ignore);
  }, [active, consoleLines, isConsoleVisible, gameStatus, profileName, language, sendSync]);

  useEffect(() => {
    if (active) windows.setTitle(CONSOLE_WINDOW_LABEL, consoleWindowTitle(profileName, language)).catch(ignore);
  }, [active, profileName, language]);

  // No longer enabled (the install ended and the console is not shown on launch): attached again.
  const wasEnabled = useRef(enabled);
  useEffect(() => {
    if (wasEnabled.current && !enabled) {
      void closeWindow();
      setDetached(false);
    }
    wasEnabled.current = enabled;
  }, [enabled, closeWindow]);

  // The main window's page goes away: so does the console window.
  useEffect(() => {
    const leave = () => void closeWindow();
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      if (isConsoleDetachedRef.current) void closeWindow();
    };
  }, [closeWindow]);

  useEffect(() => publish({ detached: isConsoleDetached, enabled }, toggleConsoleDetached), [isConsoleDetached, enabled, toggleConsoleDetached]);
  useEffect(() => () => publish({ detached: false, enabled: false }, ignore), []);

  return { isConsoleDetached, toggleConsoleDetached };
}

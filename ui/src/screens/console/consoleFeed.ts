// The shell's side of the console: the page's store gets the game's lines and the state around it,
// its history is read once and kept, and the console can leave for a window of its own.
import { useEffect, useSyncExternalStore } from "react";
import { listen } from "../../bridge";
import { consoleStore, type ConsoleGameStatus } from "./consoleStore";
import { useDetachableConsole } from "./detachableConsole";

export interface ConsoleFeedOptions {
  selectedProfileId: string | null;
  profileName: string | null;
  gameStatus: ConsoleGameStatus;
  isLaunching: boolean;
  language: string;
  /** The console may be detached: shown on launch, or an install runs or is paused. */
  enabled: boolean;
}

let loaded = false;

/** The game's lines into the page's store, and the console's own window; renders nothing. */
export function ConsoleFeed(options: ConsoleFeedOptions) {
  useConsoleFeed(options);
  return null;
}

export function useConsoleFeed({ selectedProfileId, profileName, gameStatus, isLaunching, language, enabled }: ConsoleFeedOptions) {
  useEffect(() => {
    if (!loaded) {
      loaded = true;
      consoleStore.load();
    }
    const leave = () => consoleStore.dispose();
    window.addEventListener("pagehide", leave);
    return () => window.removeEventListener("pagehide", leave);
  }, []);

  useEffect(() => {
    consoleStore.setContext({ selectedProfileId, gameStatus, launching: isLaunching });
  }, [selectedProfileId, gameStatus, isLaunching]);

  // Subscribed again when the chosen profile changes.
  useEffect(() => {
    try {
      return listen("game-console-line", (payload) => consoleStore.receive(payload));
    } catch (e) {
      console.error("Не удалось подписаться на консоль игры:", e);
      return undefined;
    }
  }, [selectedProfileId]);

  const snapshot = useSyncExternalStore(consoleStore.subscribe, consoleStore.getSnapshot);
  const detach = useDetachableConsole({
    enabled,
    profileName,
    language,
    consoleLines: consoleStore.shownLines(snapshot),
    isConsoleVisible: snapshot.consoleShown,
    gameStatus,
    onClearConsole: () => consoleStore.clearShown(),
    onToggleConsole: () => consoleStore.setContext({ consoleShown: !consoleStore.context.consoleShown }),
  });
  useEffect(() => {
    consoleStore.setContext({ detached: detach.isConsoleDetached });
  }, [detach.isConsoleDetached]);
  return detach;
}

// Hands a screen the chosen profile's console from the page's store: its lines and earlier runs,
// the game's status, and the clear, install-preparation and expanded-report actions.
import { createElement, useCallback, useSyncExternalStore, type ComponentType } from "react";
import type { ConsoleLineLike } from "./ConsoleParts";
import { consoleStore, type ConsoleLine } from "./consoleStore";

export interface ProfileConsoleProps {
  gameStatus?: string;
  consoleLines?: ConsoleLineLike[];
  consoleHistorySessions?: { id: string; startedAt: number; endedAt?: number | null; lines: ConsoleLineLike[] }[];
  onClearConsole?: () => void;
  prepareInstallConsole?: (profileId: string) => void;
  onManageConsoleExpandedChange?: (expanded: boolean) => void;
}

const NO_LINES: ConsoleLine[] = [];

export function withProfileConsole<P extends ProfileConsoleProps>(Component: ComponentType<P>) {
  function WithProfileConsole(props: Omit<P, keyof ProfileConsoleProps>) {
    const snapshot = useSyncExternalStore(consoleStore.subscribe, consoleStore.getSnapshot);
    const key = snapshot.selectedProfileId ?? snapshot.consoleProfile;
    const onClearConsole = useCallback(() => consoleStore.clearShown(), []);
    const prepareInstallConsole = useCallback((id: string) => void consoleStore.prepareInstallConsole(id), []);
    const onExpanded = useCallback((expanded: boolean) => {
      consoleStore.setContext({ expandedInProfileView: expanded });
    }, []);
    return createElement(Component, {
      ...(props as P),
      gameStatus: snapshot.gameStatus,
      consoleLines: (key ? snapshot.buckets.get(key)?.lines : undefined) ?? NO_LINES,
      consoleHistorySessions: consoleStore.shownRuns(snapshot),
      onClearConsole,
      prepareInstallConsole,
      onManageConsoleExpandedChange: onExpanded,
    });
  }
  return WithProfileConsole;
}

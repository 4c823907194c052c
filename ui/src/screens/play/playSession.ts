// What the shell offers the Play tab about the game: the version list and selection, what is
// installed, the install under way and the game's run, with the actions on them.
import type { DownloadProgress } from "../../bridge/generated";
import type { Loader, VersionRecord } from "./playRules";

export type GameStatus = "idle" | "running" | "stopped" | "crashed";
export type InstallIntent = "pause" | "cancel" | null;

export interface InstallState {
  installing: boolean;
  paused: boolean;
  jobId: string | null;
}

/**
 * One value kept outside React: the install progress changes many times a second, and only the
 * launch bar that subscribes renders again, not the shell.
 */
export interface ValueStore<T> {
  get(): T;
  set(value: T): void;
  subscribe(listener: () => void): () => void;
}

export function createValueStore<T>(initial: T): ValueStore<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export interface LaunchToServerOptions {
  requireOnlineAccount?: boolean;
  presenceContext?: Record<string, unknown>;
}

export interface PlaySession {
  loader: Loader;
  setLoader(loader: Loader): void;
  versions: readonly VersionRecord[];
  versionsLoading: boolean;
  selectedVersion: VersionRecord | null;
  setSelectedVersion(record: VersionRecord): void;
  /** Whether the selected version is installed with the selected loader. */
  installed: boolean;
  /** The ids the picker tints as installed. */
  pickerInstalledIds: ReadonlySet<string>;
  install: InstallState;
  /** The last progress payload of the install (none before the first). */
  progress: ValueStore<DownloadProgress | null>;
  gameStatus: GameStatus;
  launching: boolean;
  stopping: boolean;
  /** The profile whose game output the console follows (the launched one), else none. */
  consoleProfileId: string | null;
  consoleShown: boolean;
  /** The player asked for the console after the game's end (the exit toast's button): it stays under the bar until the next launch. */
  consoleAsked: boolean;
  mainAction(): void;
  pauseInstall(): void;
  resumeInstall(): void;
  cancelInstall(): void;
  stopGame(): Promise<void>;
  launchToServer(address: string, options?: LaunchToServerOptions): Promise<void>;
  /** Selects a game version of a loader, switching the loader first when needed. */
  selectVersionFor(loader: Loader, gameVersion: string): void;
  openGameFolder(): void;
}

// The launcher settings record as the interface shows it: loaded from the back end, changed at once
// on screen, and saved after a short pause (or straight into the selected profile for its own keys).
import { invoke, logFailure } from "../bridge";
import { readStoredLanguage, type Language } from "../i18n";
import { FALLBACK_SETTINGS, isLanguageOnlyPatch, splitSettingsPatch, type Settings, type SettingsPatch } from "./settings";

/** The four commands the store uses; the bridge's by default, a fake in tests. */
export interface SettingsBackend {
  getSettings(): Promise<unknown>;
  getEffectiveSettings(profileId: string): Promise<unknown>;
  setSettings(settings: Settings): Promise<unknown>;
  updateProfileSettings(id: string, patch: SettingsPatch): Promise<unknown>;
}

export const bridgeSettingsBackend: SettingsBackend = {
  getSettings: () => invoke("get_settings"),
  getEffectiveSettings: (profileId) => invoke("get_effective_settings", { profileId }),
  setSettings: (settings) => invoke("set_settings", { settings }),
  updateProfileSettings: (id, patch) => invoke("update_profile_settings", { id, patch }),
};

export interface SettingsStoreOptions {
  backend?: SettingsBackend;
  /** Called after a save that is worth a "saved" toast (not for a language-only change). */
  onSaved?: () => void;
  /** Called with the back end's error when a save fails. */
  onFailed?: (error: unknown) => void;
  /** The language chosen on this machine, which wins over a loaded record. */
  storedLanguage?: () => Language | null;
  /** Pause after the last launcher-level change before it is written. */
  saveDelayMs?: number;
}

export interface SettingsStore {
  subscribe(listener: () => void): () => void;
  /** The record as shown, or null before the first load. */
  getSnapshot(): Settings | null;
  /** Reads the launcher settings, or a profile's effective settings; does nothing while a save runs. */
  load(profileId?: string | null): Promise<void>;
  /** Shows the change at once and saves it; ends when the save has ended (or was merged into a later one). */
  update(patch: SettingsPatch, profileId?: string | null): Promise<void>;
  /** Shows a corrected record and writes it at once, as start-up does; a failure is logged. */
  replace(record: Settings): void;
  isSaving(): boolean;
}

export const SETTINGS_LOAD_FAILED = "Не удалось загрузить настройки:";
export const SETTINGS_SAVE_FAILED = "Не удалось сохранить настройки:";

/** The back end's answer over the fallback record, so that a record with missing keys stays whole. */
export function settingsFromAnswer(answer: unknown): Settings {
  const loaded = typeof answer === "object" && answer !== null && !Array.isArray(answer) ? (answer as SettingsPatch) : {};
  return { ...FALLBACK_SETTINGS, ...loaded };
}

export function createSettingsStore(options: SettingsStoreOptions = {}): SettingsStore {
  const backend = options.backend ?? bridgeSettingsBackend;
  const storedLanguage = options.storedLanguage ?? readStoredLanguage;
  const delay = options.saveDelayMs ?? 200;
  const listeners = new Set<() => void>();

  // The shown record is also the base of the next save.
  let record: Settings | null = null;
  let saveInFlight = false;
  let generation = 0;
  let pendingTimer: { id: ReturnType<typeof setTimeout>; resolve: (go: boolean) => void } | null = null;

  const show = (next: Settings) => {
    record = next;
    for (const l of [...listeners]) l();
  };

  const writeNow = (next: Settings) => {
    backend.setSettings(next).catch((e) => logFailure("set_settings", e));
  };

  // Waits for the pause; answers false when a later change replaced this wait.
  const pause = () =>
    new Promise<boolean>((resolve) => {
      if (pendingTimer) {
        clearTimeout(pendingTimer.id);
        pendingTimer.resolve(false);
      }
      pendingTimer = {
        id: setTimeout(() => {
          pendingTimer = null;
          resolve(true);
        }, delay),
        resolve,
      };
    });

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => record,
    isSaving: () => saveInFlight,

    async load(profileId) {
      if (saveInFlight) return;
      const started = generation;
      try {
        const answer = await (profileId ? backend.getEffectiveSettings(profileId) : backend.getSettings());
        // A save that began meanwhile holds the newer record.
        if (generation !== started) return;
        const loaded = settingsFromAnswer(answer);
        const stored = storedLanguage();
        if (stored && stored !== loaded.interface_language) {
          const next = { ...loaded, interface_language: stored };
          show(next);
          writeNow(next);
        } else {
          show(loaded);
        }
      } catch (e) {
        if (generation !== started) return;
        console.error(SETTINGS_LOAD_FAILED, e);
        show({ ...FALLBACK_SETTINGS });
      }
    },

    async update(patch, profileId) {
      const before: Settings = record ?? FALLBACK_SETTINGS;
      const merged: Settings = { ...before, ...patch };
      show(merged);
      const { profile: profilePatch, launcher: launcherPatch } = splitSettingsPatch(patch);
      try {
        if (profileId && Object.keys(profilePatch).length > 0) {
          await backend.updateProfileSettings(profileId, profilePatch);
          if (Object.keys(launcherPatch).length > 0) {
            saveInFlight = true;
            const mine = ++generation;
            await backend.setSettings({ ...(record ?? merged), ...launcherPatch });
            if (mine === generation) saveInFlight = false;
          }
        } else {
          saveInFlight = true;
          const mine = ++generation;
          const go = await pause();
          if (!go || mine !== generation) return;
          await backend.setSettings(record ?? merged);
          if (mine === generation) saveInFlight = false;
        }
        if (!isLanguageOnlyPatch(patch)) options.onSaved?.();
      } catch (e) {
        saveInFlight = false;
        console.error(SETTINGS_SAVE_FAILED, e);
        // A refused game folder was not stored: the screen goes back to the folder in use.
        if ("game_directory" in patch && record && record.game_directory === patch.game_directory) {
          show({ ...record, game_directory: before.game_directory });
        }
        options.onFailed?.(e);
      }
    },

    replace(next) {
      show(next);
      writeNow(next);
    },
  };
}

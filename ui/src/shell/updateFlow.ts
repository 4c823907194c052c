// The launcher's own update: the silent check after start, the manual check, the download with its
// progress, the install and the restart, the version badge and the once-per-version popup. The flow
// is a small store with its outside parts handed in, so it runs the same under tests.
import type { UpdateDownloadProgress, UpdateInfo } from "../bridge/generated";
import type { NewsBanner } from "../screens/play/news";
import type { UpdateStatus } from "../screens/host";

export type UpdateBadge = "latest" | "outdated" | "unknown";

export const UPDATE_KEYS = {
  lastBadge: "mctarnwick:lastLauncherUpdateBadge",
  lastShownVersion: "mctarnwick:lastShownUpdateVersion",
  forcePopup: "mctarnwick:forceUpdatePopup",
} as const;

export const STARTUP_CHECK_DELAY_MS = 2000;
export const FORCED_PREVIEW_DELAY_MS = 800;

/** Shown by the preview when the news feed has no popup banner of its own. */
export const SAMPLE_POPUP_BANNER: NewsBanner = {
  type: "popup",
  imageUrl: "2.1.0.png",
  title: "Обновление",
  subtitle: "Тестовый preview popup",
  link: "https://tarnwick.app/news",
};

export interface UpdateState {
  status: UpdateStatus;
  version: string | null;
  percent: number | null;
  popup: NewsBanner | null;
  /** The badge kept from an earlier check of this run (session storage). */
  storedBadge: "latest" | "outdated" | null;
}

export interface UpdateSettingsView {
  check_updates_on_start?: boolean;
  notify_new_update?: boolean;
  auto_install_updates?: boolean;
}

export interface UpdateFlowDeps {
  check(): Promise<UpdateInfo | null>;
  /** Downloads the release the last check found; progress reports arrive through `onProgress`. */
  download(onProgress: (p: UpdateDownloadProgress) => void): Promise<void>;
  install(): Promise<void>;
  restart(): Promise<void>;
  /** The banners of the news feed younger than five minutes, if any. */
  cachedBanners(): NewsBanner[] | undefined;
  /** Fetches "banner.json" anew. */
  loadBanners(): Promise<NewsBanner[]>;
  settings(): UpdateSettingsView | null;
  /** True while a game runs: a restart would cut its console and lose its play session. */
  gameRunning(): boolean | Promise<boolean>;
  notify(kind: "info" | "success" | "error", key: string, params?: Record<string, string | number>): void;
  storage: {
    get(key: string, area: "local" | "session"): string | null;
    set(key: string, value: string, area: "local" | "session"): void;
    remove(key: string, area: "local" | "session"): void;
  };
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  log(message: string, error: unknown): void;
}

const isPopup = (b: NewsBanner) => typeof b.type === "string" && b.type.trim().toLowerCase() === "popup";

export function badgeOf(state: Pick<UpdateState, "status" | "storedBadge">): UpdateBadge {
  if (state.status === "available") return "outdated";
  if (state.status === "up-to-date") return "latest";
  return state.storedBadge ?? "unknown";
}

export function createUpdateFlow(deps: UpdateFlowDeps) {
  const stored = deps.storage.get(UPDATE_KEYS.lastBadge, "session");
  let state: UpdateState = {
    status: "idle",
    version: null,
    percent: null,
    popup: null,
    storedBadge: stored === "latest" || stored === "outdated" ? stored : null,
  };
  const subscribers = new Set<() => void>();
  const set = (patch: Partial<UpdateState>) => {
    state = { ...state, ...patch };
    subscribers.forEach((s) => s());
  };
  const storeBadge = (badge: "latest" | "outdated") => {
    deps.storage.set(UPDATE_KEYS.lastBadge, badge, "session");
    set({ storedBadge: badge });
  };
  const notifying = () => deps.settings()?.notify_new_update !== false;

  // Shows the popup for a version when the feed has a popup banner; answers whether it did.
  async function showPopupFor(version: string): Promise<boolean> {
    try {
      let banner = deps.cachedBanners()?.find(isPopup);
      if (!banner) banner = (await deps.loadBanners()).find(isPopup);
      if (!banner) return false;
      set({ popup: banner });
      deps.storage.set(UPDATE_KEYS.lastShownVersion, version, "local");
      return true;
    } catch (e) {
      deps.log("Failed to load update popup banner:", e);
      return false;
    }
  }

  async function check(options: { silent: boolean; source: "startup" | "manual" }): Promise<void> {
    set({ status: "checking", version: null });
    let found: UpdateInfo | null;
    try {
      found = await deps.check();
    } catch (e) {
      deps.log("Update check failed:", e);
      set({ status: "error" });
      if (!options.silent) deps.notify("info", "settings.updates.checkFailed");
      return;
    }
    if (!found) {
      set({ popup: null, status: "up-to-date" });
      storeBadge("latest");
      if (!options.silent) deps.notify("info", "settings.updates.noneFound");
      return;
    }
    const version = found.version;
    set({ version, status: "available" });
    storeBadge("outdated");
    if (deps.settings()?.auto_install_updates === true) {
      await install(true);
      return;
    }
    if (options.source === "startup" && notifying()) {
      if (deps.storage.get(UPDATE_KEYS.lastShownVersion, "local") !== version && !(await showPopupFor(version))) {
        deps.notify("info", "settings.updates.released", { version });
        deps.storage.set(UPDATE_KEYS.lastShownVersion, version, "local");
      }
    } else if (!options.silent && notifying()) {
      if (!(await showPopupFor(version))) deps.notify("info", "settings.updates.available", { version });
    }
  }

  let installing = false;
  /** Downloads and installs; `found` says a check has just found the update this run keeps. */
  async function install(found = false): Promise<void> {
    if (installing) return;
    installing = true;
    try {
      if (!found) {
        if (!state.version) return;
        set({ status: "checking" });
        let again: UpdateInfo | null;
        try {
          again = await deps.check();
        } catch (e) {
          fail(e);
          return;
        }
        if (!again) {
          set({ status: "available" });
          return;
        }
        set({ version: again.version });
      }
      set({ status: "downloading", percent: 0 });
      let total: number | null = null;
      let received = 0;
      try {
        await deps.download((p) => {
          if (p.kind === "started") {
            total = typeof p.content_length === "number" && p.content_length > 0 ? p.content_length : null;
            received = 0;
          } else if (p.kind === "progress") {
            received += p.chunk_length ?? 0;
            if (total !== null) set({ percent: Math.min(99, Math.round((received / total) * 100)) });
          }
        });
        set({ status: "installing", percent: 100 });
        await deps.install();
      } catch (e) {
        fail(e);
        return;
      }
      // The file is in place either way; with a game running the new version waits for the next
      // start instead of cutting the game's console and its play session.
      if (await deps.gameRunning()) {
        set({ status: "available", percent: null });
        deps.notify("info", "settings.updates.availableNextStart");
        return;
      }
      deps.notify("success", "settings.updates.installedRestart");
      try {
        await deps.restart();
      } catch (e) {
        fail(e);
      }
    } finally {
      installing = false;
    }
  }

  function fail(e: unknown) {
    deps.log("Update install failed:", e);
    set({ status: "available", percent: null });
    deps.notify("error", "settings.updates.checkFailed");
  }

  async function preview(): Promise<void> {
    try {
      let banners = deps.cachedBanners();
      if (!banners) {
        try {
          banners = await deps.loadBanners();
        } catch (e) {
          deps.log("Failed to fetch banners for popup preview:", e);
        }
      }
      const banner = banners?.find(isPopup) ?? SAMPLE_POPUP_BANNER;
      set({ popup: banner, version: state.version ?? "preview" });
    } catch (e) {
      deps.log("Failed to preview update popup:", e);
      deps.notify("error", "settings.updates.checkFailed");
    }
  }

  // The start-up check: once per run, 2,000 ms after the settings are first known; a change of
  // `check_updates_on_start` before then restarts the wait, and turning it on later starts one.
  let startupDone = false;
  let timer: unknown = null;
  let lastWanted: boolean | null = null;
  function settingsChanged(settings: UpdateSettingsView | null) {
    if (!settings || startupDone) return;
    const wanted = settings.check_updates_on_start !== false;
    if (wanted === lastWanted) return;
    lastWanted = wanted;
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
    if (!wanted) return;
    timer = deps.setTimeout(() => {
      timer = null;
      startupDone = true;
      void check({ silent: true, source: "startup" });
    }, STARTUP_CHECK_DELAY_MS);
  }

  /** At mount: a stored request for a popup preview runs 800 ms later. */
  function mounted() {
    if (deps.storage.get(UPDATE_KEYS.forcePopup, "local") !== "1") return;
    deps.storage.remove(UPDATE_KEYS.forcePopup, "local");
    deps.setTimeout(() => void preview(), FORCED_PREVIEW_DELAY_MS);
  }

  return {
    getSnapshot: () => state,
    subscribe(fn: () => void) {
      subscribers.add(fn);
      return () => void subscribers.delete(fn);
    },
    check,
    install: () => install(false),
    preview,
    closePopup: () => set({ popup: null }),
    settingsChanged,
    mounted,
    dispose() {
      if (timer !== null) deps.clearTimeout(timer);
      timer = null;
      lastWanted = null;
    },
  };
}

export type UpdateFlow = ReturnType<typeof createUpdateFlow>;

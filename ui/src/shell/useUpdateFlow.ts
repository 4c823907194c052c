// The update flow wired to the shell: the updater and process plug-ins, the news banners, the
// page storage and the shell's toasts.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { invoke, launcherProcess, listen } from "../bridge";
import type { Translator } from "../i18n/translate";
import { cachedBanners, loadBanners } from "../screens/play/news";
import type { ShowNotification, UpdateOffer } from "../screens/host";
import { readStored, removeStored, writeStored } from "../state/storage";
import { badgeOf, createUpdateFlow, type UpdateSettingsView } from "./updateFlow";

export function useUpdateFlow(options: {
  settings: UpdateSettingsView | null;
  currentSettings: () => UpdateSettingsView | null;
  gameRunning: () => boolean;
  showNotification: ShowNotification;
  translator: () => Translator;
}) {
  const opts = useRef(options);
  opts.current = options;
  const [flow] = useState(() =>
    createUpdateFlow({
      check: () => invoke("plugin:updater|check"),
      async download(onProgress) {
        const stop = listen("update-download-progress", (p) => onProgress(p));
        try {
          await invoke("plugin:updater|download");
        } finally {
          stop();
        }
      },
      install: async () => void (await invoke("plugin:updater|install")),
      restart: async () => void (await launcherProcess.restart()),
      cachedBanners: () => cachedBanners(),
      loadBanners: () => loadBanners(),
      settings: () => opts.current.currentSettings(),
      // The page's own game state, or the back end's: a page loaded anew does not know a game it
      // did not start in this page.
      gameRunning: async () =>
        opts.current.gameRunning() ||
        (await invoke("is_game_running_now").then(
          (running) => running === true,
          (e) => {
            console.error("is_game_running_now failed:", e);
            return false;
          },
        )),
      notify: (kind, key, params) => opts.current.showNotification(kind, opts.current.translator()(key, params)),
      storage: { get: readStored, set: writeStored, remove: removeStored },
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      log: (message, e) => console.error(message, e),
    }),
  );
  const state = useSyncExternalStore(flow.subscribe, flow.getSnapshot);

  useEffect(() => {
    flow.mounted();
    return () => flow.dispose();
  }, [flow]);
  useEffect(() => flow.settingsChanged(options.settings), [flow, options.settings]);

  const offer = useMemo<UpdateOffer>(
    () => ({
      status: state.status,
      version: state.version,
      downloadPercent: state.percent,
      onCheckUpdate: () => void flow.check({ silent: false, source: "manual" }),
      onPreviewUpdatePopup: () => void flow.preview(),
      onInstallUpdate: () => void flow.install(),
    }),
    [flow, state.status, state.version, state.percent],
  );
  return { state, offer, badge: badgeOf(state), flow };
}

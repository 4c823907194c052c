// Remote notifications: fetched once per run from the news mirrors and shown as messages.
import { useEffect, useRef } from "react";
import { logFailureOf } from "../bridge";
import { parseRemoteNotifications } from "./notifications";
import { playSound, SOUNDS } from "./sounds";
import { mirrorUrlsFor, fetchFromMirrors, newsBasesReady } from "../screens/play/news";
import { isAbortError } from "../state/deadline";
import type { ShellState } from "./useShellState";

export function useRemoteNotifications(shell: ShellState) {
  const { store, settings, pushMessage } = shell;

  // Remote notifications: once per run, retried on the next change of the record after a failure.
  const remoteDone = useRef(false);
  useEffect(() => {
    if (!settings || remoteDone.current) return;
    const controller = new AbortController();
    (async () => {
      let items;
      try {
        await newsBasesReady();
        // A mirror whose file does not parse gives way to the next, as one that does not answer.
        items = await fetchFromMirrors(mirrorUrlsFor("notifications.json"), {
          signal: controller.signal,
          read: async (response) => parseRemoteNotifications(await response.text()),
        });
      } catch (e) {
        if (!isAbortError(e)) console.error("Remote notifications failed to load:", e);
        return;
      }
      remoteDone.current = true;
      const current = store.getSnapshot() ?? settings;
      if (items.length === 0 || current.notify_system_message === false) return;
      if (current.ui_sounds_enabled === true && items.some((i) => i.kind === "info" || i.kind === "error")) {
        playSound(SOUNDS.notification.url, SOUNDS.notification.volume);
      }
      for (const item of items) pushMessage(item);
    })().catch(logFailureOf("Remote notifications failed to show"));
    return () => controller.abort();
  }, [settings, pushMessage, store]);
}

// The toast stack with its timers and this run's notification list.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  makeNotificationId,
  pushToast,
  recordSessionNotification,
  TOAST_FADE_MS,
  TOAST_REMOVE_MS,
  type NotificationMessage,
  type SessionNotification,
  type Toast,
} from "./notifications";

export function useNotificationCenter() {
  const toastsRef = useRef<Toast[]>([]);
  const [toasts, setToasts] = useState<Toast[]>([]);
  const [sessionItems, setSessionItems] = useState<SessionNotification[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const bellOpenRef = useRef(false);

  const commit = useCallback((next: Toast[]) => {
    toastsRef.current = next;
    setToasts(next);
  }, []);

  const clearTimer = useCallback((id: string) => {
    const t = timers.current.get(id);
    if (t !== undefined) clearTimeout(t);
    timers.current.delete(id);
  }, []);

  const scheduleRemoval = useCallback(
    (id: string) => {
      clearTimer(id);
      timers.current.set(
        id,
        setTimeout(() => {
          timers.current.delete(id);
          commit(toastsRef.current.filter((t) => t.id !== id));
        }, TOAST_REMOVE_MS),
      );
    },
    [clearTimer, commit],
  );

  const dismissToast = useCallback(
    (id: string) => {
      if (!toastsRef.current.some((t) => t.id === id)) return;
      commit(toastsRef.current.map((t) => (t.id === id ? { ...t, leaving: true } : t)));
      scheduleRemoval(id);
    },
    [commit, scheduleRemoval],
  );

  /** Shows a message and records it; answers whether it merged into a visible toast. */
  const pushMessage = useCallback(
    (msg: NotificationMessage): boolean => {
      const now = Date.now();
      const id = makeNotificationId(now);
      const seen = bellOpenRef.current;
      setSessionItems((list) => recordSessionNotification(list, { ...msg, id, at: now, seen }));
      const result = pushToast(toastsRef.current, msg, id);
      commit(result.toasts);
      for (const leaving of result.startedLeaving) scheduleRemoval(leaving);
      clearTimer(result.targetId);
      timers.current.set(
        result.targetId,
        setTimeout(() => dismissToast(result.targetId), TOAST_FADE_MS),
      );
      return result.merged;
    },
    [clearTimer, commit, dismissToast, scheduleRemoval],
  );

  /** Stops a toast's fade: it stays until it is dismissed. */
  const holdToast = useCallback((id: string) => clearTimer(id), [clearTimer]);

  const markToastEntered = useCallback(
    (id: string) => commit(toastsRef.current.map((t) => (t.id === id ? { ...t, entered: true } : t))),
    [commit],
  );

  const setBellOpen = useCallback((open: boolean) => {
    bellOpenRef.current = open;
    if (open) setSessionItems((list) => (list.some((i) => !i.seen) ? list.map((i) => ({ ...i, seen: true })) : list));
  }, []);

  const clearSessionItems = useCallback(() => setSessionItems([]), []);

  useEffect(() => {
    const all = timers.current;
    return () => {
      for (const t of all.values()) clearTimeout(t);
      all.clear();
    };
  }, []);

  return { toasts, sessionItems, pushMessage, dismissToast, holdToast, markToastEntered, setBellOpen, clearSessionItems };
}

// The clock for session durations: it ticks each second while the tab shows and the page is visible.
import { useEffect, useState } from "react";

export function useSessionClock(tabActive: boolean) {
  const [clock, setClock] = useState(() => Date.now());
  useEffect(() => {
    if (!tabActive) return;
    let timer: ReturnType<typeof setInterval> | null = null;
    const start = () => {
      if (timer || document.visibilityState === "hidden") return;
      setClock(Date.now());
      timer = setInterval(() => setClock(Date.now()), 1_000);
    };
    const stop = () => {
      if (timer) clearInterval(timer);
      timer = null;
    };
    const onVisibility = () => (document.visibilityState === "hidden" ? stop() : start());
    start();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [tabActive]);
  return clock;
}

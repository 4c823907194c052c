// The shell's navigation state: split layout (stored while split view is on), pins, the history of
// places with back and forward on the mouse's side buttons, and the keyboard shortcuts.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { readStored, readStoredJson, removeStored, writeStored } from "./storage";
import {
  dropTab,
  emptyHistory,
  goBack,
  goForward,
  isEditableTarget,
  isMainTab,
  matchingShortcuts,
  navigateInLayout,
  PINS_KEY,
  readPins,
  readSplitLayout,
  recordSnapshot,
  sameSnapshot,
  SPLIT_LAYOUT_KEY,
  SPLIT_MIN_WIDTH,
  togglePin,
  clampRatio,
  type History,
  type MainTab,
  type Snapshot,
  type SplitLayout,
  type Zone,
} from "./navigationLogic";

export type { MainTab, SplitLayout, Zone } from "./navigationLogic";

export interface ConsoleHotkeys {
  copyConsole?: () => void;
  toggleConsoleDetached?: () => void;
  /** Whether the Play tab shows its console (copying needs one). */
  consoleShown?: () => boolean;
}
export interface ModpackHotkeys {
  openCreate?: () => void;
  openImport?: () => void;
}

const readLayout = () => {
  const raw = readStored(SPLIT_LAYOUT_KEY);
  if (raw === null) return null;
  try {
    return readSplitLayout(JSON.parse(raw));
  } catch {
    return null;
  }
};

export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

export interface NavigationOptions<T extends string> {
  activeTab: T;
  /** Activates a tab (sound and all). */
  activate: (tab: T) => void;
  settingsTab: string;
  setSettingsTab: (tab: never) => void;
  modpackView: string;
  setModpackView?: (view: string) => void;
  splitEnabled: boolean;
  onTooNarrow: () => void;
  onPinLimit: () => void;
  /** Ids of the loaded profiles, or null until the list has loaded. */
  profileIds: readonly string[] | null;
}

export function useNavigation<T extends string>(o: NavigationOptions<T>) {
  const width = useWindowWidth();
  const [layout, setLayoutState] = useState<SplitLayout | null>(readLayout);
  const possible = o.splitEnabled && width >= SPLIT_MIN_WIDTH;
  const inEffect = possible ? layout : null;
  const activeMain: MainTab = isMainTab(o.activeTab) ? o.activeTab : "play";

  // Stored while split view is on; forgotten from storage (not from memory) when it is off.
  useEffect(() => {
    if (o.splitEnabled && layout) writeStored(SPLIT_LAYOUT_KEY, JSON.stringify(layout));
    else removeStored(SPLIT_LAYOUT_KEY);
  }, [layout, o.splitEnabled]);
  useEffect(() => {
    if (possible && !layout) {
      const stored = readLayout();
      if (stored) setLayoutState(stored);
    }
  }, [possible, layout]);

  const activate = o.activate;
  const navigate = useCallback(
    (tab: T) => {
      if (inEffect && isMainTab(tab)) setLayoutState(navigateInLayout(inEffect, tab));
      activate(tab);
    },
    [inEffect, activate],
  );
  const focusPane = useCallback(
    (pane: "primary" | "secondary") => {
      if (!inEffect) return;
      if (inEffect.focused !== pane) setLayoutState({ ...inEffect, focused: pane });
      activate(inEffect[pane] as T);
    },
    [inEffect, activate],
  );
  const closePane = useCallback(
    (pane: "primary" | "secondary") => {
      if (!inEffect) return;
      const other = pane === "primary" ? inEffect.secondary : inEffect.primary;
      setLayoutState(null);
      activate(other as T);
    },
    [inEffect, activate],
  );
  const setRatio = useCallback((ratio: number) => setLayoutState((l) => (l ? { ...l, ratio: clampRatio(ratio) } : l)), []);
  const onTooNarrow = o.onTooNarrow;
  const drop = useCallback(
    (dragged: MainTab, zone: Zone) => {
      if (!o.splitEnabled) return false;
      if (width < SPLIT_MIN_WIDTH) {
        onTooNarrow();
        return false;
      }
      const result = dropTab(inEffect, dragged, zone, activeMain);
      setLayoutState(result.layout);
      activate(result.active as T);
      return true;
    },
    [o.splitEnabled, width, inEffect, activeMain, activate, onTooNarrow],
  );

  // ---- pins ----
  const [pins, setPinsState] = useState<string[]>(() => readPins(readStoredJson(PINS_KEY, [], (v): v is unknown[] => Array.isArray(v))));
  const setPins = useCallback((next: string[]) => {
    setPinsState(next);
    writeStored(PINS_KEY, JSON.stringify(next.slice(0, 3)));
  }, []);
  const onPinLimit = o.onPinLimit;
  const toggle = useCallback(
    (id: string) => {
      const next = togglePin(pins, id);
      if (next === "limit") onPinLimit();
      else setPins(next);
    },
    [pins, setPins, onPinLimit],
  );
  const profileIds = o.profileIds;
  useEffect(() => {
    if (!profileIds) return;
    const kept = pins.filter((p) => profileIds.includes(p));
    if (kept.length !== pins.length) setPins(kept);
  }, [profileIds, pins, setPins]);

  // ---- history ----
  const history = useRef<History>(emptyHistory());
  const replaying = useRef(false);
  const [, setHistoryVersion] = useState(0);
  const snapshot = useMemo<Snapshot>(() => ({ activeItem: o.activeTab, settingsTab: o.settingsTab, modpackView: o.modpackView }), [o.activeTab, o.settingsTab, o.modpackView]);
  // Recorded as the view is committed, before the page can take another event: a back button
  // pressed the moment a view shows (a passive effect may still be pending then, on a busy machine)
  // would otherwise step back from the view before it.
  useLayoutEffect(() => {
    if (replaying.current) {
      replaying.current = false;
      history.current = { ...history.current, current: snapshot };
      return;
    }
    history.current = recordSnapshot(history.current, snapshot);
  }, [snapshot]);
  const apply = useRef<(s: Snapshot) => void>(() => undefined);
  apply.current = (s: Snapshot) => {
    if (sameSnapshot(s, snapshot)) return;
    replaying.current = true;
    if (s.activeItem !== o.activeTab) activate(s.activeItem as T);
    if (s.settingsTab !== o.settingsTab) (o.setSettingsTab as (t: string) => void)(s.settingsTab);
    if (s.modpackView !== o.modpackView) o.setModpackView?.(s.modpackView);
  };
  const move = useCallback((step: typeof goBack) => {
    const next = step(history.current);
    if (!next) return false;
    const target = next.current!;
    history.current = next;
    apply.current(target);
    setHistoryVersion((v) => v + 1);
    return true;
  }, []);
  const back = useCallback(() => move(goBack), [move]);
  const forward = useCallback(() => move(goForward), [move]);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (e.button === 3 || e.button === 4) e.preventDefault();
    };
    const onUp = (e: MouseEvent) => {
      if (e.button !== 3 && e.button !== 4) return;
      if (isEditableTarget(e.target)) return;
      const moved = e.button === 3 ? back() : forward();
      if (moved) e.preventDefault();
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("mouseup", onUp);
    };
  }, [back, forward]);

  // ---- shortcuts ----
  const consoleHotkeys = useRef<ConsoleHotkeys>({});
  const modpackHotkeys = useRef<ModpackHotkeys>({});
  const visible = useRef<(tab: MainTab) => boolean>(() => false);
  visible.current = (tab) => (inEffect ? inEffect.primary === tab || inEffect.secondary === tab : o.activeTab === tab);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.repeat || isEditableTarget(e.target)) return;
      for (const s of matchingShortcuts(e)) {
        if (!visible.current(s.tab)) continue;
        const c = consoleHotkeys.current;
        const m = modpackHotkeys.current;
        const run =
          s.id === "play.copyConsole"
            ? c.consoleShown?.() !== false
              ? c.copyConsole
              : undefined
            : s.id === "play.toggleConsoleDetach"
              ? c.toggleConsoleDetached
              : s.id === "modpacks.openCreate"
                ? m.openCreate
                : m.openImport;
        if (!run) continue;
        run();
        e.preventDefault();
        return;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return {
    layout: inEffect,
    storedLayout: layout,
    splitPossible: possible,
    tooNarrow: o.splitEnabled && width < SPLIT_MIN_WIDTH,
    navigate,
    focusPane,
    closePane,
    setRatio,
    drop,
    pins,
    togglePin: toggle,
    isPinned: (id: string) => pins.includes(id),
    back,
    forward,
    // A tab that goes away registers nothing (null): its shortcuts then pass the key on.
    registerConsoleHotkeys: (h: ConsoleHotkeys | null) => {
      consoleHotkeys.current = h ?? {};
    },
    registerModpackHotkeys: (h: ModpackHotkeys | null) => {
      modpackHotkeys.current = h ?? {};
    },
  };
}

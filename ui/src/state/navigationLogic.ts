// Navigation rules without a screen: the split layout and its drop matrix, the history stacks, the
// sidebar pins and the keyboard shortcut table.

export const MAIN_TABS = ["play", "settings", "mods", "modpacks"] as const;
export type MainTab = (typeof MAIN_TABS)[number];
export const isMainTab = (v: unknown): v is MainTab => (MAIN_TABS as readonly unknown[]).includes(v);

export const SPLIT_LAYOUT_KEY = "tab_split_layout_v1";
export const PINS_KEY = "modpacks_sidebar_pins";
export const RATIO_MIN = 0.22;
export const RATIO_MAX = 0.78;
export const DRAG_THRESHOLD_PX = 8;
export const EDGE_ZONE = 0.28;
export const SPLIT_MIN_WIDTH = 960;
export const MAX_PINS = 3;
export const HISTORY_LIMIT = 50;
const SECOND_TAB_ORDER: readonly MainTab[] = ["play", "mods", "modpacks", "settings"];

export interface SplitLayout {
  direction: "horizontal" | "vertical";
  primary: MainTab;
  secondary: MainTab;
  focused: "primary" | "secondary";
  ratio: number;
}

export const clampRatio = (r: number) => Math.min(RATIO_MAX, Math.max(RATIO_MIN, r));

/** A stored layout, or null when it is not a usable one. */
export function readSplitLayout(value: unknown): SplitLayout | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (v.direction !== "horizontal" && v.direction !== "vertical") return null;
  if (!isMainTab(v.primary) || !isMainTab(v.secondary) || v.primary === v.secondary) return null;
  const ratio = typeof v.ratio === "number" && Number.isFinite(v.ratio) ? clampRatio(v.ratio) : 0.5;
  return { direction: v.direction, primary: v.primary, secondary: v.secondary, focused: v.focused === "secondary" ? "secondary" : "primary", ratio };
}

export type Zone = "left" | "right" | "top" | "bottom" | "center";

/** The drop zone of a point relative to the work area; left and right own the corners. */
export function zoneAt(x: number, y: number, width: number, height: number): Zone {
  const fx = Math.min(1, Math.max(0, x / (width || 1)));
  const fy = Math.min(1, Math.max(0, y / (height || 1)));
  if (fx < EDGE_ZONE) return "left";
  if (fx > 1 - EDGE_ZONE) return "right";
  if (fy < EDGE_ZONE) return "top";
  if (fy > 1 - EDGE_ZONE) return "bottom";
  return "center";
}

/** True once the pointer moved more than the threshold on either axis. */
export const dragStarted = (dx: number, dy: number) => Math.abs(dx) > DRAG_THRESHOLD_PX || Math.abs(dy) > DRAG_THRESHOLD_PX;

/**
 * The result of dropping a main tab on a zone: the new layout (null ends it) and the active tab.
 * `inEffect` is the layout now shown, `current` the active main tab (else "play").
 */
export function dropTab(inEffect: SplitLayout | null, dragged: MainTab, zone: Zone, current: MainTab): { layout: SplitLayout | null; active: MainTab } {
  if (zone === "center" && inEffect) return { layout: null, active: dragged };
  const side = zone === "center" ? "right" : zone;
  const direction = side === "left" || side === "right" ? "horizontal" : "vertical";
  const draggedFirst = side === "left" || side === "top";
  let other: MainTab;
  let ratio = 0.5;
  if (!inEffect) {
    other = current !== dragged ? current : SECOND_TAB_ORDER.find((t) => t !== dragged)!;
  } else {
    ratio = inEffect.ratio;
    if (inEffect.primary === dragged) other = inEffect.secondary;
    else if (inEffect.secondary === dragged) other = inEffect.primary;
    else other = inEffect.focused === "primary" ? inEffect.secondary : inEffect.primary;
  }
  return {
    layout: {
      direction,
      primary: draggedFirst ? dragged : other,
      secondary: draggedFirst ? other : dragged,
      focused: draggedFirst ? "primary" : "secondary",
      ratio,
    },
    active: dragged,
  };
}

/** The layout after the tab was navigated to: a pane shows it, focused. */
export function navigateInLayout(layout: SplitLayout, tab: MainTab): SplitLayout {
  if (layout.primary === tab) return { ...layout, focused: "primary" };
  if (layout.secondary === tab) return { ...layout, focused: "secondary" };
  return layout.focused === "primary" ? { ...layout, primary: tab } : { ...layout, secondary: tab };
}

// ---- history ----

export interface Snapshot {
  activeItem: string;
  settingsTab: string;
  modpackView: string;
}
export interface History {
  back: Snapshot[];
  forward: Snapshot[];
  current: Snapshot | null;
}
export const sameSnapshot = (a: Snapshot | null, b: Snapshot | null) =>
  !!a && !!b && a.activeItem === b.activeItem && a.settingsTab === b.settingsTab && a.modpackView === b.modpackView;

export const emptyHistory = (): History => ({ back: [], forward: [], current: null });

/** A new snapshot: the previous one goes on the back stack and the forward stack empties. */
export function recordSnapshot(h: History, next: Snapshot): History {
  if (!h.current) return { ...h, current: next };
  if (sameSnapshot(h.current, next)) return h;
  return { back: [...h.back, h.current].slice(-HISTORY_LIMIT), forward: [], current: next };
}

export function goBack(h: History): History | null {
  if (h.back.length === 0 || !h.current) return null;
  return { back: h.back.slice(0, -1), forward: [...h.forward, h.current], current: h.back[h.back.length - 1] };
}

export function goForward(h: History): History | null {
  if (h.forward.length === 0 || !h.current) return null;
  return { back: [...h.back, h.current].slice(-HISTORY_LIMIT), forward: h.forward.slice(0, -1), current: h.forward[h.forward.length - 1] };
}

// ---- pins ----

export function readPins(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((v): v is string => typeof v === "string" && v.trim() !== "").slice(0, MAX_PINS);
}

/** The pins after a toggle; "limit" when a fourth would be added. */
export function togglePin(pins: readonly string[], id: string): string[] | "limit" {
  if (pins.includes(id)) return pins.filter((p) => p !== id);
  if (pins.length >= MAX_PINS) return "limit";
  return [...pins, id];
}

// ---- shortcuts ----

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat?: boolean;
}

export interface Shortcut {
  id: string;
  match: { key: string; ctrl: boolean; shift: boolean };
  tab: MainTab;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { id: "play.copyConsole", match: { key: "c", ctrl: true, shift: true }, tab: "play" },
  { id: "play.toggleConsoleDetach", match: { key: "d", ctrl: true, shift: true }, tab: "play" },
  { id: "modpacks.openCreate", match: { key: "n", ctrl: true, shift: false }, tab: "modpacks" },
  { id: "modpacks.openImport", match: { key: "i", ctrl: true, shift: false }, tab: "modpacks" },
];

/** The shortcuts whose keys match the press, in table order; Command counts as Ctrl, Alt never matches. */
export function matchingShortcuts(e: KeyPress): Shortcut[] {
  if (e.altKey) return [];
  const ctrl = e.ctrlKey || e.metaKey;
  return SHORTCUTS.filter((s) => s.match.key === e.key.toLowerCase() && s.match.ctrl === ctrl && s.match.shift === e.shiftKey);
}

/** An input, a text area, a select or editable content, or anything inside one. */
export function isEditableTarget(target: unknown): boolean {
  let el = target as (Element & { isContentEditable?: boolean }) | null;
  while (el && typeof el === "object" && "tagName" in el) {
    const tag = el.tagName.toLowerCase();
    if (tag === "input" || tag === "textarea" || tag === "select") return true;
    const editable = el.getAttribute?.("contenteditable");
    if (editable === "" || editable === "true" || editable === "plaintext-only") return true;
    el = el.parentElement;
  }
  return false;
}

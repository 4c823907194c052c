// Where the product tour's card goes beside a highlighted element, and the tour's steps.

export const TOUR_PADDING = 10;
export const TOUR_GAP = 20;
export const TOUR_MARGIN = 16;
export const TOUR_MIN_CARD_HEIGHT = 260;

export type Side = "top" | "bottom" | "left" | "right";
export type Placement = Side | "centre";

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface TourStep {
  id: string;
  target: string | null;
  tab: "play" | "accounts" | null;
  section: "platform" | null;
  placement: Placement;
}

export const TOUR_STEPS: readonly TourStep[] = [
  { id: "welcome", target: null, tab: null, section: null, placement: "centre" },
  { id: "sidebar", target: "tour-sidebar", tab: "play", section: null, placement: "right" },
  { id: "launch-controls", target: "tour-launch-controls", tab: "play", section: null, placement: "top" },
  { id: "profiles", target: "tour-profiles", tab: "play", section: null, placement: "bottom" },
  { id: "settings", target: "tour-sidebar-settings", tab: "play", section: null, placement: "right" },
  { id: "mods", target: "tour-sidebar-mods", tab: "play", section: null, placement: "right" },
  { id: "modpacks", target: "tour-sidebar-modpacks", tab: "play", section: null, placement: "right" },
  { id: "mc-account", target: "tour-account-switcher", tab: "play", section: null, placement: "bottom" },
  { id: "platform", target: "tour-platform-register", tab: "accounts", section: "platform", placement: "left" },
  { id: "finish", target: null, tab: null, section: null, placement: "centre" },
];

/** The wait before measuring a step: longer when a tab or a section has to appear first. */
export function measureDelay(step: TourStep): number {
  if (step.section) return 350;
  if (step.tab === "accounts") return 220;
  return 140;
}

export function cardWidth(windowWidth: number): number {
  return Math.min(380, windowWidth - 32);
}

/** The highlight: the element's box grown on every side. */
export function highlightOf(r: Rect): Rect {
  return { top: r.top - TOUR_PADDING, left: r.left - TOUR_PADDING, width: r.width + 2 * TOUR_PADDING, height: r.height + 2 * TOUR_PADDING };
}

const clamp = (v: number, low: number, high: number) => Math.max(low, Math.min(v, high));

function candidate(side: Side, h: Rect, w: number, ch: number, vw: number, vh: number) {
  const clampLeft = (x: number) => clamp(x, TOUR_MARGIN, vw - w - TOUR_MARGIN);
  const clampTop = (y: number) => clamp(y, TOUR_MARGIN, vh - ch - TOUR_MARGIN);
  const cx = h.left + h.width / 2;
  const cy = h.top + h.height / 2;
  switch (side) {
    case "top":
      return { top: h.top - TOUR_GAP - ch, left: clampLeft(cx - w / 2) };
    case "bottom":
      return { top: h.top + h.height + TOUR_GAP, left: clampLeft(cx - w / 2) };
    case "left":
      return { top: clampTop(cy - ch / 2), left: h.left - TOUR_GAP - w };
    case "right":
      return { top: clampTop(cy - ch / 2), left: h.left + h.width + TOUR_GAP };
  }
}

const SIDES: Side[] = ["top", "bottom", "left", "right"];

/** The card's place for a highlight: the preferred side, then the first that fits, else the roomiest. */
export function placeCard(
  h: Rect,
  preferred: Placement,
  w: number,
  ch: number,
  vw: number,
  vh: number,
): { top: number; left: number; placement: Side } {
  const fits = (c: { top: number; left: number }) =>
    c.top >= TOUR_MARGIN && c.left >= TOUR_MARGIN && c.top + ch <= vh - TOUR_MARGIN && c.left + w <= vw - TOUR_MARGIN;
  const order = preferred === "centre" ? SIDES : [preferred, ...SIDES.filter((s) => s !== preferred)];
  for (const side of order) {
    const c = candidate(side, h, w, ch, vw, vh);
    if (fits(c)) return { ...c, placement: side };
  }
  const room: Record<Side, number> = {
    top: h.top - TOUR_MARGIN,
    bottom: vh - TOUR_MARGIN - (h.top + h.height),
    left: h.left - TOUR_MARGIN,
    right: vw - TOUR_MARGIN - (h.left + h.width),
  };
  const best = SIDES.reduce((a, b) => (room[b] > room[a] ? b : a));
  const c = candidate(best, h, w, ch, vw, vh);
  return {
    top: clamp(c.top, TOUR_MARGIN, vh - ch - TOUR_MARGIN),
    left: clamp(c.left, TOUR_MARGIN, vw - w - TOUR_MARGIN),
    placement: best,
  };
}

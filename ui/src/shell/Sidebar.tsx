// The tab column (or bar): the main tabs in the player's order, pinned profiles, then the fixed
// entries. An accent bar slides to the active entry; with split view possible, main entries can be
// dragged into the work area.
import { useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { ProfileSummary } from "../bridge/generated";
import { ProfileAvatar } from "../components";
import { useTranslator } from "../state/contexts";
import type { MainTab, SplitLayout } from "../state/navigationLogic";
import { screenFor, type TabId } from "../screens/registry";
import "../styles/navigation.css";

export const SIDEBAR_ICONS: Record<string, string> = {
  play: "/launcher-assets/play64.png",
  settings: "/launcher-assets/settings.png",
  mods: "/launcher-assets/mods.png",
  modpacks: "/launcher-assets/modpack_icon.png",
  friends: "/launcher-assets/group.png",
  rooms: "/launcher-assets/room.png",
};
const TOUR_IDS: Record<string, string> = {
  settings: "tour-sidebar-settings",
  mods: "tour-sidebar-mods",
  modpacks: "tour-sidebar-modpacks",
};

export type SidebarPosition = "left" | "right" | "top" | "bottom";
export const sidebarPosition = (v: unknown): SidebarPosition => (v === "right" || v === "top" || v === "bottom" ? v : "left");

export interface SidebarProps {
  order: TabId[];
  active: TabId;
  /** A main entry was clicked (navigate); fixed entries are activated. */
  onSelect: (tab: TabId) => void;
  onActivate?: (tab: TabId) => void;
  position?: SidebarPosition;
  pinned?: ProfileSummary[];
  onLaunchPinned?: (profile: ProfileSummary) => void;
  onPinnedMenu?: (profile: ProfileSummary, x: number, y: number) => void;
  splitPossible?: boolean;
  layout?: SplitLayout | null;
  onClosePane?: (pane: "primary" | "secondary") => void;
  onDragPress?: (tab: MainTab, e: ReactPointerEvent) => void;
}

function Indicator({ active, position }: { active: TabId; position: SidebarPosition }) {
  const bar = useRef<HTMLSpanElement>(null);
  const [style, setStyle] = useState<React.CSSProperties | null>(null);
  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      const root = bar.current?.parentElement;
      const el = root?.querySelector<HTMLElement>(`[data-tab="${active}"]`);
      if (!root || !el) return setStyle(null);
      const r = root.getBoundingClientRect();
      const b = el.getBoundingClientRect();
      if (position === "left" || position === "right") {
        setStyle({ top: b.top - r.top + root.scrollTop + (b.height - 32) / 2, height: 32, [position]: 0 });
      } else {
        setStyle({ left: b.left - r.left + root.scrollLeft, width: Math.max(24, b.width), [position]: 0 });
      }
    };
    const onResize = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener("resize", onResize);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
  }, [active, position]);
  // Invisible until first measured.
  return <span ref={bar} className={`sidebar-indicator sidebar-indicator-${position}`} style={style ?? { visibility: "hidden" }} aria-hidden="true" />;
}

export function Sidebar(p: SidebarProps) {
  const t = useTranslator();
  const position = p.position ?? "left";
  const vertical = position === "left" || position === "right";
  const layout = p.layout ?? null;
  const entry = (tab: TabId, titleKey: string, main: boolean) => {
    const isActive = tab === p.active;
    const inPane = main && layout && (layout.primary === tab || layout.secondary === tab) && !isActive;
    const label = t(titleKey);
    const title = main && p.splitPossible ? t("app.splitView.dragHint", { tab: label }) : label;
    const iconClasses = [
      "sidebar-icon",
      isActive ? "sidebar-icon-active" : "",
      main && p.splitPossible ? "sidebar-icon-splittable" : "",
      inPane ? "sidebar-icon-split-pane" : "",
    ]
      .filter(Boolean)
      .join(" ");
    return (
      <div key={tab} className="sidebar-entry group">
        <button
          type="button"
          data-tab={tab}
          data-tour-id={TOUR_IDS[tab]}
          aria-current={isActive ? "page" : undefined}
          aria-label={label}
          title={title}
          className={`sidebar-item ${isActive ? "sidebar-item-active" : ""}`}
          onClick={() => (main ? p.onSelect(tab) : (p.onActivate ?? p.onSelect)(tab))}
          onPointerDown={main && p.onDragPress ? (e) => p.onDragPress!(tab as MainTab, e) : undefined}
        >
          <span className={iconClasses}>
            {tab === "accounts" ? (
              <svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true">
                <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="1.6" />
                <circle cx="12" cy="10" r="3.4" fill="currentColor" />
                <path d="M5.8 18.4c1.4-2.5 3.6-3.8 6.2-3.8s4.8 1.3 6.2 3.8" fill="none" stroke="currentColor" strokeWidth="1.6" />
              </svg>
            ) : (
              <img src={SIDEBAR_ICONS[tab]} alt="" width={20} height={20} draggable={false} />
            )}
          </span>
          <span className="sidebar-label">{label}</span>
        </button>
        {inPane && p.onClosePane ? (
          <button
            type="button"
            className={`tab-split-sidebar-close tab-split-sidebar-close-${vertical ? "vertical" : "horizontal"}`}
            aria-label={t("app.splitView.closePane")}
            title={t("app.splitView.closePane")}
            onClick={() => p.onClosePane!(layout!.primary === tab ? "primary" : "secondary")}
          >
            ✕
          </button>
        ) : null}
      </div>
    );
  };
  const main = p.order.flatMap((tab) => (screenFor(tab) ? [entry(tab, screenFor(tab)!.titleKey, true)] : []));
  const fixed = (["rooms", "friends"] as TabId[]).flatMap((tab) => (screenFor(tab) ? [entry(tab, screenFor(tab)!.titleKey, false)] : []));
  return (
    <nav className={`sidebar sidebar-${position} ${vertical ? "sidebar-vertical" : "sidebar-horizontal"} custom-scrollbar`} data-tour-id="tour-sidebar">
      <Indicator active={p.active} position={position} />
      {main}
      {(p.pinned ?? []).slice(0, 3).map((profile) => (
        <div key={`pin-${profile.id}`} className="sidebar-entry group">
          <button
            type="button"
            className="sidebar-item sidebar-pinned"
            data-pinned={profile.id}
            aria-label={profile.name}
            title={profile.name}
            onClick={() => p.onLaunchPinned?.(profile)}
            onContextMenu={(e) => {
              e.preventDefault();
              p.onPinnedMenu?.(profile, e.clientX, e.clientY);
            }}
          >
            <span className="sidebar-icon sidebar-pinned-icon">
              <ProfileAvatar profile={profile} className="mp-avatar sidebar-pinned-avatar" />
              <span className="sidebar-pinned-play" aria-hidden="true">▶</span>
            </span>
            <span className="sidebar-label">{profile.name}</span>
          </button>
        </div>
      ))}
      <span className="sidebar-separator" aria-hidden="true" />
      {fixed}
      {screenFor("accounts") ? entry("accounts", "app.accounts.sidebarTooltip", false) : null}
    </nav>
  );
}

export const MOVABLE_TABS: TabId[] = ["play", "settings", "mods", "modpacks"];

/** The stored order of the four movable tabs, filled up with any that are missing. */
export function sidebarOrderFrom(value: unknown): TabId[] {
  // An order holding anything but the movable tabs is not this launcher's: the default applies.
  if (!Array.isArray(value) || !value.every((v) => MOVABLE_TABS.includes(v as TabId))) return MOVABLE_TABS.slice();
  const seen = value.filter((v, i): v is TabId => value.indexOf(v) === i);
  return [...seen, ...MOVABLE_TABS.filter((tab) => !seen.includes(tab))];
}

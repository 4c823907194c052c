// Split view: two main tabs side by side, the divider between them, and the drag of a sidebar entry
// into the work area with its ghost and drop overlay.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode, type RefObject } from "react";
import { useTranslator } from "../state/contexts";
import { dragStarted, zoneAt, type MainTab, type SplitLayout, type Zone } from "../state/navigationLogic";
import { clampRatio } from "../state/navigationLogic";

export interface TabDrag {
  tab: MainTab;
  x: number;
  y: number;
  zone: Zone | null;
  active: boolean;
}

/**
 * The drag of a main sidebar entry: a press records it, a move past 8 px makes it active, a release
 * drops it on the zone under the pointer. Only the pressing pointer counts.
 */
export function useTabDrag(workArea: RefObject<HTMLElement | null>, enabled: boolean, onDrop: (tab: MainTab, zone: Zone) => void) {
  const [drag, setDrag] = useState<TabDrag | null>(null);
  const stop = useRef<() => void>(() => undefined);
  const justDropped = useRef(false);
  const zoneOf = (x: number, y: number) => {
    const box = workArea.current?.getBoundingClientRect();
    return box ? zoneAt(x - box.left, y - box.top, box.width, box.height) : "center";
  };
  useEffect(() => () => stop.current(), []);

  const press = useCallback(
    (tab: MainTab, e: ReactPointerEvent) => {
      if (!enabled || e.button !== 0) return;
      stop.current();
      const start = { x: e.clientX, y: e.clientY, id: e.pointerId };
      let current: TabDrag = { tab, x: start.x, y: start.y, zone: null, active: false };
      const move = (ev: PointerEvent) => {
        if (ev.pointerId !== start.id) return;
        const active = current.active || dragStarted(ev.clientX - start.x, ev.clientY - start.y);
        current = { tab, x: ev.clientX, y: ev.clientY, active, zone: active ? zoneOf(ev.clientX, ev.clientY) : null };
        if (active) setDrag(current);
      };
      const end = (ev: PointerEvent) => {
        if (ev.pointerId !== start.id) return;
        detach();
        setDrag(null);
        if (!current.active) return;
        justDropped.current = true;
        onDrop(tab, current.zone ?? zoneOf(ev.clientX, ev.clientY));
      };
      const detach = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", end);
        window.removeEventListener("pointercancel", end);
        stop.current = () => undefined;
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", end);
      window.addEventListener("pointercancel", end);
      stop.current = detach;
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [enabled, onDrop],
  );

  /** True once after a completed drop: the click that follows it only clears the mark. */
  const consumeDropMark = useCallback(() => {
    const was = justDropped.current;
    justDropped.current = false;
    return was;
  }, []);
  return { drag, press, consumeDropMark };
}

const ZONES: Zone[] = ["left", "right", "top", "bottom", "center"];

export function DropOverlay({ drag, icon }: { drag: TabDrag | null; icon: (tab: MainTab) => string }) {
  const t = useTranslator();
  if (!drag?.active) return null;
  return (
    <>
      <div className="tab-split-overlay" aria-hidden="true">
        {ZONES.map((z) => (
          <div key={z} className={`tab-split-zone tab-split-zone-${z} ${drag.zone === z ? "tab-split-zone-active" : ""}`} data-zone={z}>
            {drag.zone === z ? <span className="tab-split-zone-label">{t(`app.splitView.zones.${z}`)}</span> : null}
          </div>
        ))}
      </div>
      <div className="tab-drag-ghost" style={{ left: drag.x, top: drag.y }} aria-hidden="true">
        <img src={icon(drag.tab)} alt="" width={22} height={22} draggable={false} className="tab-drag-ghost-icon" />
      </div>
    </>
  );
}

export function SplitPanes({
  layout,
  render,
  onFocus,
  onClose,
  onRatio,
}: {
  layout: SplitLayout;
  render: (tab: MainTab) => ReactNode;
  onFocus: (pane: "primary" | "secondary") => void;
  onClose: (pane: "primary" | "secondary") => void;
  onRatio: (ratio: number) => void;
}) {
  const t = useTranslator();
  const box = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState(false);
  const start = useRef<{ fraction: number; ratio: number } | null>(null);
  const horizontal = layout.direction === "horizontal";
  const fractionOf = (e: ReactPointerEvent) => {
    const r = box.current?.getBoundingClientRect();
    const length = r ? (horizontal ? r.width : r.height) : 0;
    if (!r || length === 0) return layout.ratio;
    return ((horizontal ? e.clientX - r.left : e.clientY - r.top) / length);
  };
  const pane = (which: "primary" | "secondary") => (
    <section
      key={which}
      className={`tab-split-pane ${layout.focused === which ? "" : "tab-split-pane-inactive"}`.trim()}
      data-pane={which}
      data-tab-pane={layout[which]}
      style={{ flex: `${which === "primary" ? layout.ratio : 1 - layout.ratio} 1 0%` }}
      onPointerDownCapture={() => onFocus(which)}
    >
      <div className="tab-split-pane-inner">{render(layout[which])}</div>
      <button
        type="button"
        className="tab-split-pane-close"
        aria-label={t("app.splitView.closePane")}
        title={t("app.splitView.closePane")}
        onPointerDownCapture={(e) => e.stopPropagation()}
        onClick={() => onClose(which)}
      >
        ✕
      </button>
    </section>
  );
  return (
    <div ref={box} className={`tab-split-main tab-split-main-${layout.direction}`}>
      {pane("primary")}
      <div
        role="separator"
        aria-orientation={horizontal ? "vertical" : "horizontal"}
        aria-valuenow={Math.round(layout.ratio * 100)}
        aria-valuemin={22}
        aria-valuemax={78}
        tabIndex={0}
        className={`tab-split-divider tab-split-divider-${layout.direction} ${dragging ? "tab-split-divider-dragging" : ""}`.trim()}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          start.current = { fraction: fractionOf(e), ratio: layout.ratio };
          setDragging(true);
        }}
        onPointerMove={(e) => {
          if (!start.current) return;
          onRatio(clampRatio(start.current.ratio + (fractionOf(e) - start.current.fraction)));
        }}
        onPointerUp={() => {
          start.current = null;
          setDragging(false);
        }}
        onPointerCancel={() => {
          start.current = null;
          setDragging(false);
        }}
        onKeyDown={(e) => {
          const step = e.key === (horizontal ? "ArrowLeft" : "ArrowUp") ? -0.02 : e.key === (horizontal ? "ArrowRight" : "ArrowDown") ? 0.02 : 0;
          if (step) {
            e.preventDefault();
            onRatio(clampRatio(layout.ratio + step));
          }
        }}
      />
      {pane("secondary")}
    </div>
  );
}

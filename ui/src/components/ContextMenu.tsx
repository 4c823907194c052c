// A menu at a point (right click), and its items.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useArrowFocus } from "./usePopover";

/** Keeps a menu of the given size 8 px inside the window. */
export function placeMenu(
  x: number,
  y: number,
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { x: number; y: number } {
  const fit = (pos: number, size: number, limit: number) => {
    let p = pos;
    if (p + size > limit - 8) p = Math.max(8, limit - size - 8);
    return p < 8 ? 8 : p;
  };
  return { x: fit(x, width, windowWidth), y: fit(y, height, windowHeight) };
}

export interface ContextMenuProps {
  x: number;
  y: number;
  onClose: () => void;
  children?: ReactNode;
  className?: string;
  zIndex?: number;
}

/** A menu at a point, kept 8 px inside the window; a click beside it or Escape closes it. */
export function ContextMenu({ x, y, onClose, children, className = "w-56", zIndex = 40 }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      // The menu takes this Escape: nothing under it closes along with it.
      e.preventDefault();
      e.stopPropagation();
      close.current();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  useLayoutEffect(() => {
    setPos(null);
    const el = menu.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPos(placeMenu(x, y, r.width, r.height, window.innerWidth, window.innerHeight));
  }, [x, y]);
  // Once placed (and visible), the menu takes the focus; the arrow keys move through its items.
  useArrowFocus(menu, pos !== null);
  return (
    <div
      className="context-menu-layer"
      style={{ zIndex }}
      onClick={onClose}
      onContextMenu={(e) => {
        e.preventDefault();
        onClose();
      }}
    >
      <div
        ref={menu}
        role="menu"
        className={`glass-popover context-menu ${className}`}
        style={{ left: pos?.x ?? x, top: pos?.y ?? y, zIndex: zIndex + 10, visibility: pos ? "visible" : "hidden" }}
        onClick={(e) => e.stopPropagation()}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
        }}
      >
        {children}
      </div>
    </div>
  );
}

export function ContextMenuItem({
  icon,
  danger = false,
  disabled = false,
  onSelect,
  children,
}: {
  icon?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" role="menuitem" className={`context-menu-item ${danger ? "is-danger" : ""}`} disabled={disabled} onClick={onSelect}>
      {icon}
      <span>{children}</span>
    </button>
  );
}

import { useEffect, useRef, type RefObject } from "react";

type Root = RefObject<HTMLElement | null>;

/**
 * Closes an open popover on a pointer press outside `root`, on Escape, and when keyboard focus
 * moves to something outside it. `root` may be several elements (a button and a list drawn in a
 * portal): inside any of them counts as inside. When it closes with the focused item gone with it
 * (Escape, or a choice that closes the list), focus goes back to `opener`, the control that opened it.
 */
export function usePopoverDismiss(root: Root | readonly Root[], open: unknown, close: () => void, opener?: Root) {
  const onClose = useRef(close);
  onClose.current = close;
  const roots = useRef(root);
  roots.current = root;
  useEffect(() => {
    if (!open) return;
    const elements = () => {
      const r = roots.current;
      return ("current" in r ? [r] : r).map((x) => x.current).filter((x): x is HTMLElement => x !== null);
    };
    const inside = (node: EventTarget | null) => node instanceof Node && elements().some((el) => el.contains(node));
    const onDown = (e: PointerEvent) => {
      if (!inside(e.target)) onClose.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      // A dialog opened above the popover (one that does not hold it) handles its own Escape.
      const own = elements();
      const above = Array.from(document.querySelectorAll('[aria-modal="true"]')).some((m) => !own.some((el) => m.contains(el)));
      if (above) return;
      e.preventDefault();
      onClose.current();
    };
    const onFocusOut = (e: FocusEvent) => {
      // No next element means the page lost focus or the focused item went away: not a move.
      if (inside(e.target) && e.relatedTarget !== null && !inside(e.relatedTarget)) onClose.current();
    };
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusout", onFocusOut);
      // Looked at once the browser has finished moving focus: a Tab out of the popover lands
      // where it was going, while a focused item that went away leaves focus nowhere.
      const back = opener?.current;
      setTimeout(() => {
        const lost = !document.activeElement || document.activeElement === document.body;
        if (lost && back && document.contains(back)) back.focus();
      }, 0);
    };
  }, [open, opener]);
}

const MENU_ITEMS = '[role="menuitem"]:not([disabled]), [role="menuitemradio"]:not([disabled]), [role="menuitemcheckbox"]:not([disabled])';

/**
 * The arrow keys of an open menu or list: the arrow keys move the focus from item to item
 * (wrapping), Home and End to the first and last. `focus` says where the focus goes when it opens:
 * "first" item (a menu), the "selected" option or else the first (a list box), or "none" (a list
 * under a search field, which keeps the focus until an arrow key moves it in). Escape and clicks
 * outside are `usePopoverDismiss`'s.
 */
export function useArrowFocus(container: Root, open: unknown, { items = MENU_ITEMS, focus = "first" }: { items?: string; focus?: "first" | "selected" | "none" } = {}) {
  useEffect(() => {
    const el = container.current;
    if (!open || !el) return;
    const list = () => Array.from(el.querySelectorAll<HTMLElement>(items));
    if (focus === "selected") (el.querySelector<HTMLElement>('[aria-selected="true"]') ?? list()[0])?.focus();
    else if (focus === "first") list()[0]?.focus();
    const onKey = (e: KeyboardEvent) => {
      const all = list();
      if (all.length === 0) return;
      const at = all.indexOf(document.activeElement as HTMLElement);
      let next: number | null = null;
      if (e.key === "ArrowDown") next = (at + 1) % all.length;
      else if (e.key === "ArrowUp") next = at < 0 ? all.length - 1 : (at - 1 + all.length) % all.length;
      else if (e.key === "Home" && at >= 0) next = 0;
      else if (e.key === "End" && at >= 0) next = all.length - 1;
      if (next === null) return;
      e.preventDefault();
      all[next].focus();
    };
    el.addEventListener("keydown", onKey);
    return () => el.removeEventListener("keydown", onKey);
  }, [container, open, items, focus]);
}

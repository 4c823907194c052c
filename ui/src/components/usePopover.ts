import { useEffect, useRef, type RefObject } from "react";

/**
 * Closes an open popover on a pointer press outside `root`, on Escape, and when keyboard focus
 * moves to something outside it. When it closes with the focused item gone with it (Escape, or a
 * choice that closes the list), focus goes back to `opener`, the control that opened it.
 */
export function usePopoverDismiss(
  root: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
  opener?: RefObject<HTMLElement | null>,
) {
  const onClose = useRef(close);
  onClose.current = close;
  useEffect(() => {
    if (!open) return;
    const inside = (node: EventTarget | null) => node instanceof Node && Boolean(root.current?.contains(node));
    const onDown = (e: PointerEvent) => {
      if (!inside(e.target)) onClose.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      // A dialog opened above the popover handles its own Escape.
      if (document.querySelector('[aria-modal="true"]')) return;
      e.preventDefault();
      onClose.current();
    };
    const onFocusOut = (e: FocusEvent) => {
      // No next element means the page lost focus or the focused item went away: not a move.
      if (e.relatedTarget !== null && !inside(e.relatedTarget)) onClose.current();
    };
    const el = root.current;
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("keydown", onKey);
    el?.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("keydown", onKey);
      el?.removeEventListener("focusout", onFocusOut);
      // Looked at once the browser has finished moving focus: a Tab out of the popover lands
      // where it was going, while a focused item that went away leaves focus nowhere.
      const back = opener?.current;
      setTimeout(() => {
        const lost = !document.activeElement || document.activeElement === document.body;
        if (lost && back && document.contains(back)) back.focus();
      }, 0);
    };
  }, [root, open, opener]);
}

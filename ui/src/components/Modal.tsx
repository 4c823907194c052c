import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { useOptionalTranslator } from "../state/contexts";

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The open focus traps, the last opened last: only it answers Tab (a dialog over a dialog). */
const trapStack: object[] = [];

/**
 * Keeps keyboard focus inside an open dialog: focus moves in when it opens, Tab and Shift+Tab wrap
 * around its controls, and focus returns to what had it before when the dialog closes. When that
 * control went away meanwhile (a menu item whose menu closed), `returnTo` names where focus goes.
 */
export function useFocusTrap(box: RefObject<HTMLElement | null>, open: boolean, returnTo?: () => HTMLElement | null | undefined) {
  const fallback = useRef(returnTo);
  fallback.current = returnTo;
  useEffect(() => {
    if (!open) return;
    const me = {};
    trapStack.push(me);
    const before = document.activeElement as HTMLElement | null;
    const items = () => [...(box.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])].filter((el) => el.getClientRects().length > 0 || el === document.activeElement);
    const first = items()[0];
    (first ?? box.current)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Tab" || !box.current || trapStack[trapStack.length - 1] !== me) return;
      const list = items();
      if (list.length === 0) {
        e.preventDefault();
        box.current.focus();
        return;
      }
      const at = list.indexOf(document.activeElement as HTMLElement);
      const outside = !box.current.contains(document.activeElement);
      if (e.shiftKey && (at <= 0 || outside)) {
        e.preventDefault();
        list[list.length - 1].focus();
      } else if (!e.shiftKey && (at === list.length - 1 || outside)) {
        e.preventDefault();
        list[0].focus();
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      trapStack.splice(trapStack.lastIndexOf(me), 1);
      if (before && before !== document.body && document.contains(before)) before.focus();
      else fallback.current?.()?.focus();
    };
  }, [box, open]);
}

/** The Escape handlers of the open dialogs, the last opened last: only it answers the key. */
const escapeStack: Array<{ current: () => void }> = [];

/**
 * Calls `onEscape` on the Escape key while `open` holds. With dialogs stacked, only the one opened
 * last closes; the one under it answers the next Escape.
 */
export function useEscapeKey(open: boolean, onEscape: () => void) {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!open) return;
    escapeStack.push(handler);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || escapeStack[escapeStack.length - 1] !== handler) return;
      e.preventDefault();
      handler.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      const at = escapeStack.lastIndexOf(handler);
      if (at >= 0) escapeStack.splice(at, 1);
    };
  }, [open]);
}

export interface ModalProps {
  open: boolean;
  title?: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  closeDisabled?: boolean;
  closeLabel?: string;
  maxWidthClassName?: string;
}

export function Modal({
  open,
  title,
  subtitle,
  onClose,
  children,
  footer,
  closeDisabled = false,
  closeLabel,
  maxWidthClassName = "ui-modal-width",
}: ModalProps) {
  const t = useOptionalTranslator();
  const closeText = closeLabel ?? t?.("common.close") ?? "Close";
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  useEscapeKey(open, () => {
    if (!closeDisabled) onClose();
  });

  if (!open) return null;
  return (
    <div
      className="glass-overlay ui-modal-backdrop"
      onClick={() => {
        if (!closeDisabled) onClose();
      }}
    >
      <div
        ref={box}
        tabIndex={-1}
        className={`glass-modal ui-modal ${maxWidthClassName}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="ui-modal-title"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="ui-modal-header">
          <div className="ui-modal-heading">
            <h2 id="ui-modal-title" className="ui-title">
              {title}
            </h2>
            {subtitle ? <div className="ui-meta">{subtitle}</div> : null}
          </div>
          <button
            type="button"
            className="ui-modal-close interactive-press"
            aria-label={closeText}
            title={closeText}
            disabled={closeDisabled}
            onClick={onClose}
          >
            ×
          </button>
        </div>
        <div className="ui-modal-body custom-scrollbar">{children}</div>
        {footer ? <div className="ui-modal-footer">{footer}</div> : null}
      </div>
    </div>
  );
}

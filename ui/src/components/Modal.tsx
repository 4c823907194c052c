import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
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
    const preferred = box.current?.querySelector<HTMLElement>("[data-autofocus]:not([disabled])");
    const first = preferred ?? items()[0];
    (first ?? box.current)?.focus();
    // A focused control that turns disabled or leaves the page drops the focus onto the body,
    // from where Tab and Enter would reach the page behind; the dialog takes it back.
    const regain = () => {
      const now = document.activeElement as HTMLElement | null;
      if (!box.current || trapStack[trapStack.length - 1] !== me) return;
      if (!now || now === document.body || (box.current.contains(now) && (now as HTMLButtonElement).disabled)) (items()[0] ?? box.current).focus();
    };
    const onFocusOut = (e: FocusEvent) => {
      if (!e.relatedTarget) queueMicrotask(regain);
    };
    box.current?.addEventListener("focusout", onFocusOut);
    const watch = new MutationObserver(regain);
    if (box.current) watch.observe(box.current, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Tab" || !box.current || trapStack[trapStack.length - 1] !== me) return;
      const list = items();
      if (list.length === 0) {
        e.preventDefault();
        box.current.focus();
        return;
      }
      const at = list.indexOf(document.activeElement as HTMLElement);
      // Focus on the box itself or on a control that was disabled meanwhile counts as outside.
      const outside = !box.current.contains(document.activeElement) || at < 0;
      if (e.shiftKey && (at <= 0 || outside)) {
        e.preventDefault();
        list[list.length - 1].focus();
      } else if (!e.shiftKey && (at === list.length - 1 || outside)) {
        e.preventDefault();
        list[0].focus();
      }
    };
    document.addEventListener("keydown", onKey, true);
    const boxAtOpen = box.current;
    return () => {
      document.removeEventListener("keydown", onKey, true);
      boxAtOpen?.removeEventListener("focusout", onFocusOut);
      watch.disconnect();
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

/**
 * Where dialogs are drawn: the element marked "data-dialog-root" (the main screen), so that a
 * transform kept by a tab's animation cannot make a dialog's fixed backdrop cover only that tab,
 * and the screen's own variables (the accent colour) still reach it.
 */
function useDialogRoot(open: boolean): HTMLElement | null {
  const [root, setRoot] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (open) setRoot(document.querySelector<HTMLElement>("[data-dialog-root]") ?? document.body);
  }, [open]);
  return open ? root : null;
}

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  /** While true, neither Escape nor a click beside the box closes it. */
  closeDisabled?: boolean;
  role?: "dialog" | "alertdialog";
  /** The id of the element that names the dialog; else `label` names it. */
  labelledBy?: string;
  label?: string;
  className?: string;
  backdropClassName?: string;
  style?: CSSProperties;
  /** False leaves the keyboard where it is (a dialog the product tour opened beside its card). */
  trapFocus?: boolean;
  /** Where focus goes on closing when the control that opened the dialog is gone. */
  returnFocusTo?: () => HTMLElement | null | undefined;
  testId?: string;
  children?: ReactNode;
}

/**
 * The one dialog: a backdrop over the whole window with a box that holds the keyboard. Focus moves
 * into the box when it opens (to the control marked "data-autofocus", else the first usable one),
 * Tab stays inside, Escape closes, focus goes back to where it was, and nothing behind the backdrop
 * can be clicked: a click beside the box only closes it.
 */
export function Dialog({
  open,
  onClose,
  closeDisabled = false,
  role = "dialog",
  labelledBy,
  label,
  className = "",
  backdropClassName = "ui-modal-backdrop",
  style,
  trapFocus = true,
  returnFocusTo,
  testId,
  children,
}: DialogProps) {
  const root = useDialogRoot(open);
  const box = useRef<HTMLDivElement>(null);
  const downInBox = useRef(false);
  useFocusTrap(box, root !== null && trapFocus, returnFocusTo);
  useEscapeKey(open, () => {
    if (!closeDisabled) onClose();
  });
  if (!root) return null;
  return createPortal(
    <div
      className={`glass-overlay ${backdropClassName}`}
      style={style}
      onMouseDown={(e) => {
        downInBox.current = e.target !== e.currentTarget;
      }}
      onClick={(e) => {
        e.stopPropagation();
        // A press that began inside the box (a text selection dragged out) does not close it.
        if (e.target === e.currentTarget && !downInBox.current && !closeDisabled) onClose();
        downInBox.current = false;
      }}
      onContextMenu={(e) => e.stopPropagation()}
    >
      <div
        ref={box}
        tabIndex={-1}
        className={className}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={labelledBy ? undefined : label}
        data-testid={testId}
      >
        {children}
      </div>
    </div>,
    root,
  );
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
  return (
    <Dialog open={open} onClose={onClose} closeDisabled={closeDisabled} labelledBy="ui-modal-title" className={`glass-modal ui-modal ${maxWidthClassName}`}>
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
    </Dialog>
  );
}

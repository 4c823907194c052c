import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useTranslator } from "../state/contexts";
import { iconForNotification, toastColours, type Toast } from "./notifications";

/** A button inside a toast: pressing it does not also dismiss the toast as a press on the toast does. */
function ToastButton({ className, testId, onPress, children }: { className: string; testId: string; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={className}
      data-testid={testId}
      onClick={(e) => {
        e.stopPropagation();
        onPress();
      }}
      onKeyDown={(e) => e.stopPropagation()}
    >
      {children}
    </button>
  );
}

/**
 * A toast's text: at most three lines; a longer text gets a button that shows all of it (and keeps
 * the toast until it is dismissed), the text itself unchanged.
 */
function ToastMessage({ message, onExpand }: { message: string; onExpand: () => void }) {
  const t = useTranslator();
  const box = useRef<HTMLSpanElement>(null);
  const [clipped, setClipped] = useState(false);
  const [expanded, setExpanded] = useState(false);
  useLayoutEffect(() => {
    const el = box.current;
    if (el && !expanded) setClipped(el.scrollHeight > el.clientHeight + 1);
  }, [message, expanded]);
  return (
    <span className="toast-text">
      <span ref={box} className={`toast-message ${expanded ? "is-expanded custom-scrollbar" : ""}`.trim()} data-testid="toast-message">
        {message}
      </span>
      {clipped && !expanded ? (
        <ToastButton
          className="toast-more"
          testId="toast-more"
          onPress={() => {
            setExpanded(true);
            onExpand();
          }}
        >
          {t("common.showAll")}
        </ToastButton>
      ) : null}
    </span>
  );
}

export function ToastStack({
  toasts,
  onDismiss,
  onEntered,
  onHold,
}: {
  toasts: Toast[];
  onDismiss: (id: string) => void;
  onEntered: (id: string) => void;
  /** Keeps a toast until it is dismissed (its text is being read). */
  onHold: (id: string) => void;
}) {
  if (toasts.length === 0) return null;
  return (
    <div className="toast-column" aria-live="polite">
      {toasts.map((toast) => {
        const colours = toastColours(toast.kind, toast.colorMsg);
        const motion = toast.leaving
          ? "animate-notification-slide-out"
          : toast.entered
            ? ""
            : "animate-notification-slide-in";
        return (
          <div
            key={toast.id}
            role="status"
            tabIndex={0}
            data-kind={toast.kind ?? ""}
            data-leaving={toast.leaving ? "true" : "false"}
            className={`toast ${colours.className} ${motion}`.trim()}
            style={colours.style}
            onClick={() => onDismiss(toast.id)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onDismiss(toast.id);
              }
            }}
            onAnimationEnd={(e) => {
              if (e.target === e.currentTarget && e.animationName === "notification-slide-down") onEntered(toast.id);
            }}
          >
            <span className="toast-icon">
              <img src={iconForNotification(toast.iconMsg, toast.kind)} alt="" width={18} height={18} draggable={false} />
            </span>
            <ToastMessage message={toast.message} onExpand={() => onHold(toast.id)} />
            {toast.action ? (
              <ToastButton
                className="toast-more toast-action"
                testId="toast-action"
                onPress={() => {
                  toast.action?.run();
                  onDismiss(toast.id);
                }}
              >
                {toast.action.label}
              </ToastButton>
            ) : null}
            {toast.count > 1 ? <span className="toast-count">×{toast.count}</span> : null}
          </div>
        );
      })}
    </div>
  );
}

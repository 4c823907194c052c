import { iconForNotification, toastColours, type Toast } from "./notifications";

export function ToastStack({
  toasts,
  onDismiss,
  onEntered,
}: {
  toasts: Toast[];
  onDismiss: (id: string) => void;
  onEntered: (id: string) => void;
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
            <span className="toast-message">{toast.message}</span>
            {toast.count > 1 ? <span className="toast-count">×{toast.count}</span> : null}
          </div>
        );
      })}
    </div>
  );
}

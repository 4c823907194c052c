import { useEffect, type ReactNode } from "react";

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
  closeLabel = "Close",
  maxWidthClassName = "ui-modal-width",
}: ModalProps) {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !closeDisabled) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, closeDisabled, onClose]);

  if (!open) return null;
  return (
    <div
      className="glass-overlay ui-modal-backdrop"
      onClick={() => {
        if (!closeDisabled) onClose();
      }}
    >
      <div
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
            aria-label={closeLabel}
            title={closeLabel}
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

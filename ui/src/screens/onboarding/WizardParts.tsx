// The wizard's small pieces: a selectable card, the logo and the back link.
import type { KeyboardEvent, ReactNode } from "react";

/** A panel that acts as a button when it has an action. */
export function SelectableCard({ selected = false, disabled = false, onSelect, children, testId }: { selected?: boolean; disabled?: boolean; onSelect?: () => void; children: ReactNode; testId?: string }) {
  const act = () => !disabled && onSelect?.();
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      act();
    }
  };
  return (
    <div
      className={`glass-inset wizard-card ${selected ? "is-selected" : ""} ${disabled ? "is-disabled" : ""} ${onSelect ? "is-action" : ""}`}
      role={onSelect ? "button" : undefined}
      tabIndex={onSelect && !disabled ? 0 : undefined}
      aria-pressed={onSelect ? selected : undefined}
      aria-disabled={disabled || undefined}
      onClick={act}
      onKeyDown={onSelect ? onKey : undefined}
      data-testid={testId}
    >
      {children}
    </div>
  );
}

export function Logo({ large }: { large?: boolean }) {
  return (
    <div className={`glass-panel wizard-logo ${large ? "wizard-logo-large" : ""}`}>
      <img src="/launcher-assets/icon.png" alt="" draggable={false} />
    </div>
  );
}

export const BackLink = ({ label, onClick, disabled }: { label: string; onClick: () => void; disabled?: boolean }) => (
  <button type="button" className="wizard-back-link" onClick={onClick} disabled={disabled} data-testid="wizard-back">
    ← {label}
  </button>
);

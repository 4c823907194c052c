import type { ReactNode } from "react";

export interface EmptyStateProps {
  icon?: ReactNode;
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  className?: string;
  compact?: boolean;
}

export function EmptyState({ icon, title, description, action, className = "", compact = false }: EmptyStateProps) {
  return (
    <div className={`glass-inset ui-empty ${compact ? "ui-empty-compact" : ""} ${className}`.trim()}>
      {icon ? <div className="glass-control ui-empty-icon">{icon}</div> : null}
      {title ? <div className="ui-title ui-empty-title">{title}</div> : null}
      {description ? <div className="ui-meta">{description}</div> : null}
      {action ? <div className="ui-empty-actions">{action}</div> : null}
    </div>
  );
}

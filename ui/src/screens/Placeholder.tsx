import type { ReactNode } from "react";

/** The frame of a tab whose screen is still to come. */
export function TabPlaceholder({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="tab-pane-fill tab-placeholder">
      <div className="glass-panel tab-placeholder-card">
        <h1 className="ui-title">{title}</h1>
        {children}
      </div>
    </div>
  );
}

// The open list of one of the Modpacks tab's drop-downs: one row per option, the chosen one marked.
import type { ReactNode } from "react";

export interface DropdownOption {
  value: string;
  /** Shown after the value: a channel, a version type. */
  extra?: ReactNode;
}

export function DropdownList({ options, selected, before, onPick }: {
  options: readonly DropdownOption[];
  selected: string;
  /** A line above the rows: loading, or that there is nothing to choose. */
  before?: ReactNode;
  onPick: (value: string) => void;
}) {
  return (
    <div className="glass-popover mp-dropdown-list custom-scrollbar" role="listbox">
      {before}
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="option"
          aria-selected={o.value === selected}
          className={`mp-dropdown-item ${o.value === selected ? "is-on" : ""}`}
          onClick={() => onPick(o.value)}
        >
          <span>{o.value}</span>
          {o.extra}
        </button>
      ))}
    </div>
  );
}

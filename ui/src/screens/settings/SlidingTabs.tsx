import { useRef, useState } from "react";
import { useResizeMeasure } from "../../components/useResizeMeasure";

/** A bar of buttons with a highlight that slides under the active one. */
export function SlidingTabs<T extends string>({
  items,
  active,
  onSelect,
  label,
  className = "",
}: {
  items: readonly { id: T; label: string }[];
  active: T;
  onSelect: (id: T) => void;
  label: string;
  className?: string;
}) {
  const refs = useRef(new Map<T, HTMLButtonElement>());
  const [pill, setPill] = useState<{ left: number; width: number } | null>(null);
  useResizeMeasure(() => {
    const el = refs.current.get(active);
    if (el) setPill({ left: el.offsetLeft, width: el.offsetWidth });
  }, [active, items]);
  return (
    <div className={`glass-control settings-tabs ${className}`.trim()} role="tablist" aria-label={label}>
      {pill ? <span className="settings-tabs-pill" style={{ left: pill.left, width: pill.width }} aria-hidden="true" /> : null}
      {items.map((item) => (
        <button
          key={item.id}
          ref={(el) => {
            if (el) refs.current.set(item.id, el);
            else refs.current.delete(item.id);
          }}
          type="button"
          role="tab"
          aria-selected={item.id === active}
          data-subtab={item.id}
          className={item.id === active ? "is-on" : ""}
          onClick={() => {
            if (item.id !== active) onSelect(item.id);
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}


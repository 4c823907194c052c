// The catalog's anchored dropdowns: a list drawn in a layer over the whole page at its button's
// bottom-left edge, following every scroll and resize, closed by Escape or a press outside.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useArrowFocus, usePopoverDismiss } from "../../components";

export interface PickerOption<T extends string> {
  value: T;
  label: string;
}

export function AnchoredPicker<T extends string>({
  id,
  label,
  shown,
  options,
  value,
  onChoose,
  locked,
  lockedHint,
  canOpen = true,
}: {
  id: string;
  label: string;
  shown: ReactNode;
  options: readonly PickerOption<T>[];
  value: T;
  onChoose(value: T): void;
  locked: boolean;
  lockedHint: string;
  canOpen?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const named = useId();
  const button = useRef<HTMLButtonElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number; minWidth: number } | null>(null);

  useEffect(() => {
    if (locked) setOpen(false);
  }, [locked]);

  useLayoutEffect(() => {
    if (!open) return;
    const measure = () => {
      const r = button.current?.getBoundingClientRect();
      if (r) setPlace({ top: r.bottom + 4, left: r.left, minWidth: r.width });
    };
    measure();
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, [open]);

  // The list lives in a portal: a press inside either the button or the list counts as inside.
  usePopoverDismiss([root, list], open, () => setOpen(false), button);

  useArrowFocus(list, open && place !== null, { items: '[role="option"]', focus: "selected" });

  const choose = (v: T) => {
    onChoose(v);
    setOpen(false);
    button.current?.focus();
  };

  return (
    <div ref={root} className="mods-picker-root">
      <button
        ref={button}
        type="button"
        className={`glass-control mods-picker ${locked ? "mods-picker-locked" : ""}`}
        data-picker={id}
        aria-labelledby={`${named}-label ${named}-value`}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-disabled={locked || !canOpen}
        title={locked ? lockedHint : label}
        onClick={() => {
          if (!locked && canOpen) setOpen((o) => !o);
        }}
      >
        <span id={`${named}-label`} hidden>
          {label}
        </span>
        <span id={`${named}-value`} className="mods-picker-value">
          {shown}
        </span>
        <span aria-hidden="true">{open ? "▴" : "▾"}</span>
      </button>
      {open && place
        ? createPortal(
            <ul
              ref={list}
              role="listbox"
              aria-label={label}
              className="glass-popover mods-picker-list custom-scrollbar"
              data-picker-list={id}
              style={{ top: place.top, left: place.left, minWidth: place.minWidth }}
            >
              {options.map((o) => (
                <li key={o.value} role="none">
                  <button type="button" role="option" aria-selected={o.value === value} className="mods-picker-option" onClick={() => choose(o.value)}>
                    {o.label}
                  </button>
                </li>
              ))}
            </ul>,
            document.body,
          )
        : null}
    </div>
  );
}

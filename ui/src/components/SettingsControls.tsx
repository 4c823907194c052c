// The small form controls of the Settings tab.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

export function SettingsCard({ title, children }: { title: ReactNode; children?: ReactNode }) {
  return (
    <section className="glass-panel settings-card">
      <h3 className="ui-section">{title}</h3>
      <div className="settings-card-body">{children}</div>
    </section>
  );
}

export interface SettingsToggleProps {
  label: ReactNode;
  value: boolean;
  onChange: (value: boolean) => void;
  yesLabel?: string;
  noLabel?: string;
}

export function SettingsToggle({ label, value, onChange, yesLabel = "Yes", noLabel = "No" }: SettingsToggleProps) {
  const yes = useRef<HTMLButtonElement>(null);
  const no = useRef<HTMLButtonElement>(null);
  const [pill, setPill] = useState({ left: 0, width: 0 });
  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      const el = value ? yes.current : no.current;
      if (el) setPill({ left: el.offsetLeft, width: el.offsetWidth });
    };
    const onResize = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener("resize", onResize);
    // The buttons change size without the window: another language's labels, a font that loads.
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(onResize) : null;
    for (const el of [yes.current, no.current]) if (el) observer?.observe(el);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
      observer?.disconnect();
    };
  }, [value, yesLabel, noLabel]);
  return (
    <div className="settings-row">
      <span className="ui-body">{label}</span>
      <div className="glass-control settings-toggle" role="group">
        <span className="settings-toggle-pill" style={{ left: pill.left, width: pill.width }} aria-hidden="true" />
        <button ref={yes} type="button" aria-pressed={value} className={value ? "is-on" : ""} onClick={() => onChange(true)}>
          {yesLabel}
        </button>
        <button ref={no} type="button" aria-pressed={!value} className={!value ? "is-on" : ""} onClick={() => onChange(false)}>
          {noLabel}
        </button>
      </div>
    </div>
  );
}

const SLIDER_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp", "PageDown", "Home", "End"]);

export interface SettingsSliderProps {
  label: ReactNode;
  min: number;
  max: number;
  value: number;
  onChange: (value: number) => void;
  onChangeCommitted?: (value: number) => void;
  suffix?: string;
  right?: ReactNode;
}

export function SettingsSlider({ label, min, max, value, onChange, onChangeCommitted, suffix = "", right }: SettingsSliderProps) {
  const shown = Math.min(max, Math.max(min, value || min));
  const share = max === min ? 100 : ((shown - min) / (max - min)) * 100;
  return (
    <div className="settings-slider">
      <div className="settings-row">
        <span className="ui-body">{label}</span>
        {right ?? (
          <span className="ui-meta">
            {shown}
            {suffix}
          </span>
        )}
      </div>
      <input
        type="range"
        aria-label={typeof label === "string" ? label : undefined}
        min={min}
        max={max}
        value={shown}
        style={{
          background: `linear-gradient(to right, rgba(255,255,255,.28) ${share}%, rgba(0,0,0,.4) ${share}%)`,
        }}
        onChange={(e) => onChange(Number(e.target.value))}
        onPointerUp={(e) => onChangeCommitted?.(Number((e.target as HTMLInputElement).value))}
        // The keyboard moves the slider too; its change is committed when the key is let go.
        onKeyUp={(e) => {
          if (SLIDER_KEYS.has(e.key)) onChangeCommitted?.(Number((e.target as HTMLInputElement).value));
        }}
      />
    </div>
  );
}

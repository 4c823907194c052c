// The accent colour: a swatch that opens a popup with a hue ring, a saturation/value pad and a hex
// field. Every change is saved at once; the shell's pause folds a drag into few writes.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { TextInput } from "../../components";
import { useLanguage } from "../../state/contexts";
import { commitHexField, hsvToRgb, hueAt, parseHex, rgbToHex, rgbToHsv, type Hsv } from "./settingsLogic";

const hsvOf = (hex: string): Hsv => rgbToHsv(parseHex(hex) ?? { r: 11, g: 21, b: 48 });
const RING_STOPS = Array.from({ length: 73 }, (_, i) => `hsl(${i * 5} 95% 52%)`).join(", ");

export function AccentColorPicker({ value, onChange }: { value: string; onChange: (hex: string) => void }) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const [hexText, setHexText] = useState(value);
  useEffect(() => setHexText(value), [value]);
  const root = useRef<HTMLDivElement>(null);
  const swatch = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  // The popup opens below the swatch; near the bottom of the settings list the list scrolls so
  // the whole popup is in view instead of cut off by the window.
  useLayoutEffect(() => {
    if (!open) return;
    const reveal = () => popup.current?.scrollIntoView({ block: "nearest" });
    reveal();
    window.addEventListener("resize", reveal);
    return () => window.removeEventListener("resize", reveal);
  }, [open]);
  const drag = useRef<{ kind: "ring" | "pad"; base: Hsv } | null>(null);
  const hsv = hsvOf(value);

  // Escape, a press outside or focus leaving closes the popup.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [open]);

  const save = (next: Hsv) => onChange(rgbToHex(hsvToRgb(next)));
  const commitHex = () => {
    const next = commitHexField(hexText);
    if (next === null) setHexText(value);
    else onChange(next);
  };

  const ringMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const hue = hueAt(e.clientX - (box.left + box.width / 2), e.clientY - (box.top + box.height / 2));
    if (hue === null || !drag.current) return;
    save({ ...drag.current.base, h: hue });
  };
  const padMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || !drag.current) return;
    const s = Math.min(100, Math.max(0, ((e.clientX - box.left) / box.width) * 100));
    const v = Math.min(100, Math.max(0, 100 - ((e.clientY - box.top) / box.height) * 100));
    save({ h: drag.current.base.h, s, v });
  };
  const press = (kind: "ring" | "pad", move: (e: ReactPointerEvent<HTMLDivElement>) => void) => (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { kind, base: hsv };
    move(e);
  };
  const release = () => {
    drag.current = null;
  };

  return (
    <div
      className="settings-row settings-accent"
      data-setting="background_accent_color"
      ref={root}
      onKeyDown={(e) => {
        if (e.key === "Escape" && open) {
          e.stopPropagation();
          setOpen(false);
          swatch.current?.focus();
        }
      }}
      onBlur={(e) => {
        if (open && !root.current?.contains(e.relatedTarget as Node)) setOpen(false);
      }}
    >
      <span className="ui-body">{t("settings.launcher.accentColor.label")}</span>
      <span className="settings-field-row">
        <button
          ref={swatch}
          type="button"
          className="settings-swatch"
          style={{ background: value }}
          aria-label={t("settings.launcher.accentColor.popupTitle")}
          title={t("settings.launcher.accentColor.popupTitle")}
          aria-expanded={open}
          onClick={() => setOpen(!open)}
        />
        <span className="ui-meta">{value}</span>
      </span>
      {open ? (
        <div ref={popup} className="glass-popover settings-accent-popup" role="dialog" aria-label={t("settings.launcher.accentColor.popupTitle")}>
          <div className="settings-row">
            <span className="ui-title">{t("settings.launcher.accentColor.popupTitle")}</span>
            <button type="button" className="settings-icon-button" aria-label={t("common.close")} title={t("common.close")} onClick={() => setOpen(false)}>
              ✕
            </button>
          </div>
          <div className="settings-accent-body">
            <div
              className="settings-hue-ring"
              role="slider"
              tabIndex={0}
              aria-label={t("settings.launcher.accentColor.pickColorAria")}
              aria-valuemin={0}
              aria-valuemax={360}
              aria-valuenow={Math.round(hsv.h)}
              style={{ background: `conic-gradient(${RING_STOPS})` }}
              onPointerDown={press("ring", ringMove)}
              onPointerMove={ringMove}
              onPointerUp={release}
              onPointerCancel={release}
              onKeyDown={(e) => {
                if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
                  e.preventDefault();
                  save({ ...hsv, h: hsv.h + (e.key === "ArrowLeft" ? -3 : 3) });
                }
              }}
            >
              <span className="settings-hue-marker" style={{ transform: `rotate(${hsv.h}deg)` }} aria-hidden="true" />
              <div
                className="settings-sv-pad"
                role="group"
                aria-label={t("settings.launcher.accentColor.svPadAria")}
                title={t("settings.launcher.accentColor.svPadLabel")}
                style={{ background: `linear-gradient(to top, #000, transparent), linear-gradient(to right, #fff, hsl(${hsv.h} 100% 50%))` }}
                onPointerDown={(e) => {
                  e.stopPropagation();
                  press("pad", padMove)(e);
                }}
                onPointerMove={(e) => {
                  e.stopPropagation();
                  padMove(e);
                }}
                onPointerUp={release}
                onPointerCancel={release}
              >
                <span className="settings-sv-marker" style={{ left: `${hsv.s}%`, top: `${100 - hsv.v}%` }} aria-hidden="true" />
              </div>
            </div>
            <label className="settings-field">
              <span className="ui-caption">{t("settings.launcher.accentColor.currentLabel")}</span>
              <TextInput
                value={hexText}
                maxLength={7}
                aria-label={t("settings.launcher.accentColor.currentLabel")}
                onChange={(e) => setHexText(e.target.value)}
                onBlur={commitHex}
                onKeyDown={(e) => {
                  if (e.key === "Enter") commitHex();
                }}
              />
            </label>
            <p className="ui-caption">{t("settings.launcher.accentColor.helpText")}</p>
          </div>
        </div>
      ) : null}
    </div>
  );
}

import { useOptionalTranslator } from "../state/contexts";

export interface ClearButtonProps {
  value: unknown;
  onClear: () => void;
  disabled?: boolean;
  className?: string;
  "aria-label"?: string;
}

export function ClearButton({ value, onClear, disabled = false, className = "", ...rest }: ClearButtonProps) {
  const t = useOptionalTranslator();
  const text = value === null || value === undefined ? "" : String(value);
  if (text === "" || disabled) return null;
  const label = rest["aria-label"] ?? t?.("common.clear") ?? "Clear";
  return (
    <button
      type="button"
      tabIndex={-1}
      aria-label={label}
      title={label}
      className={`ui-clear-button ${className}`.trim()}
      onMouseDown={(e) => e.preventDefault()}
      onClick={(e) => {
        e.preventDefault();
        e.stopPropagation();
        onClear();
      }}
    >
      <img src="/launcher-assets/toggle_close.png" alt="" width={14} height={14} draggable={false} />
    </button>
  );
}

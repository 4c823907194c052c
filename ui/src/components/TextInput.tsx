import { forwardRef, type ChangeEvent, type InputHTMLAttributes } from "react";
import { ClearButton } from "./ClearButton";

const NEVER_CLEARABLE = new Set(["checkbox", "radio", "file", "range", "hidden", "button", "submit", "reset", "image", "color"]);

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  pill?: boolean;
  clearable?: boolean;
}

/** Whether a field shows its clear button. */
export function showsClearButton(p: {
  type?: string;
  clearable?: boolean;
  disabled?: boolean;
  readOnly?: boolean;
  hasOnChange: boolean;
  value: unknown;
}): boolean {
  const allowed = p.clearable ?? !NEVER_CLEARABLE.has((p.type ?? "text").toLowerCase());
  const text = p.value === null || p.value === undefined ? "" : String(p.value);
  return allowed && !p.disabled && !p.readOnly && p.hasOnChange && text !== "";
}

export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput(
  { className = "", pill = false, disabled, clearable, type = "text", value, onChange, readOnly, ...rest },
  ref,
) {
  const withClear = showsClearButton({ type, clearable, disabled, readOnly, hasOnChange: Boolean(onChange), value });
  const clear = () => {
    if (!onChange) return;
    const target = { value: "" } as HTMLInputElement;
    onChange({ target, currentTarget: target } as ChangeEvent<HTMLInputElement>);
  };
  return (
    <div className="ui-input-wrap">
      <input
        ref={ref}
        type={type}
        value={value}
        onChange={onChange}
        readOnly={readOnly}
        disabled={disabled}
        className={`glass-control ui-input ${pill ? "ui-input-pill" : ""} ${withClear ? "ui-input-with-clear" : ""} ${className}`.trim()}
        {...rest}
      />
      {withClear ? <ClearButton value={value} onClear={clear} className="ui-input-clear" /> : null}
    </div>
  );
});

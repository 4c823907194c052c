import type { ButtonHTMLAttributes } from "react";
import { Spinner } from "./Spinner";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "sky" | "emerald";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  loadingLabel?: string;
  fullWidth?: boolean;
  pill?: boolean;
}

export function Button({
  variant = "primary",
  size = "md",
  loading = false,
  loadingLabel,
  fullWidth = false,
  pill = false,
  className = "",
  disabled,
  type = "button",
  children,
  ...rest
}: ButtonProps) {
  const off = Boolean(disabled || loading);
  const classes = [
    "ui-button",
    `ui-button-${variant}`,
    `ui-button-${size}`,
    pill ? "ui-button-pill" : "",
    fullWidth ? "ui-button-full" : "",
    off ? "ui-button-disabled" : "interactive-press",
    className,
  ]
    .filter(Boolean)
    .join(" ");
  return (
    <button type={type} className={classes} disabled={off} aria-busy={loading || undefined} {...rest}>
      {loading ? <Spinner className={size === "sm" ? "ui-spinner-14" : "ui-spinner-16"} /> : null}
      {loading && loadingLabel ? loadingLabel : children}
    </button>
  );
}

import type { HTMLAttributes } from "react";

export function Card({
  padding = "md",
  className = "",
  ...rest
}: HTMLAttributes<HTMLDivElement> & { padding?: "sm" | "md" | "lg" }) {
  return <div className={`glass-panel ui-card-${padding} ${className}`.trim()} {...rest} />;
}

import { statusText, statusTone } from "./roomsRules";

export function StatusBadge({ status, t }: { status: string; t: (key: string) => string }) {
  return <span className={`rooms-badge rooms-badge-${statusTone(status)}`}>{statusText(status, t)}</span>;
}

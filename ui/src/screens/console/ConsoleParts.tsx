// The pieces every console view shares: the status dot, the copy button and the list of lines.
import { useEffect, useRef, useState } from "react";
import { useTranslator } from "../../state/contexts";
import { copyTextToClipboard } from "./clipboard";
import "../../styles/console.css";

export interface ConsoleLineLike {
  id: string | number;
  line: string;
  source: string;
}

export type ConsoleTone = "emerald" | "red" | "sky" | "grey";

export function consoleStatusTone(gameStatus: string | undefined): ConsoleTone {
  if (gameStatus === "running") return "emerald";
  if (gameStatus === "crashed") return "red";
  if (gameStatus === "stopped") return "sky";
  return "grey";
}

export function ConsoleStatusDot({ gameStatus }: { gameStatus: string | undefined }) {
  const tone = consoleStatusTone(gameStatus);
  return <span className={`console-status-dot console-tone-${tone}`} data-tone={tone} aria-hidden="true" />;
}

/** Copies the lines joined by line breaks; says "copied" for a moment after it worked. */
export function ConsoleCopyButton({ lines, className = "console-icon-button" }: { lines: readonly ConsoleLineLike[]; className?: string }) {
  const t = useTranslator();
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1200);
    return () => window.clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    setBusy(true);
    try {
      const ok = await copyTextToClipboard(lines.map((l) => l.line).join("\n"));
      if (live.current && ok) setCopied(true);
    } finally {
      if (live.current) setBusy(false);
    }
  };
  return (
    <button
      type="button"
      className={className}
      data-console-action="copy"
      disabled={busy}
      title={copied ? t("app.toast.copied") : t("app.toast.copy")}
      aria-label={copied ? t("app.toast.copied") : t("app.toast.copy")}
      onClick={() => void copy()}
    >
      <img src="/launcher-assets/copy.png" alt="" width={14} height={14} />
    </button>
  );
}

/** The lines in order, errors in red; it never scrolls by itself. */
export function ConsoleLineList({ lines, className = "" }: { lines: readonly ConsoleLineLike[]; className?: string }) {
  const t = useTranslator();
  if (lines.length === 0) {
    return <div className={`console-lines console-empty ui-meta ${className}`}>{t("play.console.empty")}</div>;
  }
  return (
    <div className={`console-lines custom-scrollbar ${className}`} role="log">
      {lines.map((l) => (
        <div key={l.id} className={l.source === "stderr" ? "console-line console-line-err" : "console-line console-line-out"}>
          {l.line}
        </div>
      ))}
    </div>
  );
}

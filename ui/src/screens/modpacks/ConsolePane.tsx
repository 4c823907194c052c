// The manage view's console pane: this profile's live output or one of its archived runs.
import { useEffect, useRef, useState } from "react";
import { localeTagFor } from "../../i18n";
import { useLanguage } from "../../state/contexts";
import { STORAGE } from "./logic";
import { readLocal, writeLocal } from "./storage";

export interface ConsoleLineRecord {
  id: string | number;
  line: string;
  source: string;
}

export interface ConsoleRun {
  id: string;
  startedAt: number;
  endedAt: number | null;
  lines: ConsoleLineRecord[];
}

const LIVE = "live";

export function statusTone(source: string, gameStatus: string | undefined): string {
  if (source !== LIVE) return "grey";
  if (gameStatus === "running") return "emerald";
  if (gameStatus === "crashed") return "red";
  if (gameStatus === "stopped") return "sky";
  return "grey";
}

/** Copies a text; without the clipboard interface through a hidden text area. */
async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    try {
      const area = document.createElement("textarea");
      area.value = text;
      area.readOnly = true;
      area.style.position = "fixed";
      area.style.left = "-10000px";
      area.style.top = "-10000px";
      document.body.appendChild(area);
      area.focus();
      area.select();
      const ok = document.execCommand("copy");
      area.remove();
      return ok;
    } catch {
      return false;
    }
  }
}

export function ConsolePane({ profileId, gameStatus, lines, sessions, onClear, onExpandedChange }: {
  profileId: string;
  gameStatus?: string;
  lines: ConsoleLineRecord[];
  sessions: ConsoleRun[];
  onClear?: () => void;
  onExpandedChange?: (expanded: boolean) => void;
}) {
  const { t, language } = useLanguage();
  const [source, setSource] = useState<string>(LIVE);
  const [expanded, setExpandedState] = useState(() => readLocal(STORAGE.consoleExpanded) !== "0");
  const [copied, setCopied] = useState(false);
  const copying = useRef(false);

  useEffect(() => setSource(LIVE), [profileId]);
  useEffect(() => {
    if (source !== LIVE && !sessions.some((s) => s.id === source)) setSource(LIVE);
  }, [sessions, source]);

  const onExpandedRef = useRef(onExpandedChange);
  onExpandedRef.current = onExpandedChange;
  useEffect(() => {
    onExpandedRef.current?.(expanded);
  }, [expanded]);
  useEffect(() => () => onExpandedRef.current?.(false), []);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1200);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const shown = source === LIVE ? lines : (sessions.find((s) => s.id === source)?.lines ?? []);
  const locale = localeTagFor(language);
  const copy = async () => {
    if (copying.current) return;
    copying.current = true;
    try {
      if (await copyText(shown.map((l) => l.line).join("\n"))) setCopied(true);
    } finally {
      copying.current = false;
    }
  };

  return (
    <section className="mp-console glass-panel" data-console-source={source}>
      <header className="mp-console-head">
        <span className={`mp-status-dot mp-tone-${statusTone(source, gameStatus)}`} aria-hidden="true" />
        <span className="ui-section">{t("play.console.title")}</span>
        <select className="glass-control mp-console-source" value={source} onChange={(e) => setSource(e.target.value)} aria-label={t("play.console.title")}>
          <option value={LIVE}>{t("modpacks.manage.currentOutput")}</option>
          {sessions.map((s) => (
            <option key={s.id} value={s.id}>
              {t("common.format.archiveLabel", { date: new Date(s.endedAt ?? s.startedAt).toLocaleString(locale) })}
            </option>
          ))}
        </select>
        <div className="mp-console-buttons">
          <button
            type="button"
            className="ui-button ui-button-ghost ui-button-sm"
            disabled={source !== LIVE}
            title={source !== LIVE ? t("modpacks.manage.clearOnlyLive") : undefined}
            onClick={() => onClear?.()}
          >
            {t("play.console.clear")}
          </button>
          <button
            type="button"
            className="ui-button ui-button-ghost ui-button-sm"
            onClick={() =>
              setExpandedState((e) => {
                writeLocal(STORAGE.consoleExpanded, e ? "0" : "1");
                return !e;
              })
            }
          >
            {expanded ? t("play.console.hide") : t("play.console.show")}
          </button>
          <button type="button" className="mp-icon-button" title={copied ? t("app.toast.copied") : t("app.toast.copy")} onClick={() => void copy()}>
            <img src="/launcher-assets/copy.png" alt="" width={14} height={14} />
          </button>
        </div>
      </header>
      {expanded ? (
        <>
          <div className="mp-console-lines custom-scrollbar">
            {shown.length === 0 ? <div className="ui-meta">{t("play.console.empty")}</div> : null}
            {shown.map((l) => (
              <div key={l.id} className={l.source === "stderr" ? "mp-line-err" : "mp-line-out"}>
                {l.line}
              </div>
            ))}
          </div>
          <div className="ui-caption mp-console-hint">{t("modpacks.manage.consoleResizeHint")}</div>
        </>
      ) : null}
    </section>
  );
}

// The manage view's console pane: this profile's live output or one of its archived runs.
import { useEffect, useRef, useState } from "react";
import { localeTagFor } from "../../i18n";
import { useLanguage } from "../../state/contexts";
import { STORAGE } from "./logic";
import { readStored, writeStored } from "../../state/storage";
import { ConsoleCopyButton, ConsoleLineList, ConsoleStatusDot, type ConsoleLineLike } from "../console/ConsoleParts";

export type ConsoleLineRecord = ConsoleLineLike;

export interface ConsoleRun {
  id: string;
  startedAt: number;
  endedAt?: number | null;
  lines: ConsoleLineRecord[];
}

const LIVE = "live";

export function ConsolePane({ profileId, gameStatus, lines, sessions, onClear, onExpandedChange, liveRequest = 0 }: {
  profileId: string;
  /** A new value shows the live output, expanded (an install starts for the profile). */
  liveRequest?: number;
  gameStatus?: string;
  lines: ConsoleLineRecord[];
  sessions: ConsoleRun[];
  onClear?: () => void;
  onExpandedChange?: (expanded: boolean) => void;
}) {
  const { t, language } = useLanguage();
  const [source, setSource] = useState<string>(LIVE);
  const [expanded, setExpandedState] = useState(() => readStored(STORAGE.consoleExpanded) !== "0");

  useEffect(() => setSource(LIVE), [profileId]);
  // Only a request made while the pane is there counts (one from before it opened is past).
  const seenRequest = useRef(liveRequest);
  useEffect(() => {
    if (liveRequest === seenRequest.current) return;
    seenRequest.current = liveRequest;
    setSource(LIVE);
    setExpandedState(true);
    writeStored(STORAGE.consoleExpanded, "1");
  }, [liveRequest]);
  useEffect(() => {
    if (source !== LIVE && !sessions.some((s) => s.id === source)) setSource(LIVE);
  }, [sessions, source]);

  const onExpandedRef = useRef(onExpandedChange);
  onExpandedRef.current = onExpandedChange;
  useEffect(() => {
    onExpandedRef.current?.(expanded);
  }, [expanded]);
  useEffect(() => () => onExpandedRef.current?.(false), []);

  const shown = source === LIVE ? lines : (sessions.find((s) => s.id === source)?.lines ?? []);
  const locale = localeTagFor(language);

  return (
    <section className="mp-console glass-panel" data-console-source={source}>
      <header className="mp-console-head">
        <ConsoleStatusDot gameStatus={source === LIVE ? gameStatus : undefined} />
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
                writeStored(STORAGE.consoleExpanded, e ? "0" : "1");
                return !e;
              })
            }
          >
            {expanded ? t("play.console.hide") : t("play.console.show")}
          </button>
          <ConsoleCopyButton lines={shown} className="mp-icon-button" />
        </div>
      </header>
      {expanded ? (
        <>
          <ConsoleLineList lines={shown} className="mp-console-lines" />
          <div className="ui-caption mp-console-hint">{t("modpacks.manage.consoleResizeHint")}</div>
        </>
      ) : null}
    </section>
  );
}

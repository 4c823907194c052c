// The console panel: the game's output with its status, clear, show/hide, copy and detach. The view
// takes everything as properties (the console window shows it too); `ConsolePanel` is the main
// window's panel, bound to the page's console store.
import { useSyncExternalStore } from "react";
import { useLanguage, useTranslator } from "../../state/contexts";
import { ConsoleCopyButton, ConsoleLineList, ConsoleStatusDot, type ConsoleLineLike } from "./ConsoleParts";
import { consoleStore, type ConsoleGameStatus, type ConsoleLine } from "./consoleStore";
import { detachedConsole, toggleConsoleDetached } from "./detachableConsole";

export interface ConsolePanelViewProps {
  consoleLines: readonly ConsoleLineLike[];
  isConsoleVisible: boolean;
  gameStatus: ConsoleGameStatus;
  language: string;
  isDetached: boolean;
  onClearConsole: () => void;
  onToggleConsole: () => void;
  onToggleDetached: () => void;
  /** Whether the detach button is offered (the console can leave only while it is enabled). */
  canDetach?: boolean;
  showHint?: boolean;
  embedded?: boolean;
  className?: string;
}

export function ConsolePanelView(props: ConsolePanelViewProps) {
  const t = useTranslator();
  const { consoleLines, isConsoleVisible, gameStatus, isDetached, canDetach = true, showHint = true, embedded = false } = props;
  const detachLabel = isDetached ? t("play.console.attach") : t("play.console.detach");
  return (
    <section
      className={`console-panel glass-panel${embedded ? " is-embedded" : ""}${props.className ? ` ${props.className}` : ""}`}
      data-game-status={gameStatus}
      data-console-visible={isConsoleVisible ? "true" : "false"}
      lang={props.language}
    >
      <header className="console-head">
        <ConsoleStatusDot gameStatus={gameStatus} />
        <span className="ui-section">{t("play.console.title")}</span>
        <div className="console-head-buttons">
          <button type="button" className="ui-button ui-button-ghost ui-button-sm" data-console-action="clear" onClick={props.onClearConsole}>
            {t("play.console.clear")}
          </button>
          <button type="button" className="ui-button ui-button-ghost ui-button-sm" data-console-action="toggle" onClick={props.onToggleConsole}>
            {isConsoleVisible ? t("play.console.hide") : t("play.console.show")}
          </button>
          <ConsoleCopyButton lines={consoleLines} />
          {canDetach ? (
            <button type="button" className="console-icon-button" data-console-action="detach" title={detachLabel} onClick={props.onToggleDetached}>
              <img src="/launcher-assets/move.png" alt="" width={14} height={14} />
              <span>{detachLabel}</span>
            </button>
          ) : null}
        </div>
      </header>
      {isConsoleVisible ? <ConsoleLineList lines={consoleLines} /> : null}
      {isConsoleVisible && showHint ? <div className="ui-caption console-hint">{t("play.console.hint")}</div> : null}
    </section>
  );
}

export interface ConsolePanelProps {
  profileId: string | null;
  /** The Play tab's form: a fixed height under the launch bar. */
  embedded?: boolean;
  showHint?: boolean;
  className?: string;
}

const NO_LINES: ConsoleLine[] = [];

/**
 * The main window's console: the shown console of the page's store (the chosen profile's, else
 * the running game's, else the version installs'). While it is detached into its own window only a
 * strip with the way back remains.
 */
export function ConsolePanel({ profileId, embedded = true, showHint, className }: ConsolePanelProps) {
  const { t, language } = useLanguage();
  const snapshot = useSyncExternalStore(consoleStore.subscribe, consoleStore.getSnapshot);
  const { detached, enabled } = useSyncExternalStore(detachedConsole.subscribe, detachedConsole.get);
  const view = { ...snapshot, selectedProfileId: profileId ?? snapshot.selectedProfileId };
  const lines = consoleStore.shownLines(view) ?? NO_LINES;
  if (detached) {
    return (
      <section className={`console-detached-note glass-panel${className ? ` ${className}` : ""}`} data-profile-id={profileId ?? ""}>
        <ConsoleStatusDot gameStatus={snapshot.gameStatus} />
        <span className="ui-section">{t("play.console.title")}</span>
        <button type="button" className="console-icon-button" data-console-action="detach" title={t("play.console.attach")} onClick={toggleConsoleDetached}>
          <img src="/launcher-assets/move.png" alt="" width={14} height={14} />
          <span>{t("play.console.attach")}</span>
        </button>
      </section>
    );
  }
  return (
    <div className="console-panel-host" data-profile-id={profileId ?? ""}>
      <ConsolePanelView
        consoleLines={lines}
        isConsoleVisible={snapshot.consoleShown}
        gameStatus={snapshot.gameStatus}
        language={language}
        isDetached={false}
        onClearConsole={() => consoleStore.clearShown()}
        onToggleConsole={() => consoleStore.setContext({ consoleShown: !consoleStore.context.consoleShown })}
        onToggleDetached={toggleConsoleDetached}
        canDetach={enabled}
        showHint={showHint}
        embedded={embedded}
        className={className}
      />
    </div>
  );
}

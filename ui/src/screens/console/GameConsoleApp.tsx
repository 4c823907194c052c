// The console window: one console panel showing what the main window sends. It keeps no console
// of its own; its buttons ask the main window to act.
import { useEffect, useMemo, useState } from "react";
import { emitToWindows, listenToWindows, windows } from "../../bridge";
import { initialLanguage, isSupportedLanguage, loadDictionary, setDocumentLanguage, translatorFor } from "../../i18n";
import { LanguageProvider } from "../../state/contexts";
import { ConsolePanelView } from "./ConsolePanel";
import type { ConsoleSyncState, ConsoleWindowAction } from "./detachableConsole";

// Until the main window's first sync the window speaks the language this machine keeps, the one the
// page loaded its texts for.
const start = (): ConsoleSyncState => ({ lines: [], isVisible: true, gameStatus: "idle", profileName: null, language: initialLanguage() });
const ignore = () => undefined;

/** A sync payload as this window takes it; anything else keeps the state it has. */
export function readSyncState(payload: unknown): ConsoleSyncState | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (!Array.isArray(p.lines)) return null;
  return {
    lines: p.lines.filter((l): l is ConsoleSyncState["lines"][number] => typeof l === "object" && l !== null && typeof (l as { line?: unknown }).line === "string"),
    isVisible: p.isVisible !== false,
    gameStatus: typeof p.gameStatus === "string" ? p.gameStatus : "idle",
    profileName: typeof p.profileName === "string" ? p.profileName : null,
    language: typeof p.language === "string" ? p.language : "ru",
  };
}

export function GameConsoleApp() {
  const [state, setState] = useState<ConsoleSyncState>(start);
  const language = isSupportedLanguage(state.language) ? state.language : "ru";
  const [, setLoaded] = useState(0);

  useEffect(() => {
    const stop = listenToWindows("game-console-sync", (payload) => {
      const next = readSyncState(payload);
      if (next) setState(next);
    });
    emitToWindows("game-console-request-sync").catch(ignore);
    return stop;
  }, []);
  useEffect(() => setDocumentLanguage(language), [language]);
  useEffect(() => {
    let live = true;
    loadDictionary(language).then(() => live && setLoaded((n) => n + 1), ignore);
    return () => {
      live = false;
    };
  }, [language]);

  const lang = useMemo(() => ({ language, setLanguage: ignore, t: translatorFor(language) }), [language]);
  const act = (type: ConsoleWindowAction) => emitToWindows("game-console-action", { type });
  return (
    <LanguageProvider value={lang}>
      <main className="game-console-window" data-view="game-console">
        <ConsolePanelView
          consoleLines={state.lines}
          isConsoleVisible={state.isVisible}
          gameStatus={state.gameStatus}
          language={language}
          isDetached
          showHint={false}
          onClearConsole={() => void act("clear").catch(ignore)}
          onToggleConsole={() => void act("toggle-visible").catch(ignore)}
          onToggleDetached={() => void act("attach").catch(ignore).finally(() => windows.closeSelf().catch(ignore))}
        />
      </main>
    </LanguageProvider>
  );
}

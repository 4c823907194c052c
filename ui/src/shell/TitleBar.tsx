import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { appWindow, logFailureOf } from "../bridge";
import { ProfileAvatar } from "../components";
import { useTranslator } from "../state/contexts";
import type { GameStatus } from "./presence";
import type { SelectedProfile } from "./useProfiles";
import { formatElapsed } from "./formatting";

/** A primary press on the bar, outside any `data-no-drag` element, moves the window. */
export function startWindowDrag(e: MouseEvent<HTMLElement>): void {
  if (e.button !== 0) return;
  const target = e.target as Element | null;
  if (target?.closest?.("[data-no-drag]")) return;
  appWindow.startDragging().catch(logFailureOf("plugin:window|start_dragging"));
}

function RunningProfileCard({
  profile,
  gameStatus,
  isLaunching,
  isStopping,
  onOpen,
  onPlay,
  onStop,
  onOpenSettings,
}: {
  profile: SelectedProfile & { icon_path?: string | null };
  gameStatus: GameStatus;
  isLaunching: boolean;
  isStopping: boolean;
  onOpen: () => void;
  onPlay: () => void;
  onStop: () => void;
  onOpenSettings: () => void;
}) {
  const t = useTranslator();
  const running = gameStatus === "running" || isStopping;
  const startedAt = useRef<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  useEffect(() => {
    if (!running) {
      startedAt.current = null;
      setElapsed(0);
      return;
    }
    if (startedAt.current === null) startedAt.current = Date.now();
    const tick = () => setElapsed(Math.floor((Date.now() - (startedAt.current ?? Date.now())) / 1000));
    tick();
    const id = setInterval(tick, 1000);
    return () => clearInterval(id);
  }, [running]);
  return (
    <div className="glass-chip titlebar-profile" data-no-drag>
      <button type="button" className="titlebar-profile-open" title={profile.name} onClick={onOpen}>
        <ProfileAvatar profile={profile} className="mp-avatar titlebar-profile-avatar" />
        <span className="titlebar-profile-name">{profile.name}</span>
      </button>
      {running ? (
        <span className="titlebar-profile-time" title={t("modpacks.list.playtimeLabel")}>
          <span className="titlebar-profile-dot" aria-hidden="true" />
          {formatElapsed(elapsed)}
        </span>
      ) : null}
      {gameStatus === "running" ? (
        <button type="button" className="titlebar-icon-button" title={t("app.playAction.stop")} disabled={isStopping} onClick={onStop}>
          <img src="/launcher-assets/stop.png" alt="" width={14} height={14} draggable={false} />
        </button>
      ) : (
        <button type="button" className="titlebar-icon-button" title={t("app.playAction.play")} disabled={isLaunching} onClick={onPlay}>
          <img src="/launcher-assets/play.png" alt="" width={14} height={14} draggable={false} />
        </button>
      )}
      <button type="button" className="titlebar-icon-button" title={t("modpacks.manage.profileSettings")} onClick={onOpenSettings}>
        <img src="/launcher-assets/settings.png" alt="" width={14} height={14} draggable={false} />
      </button>
    </div>
  );
}

export interface TitleBarProps {
  launcherVersion: string | null;
  updateBadge?: ReactNode;
  onHelp: () => void;
  /** The selected profile, with its icon's stored path when the list knows it. */
  selectedProfile: (SelectedProfile & { icon_path?: string | null }) | null;
  gameStatus: GameStatus;
  isLaunching: boolean;
  isStopping: boolean;
  onOpenProfile: () => void;
  onPlayProfile: () => void;
  onStopGame: () => void;
  onOpenProfileSettings: () => void;
  bell: ReactNode;
  accountSwitcher?: ReactNode;
}

/** Minimize, maximize or restore, and close: the frameless window's own buttons. */
export function WindowButtons() {
  const t = useTranslator();
  const [maximized, setMaximized] = useState(false);
  const refreshMaximized = useCallback(() => {
    appWindow
      .isMaximized()
      .then((v) => setMaximized(Boolean(v)))
      .catch(logFailureOf("plugin:window|is_maximized"));
  }, []);
  // The window may open maximized (its saved state) or change through the system (snapping, the
  // keyboard): every change of size re-reads the state, so the button shows the right action.
  useEffect(() => {
    refreshMaximized();
    window.addEventListener("resize", refreshMaximized);
    return () => window.removeEventListener("resize", refreshMaximized);
  }, [refreshMaximized]);
  return (
    <div className="titlebar-window-buttons">
      <button type="button" data-no-drag data-window-button="minimize" className="window-button" aria-label={t("app.window.minimize")} title={t("app.window.minimize")} onClick={() => appWindow.minimize().catch(logFailureOf("plugin:window|minimize"))}>
        <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true"><path d="M2 6.5h8" stroke="currentColor" strokeWidth="1.3" /></svg>
      </button>
      <button type="button" data-no-drag data-window-button={maximized ? "restore" : "maximize"} className="window-button" aria-label={t(maximized ? "app.window.restore" : "app.window.maximize")} title={t(maximized ? "app.window.restore" : "app.window.maximize")} onClick={() => appWindow.toggleMaximize().then(refreshMaximized, logFailureOf("plugin:window|toggle_maximize"))}>
        <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
          {maximized ? (
            <path d="M3.5 4.5h5v5h-5z M5 4.5V3h4.5v4.5H8.5" fill="none" stroke="currentColor" strokeWidth="1.1" />
          ) : (
            <rect x="2.5" y="2.5" width="7" height="7" fill="none" stroke="currentColor" strokeWidth="1.1" />
          )}
        </svg>
      </button>
      <button type="button" data-no-drag data-window-button="close" className="window-button window-button-close" aria-label={t("app.window.close")} title={t("app.window.close")} onClick={() => appWindow.close().catch(logFailureOf("plugin:window|close"))}>
        <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true"><path d="M3 3l6 6M9 3l-6 6" stroke="currentColor" strokeWidth="1.3" /></svg>
      </button>
    </div>
  );
}

/** The wizard's bar: the product's name, a handle to move the window, and the window buttons. */
export function WizardTitleBar() {
  return (
    <header className="titlebar wizard-titlebar" onMouseDown={startWindowDrag}>
      <div className="titlebar-left">
        <span className="titlebar-product">Tarnwick</span>
      </div>
      <div className="titlebar-right">
        <WindowButtons />
      </div>
    </header>
  );
}

export function TitleBar(p: TitleBarProps) {
  const t = useTranslator();
  return (
    <header className="titlebar" onMouseDown={startWindowDrag}>
      <div className="titlebar-left">
        <span className="titlebar-product">Tarnwick</span>
        {p.launcherVersion ? (
          <span className="titlebar-version ui-caption" title={t("app.launcherVersionTitle", { version: p.launcherVersion })}>
            v{p.launcherVersion}
          </span>
        ) : null}
        {p.launcherVersion ? p.updateBadge : null}
        <button type="button" className="titlebar-button" data-no-drag title={t("app.help.title")} aria-label={t("app.help.title")} onClick={p.onHelp}>
          <img src="/launcher-assets/help.png" alt="" width={15} height={15} draggable={false} />
        </button>
      </div>
      <div className="titlebar-middle">
        {p.selectedProfile ? (
          <RunningProfileCard
            profile={p.selectedProfile}
            gameStatus={p.gameStatus}
            isLaunching={p.isLaunching}
            isStopping={p.isStopping}
            onOpen={p.onOpenProfile}
            onPlay={p.onPlayProfile}
            onStop={p.onStopGame}
            onOpenSettings={p.onOpenProfileSettings}
          />
        ) : null}
      </div>
      <div className="titlebar-right">
        {p.bell}
        {p.accountSwitcher ? <div data-no-drag>{p.accountSwitcher}</div> : null}
        <WindowButtons />
      </div>
    </header>
  );
}

// The launcher's home screen: the news banners, the recent profiles, the launch controls and, under
// them, the game console. What it shows and what its buttons do are the shell's (the play session).
import { useEffect, useRef } from "react";
import type { ProfileSummary } from "../bridge/generated";
import { errorText } from "../bridge";
import { useSettings, useTranslator } from "../state/contexts";
import { ConsolePanel } from "./console/ConsolePanel";
import { copyTextToClipboard } from "./console/clipboard";
import { consoleStore } from "./console/consoleStore";
import { toggleConsoleDetached } from "./console/detachableConsole";
import { BannerStrip } from "./play/BannerStrip";
import { LaunchBar } from "./play/LaunchBar";
import { RecentPacks } from "./play/RecentPacks";
import type { PlaySession } from "./play/playSession";
import type { ScreenHost, ShowNotification } from "./host";
import "../styles/play.css";

export interface PlayTabProps {
  session: PlaySession;
  profiles: ProfileSummary[];
  selectedProfileId: string | null;
  onSelectProfile: (profile: ProfileSummary) => void;
  onPlayProfile: (profile: ProfileSummary) => void;
  onOpenModpacks: (profile?: ProfileSummary) => void;
  showNotification?: ShowNotification;
  fillPane?: boolean;
  /** The console's shortcuts, handed to the shell while the tab is there. */
  onRegisterConsoleHotkeys?: ScreenHost["registerConsoleHotkeys"];
}

/** The console sits under the bar while the setting asks for it, while an install runs, and once the player asked for it after a game's end. */
export function playConsoleShown(settings: { show_console_on_launch?: boolean | null } | null | undefined, install: { installing: boolean; paused: boolean }, asked = false): boolean {
  return settings?.show_console_on_launch === true || install.installing || install.paused || asked;
}

export function PlayTab({ session, profiles, selectedProfileId, onSelectProfile, onPlayProfile, onOpenModpacks, showNotification, fillPane, onRegisterConsoleHotkeys }: PlayTabProps) {
  const t = useTranslator();
  const { settings } = useSettings();
  const installBusy = session.install.installing || session.install.paused;
  const consoleVisible = playConsoleShown(settings, session.install, session.consoleAsked);
  const shownConsole = useRef({ visible: consoleVisible, profileId: session.consoleProfileId ?? selectedProfileId });
  shownConsole.current = { visible: consoleVisible, profileId: session.consoleProfileId ?? selectedProfileId };
  useEffect(() => {
    if (!onRegisterConsoleHotkeys) return undefined;
    onRegisterConsoleHotkeys({
      // The shown lines, one per line of text.
      copyConsole: () => {
        const snapshot = consoleStore.getSnapshot();
        const view = { ...snapshot, selectedProfileId: shownConsole.current.profileId ?? snapshot.selectedProfileId };
        void copyTextToClipboard(consoleStore.shownLines(view).map((l) => l.line).join("\n"));
      },
      toggleConsoleDetached,
      consoleShown: () => shownConsole.current.visible && consoleStore.context.consoleShown,
    });
    return () => onRegisterConsoleHotkeys(null);
  }, [onRegisterConsoleHotkeys]);
  const playServer = (address: string) => {
    session.launchToServer(address).catch((e) => showNotification?.("error", t("app.errors.launchError", { msg: errorText(e) })));
  };
  return (
    <div className={["play-tab", fillPane ? "play-tab-pane" : "", consoleVisible ? "play-tab-console" : ""].filter(Boolean).join(" ")} data-testid="play-tab">
      <BannerStrip
        enabled={settings?.show_launcher_banners !== false}
        fillPane={fillPane}
        onPlayServer={showNotification ? playServer : undefined}
        busy={session.launching || installBusy}
        launching={session.launching}
      />
      <RecentPacks
        profiles={profiles}
        selectedProfileId={selectedProfileId}
        onSelect={onSelectProfile}
        onPlay={onPlayProfile}
        onOpenModpacks={onOpenModpacks}
      />
      <LaunchBar session={session} showSnapshots={settings?.show_snapshots === true} />
      {consoleVisible ? (
        <div className="play-console" data-testid="play-console">
          <ConsolePanel profileId={session.consoleProfileId ?? selectedProfileId} />
        </div>
      ) : null}
    </div>
  );
}

// The game's state as the shell shares it, and the launch, install and stop actions.
import { useCallback, useRef, useState } from "react";
import { errorText, invoke, listen, logFailureOf } from "../bridge";
import type { ProfileSummary, VersionListEntry } from "../bridge/generated";
import type { Translator } from "../i18n";
import type { DownloadJobStore } from "../state/downloadJobs";
import type { ShowNotification } from "../screens/host";
import { isCancellation, versionIdForProfile } from "./launchActions";
import { toSelectedProfile, type SelectedProfile } from "./useProfiles";
import type { GameStatus } from "./presence";

export interface GameSessionDeps {
  translator: () => Translator;
  showNotification: ShowNotification;
  downloads: DownloadJobStore;
  setSelected: (profile: SelectedProfile | null) => void;
}

export function useGameSession({ translator, showNotification, downloads, setSelected }: GameSessionDeps) {
  const [gameStatus, setGameStatus] = useState<GameStatus>("idle");
  const [isLaunching, setIsLaunching] = useState(false);
  const [isStopping, setIsStopping] = useState(false);
  const deps = useRef({ translator, showNotification, downloads, setSelected });
  deps.current = { translator, showNotification, downloads, setSelected };

  /** Start-up: the game's events; answers the removal of the listeners. */
  const listenToGame = useCallback(() => {
    const stops = [
      listen("game-process-exited", ({ exit_code: code }) => {
        setGameStatus(code === 0 || code === null ? "stopped" : "crashed");
      }),
      // The console buffers of the Play tab take these; until then the shell only holds the listeners.
      listen("game-console-line", () => undefined),
      listen("playtime-updated", () => undefined),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  const launchProfile = useCallback(async (profile: ProfileSummary) => {
    const { translator, showNotification, setSelected } = deps.current;
    const t = translator();
    try {
      setSelected(toSelectedProfile(profile));
      await invoke("set_selected_profile", { id: profile.id });
      const versionId = await versionIdForProfile(profile, (cmd, args) => invoke(cmd, args), {
        fabricNotInstalled: t("app.pinnedProfiles.fabricNotInstalled"),
        quiltNotInstalled: t("app.pinnedProfiles.quiltNotInstalled"),
      });
      setIsLaunching(true);
      await invoke("launch_game", { versionId, versionUrl: null });
      setGameStatus("running");
    } catch (e) {
      showNotification("error", t("app.errors.launchError", { msg: errorText(e) }));
    } finally {
      setIsLaunching(false);
    }
  }, []);

  const installVersion = useCallback(async (version: VersionListEntry) => {
    const { translator, showNotification, downloads } = deps.current;
    const t = translator();
    const jobId = `version:${version.id}`;
    showNotification("info", t("app.toast.downloadStarted"));
    downloads.register({ id: jobId, label: version.id, kind: "version" });
    await invoke("reset_download_cancel").catch(logFailureOf("Не удалось сбросить состояние загрузки"));
    try {
      if (version.version_type === "custom" || !version.url) await invoke("install_local_version", { versionId: version.id });
      else await invoke("install_version", { versionId: version.id, versionUrl: version.url });
      showNotification("success", t("app.toast.downloadFinished"), { sound: true });
    } catch (e) {
      const text = errorText(e);
      showNotification(isCancellation(text) ? "info" : "error", text);
    } finally {
      downloads.finish(jobId);
    }
  }, []);

  const stopGame = useCallback(async () => {
    setIsStopping(true);
    try {
      await invoke("stop_game");
    } catch (e) {
      deps.current.showNotification("error", errorText(e));
    } finally {
      setIsStopping(false);
    }
  }, []);

  return { gameStatus, isLaunching, isStopping, launchProfile, installVersion, stopGame, listenToGame };
}

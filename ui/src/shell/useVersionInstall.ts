// The version install as the game session runs it: the install of the selected version with each
// loader's own steps, its pause, resume and cancel, and its job in the downloads list.
import { useCallback, useRef, useState, type MutableRefObject } from "react";
import { errorText, invoke } from "../bridge";
import type { DownloadProgress, Settings } from "../bridge/generated";
import type { Translator } from "../i18n";
import { downloadLabel, installStep, installVersionId, type Loader, type VersionRecord } from "../screens/play/playRules";
import { createValueStore, type InstallIntent, type InstallState } from "../screens/play/playSession";
import { consoleStore } from "../screens/console/consoleStore";
import type { GameSessionDeps } from "./gameSessionDeps";
import { firstLoaderVersion, IDLE_INSTALL } from "./gameSessionRules";

/** The console bucket of an install made while no profile is active. */
export const VERSION_INSTALL_CONSOLE = "__version_install__";

type StateSetter<T> = (update: T | ((previous: T) => T)) => void;

export function useVersionInstall({ live, now, t, setConsoleProfileId, setConsoleShown, setInstalledIds, setLoaderProfileId, setLoaderGameVersions }: {
  live: MutableRefObject<GameSessionDeps>;
  now: MutableRefObject<{ selectedVersion: VersionRecord | null; loader: Loader; installed: boolean; loaderProfileId: string | null; pinnedLoader: string | null; settings: Settings | null }>;
  t: () => Translator;
  setConsoleProfileId(id: string | null): void;
  setConsoleShown(shown: boolean): void;
  setInstalledIds: StateSetter<ReadonlySet<string>>;
  setLoaderProfileId(id: string | null): void;
  setLoaderGameVersions: StateSetter<ReadonlySet<string>>;
}) {
  const [install, setInstall] = useState<InstallState>(IDLE_INSTALL);
  const installRef = useRef(install);
  installRef.current = install;
  // The latest run, with what the player asked of it. A cancel leaves the controls at once, while
  // the cancelled command may still be ending; a run started meanwhile is the latest, and the
  // cancelled one, when it ends, leaves the controls and the job to it.
  const current = useRef<{ intent: InstallIntent } | null>(null);
  // The end of the last run started while it has not ended: the next one asks for nothing before.
  const runEnding = useRef<Promise<void> | null>(null);
  const [progress] = useState(() => createValueStore<DownloadProgress | null>(null));

  const patchInstall = useCallback((patch: Partial<InstallState>) => {
    installRef.current = { ...installRef.current, ...patch };
    setInstall(installRef.current);
  }, []);

  const resetCancel = () => invoke("reset_download_cancel").catch((e) => console.error("Не удалось сбросить состояние загрузки:", e));

  const runInstall = useCallback(
    async (resume = false) => {
      const record = now.current.selectedVersion;
      const l = now.current.loader;
      const pinned = now.current.pinnedLoader;
      if (!record) return;
      const { downloads, showNotification } = live.current;
      const tr = t();
      const run: { intent: InstallIntent } = { intent: null };
      current.current = run;
      const previousEnding = runEnding.current;
      let ended = () => {};
      const ending = new Promise<void>((resolve) => (ended = resolve));
      runEnding.current = ending;
      const latest = () => current.current === run;
      let jobId: string | null = null;
      let finished = false;
      try {
        try {
          const versionId = installVersionId(record);
          jobId = `version:${versionId}`;
          if (!resume) progress.set(null);
          patchInstall({ jobId, paused: false, installing: true });
          // The install's lines go to the active profile's console, else to the installs' own.
          const consoleKey = live.current.selectedProfile?.id ?? VERSION_INSTALL_CONSOLE;
          setConsoleProfileId(consoleKey);
          if (!resume) consoleStore.prepareInstallConsole(consoleKey);
          setConsoleShown(true);
          consoleStore.setContext({ consoleShown: true });
          if (!resume) showNotification("info", tr("app.toast.downloadStarted"));
          downloads.register({ id: jobId, label: downloadLabel(record), kind: "version", percent: resume ? (progress.get()?.percent ?? null) : null });
          if (resume) downloads.setPaused(jobId, false);
          // An install cancelled just before may still be ending, over the same files: this one is
          // asked for once that has ended.
          if (previousEnding) await previousEnding;
          await resetCancel();
          // A pause or cancel pressed before now has nothing to stop yet: the install is not asked
          // for at all.
          if (run.intent === "pause" || run.intent === "cancel") throw new Error("install stopped before it started");
          const step = installStep(l, record, pinned);
          let finishedId: string | null = versionId;
          switch (step.kind) {
            case "local":
              await invoke("install_local_version", { versionId: step.versionId });
              break;
            case "vanilla":
              await invoke("install_version", { versionId: step.versionId, versionUrl: step.versionUrl });
              break;
            case "fabric":
            case "quilt": {
              let answer: string;
              if (step.kind === "fabric") {
                // The build's own loader; the list's newest only when the build names none.
                const loaderVersion = step.loaderVersion ?? firstLoaderVersion(await invoke("fetch_fabric_loaders", { gameVersion: step.gameVersion }));
                if (!loaderVersion) throw new Error(tr("app.install.noFabricLoader"));
                answer = await invoke("install_fabric", { gameVersion: step.gameVersion, loaderVersion });
              } else {
                answer = await invoke("install_quilt", { gameVersion: step.gameVersion, loaderVersion: step.loaderVersion });
              }
              if (typeof answer === "string" && answer) {
                setInstalledIds((set) => new Set([...set, answer]));
                setLoaderProfileId(answer);
              }
              setLoaderGameVersions((set) => new Set([...set, step.gameVersion]));
              showNotification("success", tr("app.toast.downloadFinished"), { sound: true });
              finishedId = null;
              break;
            }
            case "forge":
              await invoke("install_forge", { versionId: step.versionId, installerUrl: step.installerUrl });
              break;
            case "neoforge":
              await invoke("install_neoforge", { versionId: step.versionId });
              break;
            case "neoforge-for-game": {
              const build = firstLoaderVersion(await invoke("fetch_neoforge_builds_for_game", { gameVersion: step.gameVersion }));
              if (!build) throw new Error(tr("app.install.noNeoForgeLoader"));
              finishedId = `${step.gameVersion}-neoforge-${build}`;
              await invoke("install_neoforge", { versionId: finishedId });
              break;
            }
            default:
              throw new Error(tr("app.install.unknownVersionType"));
          }
          if (finishedId !== null) {
            showNotification("success", tr("app.toast.downloadFinished"), { sound: true });
            const id = finishedId;
            setInstalledIds((set) => new Set([...set, id]));
          }
          finished = true;
        } catch (e) {
          if (run.intent !== "pause" && run.intent !== "cancel") {
            console.error("Ошибка установки версии:", e);
            showNotification("error", tr("app.errors.installError", { msg: errorText(e) }));
          }
        }
        const pending = run.intent;
        run.intent = null;
        if (pending === "pause") {
          patchInstall({ paused: true, installing: false });
          if (jobId) downloads.setPaused(jobId, true);
          return;
        }
        if (pending === "cancel") {
          // The cancel already reset the state and the job; the flag is cleared for the next
          // install, which is waiting for this one to end.
          if (latest()) {
            patchInstall({ installing: false, paused: false, jobId: null });
            progress.set(null);
          }
          await resetCancel();
          return;
        }
        patchInstall({ installing: false, paused: false, jobId: null });
        if (jobId) {
          if (finished) downloads.finish(jobId);
          else downloads.remove(jobId);
        }
      } finally {
        if (runEnding.current === ending) runEnding.current = null;
        ended();
      }
    },
    [patchInstall, progress],
  );

  const pauseInstall = useCallback(() => {
    const run = current.current;
    if (!installRef.current.installing || !run) return;
    run.intent = "pause";
    invoke("cancel_download").catch((e) => {
      console.error("Не удалось поставить загрузку на паузу:", e);
      run.intent = null;
    });
  }, []);

  const resumeInstall = useCallback(() => {
    const { selectedVersion: record, installed: ready } = now.current;
    if (ready || !record || installRef.current.installing) return;
    void runInstall(true);
  }, [runInstall]);

  const cancelInstall = useCallback(() => {
    const wasInstalling = installRef.current.installing;
    // A paused install has no command left to end: nothing waits for the intent.
    if (wasInstalling && current.current) current.current.intent = "cancel";
    const record = now.current.selectedVersion;
    const jobId = installRef.current.jobId ?? (record ? `version:${installVersionId(record)}` : null);
    if (jobId) live.current.downloads.remove(jobId);
    const wasUnderWay = wasInstalling || installRef.current.paused;
    patchInstall({ installing: false, paused: false, jobId: null });
    progress.set(null);
    invoke("cancel_download").catch((e) => console.error("Не удалось отменить загрузку:", e));
    // The install that "Download started" announced ends, and the player is told how.
    if (wasUnderWay) live.current.showNotification("info", t()("app.toast.downloadCancelled"));
  }, [patchInstall, progress]);

  return { install, installRef, progress, runInstall, pauseInstall, resumeInstall, cancelInstall };
}

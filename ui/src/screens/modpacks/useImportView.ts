// The import view's state: a pack's import with its job card and cancel, the pack handed over or
// dropped, and the scan and import of another launcher's instances.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, isCancellation, listen, logFailure } from "../../bridge";
import type { ExternalInstance, ProfileSummary } from "../../bridge/generated";
import { useLanguage } from "../../state/contexts";
import type { DownloadJobOperations, NotificationKind } from "../host";
import { chooseFiles, type ImportProgress } from "./calls";
import { firstMrpack, listenFileDrags } from "./fileDrag";
import { importBar, importProgressText, instanceLauncher, launcherLabelOf, mrpackJobPercent, mrpackLabel, sortInstances, type LauncherType, type SortOrder } from "./importRules";
import { errorMessage } from "./logic";

export interface ImportViewProps {
  active: boolean;
  openedMrpackPath: string | null;
  onOpenedMrpackPathConsumed(): void;
  onBack(): void;
  notify: (kind: NotificationKind, message: string) => void;
  downloads?: DownloadJobOperations;
  isMounted(): boolean;
  onImported(profile: ProfileSummary): Promise<void>;
}

export function useImportView(props: ImportViewProps) {
  const { t, language } = useLanguage();
  const { notify } = props;
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const job = useRef<string | null>(null);
  const cancelled = useRef(false);
  const downloadsRef = useRef(props.downloads);
  downloadsRef.current = props.downloads;

  const [launcher, setLauncher] = useState<LauncherType>("auto");
  const [path, setPath] = useState("");
  const [scanning, setScanning] = useState(false);
  const [message, setMessage] = useState("");
  const [instances, setInstances] = useState<ExternalInstance[]>([]);
  const [resultSearch, setResultSearch] = useState("");
  const [sort, setSort] = useState<SortOrder>("name");
  const [menuOpen, setMenuOpen] = useState<"launcher" | "sort" | null>(null);
  const [externalImporting, setExternalImporting] = useState(false);
  const [externalProgress, setExternalProgress] = useState<ImportProgress | null>(null);

  useEffect(() => {
    const stops = [
      listen("mrpack-import-progress", (p) => {
        setProgress(p);
        const percent = mrpackJobPercent(p);
        if (job.current && percent !== null) downloadsRef.current?.update(job.current, percent);
        if (p.phase === "start") notify("info", t("modpacks.import.started"));
      }),
      listen("external-import-progress", (p) => {
        setExternalProgress(p);
        if (p.phase === "start") notify("info", t("modpacks.import.started"));
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, [notify, t]);

  const importMrpack = useCallback(
    async (given?: string) => {
      let mrpackPath = given;
      if (!mrpackPath) {
        try {
          [mrpackPath] = await chooseFiles({ filters: [{ name: "Modrinth pack", extensions: ["mrpack"] }] });
        } catch (e) {
          logFailure("plugin:dialog|open", e);
          notify("error", t("modpacks.import.failed", { msg: errorMessage(e) }));
          return;
        }
      }
      if (!mrpackPath) return;
      const downloads = downloadsRef.current;
      const id = downloads ? downloads.makeId("modpack") : `modpack-${Date.now()}`;
      cancelled.current = false;
      await invoke("reset_download_cancel").catch((e) => logFailure("reset_download_cancel", e));
      job.current = id;
      downloads?.register({ id, label: mrpackLabel(mrpackPath), kind: "modpack" });
      setImporting(true);
      setProgress(null);
      try {
        const answer = await invoke("import_mrpack_as_new_profile", { mrpackPath });
        if (!props.isMounted()) return;
        setProgress(null);
        // Only a finished import shows its card done; a failed or cancelled one takes it away.
        if (job.current) downloadsRef.current?.finish(job.current);
        job.current = null;
        await props.onImported(answer);
        notify("success", t("modpacks.import.finishedWithVersion"));
      } catch (e) {
        logFailure("import_mrpack_as_new_profile", e);
        if (!props.isMounted()) return;
        setProgress(null);
        const text = errorMessage(e);
        if (cancelled.current || isCancellation(text, t("modpacks.import.cancelledKeyword"))) notify("info", t("mods.modpackImport.cancelled"));
        else notify("error", t("modpacks.import.failed", { msg: text }));
      } finally {
        cancelled.current = false;
        if (job.current) downloadsRef.current?.remove?.(job.current);
        job.current = null;
        if (props.isMounted()) setImporting(false);
      }
    },
    [notify, props, t],
  );

  const cancelImport = () => {
    cancelled.current = true;
    if (job.current) downloadsRef.current?.remove?.(job.current);
    job.current = null;
    invoke("cancel_download").catch((e) => logFailure("cancel_download", e));
  };

  // A pack handed over by the shell is imported whatever the view.
  const importRef = useRef(importMrpack);
  importRef.current = importMrpack;
  const consumedRef = useRef(props.onOpenedMrpackPathConsumed);
  consumedRef.current = props.onOpenedMrpackPathConsumed;
  const { openedMrpackPath } = props;
  useEffect(() => {
    if (!openedMrpackPath) return;
    consumedRef.current();
    void importRef.current(openedMrpackPath);
  }, [openedMrpackPath]);

  // While the view shows, a pack dropped anywhere on the window is imported.
  const { active } = props;
  useEffect(() => {
    if (!active) return undefined;
    return listenFileDrags((drag) => {
      if (drag.kind !== "drop") return;
      const pack = firstMrpack(drag.paths);
      if (pack) void importRef.current(pack);
    });
  }, [active]);

  // The default folder of a chosen launcher fills a blank path.
  useEffect(() => {
    if (!props.active || path.trim() || launcher === "auto" || launcher === "unknown") return;
    let live = true;
    invoke("default_external_launcher_path", { launcherType: launcher }).then(
      (answer) => {
        if (live && typeof answer === "string" && answer) setPath(answer);
      },
      (e) => logFailure("default_external_launcher_path", e),
    );
    return () => {
      live = false;
    };
  }, [props.active, launcher, path]);

  useEffect(() => {
    if (!menuOpen) return;
    const close = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== "Escape") return;
      if (e instanceof PointerEvent && (e.target as Element).closest?.("[data-menu-root]")) return;
      setMenuOpen(null);
    };
    document.addEventListener("pointerdown", close);
    document.addEventListener("keydown", close);
    return () => {
      document.removeEventListener("pointerdown", close);
      document.removeEventListener("keydown", close);
    };
  }, [menuOpen]);

  const scan = async () => {
    setScanning(true);
    setMessage("");
    setInstances([]);
    try {
      const found = (await invoke("list_importable_instances", { launcherType: launcher, basePath: path.trim() || null })) ?? [];
      setInstances(found);
      if (found.length === 0) setMessage(t("modpacks.toast.noProfilesFound"));
    } catch (e) {
      logFailure("list_importable_instances", e);
      setMessage(errorMessage(e));
    } finally {
      setScanning(false);
    }
  };

  const importInstance = async (instance: ExternalInstance) => {
    if (externalImporting) return;
    setExternalImporting(true);
    setExternalProgress(null);
    try {
      const type = instanceLauncher(instance, launcher);
      const profile = await invoke("import_selected_external_instance", {
        launcherType: type,
        basePath: path.trim() || null,
        instancePath: instance.path,
        displayName: instance.display_name,
        loader: instance.loader,
        gameVersion: instance.game_version,
        iconPath: instance.icon_path,
      });
      await props.onImported(profile);
      notify("success", t("modpacks.toast.profileImported"));
    } catch (e) {
      logFailure("import_selected_external_instance", e);
      notify("error", t("modpacks.toast.importProfileFailed", { msg: errorMessage(e) }));
    } finally {
      setExternalImporting(false);
      setExternalProgress(null);
    }
  };

  const shown = useMemo(() => sortInstances(instances, resultSearch, sort), [instances, resultSearch, sort]);
  const launcherLabel = (value: string) => launcherLabelOf(value, t);

  const progressText = importProgressText(progress, t);
  const bar = importBar(progress);

  return {
    t, language, importing, launcher, setLauncher, path, setPath, scanning, message, setMessage, instances, setInstances, resultSearch, setResultSearch,
    sort, setSort, menuOpen, setMenuOpen, externalImporting, externalProgress, importMrpack, cancelImport, scan, importInstance, shown, launcherLabel,
    progressText, bar,
  };
}

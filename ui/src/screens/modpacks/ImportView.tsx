// The import view: a Modrinth pack (".mrpack") file, or an instance of another launcher.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, isCancellation, listen, logFailure, toAssetUrl, type CommandArgs } from "../../bridge";
import type { ExternalInstance, ProfileSummary } from "../../bridge/generated";
import { formatByteSize } from "../../i18n";
import { TextInput } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { DownloadJobOperations, NotificationKind } from "../host";
import { chooseFiles, type ImportProgress } from "./calls";
import { firstMrpack, listenFileDrags } from "./fileDrag";
import { errorMessage } from "./logic";

type LauncherType = CommandArgs<"list_importable_instances">["launcherType"];

export const LAUNCHER_TYPES: readonly { value: LauncherType; label: string | null }[] = [
  { value: "auto", label: null },
  { value: "multi_m_c", label: "MultiMC" },
  { value: "prism_launcher", label: "PrismLauncher" },
  { value: "a_t_launcher", label: "ATLauncher" },
  { value: "g_d_launcher", label: "GDLauncher" },
  { value: "curse_forge", label: "CurseForge" },
];

type SortOrder = "name" | "date" | "size";

/** The picture of an instance whose own one is missing or cannot be shown. */
const FALLBACK_ICON = "/launcher-assets/modpack_icon.png";

/** The job label of a pack file: its name without the folder and a final ".mrpack". */
export function mrpackLabel(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  return name.replace(/\.mrpack$/i, "") || "Modpack";
}

export function sortInstances(list: readonly ExternalInstance[], search: string, order: SortOrder): ExternalInstance[] {
  const q = search.trim().toLowerCase();
  const kept = q
    ? list.filter((i) => [i.display_name, i.path, i.loader, i.game_version].some((v) => (v ?? "").toLowerCase().includes(q)))
    : [...list];
  if (order === "name") kept.sort((a, b) => a.display_name.toLowerCase().localeCompare(b.display_name.toLowerCase()));
  else if (order === "date") kept.sort((a, b) => (b.last_modified ?? 0) - (a.last_modified ?? 0));
  else kept.sort((a, b) => (b.approx_size_bytes ?? 0) - (a.approx_size_bytes ?? 0));
  return kept;
}

export function ImportView(props: {
  active: boolean;
  openedMrpackPath: string | null;
  onOpenedMrpackPathConsumed(): void;
  onBack(): void;
  notify: (kind: NotificationKind, message: string) => void;
  downloads?: DownloadJobOperations;
  isMounted(): boolean;
  onImported(profile: ProfileSummary): Promise<void>;
}) {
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
        if (job.current && p.phase === "files" && p.current !== null && p.total && p.total > 0) {
          downloadsRef.current?.update(job.current, (p.current / p.total) * 100);
        }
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
      const type = instance.launcher_type === "unknown" || instance.launcher_type === "auto" ? launcher : instance.launcher_type;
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
  const launcherLabel = (value: string) => LAUNCHER_TYPES.find((l) => l.value === value)?.label ?? t("modpacks.externalImport.auto");

  const progressText = (() => {
    if (!progress) return t("modpacks.import.progress.importing");
    if (progress.phase === "start") return t("modpacks.import.progress.preparing");
    if (progress.phase === "overrides") return t("modpacks.import.progress.extractingOverrides");
    if (progress.phase === "files" && progress.total && progress.total > 0)
      return t("modpacks.import.progress.downloading", { current: progress.current ?? 0, total: progress.total, msg: progress.message ? ` — ${progress.message}` : "" });
    return t("modpacks.import.progress.importing");
  })();
  const bar = progress && progress.total && progress.total > 0 && progress.current !== null ? Math.round((progress.current / progress.total) * 100) : null;

  return (
    <div className="mp-import" data-view="import">
      <header className="mp-view-head glass-panel">
        <h2 className="ui-section">{t("modpacks.import.title")}</h2>
        <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={props.onBack}>
          {t("modpacks.common.backToList")}
        </button>
      </header>
      {importing ? (
        <div className="mp-progress glass-panel" data-progress="mrpack">
          <span className="ui-body">{progressText}</span>
          {bar !== null ? (
            <div className="download-card-track">
              <div className="download-card-bar" style={{ width: `${bar}%` }} />
            </div>
          ) : null}
          <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={cancelImport}>
            {t("common.cancel")}
          </button>
        </div>
      ) : null}
      <div className="mp-dropzone glass-panel" onDragOver={(e) => e.preventDefault()} onDrop={(e) => e.preventDefault()}>
        <img src="/launcher-assets/download.png" alt="" width={36} height={36} />
        <div className="ui-subtitle">{t("modpacks.import.dropzone.title")}</div>
        <div className="ui-meta">{t("modpacks.import.dropzone.hint")}</div>
        <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" disabled={importing} onClick={() => void importMrpack()}>
          {t("modpacks.import.chooseFile")}
        </button>
      </div>
      <section className="mp-external glass-panel">
        <h3 className="ui-section">{t("modpacks.externalImport.title")}</h3>
        <p className="ui-meta">{t("modpacks.externalImport.hint")}</p>
        {externalImporting ? (
          <div className="mp-progress" data-progress="external">
            <span className="ui-body">{externalProgress?.phase === "copy" ? t("modpacks.externalImport.copying") : t("modpacks.externalImport.importing")}</span>
            <div className="download-card-track">
              <div className="download-card-bar" style={{ width: "50%" }} />
            </div>
          </div>
        ) : null}
        <div className="mp-external-row">
          <div className="mp-field mp-dropdown-wrap" data-menu-root>
            <span className="ui-meta">{t("modpacks.externalImport.launcher")}</span>
            <button type="button" className="glass-control mp-dropdown" onClick={() => setMenuOpen((m) => (m === "launcher" ? null : "launcher"))}>
              {launcherLabel(launcher)}
            </button>
            {menuOpen === "launcher" ? (
              <div className="glass-popover mp-dropdown-list" role="listbox">
                {LAUNCHER_TYPES.map((l) => (
                  <button
                    key={l.value}
                    type="button"
                    role="option"
                    aria-selected={l.value === launcher}
                    className={`mp-dropdown-item ${l.value === launcher ? "is-on" : ""}`}
                    onClick={() => {
                      setLauncher(l.value);
                      setPath("");
                      setInstances([]);
                      setMessage("");
                      setResultSearch("");
                      setSort("name");
                      setMenuOpen(null);
                    }}
                  >
                    {l.label ?? t("modpacks.externalImport.auto")}
                  </button>
                ))}
              </div>
            ) : null}
          </div>
          <label className="mp-field mp-grow">
            <span className="ui-meta">{t("modpacks.externalImport.path")}</span>
            <TextInput value={path} placeholder={t("modpacks.externalImport.pathPlaceholder")} onChange={(e) => setPath(e.target.value)} />
          </label>
          <button
            type="button"
            className="ui-button ui-button-secondary ui-button-md interactive-press"
            disabled={scanning || externalImporting}
            onClick={() =>
              void chooseFiles({ directory: true }).then(
                ([folder]) => folder && setPath(folder),
                (e) => {
                  logFailure("plugin:dialog|open", e);
                  setMessage(errorMessage(e));
                },
              )
            }
          >
            {t("common.browse")}
          </button>
          <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" disabled={scanning || externalImporting} onClick={() => void scan()}>
            {scanning ? t("modpacks.externalImport.scanning") : t("modpacks.externalImport.scan")}
          </button>
        </div>
        {message ? <p className="mp-scan-message">{message}</p> : null}
        {instances.length > 0 ? (
          <div className="mp-results">
            <div className="mp-external-row">
              <div className="mp-grow">
                <TextInput value={resultSearch} placeholder={t("common.search")} onChange={(e) => setResultSearch(e.target.value)} />
              </div>
              <div className="mp-field mp-dropdown-wrap" data-menu-root>
                <button type="button" className="glass-control mp-dropdown" aria-label={t("modpacks.externalImport.sort")} onClick={() => setMenuOpen((m) => (m === "sort" ? null : "sort"))}>
                  {t(`modpacks.externalImport.sort${sort[0].toUpperCase()}${sort.slice(1)}`)}
                </button>
                {menuOpen === "sort" ? (
                  <div className="glass-popover mp-dropdown-list" role="listbox">
                    {(["name", "date", "size"] as const).map((s) => (
                      <button key={s} type="button" className={`mp-dropdown-item ${s === sort ? "is-on" : ""}`} onClick={() => (setSort(s), setMenuOpen(null))}>
                        {t(`modpacks.externalImport.sort${s[0].toUpperCase()}${s.slice(1)}`)}
                      </button>
                    ))}
                  </div>
                ) : null}
              </div>
            </div>
            {shown.map((i) => (
              <div key={i.id} className="mp-instance glass-inset">
                <img
                  src={i.icon_data_uri || (i.icon_path ? toAssetUrl(i.icon_path) : FALLBACK_ICON)}
                  alt=""
                  width={40}
                  height={40}
                  onError={(e) => {
                    if (!e.currentTarget.src.endsWith(FALLBACK_ICON)) e.currentTarget.src = FALLBACK_ICON;
                  }}
                />
                <div className="mp-grow">
                  <div className="ui-subtitle">{i.display_name}</div>
                  <div className="ui-meta">
                    {[
                      i.loader,
                      i.game_version,
                      i.mods_count !== null ? t("common.format.modsMeta", { count: i.mods_count }) : null,
                      i.approx_size_bytes !== null ? formatByteSize(language, i.approx_size_bytes) : null,
                    ]
                      .filter(Boolean)
                      .join(" • ")}
                  </div>
                  <div className="ui-caption">{i.path}</div>
                </div>
                <button type="button" className="ui-button ui-button-primary ui-button-sm accent-bg interactive-press" disabled={externalImporting} onClick={() => void importInstance(i)}>
                  {t("modpacks.actions.import")}
                </button>
              </div>
            ))}
          </div>
        ) : null}
      </section>
    </div>
  );
}

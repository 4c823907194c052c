// The Mods tab's project page: its details and versions, the recent list it feeds, the installs
// from the page and the cards, and a running modpack import's progress and cancel.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { CurseForgeFileItem, CurseForgeMissingFile, ImportProgressPayload, ProfileSummary } from "../../bridge/generated";
import { invoke, listen, logFailure, openUrl } from "../../bridge";
import { useTranslator } from "../../state/contexts";
import { isAbortError } from "../../state/deadline";
import {
  curseforgeDetail,
  curseforgeVersions,
  importPercent,
  modrinthDetail,
  modrinthVersions,
  readRecent,
  storeRecent,
  webPageUrl,
  withRecent,
  type CatalogVersion,
  type ProjectDetail,
} from "./catalogModel";
import { cancelImport, installVersion, type InstallContext } from "./installs";
import { modrinthProject, modrinthProjectVersions, versionFileNames } from "./modrinth";
import type { ModsTabProps } from "./modsTabProps";
import { loadFailureText, siteFor } from "./modsTabRules";
import type { CatalogSearch } from "./useCatalogSearch";

/** The open project's state, held apart so the catalog can close the page when its list starts over. */
export function useProjectPageState() {
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [openSlug, setOpenSlug] = useState("");
  const [detail, setDetail] = useState<ProjectDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);
  const [detailError, setDetailError] = useState<string | null>(null);
  const [rawModrinthVersions, setRawModrinthVersions] = useState<Record<string, unknown>[]>([]);
  const [rawCurseVersions, setRawCurseVersions] = useState<CurseForgeFileItem[]>([]);
  const [versionsLoading, setVersionsLoading] = useState(false);
  const [installingKey, setInstallingKey] = useState<string | null>(null);
  const [importRunning, setImportRunning] = useState(false);
  const [importProgress, setImportProgress] = useState<ImportProgressPayload | null>(null);
  const importJob = useRef<string | null>(null);
  const stopReason = useRef<"cancel" | null>(null);
  // The last pack installed without some of its files, kept until the player dismisses it.
  const [missing, setMissing] = useState<{ profile: ProfileSummary; files: CurseForgeMissingFile[] } | null>(null);

  const closeProject = useCallback(() => {
    setOpenKey(null);
    setDetail(null);
    setDetailError(null);
  }, []);

  return {
    openKey, setOpenKey, openSlug, setOpenSlug, detail, setDetail, detailLoading, setDetailLoading, detailError, setDetailError,
    rawModrinthVersions, setRawModrinthVersions, rawCurseVersions, setRawCurseVersions, versionsLoading, setVersionsLoading,
    installingKey, setInstallingKey, importRunning, setImportRunning, importProgress, setImportProgress, importJob, stopReason, closeProject,
    missing, setMissing,
  };
}

export type ProjectPageState = ReturnType<typeof useProjectPageState>;

export function useProjectPage(props: ModsTabProps, catalog: CatalogSearch, state: ProjectPageState) {
  const t = useTranslator();
  const notify = props.showNotification;
  const profileId = props.activeProfileId;
  const { provider, contentType, gameVersion, loader, listed, fileCache, setRecent, markInstalled } = catalog;
  const {
    openKey, setOpenKey, openSlug, setOpenSlug, detail, setDetail, setDetailLoading, setDetailError, rawModrinthVersions, setRawModrinthVersions,
    rawCurseVersions, setRawCurseVersions, setVersionsLoading, installingKey, setInstallingKey, importRunning, setImportRunning, setImportProgress,
    importJob, stopReason, setMissing,
  } = state;

  // ---- import progress events, for the whole life of the tab ----
  useEffect(() => {
    const onProgress = (p: ImportProgressPayload) => {
      setImportProgress(p);
      const percent = importPercent(p);
      if (importJob.current && percent !== null) props.downloads?.update(importJob.current, percent);
    };
    const a = listen("mrpack-import-progress", onProgress);
    const b = listen("curseforge-install-progress", onProgress);
    return () => {
      a();
      b();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- the project page ----
  const versions: CatalogVersion[] = useMemo(
    () => (provider === "modrinth" ? modrinthVersions(rawModrinthVersions, gameVersion, loader, contentType) : curseforgeVersions(rawCurseVersions, gameVersion, loader, contentType)),
    [provider, rawModrinthVersions, rawCurseVersions, gameVersion, loader, contentType],
  );

  const fetchVersions = useCallback(
    async (key: string, signal?: AbortSignal): Promise<{ modrinth: Record<string, unknown>[]; curse: CurseForgeFileItem[] }> => {
      if (provider === "modrinth") return { modrinth: await modrinthProjectVersions(key, { gameVersion, loader, type: contentType }, signal), curse: [] };
      return { modrinth: [], curse: await invoke("curseforge_get_mod_files", { modId: Number(key), gameVersion, loader }) };
    },
    [provider, gameVersion, loader, contentType],
  );

  const versionSeq = useRef(0);
  useEffect(() => {
    if (!openKey) return;
    const seq = ++versionSeq.current;
    const abort = new AbortController();
    setVersionsLoading(true);
    fetchVersions(openKey, abort.signal).then(
      (answer) => {
        if (seq !== versionSeq.current) return;
        setRawModrinthVersions(answer.modrinth);
        setRawCurseVersions(answer.curse);
        const names = provider === "modrinth" ? versionFileNames(answer.modrinth) : answer.curse.map((f) => f.fileName);
        if (names.length) fileCache.current.set(openKey, names);
        setVersionsLoading(false);
      },
      (e) => {
        if (seq !== versionSeq.current || isAbortError(e)) return;
        setVersionsLoading(false);
        notify("error", loadFailureText(provider, e, t));
      },
    );
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openKey, fetchVersions]);

  const detailSeq = useRef(0);
  const openProject = (key: string) => {
    const entry = listed.find((p) => p.key === key);
    const slug = entry?.slug || key;
    const seq = ++detailSeq.current;
    setOpenKey(key);
    setOpenSlug(slug);
    setDetail(null);
    setDetailError(null);
    setDetailLoading(true);
    setRawModrinthVersions([]);
    setRawCurseVersions([]);
    (async () => {
      try {
        const d =
          provider === "modrinth"
            ? modrinthDetail(await modrinthProject(key), entry, contentType, siteFor("modrinth"))
            : curseforgeDetail(await invoke("curseforge_get_mod", { modId: Number(key) }), entry, contentType);
        if (seq !== detailSeq.current) return;
        if (entry?.author) d.author = entry.author;
        setDetail(d);
        const next = withRecent(readRecent(), { provider, id: key, slug: d.slug, title: d.title, iconUrl: d.icon_url, contentType, savedAt: Date.now() });
        storeRecent(next);
        setRecent(next);
      } catch (e) {
        if (seq !== detailSeq.current) return;
        logFailure("catalog project", e);
        setDetailError(t("mods.detail.loadFailed"));
      } finally {
        if (seq === detailSeq.current) setDetailLoading(false);
      }
    })();
  };
  useEffect(() => {
    props.onSelectedModTitleChange?.(openKey && detail ? detail.title : null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openKey, detail?.title]);

  const installContext = (key: string, forOpened: boolean): InstallContext => ({
    provider,
    contentType,
    projectKey: key,
    projectTitle: forOpened ? detail?.title ?? null : listed.find((p) => p.key === key)?.title ?? null,
    iconUrl: (forOpened ? detail?.icon_url : listed.find((p) => p.key === key)?.icon_url) ?? null,
    profileId,
    gameVersion,
    loader,
    t,
    notify,
    downloads: props.downloads,
    markInstalled,
    setImport: (job, progress) => {
      importJob.current = job?.jobId ?? null;
      setImportRunning(Boolean(job));
      setImportProgress(progress);
    },
    stopRequested: () => stopReason.current === "cancel",
    clearStop: () => {
      stopReason.current = null;
    },
    onProfileImported: props.onOpenModpacksTab,
    onProfileImportedWithMissing: (profile, files) => {
      props.onModpackImportedHere(profile);
      setMissing({ profile, files });
    },
  });

  const download = (v: CatalogVersion) => {
    if (!openKey) return;
    void installVersion(installContext(openKey, true), v);
  };

  const quickInstall = async (key: string) => {
    if (installingKey || !key) return;
    setInstallingKey(key);
    try {
      let version: CatalogVersion | undefined;
      if (key === openKey && versions.length) version = versions[0];
      else {
        try {
          const answer = await fetchVersions(key);
          version = (provider === "modrinth" ? modrinthVersions(answer.modrinth, gameVersion, loader, contentType) : curseforgeVersions(answer.curse, gameVersion, loader, contentType))[0];
        } catch (e) {
          logFailure("quick install versions", e);
          notify("error", t("mods.noAvailableVersions"));
          return;
        }
      }
      if (!version) {
        notify("warning", t("mods.noAvailableVersions"));
        return;
      }
      await installVersion(installContext(key, key === openKey), version);
    } finally {
      setInstallingKey(null);
    }
  };

  const cancel = () => {
    if (!importRunning) return;
    stopReason.current = "cancel";
    const job = importJob.current;
    importJob.current = null;
    void cancelImport(job, props.downloads);
  };

  const openWeb = () => {
    const type = detail?.project_type || contentType;
    void openUrl(webPageUrl(provider, type, detail?.slug || openSlug, siteFor(provider))).catch((e) => logFailure("open project page", e));
  };

  return { versions, openProject, download, quickInstall, cancel, openWeb };
}

// The Mods tab: a catalog of Modrinth and CurseForge content with filters, a pager, the recent list,
// installed marks for the selected profile, and the project page with its installs.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ImportProgressPayload, ProfileSummary } from "../../bridge/generated";
import { invoke, listen, logFailure, openUrl } from "../../bridge";
import { Button, ClearButton, EmptyState, Modal, PictureOr, ProjectCardSkeleton, Spinner, usePopoverDismiss } from "../../components";
import { CURSEFORGE_SITE_URL, MODRINTH_SITE_URL } from "./sites";
import { useLanguage, useTranslator } from "../../state/contexts";
import { writeStored } from "../../state/storage";
import { isAbortError } from "../play/news";
import type { DownloadJobOperations, ShowNotification } from "../host";
import {
  CONTENT_TAB_KEYS,
  CONTENT_TYPES,
  ENVIRONMENTS,
  LOADER_CHOICES,
  PROVIDERS,
  SORTS,
  STORED,
  curseforgeDetail,
  curseforgeHitToProject,
  curseforgeSearchArgs,
  curseforgeVersions,
  errorTextOr,
  folderFor,
  formatCount,
  importPercent,
  loaderFilterForProfile,
  modrinthCategories,
  modrinthDetail,
  modrinthHitToProject,
  modrinthVersions,
  pagerFor,
  readRecent,
  recentToProject,
  storeRecent,
  storedLayout,
  storedProvider,
  storedSort,
  toggleCategory,
  typeBadge,
  webPageUrl,
  withRecent,
  type CatalogCategory,
  type CatalogProject,
  type CatalogQuery,
  type CatalogVersion,
  type ContentType,
  type Environment,
  type Layout,
  type LoaderFilter,
  type ProjectDetail,
  type Provider,
  type SortId,
  type Source,
} from "./catalogModel";
import { cancelImport, installVersion, type InstallContext } from "./installs";
import { modrinthProject, modrinthProjectVersions, modrinthTags, searchModrinth, versionFileNames } from "./modrinth";
import { AnchoredPicker } from "./Pickers";
import { ProjectPage } from "./ProjectPage";
import "../../styles/mods.css";

export interface ModsTabProps {
  showNotification: ShowNotification;
  activeProfileId: string | null;
  activeProfileGameVersion: string | null;
  activeProfileLoader: string | null;
  fillPane?: boolean;
  downloads: DownloadJobOperations | null;
  onOpenModpacksTab(profile: ProfileSummary): void;
  onSelectedModTitleChange?(title: string | null): void;
}

/**
 * Runs a load that a newer one (or the tab's end) supersedes: its requests are aborted and a late
 * answer or failure changes nothing. Returns the effect's cleanup.
 */
function supersedable<T>(load: (signal: AbortSignal) => Promise<T>, done: (value: T) => void, failed: (e: unknown) => void): () => void {
  const abort = new AbortController();
  let live = true;
  load(abort.signal).then(
    (value) => live && done(value),
    (e) => live && !isAbortError(e) && failed(e),
  );
  return () => {
    live = false;
    abort.abort();
  };
}

const siteFor = (p: Provider) => (p === "modrinth" ? MODRINTH_SITE_URL : CURSEFORGE_SITE_URL);

/** Runs `fn` once the next frame has been painted; the answer cancels it. */
function afterNextPaint(fn: () => void): () => void {
  let timer = 0;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}

export function ModsTab(props: ModsTabProps) {
  const t = useTranslator();
  const { language } = useLanguage();
  const notify = props.showNotification;
  const profileId = props.activeProfileId;

  const [provider, setProviderState] = useState<Provider>(storedProvider);
  const [contentType, setContentType] = useState<ContentType>("mod");
  const [typed, setTyped] = useState("");
  const [query, setQuery] = useState("");
  const [gameVersion, setGameVersion] = useState("");
  const [gameVersions, setGameVersions] = useState<string[]>([]);
  const [loader, setLoader] = useState<LoaderFilter>("any");
  const [sort, setSortState] = useState<SortId>(storedSort);
  const [categories, setCategories] = useState<string[]>([]);
  const [categoryList, setCategoryList] = useState<CatalogCategory[]>([]);
  const [client, setClient] = useState<Environment>("any");
  const [server, setServer] = useState<Environment>("any");
  const [installedOnly, setInstalledOnly] = useState(false);
  const [source, setSource] = useState<Source>("catalog");
  const [modrinthHits, setModrinthHits] = useState<CatalogProject[]>([]);
  const [curseHits, setCurseHits] = useState<CatalogProject[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [searchError, setSearchError] = useState<string | null>(null);
  const [page, setPage] = useState(0);
  const [layout, setLayoutState] = useState<Layout>(storedLayout);
  const [installedFiles, setInstalledFiles] = useState<Set<string>>(new Set());
  const [installedKeys, setInstalledKeys] = useState<Set<string>>(new Set());
  const fileCache = useRef(new Map<string, string[]>());
  const [unlocked, setUnlocked] = useState(false);
  const [unlockAsk, setUnlockAsk] = useState(false);
  const [recent, setRecent] = useState(readRecent);

  // project page
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [openSlug, setOpenSlug] = useState("");
  const [detail, setDetail] = useState<ProjectDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);
  const [detailError, setDetailError] = useState<string | null>(null);
  const [rawModrinthVersions, setRawModrinthVersions] = useState<Record<string, unknown>[]>([]);
  const [rawCurseVersions, setRawCurseVersions] = useState<import("../../bridge/generated").CurseForgeFileItem[]>([]);
  const [versionsLoading, setVersionsLoading] = useState(false);
  const [installingKey, setInstallingKey] = useState<string | null>(null);
  const [importRunning, setImportRunning] = useState(false);
  const [importProgress, setImportProgress] = useState<ImportProgressPayload | null>(null);
  const importJob = useRef<string | null>(null);
  const stopReason = useRef<"cancel" | null>(null);

  const locked = Boolean(profileId) && contentType !== "modpack" && !unlocked;

  // ---- profile sync: the profile's version and loader become the filters, re-applied on change ----
  useEffect(() => {
    setUnlocked(false);
    if (!profileId || contentType === "modpack") return;
    if (props.activeProfileGameVersion) setGameVersion(props.activeProfileGameVersion);
    const l = loaderFilterForProfile(props.activeProfileLoader);
    if (l) setLoader(l);
    setPage(0);
  }, [profileId, props.activeProfileGameVersion, props.activeProfileLoader, contentType]);

  // ---- debounce: 300 ms after the last keystroke ----
  useEffect(() => {
    const timer = setTimeout(() => setQuery(typed), 300);
    return () => clearTimeout(timer);
  }, [typed]);

  const closeProject = useCallback(() => {
    setOpenKey(null);
    setDetail(null);
    setDetailError(null);
  }, []);

  // A new provider or content type: page 0, the filters of the old one cleared, the page closed.
  const startOver = () => {
    setPage(0);
    setCategories([]);
    setClient("any");
    setServer("any");
    setInstalledOnly(false);
    closeProject();
  };
  const setProvider = (p: Provider) => {
    if (p === provider) return;
    writeStored(STORED.provider, p);
    setProviderState(p);
    startOver();
  };
  const chooseType = (type: ContentType) => {
    if (type === contentType) return;
    setContentType(type);
    startOver();
  };
  const chooseSource = (s: Source) => {
    setSource(s);
    setPage(0);
    closeProject();
  };
  const setSort = (s: SortId) => {
    writeStored(STORED.sort, s);
    setSortState(s);
    setPage(0);
  };
  const setLayout = (l: Layout) => {
    writeStored(STORED.layout, l);
    setLayoutState(l);
  };
  const filterSetter = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setPage(0);
  };

  // ---- the search ----
  const searchSeq = useRef(0);
  useEffect(() => {
    if (source !== "catalog") return;
    const seq = ++searchSeq.current;
    const abort = new AbortController();
    const q: CatalogQuery = { provider, contentType, query, gameVersion, loader, page, sort, categories, client, server };
    setLoading(true);
    setSearchError(null);
    (async () => {
      try {
        if (provider === "modrinth") {
          const answer = await searchModrinth(q, abort.signal);
          if (seq !== searchSeq.current) return;
          setModrinthHits(answer.hits.map(modrinthHitToProject));
          setTotal(answer.total);
        } else {
          const answer = await invoke("curseforge_search_mods", curseforgeSearchArgs(q));
          if (seq !== searchSeq.current) return;
          setCurseHits(answer.hits.map((h) => curseforgeHitToProject(h, contentType)));
          setTotal(typeof answer.totalCount === "number" ? answer.totalCount : answer.hits.length);
        }
        setLoading(false);
      } catch (e) {
        if (seq !== searchSeq.current || isAbortError(e)) return;
        const text = provider === "curseforge" ? errorTextOr(e, t("mods.downloadFailedCurseforge")) : t("mods.downloadFailed");
        setSearchError(text);
        setLoading(false);
        notify("error", text);
      }
    })();
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source, provider, contentType, query, gameVersion, loader, page, sort, categories, client, server, language]);

  // ---- categories ----
  useEffect(
    () =>
      supersedable(
        async (signal) =>
          provider === "modrinth"
            ? modrinthCategories(await modrinthTags<{ name?: unknown; project_type?: unknown }>("category", signal), contentType)
            : ((await invoke("curseforge_list_categories", { contentType })) ?? []).map((c) => ({ id: String(c.id), name: c.name, slug: c.slug || String(c.id) })),
        setCategoryList,
        (e) => {
          logFailure("catalog categories", e);
          setCategoryList([]);
        },
      ),
    [provider, contentType],
  );

  // ---- game versions of the picker: a failure keeps the old list ----
  useEffect(
    () =>
      supersedable(
        async (signal) =>
          provider === "curseforge"
            ? await invoke("curseforge_list_minecraft_versions")
            : (await modrinthTags<{ version?: unknown; version_type?: unknown }>("game_version", signal))
                .filter((v) => v.version_type === "release" && typeof v.version === "string")
                .map((v) => v.version as string),
        (list) => {
          if (!list.length) return;
          setGameVersions(list);
          setGameVersion((current) => (current && !list.includes(current) ? "" : current));
        },
        (e) => logFailure("catalog game versions", e),
      ),
    [provider],
  );

  // ---- installed files of the selected profile ----
  useEffect(() => {
    let live = true;
    if (!profileId || contentType === "modpack") {
      setInstalledFiles(new Set());
      return;
    }
    invoke("list_profile_items", { id: profileId, category: folderFor(contentType) }).then(
      (items) => live && setInstalledFiles(new Set(items.map((i) => i.name))),
      () => live && setInstalledFiles(new Set()),
    );
    return () => {
      live = false;
    };
  }, [profileId, contentType]);

  // ---- the list shown ----
  const listed: CatalogProject[] = useMemo(() => {
    if (source === "recent") return recent.filter((r) => r.provider === provider && r.contentType === contentType).map(recentToProject);
    return provider === "modrinth" ? modrinthHits : curseHits;
  }, [source, recent, provider, contentType, modrinthHits, curseHits]);
  const shown = installedOnly ? listed.filter((p) => installedKeys.has(p.key)) : listed;
  const shownTotal = source === "recent" ? listed.length : installedOnly ? shown.length : total;
  const listKeys = listed.map((p) => p.key).join("\n");

  // ---- installed detection: known file names of each listed project against the profile's ----
  useEffect(() => {
    if (!profileId || installedFiles.size === 0 || contentType === "modpack" || !listKeys) {
      setInstalledKeys(new Set());
      return;
    }
    const keys = listKeys.split("\n");
    const abort = new AbortController();
    let live = true;
    const mark = () => {
      if (!live) return;
      const found = keys.filter((k) => (fileCache.current.get(k) ?? []).some((f) => installedFiles.has(f)));
      setInstalledKeys(new Set(found));
    };
    // The cards are painted first: the marks and the version requests of 30 projects come after.
    const cancel = afterNextPaint(() => {
      mark();
      const missing = keys.filter((k) => !fileCache.current.has(k));
      if (!missing.length) return;
      Promise.all(
        missing.map(async (key) => {
          try {
            const names =
              provider === "modrinth"
                ? versionFileNames(await modrinthProjectVersions(key, null, abort.signal))
                : (await invoke("curseforge_get_mod_files", { modId: Number(key), gameVersion, loader })).map((f) => f.fileName);
            if (live) fileCache.current.set(key, names);
          } catch {
            // that project stays unmarked
          }
        }),
      ).then(mark);
    });
    return () => {
      live = false;
      cancel();
      abort.abort();
    };
  }, [profileId, listKeys, provider, installedFiles, contentType, gameVersion, loader]);

  const markInstalled = useCallback((key: string, names: string[]) => {
    setInstalledFiles((s) => new Set([...s, ...names]));
    setInstalledKeys((s) => new Set([...s, key]));
    fileCache.current.set(key, [...(fileCache.current.get(key) ?? []), ...names]);
  }, []);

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
    async (key: string, signal?: AbortSignal): Promise<{ modrinth: Record<string, unknown>[]; curse: import("../../bridge/generated").CurseForgeFileItem[] }> => {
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
        notify("error", provider === "curseforge" ? errorTextOr(e, t("mods.downloadFailedCurseforge")) : t("mods.downloadFailed"));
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

  // ---- toolbar: the sliding highlight under the active content tab ----
  const strip = useRef<HTMLDivElement>(null);
  const [highlight, setHighlight] = useState<{ left: number; width: number } | null>(null);
  useLayoutEffect(() => {
    const measure = () => {
      const active = strip.current?.querySelector<HTMLElement>('[aria-selected="true"]');
      if (active) setHighlight({ left: active.offsetLeft, width: active.offsetWidth });
    };
    measure();
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (strip.current) observer?.observe(strip.current);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [contentType, language]);

  const [sortOpen, setSortOpen] = useState(false);
  const sortRoot = useRef<HTMLDivElement>(null);
  const sortButton = useRef<HTMLButtonElement>(null);
  usePopoverDismiss(sortRoot, sortOpen, () => setSortOpen(false), sortButton);

  const pager = pagerFor(shownTotal, source === "recent" ? 0 : page);
  const showReset = categories.length > 0 || client !== "any" || server !== "any" || installedOnly || sort !== "downloads";
  const resetFilters = () => {
    setSort("downloads");
    setCategories([]);
    setClient("any");
    setServer("any");
    setInstalledOnly(false);
  };
  const installedShown = (key: string) => contentType !== "modpack" && installedKeys.has(key);

  return (
    <div className={`mods-tab ${props.fillPane ? "tab-pane-fill" : ""}`} data-testid="mods-tab">
      <div className="glass-toolbar mods-toolbar">
        <div className="mods-toolbar-row">
          <div className="mods-switch" role="group" aria-label={t("mods.provider.modrinth") + " / " + t("mods.provider.curseforge")}>
            {PROVIDERS.map((p) => (
              <button key={p} type="button" data-provider={p} aria-pressed={provider === p} className={`glass-control mods-switch-button ${provider === p ? "mods-switch-active" : ""}`} onClick={() => setProvider(p)}>
                {t(`mods.provider.${p}`)}
              </button>
            ))}
          </div>
          <div className="mods-type-tabs" role="tablist" ref={strip}>
            {highlight ? <span className="mods-type-highlight" style={{ left: highlight.left, width: highlight.width }} aria-hidden="true" /> : null}
            {CONTENT_TYPES.map((type) => (
              <button key={type} type="button" role="tab" data-type={type} aria-selected={contentType === type} className="mods-type-tab" onClick={() => chooseType(type)}>
                {t(CONTENT_TAB_KEYS[type])}
              </button>
            ))}
          </div>
          <div className="mods-pickers">
            <AnchoredPicker
              id="version"
              label={t("mods.version")}
              shown={gameVersion || t("mods.loaderAny")}
              options={[{ value: "", label: t("mods.loaderAny") }, ...gameVersions.map((v) => ({ value: v, label: v }))]}
              value={gameVersion}
              onChoose={filterSetter(setGameVersion)}
              locked={locked}
              lockedHint={t("mods.syncedHint")}
              canOpen={gameVersions.length > 0}
            />
            <AnchoredPicker<LoaderFilter>
              id="loader"
              label={t("mods.loader")}
              shown={loader === "any" ? t("mods.loaderAny") : LOADER_CHOICES.find((l) => l.value === loader)?.label}
              options={LOADER_CHOICES.map((l) => ({ value: l.value, label: l.label ?? t("mods.loaderAll") }))}
              value={loader}
              onChoose={filterSetter(setLoader)}
              locked={locked}
              lockedHint={t("mods.syncedHint")}
            />
            {locked ? (
              <Button variant="ghost" size="sm" onClick={() => setUnlockAsk(true)} data-testid="mods-unlock">
                {t("common.change")}
              </Button>
            ) : null}
          </div>
        </div>
        <div className="mods-toolbar-row">
          <div className="mods-switch" role="group">
            {(["catalog", "recent"] as const).map((s) => (
              <button key={s} type="button" data-source={s} aria-pressed={source === s} className={`glass-control mods-switch-button ${source === s ? "mods-switch-active" : ""}`} onClick={() => chooseSource(s)}>
                {t(`mods.source.${s}`)}
              </button>
            ))}
            {source === "recent" ? (
              <Button variant="ghost" size="sm" onClick={() => { storeRecent([]); setRecent([]); }} data-testid="mods-recent-clear">
                {t("mods.recent.clear")}
              </Button>
            ) : null}
          </div>
          <div className="mods-search-wrap">
            <input
              className="glass-control mods-search"
              type="search"
              value={typed}
              placeholder={t("mods.searchPlaceholder")}
              aria-label={t("mods.searchPlaceholder")}
              onChange={(e) => {
                setTyped(e.target.value);
                setPage(0);
              }}
            />
            <ClearButton value={typed} onClear={() => { setTyped(""); setPage(0); }} aria-label={t("common.clear")} />
          </div>
          <div className="mods-switch" role="group">
            {(["list", "grid"] as const).map((l) => (
              <button key={l} type="button" data-layout={l} aria-pressed={layout === l} aria-label={t(`mods.layout.${l}`)} title={t(`mods.layout.${l}`)} className={`glass-control mods-switch-button ${layout === l ? "mods-switch-active" : ""}`} onClick={() => setLayout(l)}>
                <img src={`/launcher-assets/${l}${layout === l ? "-black" : ""}.png`} alt="" className="mods-layout-icon" />
              </button>
            ))}
          </div>
        </div>
      </div>

      {openKey ? (
        <ProjectPage
          t={t}
          provider={provider}
          contentType={contentType}
          detail={detail}
          loading={detailLoading}
          error={detailError}
          installed={installedShown(openKey)}
          installing={installingKey === openKey}
          importRunning={importRunning}
          importProgress={importProgress}
          versions={versions}
          versionsLoading={versionsLoading}
          installedFiles={installedFiles}
          gameVersion={gameVersion}
          onBack={closeProject}
          onQuickInstall={() => void quickInstall(openKey)}
          onOpenWeb={openWeb}
          onOpenLink={(url) => void openUrl(url).catch((e) => logFailure("open link", e))}
          onDownload={download}
          onCancelImport={cancel}
        />
      ) : (
        <div className="mods-body">
          {source === "catalog" ? (
            <aside className="glass-panel mods-filters" aria-label={t("mods.filters.title")}>
              <h2 className="ui-subtitle">{t("mods.filters.title")}</h2>
              <div className="mods-filter-group" ref={sortRoot}>
                <div className="ui-caption">{t("mods.filters.sort")}</div>
                <button ref={sortButton} type="button" className="glass-control mods-sort-button" aria-expanded={sortOpen} aria-haspopup="menu" data-testid="mods-sort" onClick={() => setSortOpen((o) => !o)}>
                  {t(`mods.sort.${SORTS.includes(sort) ? sort : "downloads"}`)} <span aria-hidden="true">{sortOpen ? "▴" : "▾"}</span>
                </button>
                {sortOpen ? (
                  <ul className="glass-popover mods-sort-menu" role="menu">
                    {SORTS.map((s) => (
                      <li key={s}>
                        <button type="button" role="menuitemradio" aria-checked={s === sort} data-sort={s} autoFocus={s === sort} onClick={() => { setSort(s); setSortOpen(false); sortButton.current?.focus(); }}>
                          {t(`mods.sort.${s}`)}
                        </button>
                      </li>
                    ))}
                  </ul>
                ) : null}
              </div>
              {provider === "modrinth" ? (
                <>
                  {([["client", client, setClient], ["server", server, setServer]] as const).map(([side, value, set]) => (
                    <label key={side} className="mods-filter-group">
                      <span className="ui-caption">{t(`mods.filters.${side}`)}</span>
                      <select className="glass-control" data-env={side} value={value} onChange={(e) => filterSetter(set)(e.target.value as Environment)}>
                        {ENVIRONMENTS.map((env) => <option key={env} value={env}>{t(`mods.environment.${env}`)}</option>)}
                      </select>
                    </label>
                  ))}
                </>
              ) : null}
              {profileId && contentType !== "modpack" ? (
                <label className="mods-filter-check">
                  <input type="checkbox" checked={installedOnly} onChange={(e) => setInstalledOnly(e.target.checked)} data-testid="mods-installed-only" />
                  {t("mods.filters.installedOnly")}
                </label>
              ) : null}
              {categoryList.length ? (
                <fieldset className="mods-filter-group mods-categories">
                  <legend className="ui-caption">
                    {t("mods.filters.categories")}
                    {categories.length ? ` · ${categories.length}` : ""}
                  </legend>
                  {categoryList.map((c) => (
                    <label key={c.id} className="mods-filter-check">
                      <input type="checkbox" data-category={c.id} checked={categories.includes(c.id)} onChange={() => filterSetter(setCategories)(toggleCategory(provider, categories, c.id))} />
                      {c.name}
                    </label>
                  ))}
                </fieldset>
              ) : null}
              {showReset ? (
                <Button variant="ghost" size="sm" onClick={resetFilters} data-testid="mods-reset">{t("mods.filters.reset")}</Button>
              ) : null}
            </aside>
          ) : null}
          <section className="mods-results custom-scrollbar" aria-busy={loading}>
            {searchError && source === "catalog" ? <div className="ui-meta mods-error" role="alert">{searchError}</div> : null}
            {loading && shown.length === 0 && source === "catalog" ? (
              <div className={`mods-list mods-list-${layout}`} aria-busy="true" aria-label={t("mods.loadingPopular")} data-testid="mods-loading">
                {Array.from({ length: layout === "grid" ? 8 : 5 }, (_, i) => <ProjectCardSkeleton key={i} layout={layout} />)}
              </div>
            ) : shown.length === 0 ? (
              <EmptyState
                title={source === "recent" ? t("mods.recent.empty") : t(provider === "curseforge" ? "mods.nothingFoundCurseforge" : "mods.nothingFoundModrinth")}
              />
            ) : (
              <ul className={`mods-list mods-list-${layout}`} data-testid="mods-list">
                {shown.map((p) => {
                  const installed = installedShown(p.key);
                  return (
                    <li key={p.key} className={`glass-inset mods-card ${installed ? "mods-card-installed" : ""}`} data-key={p.key}>
                      <button type="button" className="mods-card-open" onClick={() => openProject(p.key)} aria-label={p.title}>
                        <PictureOr className="mods-card-icon" src={p.icon_url} lazy fallback={<span className="mods-card-icon mods-noicon">{t("mods.noIcon")}</span>} />
                        <span className="mods-card-text">
                          <span className="ui-body mods-card-title">
                            {p.title} <span className="glass-chip mods-type-badge">{typeBadge(t, p.project_type)}</span>
                            {installed ? <span className="glass-chip mods-installed-badge">{t("mods.installed")}</span> : null}
                          </span>
                          <span className="ui-meta mods-card-description">{p.description}</span>
                          <span className="ui-caption">
                            {p.author ? `${t("mods.byAuthor", { author: p.author })} · ` : ""}
                            <span data-testid="mods-downloads">{formatCount(p.downloads)}</span>
                            {provider === "modrinth" && p.follows > 0 ? ` · ★ ${formatCount(p.follows)}` : ""}
                          </span>
                        </span>
                      </button>
                      {!installed ? (
                        <Button size="sm" className="mods-card-quick" disabled={Boolean(installingKey)} onClick={() => void quickInstall(p.key)}>
                          {installingKey === p.key ? <><Spinner /> {t("mods.installing")}</> : t("mods.quickInstall")}
                        </Button>
                      ) : null}
                    </li>
                  );
                })}
              </ul>
            )}
            {pager.shown ? (
              <nav className="mods-pager" aria-label={t("mods.pageOf", { current: page + 1, total: pager.pages })}>
                <Button variant="secondary" size="sm" disabled={!pager.canPrev || loading} onClick={() => setPage((n) => n - 1)} data-testid="mods-prev">{t("mods.prev")}</Button>
                <span className="ui-meta" data-testid="mods-page">{t("mods.pageOf", { current: page + 1, total: pager.pages })}</span>
                <Button variant="secondary" size="sm" disabled={!pager.canNext || loading} onClick={() => setPage((n) => n + 1)} data-testid="mods-next">{t("mods.next")}</Button>
              </nav>
            ) : null}
          </section>
        </div>
      )}

      <Modal
        open={unlockAsk}
        title={t("mods.unlockConfirm")}
        onClose={() => setUnlockAsk(false)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setUnlockAsk(false)}>{t("common.cancel")}</Button>
            <Button onClick={() => { setUnlocked(true); setUnlockAsk(false); }} data-testid="mods-unlock-confirm">{t("common.change")}</Button>
          </>
        }
      />
    </div>
  );
}

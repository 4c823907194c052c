// The Mods tab's catalog: the filters and their stored choices, the search and its pages, the
// categories and game versions of the pickers, the recent list, and the installed marks of the
// selected profile's files.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import { useLanguage, useTranslator } from "../../state/contexts";
import { writeStored } from "../../state/storage";
import { isAbortError, withDeadline } from "../../state/deadline";
import {
  STORED,
  curseforgeHitToProject,
  curseforgeSearchArgs,
  folderFor,
  loaderFilterForProfile,
  modrinthCategories,
  modrinthHitToProject,
  readRecent,
  storedLayout,
  storedProvider,
  storedSort,
  type CatalogCategory,
  type CatalogProject,
  type CatalogQuery,
  type ContentType,
  type Environment,
  type Layout,
  type LoaderFilter,
  type Provider,
  type SortId,
  type Source,
} from "./catalogModel";
import { modrinthProjectVersions, modrinthTags, searchModrinth, versionFileNames } from "./modrinth";
import type { ModsTabProps } from "./modsTabProps";
import { SEARCH_TIMEOUT_MS, curseforgeCategory, filtersLocked, installedKeysOf, keptGameVersion, listedProjects, loadFailureText, releaseVersions, shownProjects } from "./modsTabRules";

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

/** The catalog's state; `closeProject` closes the project page when the list starts over. */
export function useCatalogSearch(props: ModsTabProps, closeProject: () => void) {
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
  const [searchRun, setSearchRun] = useState(0);
  const [page, setPage] = useState(0);
  const [layout, setLayoutState] = useState<Layout>(storedLayout);
  const [installedFiles, setInstalledFiles] = useState<Set<string>>(new Set());
  const [installedKeys, setInstalledKeys] = useState<Set<string>>(new Set());
  const fileCache = useRef(new Map<string, string[]>());
  const [unlocked, setUnlocked] = useState(false);
  const [unlockAsk, setUnlockAsk] = useState(false);
  const [recent, setRecent] = useState(readRecent);

  const locked = filtersLocked(profileId, contentType, unlocked);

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
          const answer = await withDeadline(SEARCH_TIMEOUT_MS, abort.signal, (signal) => searchModrinth(q, signal));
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
        const text = loadFailureText(provider, e, t);
        setSearchError(text);
        setLoading(false);
        notify("error", text);
      }
    })();
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source, provider, contentType, query, gameVersion, loader, page, sort, categories, client, server, language, searchRun]);
  const retrySearch = useCallback(() => setSearchRun((n) => n + 1), []);

  // ---- categories ----
  useEffect(
    () =>
      supersedable(
        async (signal) =>
          provider === "modrinth"
            ? modrinthCategories(await modrinthTags<{ name?: unknown; project_type?: unknown }>("category", signal), contentType)
            : ((await invoke("curseforge_list_categories", { contentType })) ?? []).map(curseforgeCategory),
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
            : releaseVersions(await modrinthTags<{ version?: unknown; version_type?: unknown }>("game_version", signal)),
        (list) => {
          if (!list.length) return;
          setGameVersions(list);
          setGameVersion((current) => keptGameVersion(current, list));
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
  const listed: CatalogProject[] = useMemo(
    () => listedProjects(source, recent, provider, contentType, modrinthHits, curseHits),
    [source, recent, provider, contentType, modrinthHits, curseHits],
  );
  const { shown, shownTotal } = shownProjects(listed, source, installedOnly, installedKeys, total);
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
      const found = installedKeysOf(keys, fileCache.current, installedFiles);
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

  return {
    provider, setProvider, contentType, chooseType, typed, setTyped, gameVersion, setGameVersion, gameVersions, loader, setLoader,
    sort, setSort, categories, setCategories, categoryList, client, setClient, server, setServer, installedOnly, setInstalledOnly,
    source, chooseSource, total, loading, searchError, retrySearch, page, setPage, layout, setLayout, installedFiles, installedKeys, fileCache,
    setUnlocked, unlockAsk, setUnlockAsk, recent, setRecent, locked, filterSetter, listed, shown, shownTotal, markInstalled,
  };
}

export type CatalogSearch = ReturnType<typeof useCatalogSearch>;

// The Play tab's version list as the game session keeps it: the loader, its versions and the
// selection, what is installed (kept current after an install on any screen), and the active
// profile's loader and version.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { errorText, invoke } from "../bridge";
import type { Settings } from "../bridge/generated";
import { onInstalledVersionsChanged } from "../screens/play/installedVersions";
import { readStored, writeStored } from "../state/storage";
import {
  LOADER_STORAGE_KEY,
  asLoader,
  chooseSelected,
  isForgeRecord,
  isInstalled,
  pickerInstalledIds,
  pinnedLoaderVersion,
  readVersionRecords,
  recordForProfile,
  selectedVersionKey,
  type Loader,
  type VersionRecord,
} from "../screens/play/playRules";
import type { GameSessionDeps } from "./gameSessionDeps";
import { installedLoaderGamesCommand, versionsLoadErrorKey } from "./gameSessionRules";
import { isStringArray } from "./shellRules";
import type { SelectedProfile } from "./useProfiles";

function storedLoader(): Loader {
  return asLoader(readStored(LOADER_STORAGE_KEY)) ?? "vanilla";
}

export function useVersionList(live: MutableRefObject<GameSessionDeps>, settings: Settings | null, language: string, selectedProfile: SelectedProfile | null) {
  const showSnapshots = settings?.show_snapshots === true;
  const showAlpha = settings?.show_alpha_versions === true;
  const [loader, setLoaderState] = useState<Loader>(storedLoader);
  const [versions, setVersions] = useState<{ loader: Loader; list: VersionRecord[] }>({ loader, list: [] });
  const [versionsLoading, setVersionsLoading] = useState(true);
  const [selectedVersion, setSelectedVersionState] = useState<VersionRecord | null>(null);
  const [installedIds, setInstalledIds] = useState<ReadonlySet<string>>(new Set());
  const [loaderGameVersions, setLoaderGameVersions] = useState<ReadonlySet<string>>(new Set());
  const [loaderProfileId, setLoaderProfileId] = useState<string | null>(null);
  const pendingRequest = useRef<{ loader: Loader; gameVersion: string } | null>(null);

  const setLoader = useCallback((next: Loader) => {
    writeStored(LOADER_STORAGE_KEY, next);
    setLoaderState(next);
  }, []);

  // Loading the list: at start and on a change of the loader, the snapshot settings or the language.
  const listRequest = useRef(0);
  const reloadVersions = useCallback(async (forLoader: Loader, snapshots: boolean, alpha: boolean) => {
    const request = ++listRequest.current;
    const current = () => request === listRequest.current;
    setVersionsLoading(true);
    let list: VersionRecord[] = [];
    let selected: VersionRecord | null = null;
    try {
      const installed = await invoke("list_installed_versions");
      if (!current()) return;
      setInstalledIds(new Set(installed));
      if (forLoader === "forge") list = readVersionRecords(await invoke("fetch_forge_versions"));
      else if (forLoader === "neoforge") list = readVersionRecords(await invoke("fetch_neoforge_versions"));
      else list = await invoke("fetch_versions_for_loader", { loader: forLoader, showSnapshots: snapshots, showAlpha: alpha });
      if (!current()) return;
      const pending = pendingRequest.current?.loader === forLoader ? pendingRequest.current.gameVersion : null;
      selected = chooseSelected(list, pending, readStored(selectedVersionKey(forLoader)));
      if (pending !== null && selected?.id === pending) pendingRequest.current = null;
      let loaderSet: string[] = [];
      const cmd = installedLoaderGamesCommand(forLoader);
      if (cmd) {
        loaderSet = await invoke(cmd).catch(() => []);
        if (!isStringArray(loaderSet)) loaderSet = [];
      }
      if (!current()) return;
      setLoaderGameVersions(new Set(loaderSet));
    } catch (e) {
      if (!current()) return;
      console.error("Не удалось загрузить список версий:", e);
      const key = versionsLoadErrorKey(forLoader);
      live.current.showNotification("error", live.current.translator()(key, { msg: errorText(e) }));
      list = [];
      selected = null;
      setLoaderGameVersions(new Set());
    }
    setVersions({ loader: forLoader, list });
    setSelectedVersionState(selected);
    setVersionsLoading(false);
  }, []);

  useEffect(() => {
    void reloadVersions(loader, showSnapshots, showAlpha);
  }, [reloadVersions, loader, showSnapshots, showAlpha, language]);

  // An install on any screen (the create view, a version change, the versions manager, this tab):
  // the installed signs and the main button read what is installed now.
  const loaderNow = useRef(loader);
  loaderNow.current = loader;
  const [installedGeneration, setInstalledGeneration] = useState(0);
  useEffect(() => {
    let request = 0;
    return onInstalledVersionsChanged(() => {
      const mine = ++request;
      const forLoader = loaderNow.current;
      void (async () => {
        try {
          const installed = await invoke("list_installed_versions");
          let loaderSet: string[] | null = null;
          const cmd = installedLoaderGamesCommand(forLoader);
          if (cmd) {
            const got: unknown = await invoke(cmd).catch(() => []);
            loaderSet = isStringArray(got) ? got : [];
          }
          if (mine !== request || forLoader !== loaderNow.current) return;
          setInstalledIds(new Set(installed));
          if (loaderSet) setLoaderGameVersions(new Set(loaderSet));
          // A removed Fabric or Quilt loader takes its profile id with it.
          setInstalledGeneration((n) => n + 1);
        } catch (e) {
          console.error("Не удалось прочитать установленные версии:", e);
        }
      })();
    });
  }, []);

  const setSelectedVersion = useCallback((record: VersionRecord) => setSelectedVersionState(record), []);

  // The selection is remembered per loader while no profile is active (a profile picks its own).
  const profileActive = selectedProfile !== null;
  useEffect(() => {
    if (profileActive || !selectedVersion || versions.loader !== loader) return;
    if (!versions.list.includes(selectedVersion)) return;
    writeStored(selectedVersionKey(loader), selectedVersion.id);
  }, [profileActive, selectedVersion, versions, loader]);

  // The loader version the active build is pinned to, for the selected game version.
  const pinned = pinnedLoaderVersion(loader, selectedVersion, selectedProfile);

  // The installed Fabric or Quilt loader of the selected game version: the pinned one when the
  // active build names its loader version.
  useEffect(() => {
    setLoaderProfileId(null);
    if ((loader !== "fabric" && loader !== "quilt") || !selectedVersion || isForgeRecord(selectedVersion)) return;
    let current = true;
    const gameVersion = selectedVersion.id;
    const cmd = loader === "fabric" ? "get_installed_fabric_profile_id" : "get_installed_quilt_profile_id";
    invoke(cmd, { gameVersion, loaderVersion: pinned }).then(
      (id) => {
        if (!current || !id) return;
        setLoaderProfileId(id);
        setLoaderGameVersions((set) => new Set([...set, gameVersion]));
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [loader, selectedVersion, installedGeneration, pinned]);

  // The active profile brings its loader and version, whenever it or the version list changes.
  const loaderRef = useRef(loader);
  loaderRef.current = loader;
  useEffect(() => {
    if (!selectedProfile) return;
    const profileLoader = asLoader((selectedProfile.loader ?? "").toLowerCase());
    if (profileLoader && profileLoader !== loaderRef.current) {
      setLoader(profileLoader);
      return;
    }
    // A list of another loader is still on its way out.
    if (versions.loader !== loaderRef.current || versions.list.length === 0) return;
    const match = recordForProfile(versions.list, selectedProfile.game_version, selectedProfile.loader_version);
    if (match) setSelectedVersionState(match);
  }, [selectedProfile, versions, setLoader]);

  const facts = { loader, installedIds, loaderGameVersions, loaderProfileId, pinnedLoaderVersion: pinned };
  const installed = isInstalled(selectedVersion, facts);
  const pickerIds = useMemo(() => pickerInstalledIds({ loader, installedIds, loaderGameVersions, loaderProfileId }), [loader, installedIds, loaderGameVersions, loaderProfileId]);

  return {
    showSnapshots, showAlpha, loader, setLoader, versions, versionsLoading, selectedVersion, setSelectedVersionState, setSelectedVersion,
    setInstalledIds, setLoaderGameVersions, loaderProfileId, setLoaderProfileId, pendingRequest, reloadVersions, installed, pickerIds,
    pinnedLoader: pinned,
  };
}

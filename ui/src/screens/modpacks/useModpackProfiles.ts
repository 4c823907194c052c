// The Modpacks tab's list of profiles and the selection: loaded from the cache first, then from the
// back end, kept in the cache, and patched by the live play-time and last-play events.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { invoke, listen, logFailure } from "../../bridge";
import type { ProfileSummary } from "../../bridge/generated";
import type { Translator } from "../../i18n";
import type { ShowNotification } from "../host";
import { STORAGE } from "./logic";
import { readStored, removeStored, writeStored } from "../../state/storage";
import { profileCache } from "./storage";
import { withLiveChanges } from "./modpackTabRules";
import type { ModpackTabProps } from "./modpackTabProps";

const BACKGROUND_LOAD_LIMIT_MS = 1500;

function runWhenIdle(callback: () => void, limit = BACKGROUND_LOAD_LIMIT_MS): () => void {
  const w = window as Window & { requestIdleCallback?: (cb: () => void, o: { timeout: number }) => number; cancelIdleCallback?: (id: number) => void };
  if (w.requestIdleCallback && w.cancelIdleCallback) {
    const id = w.requestIdleCallback(callback, { timeout: limit });
    return () => w.cancelIdleCallback?.(id);
  }
  const timer = window.setTimeout(callback, 0);
  return () => window.clearTimeout(timer);
}

export function useModpackProfiles(props: ModpackTabProps, propsRef: MutableRefObject<ModpackTabProps>, notify: ShowNotification, t: Translator) {
  const initial = props.initialProfiles ?? [];
  const [profiles, setProfilesState] = useState<ProfileSummary[]>(initial);
  const profilesRef = useRef(profiles);
  const [listLoaded, setListLoaded] = useState(initial.length > 0);
  const [loading, setLoading] = useState(initial.length === 0);
  const [selectedId, setSelectedIdState] = useState<string | null>(() => {
    const stored = readStored(STORAGE.selectedProfile);
    return stored && stored.trim() ? stored : (props.initialSelectedProfileId ?? null);
  });
  const selectedRef = useRef(selectedId);
  const setSelectedId = useCallback((id: string | null) => {
    selectedRef.current = id;
    setSelectedIdState(id);
  }, []);

  // Every change of the list goes into the cache as well, so that the next load, which shows the
  // cached list first (and keeps it when it fails), never brings an older one back; only putting the
  // cached list itself on screen leaves the cache as it is.
  const setProfiles = useCallback((next: ProfileSummary[] | ((list: ProfileSummary[]) => ProfileSummary[]), cache = true) => {
    const list = typeof next === "function" ? next(profilesRef.current) : next;
    profilesRef.current = list;
    setProfilesState(list);
    if (cache) profileCache.set(list);
    propsRef.current.onProfilesChange?.(list);
  }, []);

  useEffect(() => {
    if (selectedId) writeStored(STORAGE.selectedProfile, selectedId);
    else removeStored(STORAGE.selectedProfile);
  }, [selectedId]);

  useEffect(() => {
    if (!selectedRef.current && props.initialSelectedProfileId) setSelectedId(props.initialSelectedProfileId);
  }, [props.initialSelectedProfileId, setSelectedId]);

  const selectedProfile = useMemo(() => profiles.find((p) => p.id === selectedId) ?? null, [profiles, selectedId]);
  useEffect(() => {
    propsRef.current.onProfileSelectionChange?.(selectedProfile);
  }, [selectedProfile]);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Live play-time and last-play changes that arrive while a list load is in flight: the
  // load's answer may predate them, so they are laid over it instead of being lost.
  const liveDuringLoad = useRef(new Set<Map<string, Partial<ProfileSummary>>>());

  const loadProfiles = useCallback(
    async (background = false) => {
      const cached = profileCache.get();
      if (cached) {
        setProfiles(cached, false);
        setListLoaded(true);
        if (!background) setLoading(false);
      } else if (!background) setLoading(true);
      const live = new Map<string, Partial<ProfileSummary>>();
      liveDuringLoad.current.add(live);
      try {
        const answer = await invoke("get_profiles");
        liveDuringLoad.current.delete(live);
        if (!mounted.current) return;
        const list = withLiveChanges(answer, live);
        setProfiles(list);
        setListLoaded(true);
        try {
          const chosen = await invoke("get_selected_profile");
          if (mounted.current && chosen?.id) setSelectedId(chosen.id);
        } catch {
          /* the selection stays as it was */
        }
      } catch (e) {
        liveDuringLoad.current.delete(live);
        logFailure("get_profiles", e);
        if (!cached && mounted.current) notify("error", t("modpacks.toast.loadProfilesFailed"));
      } finally {
        if (mounted.current && !(background && cached)) setLoading(false);
      }
    },
    [notify, setProfiles, setSelectedId, t],
  );

  useEffect(() => {
    if ((propsRef.current.initialProfiles ?? []).length > 0) return runWhenIdle(() => void loadProfiles(true));
    void loadProfiles(false);
    return undefined;
    // Once at mount: later loads come from their own triggers.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Live updates of play time and last play.
  useEffect(() => {
    const patch = (id: string, change: Partial<ProfileSummary>) => {
      for (const live of liveDuringLoad.current) live.set(id, { ...live.get(id), ...change });
      if (!profilesRef.current.some((p) => p.id === id)) return;
      setProfiles((list) => list.map((p) => (p.id === id ? { ...p, ...change } : p)));
    };
    const stops = [
      listen("playtime-updated", (payload) => {
        const id = payload.profile_id;
        if (!id) return;
        const total = payload.total_seconds;
        if (Number.isFinite(total)) patch(id, { play_time_seconds: Math.max(0, Math.floor(total)) });
        else
          invoke("get_profile_play_time_seconds", { profileId: id }).then(
            (seconds) => patch(id, { play_time_seconds: Math.max(0, Math.floor(seconds)) }),
            (e) => logFailure("get_profile_play_time_seconds", e),
          );
      }),
      listen("last-played-updated", (payload) => {
        if (payload.profile_id) patch(payload.profile_id, { last_played_at: payload.last_played_at });
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, [setProfiles]);

  return { profiles, profilesRef, setProfiles, listLoaded, loading, selectedId, selectedRef, setSelectedId, selectedProfile, mounted, loadProfiles };
}

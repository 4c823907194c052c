// The profile list and the selected profile that several tabs share.
import { useCallback, useState } from "react";
import { invoke, logFailure, logFailureOf } from "../bridge";
import type { ProfileSummary } from "../bridge/generated";
import { MemoryCache } from "../components";

const CACHE_KEY = "profiles";
const CACHE_MAX_AGE_MS = 8000;

/** What the title bar and the launch need of the selected profile. */
export type SelectedProfile = Pick<ProfileSummary, "id" | "name" | "game_version" | "loader" | "loader_version">;

/** The selection part of a profile (or nothing). */
export function toSelectedProfile(profile: SelectedProfile | null): SelectedProfile | null {
  if (!profile) return null;
  const { id, name, game_version, loader, loader_version } = profile;
  return { id, name, game_version, loader, loader_version };
}

export function useProfiles() {
  const [profiles, setProfiles] = useState<ProfileSummary[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [selected, setSelected] = useState<SelectedProfile | null>(null);

  /** Start-up: the back end's selection, then the list (a fresh cached list shows first). */
  const load = useCallback(() => {
    invoke("get_selected_profile").then(
      (answer) => setSelected(toSelectedProfile(answer)),
      logFailureOf("get_selected_profile"),
    );
    // A list younger than the cache's limit shows at once; the back end's answer replaces it.
    const cached = MemoryCache.get<ProfileSummary[]>(CACHE_KEY, CACHE_MAX_AGE_MS);
    if (cached && cached.length > 0) {
      setProfiles(cached);
      setLoaded(true);
    }
    invoke("get_profiles")
      .then((list) => {
        setProfiles(list);
        MemoryCache.set(CACHE_KEY, list);
      }, logFailureOf("get_profiles"))
      .finally(() => setLoaded(true));
  }, []);

  /** Selects a profile here at once and tells the back end; its failure is only logged. */
  const selectLocally = useCallback((profile: SelectedProfile) => {
    setSelected(toSelectedProfile(profile));
    invoke("set_selected_profile", { id: profile.id }).catch((e) => logFailure("set_selected_profile", e));
  }, []);

  /** A list a screen changed (created, renamed, deleted...): shown by every tab at once. */
  const replace = useCallback((list: ProfileSummary[]) => {
    setProfiles(list);
    setLoaded(true);
  }, []);

  return { profiles, loaded, selected, setSelected, selectLocally, load, replace };
}

// The profile list and the selected profile that several tabs share.
import { useCallback, useState } from "react";
import { logFailure, logFailureOf } from "../bridge";
import {
  invokePending,
  readProfileList,
  readSelectedProfile,
  type ProfileSummary,
  type SelectedProfile,
} from "../bridge/pending";
import { MemoryCache } from "./memoryCache";

const CACHE_KEY = "profiles";
const CACHE_MAX_AGE_MS = 8000;

export function useProfiles() {
  const [profiles, setProfiles] = useState<ProfileSummary[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [selected, setSelected] = useState<SelectedProfile | null>(null);

  /** Start-up: the back end's selection, then the list (a fresh cached list shows first). */
  const load = useCallback(() => {
    invokePending("get_selected_profile").then(
      (answer) => setSelected(readSelectedProfile(answer)),
      logFailureOf("get_selected_profile"),
    );
    // A list younger than the cache's limit shows at once; the back end's answer replaces it.
    const cached = MemoryCache.get<ProfileSummary[]>(CACHE_KEY, CACHE_MAX_AGE_MS);
    if (cached && cached.length > 0) {
      setProfiles(cached);
      setLoaded(true);
    }
    invokePending("get_profiles")
      .then((answer) => {
        const list = readProfileList(answer);
        if (!list) return;
        setProfiles(list);
        MemoryCache.set(CACHE_KEY, list);
      }, logFailureOf("get_profiles"))
      .finally(() => setLoaded(true));
  }, []);

  /** Selects a profile here at once and tells the back end; its failure is only logged. */
  const selectLocally = useCallback((profile: ProfileSummary | SelectedProfile) => {
    setSelected(readSelectedProfile(profile));
    invokePending("set_selected_profile", { id: profile.id }).catch((e) => logFailure("set_selected_profile", e));
  }, []);

  return { profiles, loaded, selected, setSelected, selectLocally, load };
}

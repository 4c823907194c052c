// The profile list shared in memory between the tab's views.
import { MemoryCache } from "../../components";
import type { ProfileSummary } from "../../bridge/generated";

const PROFILES_KEY = "profiles";
const PROFILES_MAX_AGE_MS = 8000;

export const profileCache = {
  get: () => MemoryCache.get<ProfileSummary[]>(PROFILES_KEY, PROFILES_MAX_AGE_MS),
  set: (list: ProfileSummary[]) => MemoryCache.set(PROFILES_KEY, list),
};
